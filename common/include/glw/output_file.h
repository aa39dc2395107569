// The one way every program replaces a user's file.
//
// Whatever was at the target stays as it was until commit() succeeds: the
// new bytes go to a new file in the target's folder, which is flushed,
// synced and renamed over the target only at commit. The old file's
// permissions (and owner, where we may set it) go to the new one; a
// symlinked target stays a link and the file it names gets the new bytes.
//
// Where renaming would change what the user has, the bytes are written into
// the target itself instead ("in place"):
//   - a device, a FIFO or a socket (/dev/null, a named pipe) is written
//     straight away, never truncated beforehand, never deleted; so is a
//     descriptor of this process named as a file (/dev/stdout, /dev/fd/N,
//     /proc/self/fd/N), whatever it refers to: "glw ... - >> log" appends;
//   - a regular file with more than one hard link, a file whose owner we
//     cannot give to a new file, or a writable file in a folder where no new
//     file can be made: the bytes are first gathered in an unnamed file of
//     the temporary folder, then copied into the target at commit after the
//     room for them has been reserved, so a full disk still leaves the old
//     bytes as they were.
// A name the program makes itself (the frames of a video, numbered in a
// folder the user chose) is not the user's to point elsewhere: with
// Naming::Program a link there is refused, never followed, and so is
// anything but a regular file; a regular file (hard-linked or not) is
// replaced by renaming, never written into.
// Nothing this class did not create is ever deleted. Temporary names are
// short and of fixed length (".glw" and six characters), so any legal target
// name can be replaced; where the file system allows it the new file has no
// name at all until commit, so a killed process leaves nothing behind.
//
// Failures are glw::BasicError with a French description naming the target
// as the caller gave it: "Disque plein : /x/photo.txt".
//
// On Windows (output_file_windows.cpp) the new file is made beside the
// target and put in its place at commit by ReplaceFileW, which keeps the
// old file's attributes and security, or MoveFileExW for a new name; the
// cases in place above are Linux's (devices, hard links, owners), and
// refuseSameFile and its kin are not built there yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace glw {

class OutputBatch;

class OutputFile {
public:
    // Who named the target: the user (links followed, devices written) or
    // the program (see above).
    enum class Naming { User, Program };

    // Checks the target and opens where the bytes will go; nothing at the
    // target changes yet (a device or FIFO is opened for writing).
    // With a batch, a file replaced by renaming takes its target's place
    // only when the batch is published (see OutputBatch).
    explicit OutputFile(const std::string& target, Naming naming = Naming::User,
                        OutputBatch* batch = nullptr);
    // Without commit: the new file is removed, the old target untouched.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of data at the end of what was written so far.
    void write(const void* data, size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // The descriptor the bytes go to (seekable unless the target is a device
    // or FIFO); -1 after commit.
    int fd() const { return fd_; }
    // Flushes, syncs and puts the new bytes in the target's place; in a
    // batch, hands the complete file to the batch instead.
    void commit();

    // Where bytes go now: the temporary file (a /proc/self/fd/N name while it
    // has no name of its own), or the target when written in place.
    const std::string& path() const { return path_; }
    // The target as the caller named it.
    const std::string& target() const { return target_; }
    // True when a file (or device) was at the target before: a caller that
    // keeps partial results on cancel keeps them only when this is false.
    bool replacesExisting() const { return existed_; }
    // True when the target is a device, FIFO or socket written directly:
    // what was written cannot be taken back.
    bool writesThrough() const { return mode_ == Mode::Direct; }

private:
    enum class Mode { Rename, Staged, Direct };

    [[noreturn]] void fail(int err) const;
    void openMadeName();
    void openStaging();
    bool openBeside(bool existing);
    void publishRenamed();
    void publishStaged();

    OutputBatch* batch_ = nullptr;
    std::string target_; // as given
    std::string real_;   // the file the target names, links resolved
    std::string path_;
    std::string tempName_; // a named temporary file beside the target
    Mode mode_ = Mode::Rename;
    int fd_ = -1;
    int targetFd_ = -1; // the target itself, when staged
    bool existed_ = false;
    bool committed_ = false;
#ifndef _WIN32
    mode_t oldMode_ = 0;
    uid_t oldUid_ = 0;
    gid_t oldGid_ = 0;
#endif
};

// The outputs of one run (the frames of a video, the files of a batch)
// published together, with one sync for all of them instead of two each:
// each file of the batch, once committed, waits complete under a short
// hidden name beside its target (".glw" and six characters); publish()
// syncs the file system once, renames every file into place, then syncs
// each folder once. Until then every target keeps its old bytes, so a crash
// leaves either the old files or the complete new ones. Dropped without
// publish (a failure, a cancel whose results are not kept), the batch
// removes its waiting files; a process killed meanwhile leaves them.
class OutputBatch {
public:
    OutputBatch() = default;
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Files committed and not yet published.
    size_t waiting() const { return waiting_.size(); }
    // Puts every waiting file in its target's place, durably. On a failure
    // (glw::BasicError naming the target) the files already in place stay,
    // complete and synced, and the rest are removed.
    void publish();

private:
    friend class OutputFile;
    struct Waiting {
        std::string temporary, target;
    };
    std::vector<Waiting> waiting_;
};

// The syncs (fsync, syncfs) the file writers of this process asked for so
// far: what a batch saves is counted, not guessed.
uint64_t outputSyncs();

// Writes all of bytes to fd (at *offset, which advances, when given), again
// after an interrupted or short write. False with errno set (ENOSPC for a
// write that took nothing) when the rest cannot be written.
bool writeAll(int fd, std::string_view bytes, off_t* offset = nullptr);

// The one-shot form: bytes replace the target's content (as OutputFile does).
void writeFileSafely(const std::string& target, std::string_view bytes);

// Throws glw::BasicError (55, "Fichier déjà ouvert") naming both paths when
// output names the file input names: the same device and inode, or the same
// path once links and "." / ".." are resolved. Checks only; opens nothing.
void refuseSameFile(const std::string& input, const std::string& output);

// True when the two names reach one regular file (or one name to come):
// the test behind refuseSameFile.
bool namesSameFile(const std::string& input, const std::string& output);

// Throws glw::BasicError 55 when two outputs of one run name the same file,
// which the second would replace: "... : page.html est déjà écrit comme
// page.html".
void refuseSameOutput(const std::string& first, const std::string& second);

} // namespace glw
