#include "output.h"

#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::app {

namespace {

[[noreturn]] void fail(int err, const std::string& what, const std::string& file) {
    const int number = err == ENOENT ? kPathNotFound : errorNumberFromErrno(err);
    raiseError(number, what + " « " + file + " » : " + errorDescription(number));
}

// The folder the temporary file goes to: the target's own, so that the
// rename stays on one file system. A symbolic link is followed to its file.
std::string resolvedTarget(const std::string& target) {
    char buffer[4096];
    const ssize_t n = readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return target;
    std::string link(buffer, size_t(n));
    if (!link.empty() && link[0] == '/') return link;
    return folderOfPath(target) + link;
}

std::string temporaryBeside(const std::string& target, int* fd) {
    std::string folder = folderOfPath(target);
    if (folder.empty()) folder = "./";
    // The target's extension is kept: what writes by name may go by it.
    const std::string base = fileNameOfPath(target);
    const size_t dot = base.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::string name = folder + ".glyphwright-XXXXXX" + extension;
    *fd = mkstemps(name.data(), int(extension.size()));
    if (*fd < 0) fail(errno, "Impossible d'écrire", target);
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) fchmod(*fd, old.st_mode & 07777);
    else fchmod(*fd, 0666 & ~[] { const mode_t m = umask(0); umask(m); return m; }());
    return name;
}

} // namespace

void saveBytes(const std::string& target, std::string_view bytes) {
    if (folderExists(target)) raiseError(kPathFileAccess, "« " + target + " » est un dossier.");
    writeFileSafely(target, bytes);
}

PendingOutput::PendingOutput(const std::string& target) : target_(resolvedTarget(target)) {
    if (folderExists(target_)) raiseError(kPathFileAccess, "« " + target + " » est un dossier.");
    int fd = -1;
    temporary_ = temporaryBeside(target_, &fd);
    close(fd);
}

PendingOutput::~PendingOutput() {
    if (!committed_) unlink(temporary_.c_str());
}

void PendingOutput::commit() {
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno, "Impossible de remplacer", target_);
    committed_ = true;
}

} // namespace glw::app
