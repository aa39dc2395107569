// Standard input given as a file to the engine ("-" for a picture or a
// text): copied into an unnamed file in memory, which the engine can read as
// often as it needs (a picture is read for its size, then converted), up to a
// bound, since memory of that kind is not charged to the process and escapes
// the limits that guard the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glw::cli {

// An unnamed file in memory that the engine opens through its /proc name
// (reopened there, it reads from its start), gone with glw however glw
// ends. Throws glw::BasicError naming what it was for.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& what);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

class StandardInputCopy {
public:
    // The most standard input may hold: far more than any picture or text a
    // conversion can use (a 256 Mio bitmap is 9000 x 9000 pixels).
    static constexpr uint64_t kMaxBytes = uint64_t{256} << 20;

    // Reads all of standard input. Throws glw::BasicError with a French
    // message naming « l'entrée standard » when it cannot be read or holds
    // more than kMaxBytes.
    StandardInputCopy();
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // The name the engine opens; messages that name it are shown with
    // « l'entrée standard » in its place (see nameInMessages).
    const std::string& path() const { return file_.path(); }
    // The bytes read, for a reader that takes them from memory.
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(map_), size_}; }

private:
    MemoryFile file_{"l'entrée standard"};
    void* map_ = nullptr;
    size_t size_ = 0;
};

// From now on, the messages glw prints (its own and the engine's) show label
// where they would show path; an empty path forgets the last one.
void nameInMessages(const std::string& path, const std::string& label);
// text with the name given to nameInMessages replaced by its label.
std::string withNamesShown(std::string text);

} // namespace glw::cli
