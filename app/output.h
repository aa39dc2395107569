// Files the window writes for the user: never half-written where the user
// asked for a file. Bytes go to a temporary file in the target's folder that
// replaces the target only once complete; a file the engine writes by name
// (a picture, a video) is written under such a temporary name and renamed
// into place the same way, or removed when the work fails or is cancelled.
#pragma once

#include <string>
#include <string_view>

namespace glw::app {

// Writes bytes to target all at once, through glw::OutputFile. Throws
// glw::BasicError with a French message naming the file; the old target is
// then untouched.
void saveBytes(const std::string& target, std::string_view bytes);

// A name for the engine to write to, in the target's folder: the engine opens
// its outputs by name, so the file must have a real one of its own.
class PendingOutput {
public:
    // Throws glw::BasicError (French, naming the file) when the folder cannot
    // take a file.
    explicit PendingOutput(const std::string& target);
    // Removes the temporary file unless committed.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& path() const { return temporary_; }
    // Puts the written file in place of the target; throws glw::BasicError.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};

} // namespace glw::app
