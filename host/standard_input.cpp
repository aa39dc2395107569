/*
 * Copies standard input into an unnamed in-memory file that the engine can open by its /proc name,
 * maps the copy read-only for readers that take bytes, and lets glw's messages show « l'entrée
 * standard » in place of that name. The constructor reads everything before path() is of any use
 * and registers the name through nameInMessages. The destructor unregisters it. withNamesShown
 * reads that same file-wide pair, so it replaces only the name of the copy that currently lives.
 */
#include "standard_input.h"

#include "glw/errors.h"
#include "glw/output_file.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace glw::cli {

namespace {

constexpr char kStandardInput[] = "l'entrée standard";

std::string shownPath, shownLabel;

// Message shape: the number's description, then « : l'entrée standard », then why; it never
// returns.
[[noreturn]] void fail(int number, const std::string& why) {
    raiseError(number, errorDescription(number) + " : " + kStandardInput + " " + why);
}

} // namespace

MemoryFile::MemoryFile(const std::string& what) {
    // MFD_CLOEXEC keeps the descriptor out of programs glw executes; the /proc name built below
    // works only while fd_ stays open.
    fd_ = ::memfd_create("glw", MFD_CLOEXEC);
    if (fd_ < 0) {
        const int number = errorNumberFromErrno(errno);
        raiseError(number, errorDescription(number) + " : pas de mémoire pour " + what);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    ::close(fd_);
}

StandardInputCopy::StandardInputCopy() {
    char chunk[1 << 16];
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // A read cut short by a signal is retried rather than reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errorNumberFromErrno(errno), "ne peut pas être lue");
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // total already includes this chunk, so a copy never grows past kMaxBytes; the message
        // gives the bound in Mio, 268435456 >> 20 = 256.
        if (total > kMaxBytes)
            fail(kOutOfMemory, "dépasse " + std::to_string(kMaxBytes >> 20) +
                                   " Mio : enregistrez-la dans un fichier et donnez son nom");
        if (!writeAll(file_.fd(), {chunk, static_cast<size_t>(n)}))
            fail(errorNumberFromErrno(errno), "ne peut pas être gardée en mémoire");
    }
    // Empty input maps nothing: map_ stays null, size_ stays 0, and bytes() is an empty span.
    if (total > 0) {
        map_ = ::mmap(nullptr, total, PROT_READ, MAP_SHARED, file_.fd(), 0);
        if (map_ == MAP_FAILED) {
            map_ = nullptr;
            fail(errorNumberFromErrno(errno), "ne peut pas être gardée en mémoire");
        }
        size_ = static_cast<size_t>(total);
    }
    nameInMessages(file_.path(), kStandardInput);
}

StandardInputCopy::~StandardInputCopy() {
    if (map_) ::munmap(map_, size_);
    nameInMessages({}, {});
}

void nameInMessages(const std::string& path, const std::string& label) {
    shownPath = path;
    shownLabel = label;
}

std::string withNamesShown(std::string text) {
    if (shownPath.empty()) return text;
    for (size_t at = text.find(shownPath); at != std::string::npos; at = text.find(shownPath, at)) {
        // "/proc/self/fd/3" is not the start of "/proc/self/fd/30".
        const size_t end = at + shownPath.size();
        if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            at = end;
            continue;
        }
        text.replace(at, shownPath.size(), shownLabel);
        // Scanning resumes after the inserted label, so a label that itself contains the path
        // cannot make the loop run forever.
        at += shownLabel.size();
    }
    return text;
}

} // namespace glw::cli
