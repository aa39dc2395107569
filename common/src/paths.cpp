/*
 * Splits and joins slash-separated paths, tests whether a path names a regular file or a folder,
 * opens files for reading, and finds the running executable, a loaded module and the product's
 * data files on Linux. productDataFolders builds an ordered list of absolute folders, each ending
 * in '/' and none repeated: the executable's folder, then one per-user data folder, then each
 * XDG_DATA_DIRS entry with "glyphwright" appended. findProductFile checks those folders in that
 * order. Folder names from folderOfPath and withFinalSlash keep their final '/', so a relative
 * name can be appended directly.
 */
#include "glw/paths.h"

#include <cstdlib>

#include <algorithm>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glw {

std::string folderOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The slash is kept: "a/b/c.txt" gives "a/b/" and "/x" gives "/"; a name with no slash gives
    // an empty folder.
    return std::string(path.substr(0, slash + 1));
}

std::string fileNameOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    // Everything after the last slash: "a/b/" gives an empty name, and a name with no slash comes
    // back whole.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string withFinalSlash(std::string_view folder) {
    std::string out(folder);
    // An empty folder stays empty rather than becoming "/", so a name appended to it stays
    // relative.
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // Only regular files count: a folder or device at the path gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int openForReading(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or similar special file; O_CLOEXEC
    // keeps the descriptor out of started programs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored so later reads wait for data; errno is saved across close so the
    // caller sees the fcntl error.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableFile() {
    char buf[PATH_MAX];
    // One byte is held back because readlink adds no terminator; the string is built from the
    // returned length instead.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // Failure (-1) or an empty result gives an empty string, which executableFolder passes on
    // unchanged.
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string executableFolder() {
    const std::string file = executableFile();
    return file.empty() ? std::string() : folderOfPath(file);
}

std::vector<std::string> productDataFolders() {
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string& folder) {
        // Only absolute folders count: a relative name in the variables is ignored.
        if (folder.empty() || folder[0] != '/') return;
        const std::string f = withFinalSlash(folder);
        // A repeated folder is dropped, so the first source that named it keeps its place in the
        // order.
        if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    };
    add(executableFolder());
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Only one per-user folder is added: XDG_DATA_HOME when set and non-empty, otherwise HOME's
    // .local/share.
    if (dataHome && *dataHome)
        add(withFinalSlash(dataHome) + "glyphwright");
    else if (home && *home)
        add(withFinalSlash(home) + ".local/share/glyphwright");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    // at may reach dirs.size() so a last entry after the final colon is read; empty entries are
    // skipped by end > at, so "/a::/b" yields /a/glyphwright/ and /b/glyphwright/.
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        if (end > at) add(withFinalSlash(dirs.substr(at, end - at)) + "glyphwright");
        at = end + 1;
    }
    return folders;
}

std::string findProductFile(const std::string& relative) {
    for (const std::string& folder : productDataFolders())
        if (fileExists(folder + relative)) return folder + relative;
    return {};
}

std::string moduleFileOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object.
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string file = info.dli_fname;
    char resolved[PATH_MAX];
    // Symbolic links and relative names are resolved when realpath succeeds; otherwise dladdr's
    // name is returned as given.
    if (realpath(file.c_str(), resolved)) file = resolved;
    return file;
}

} // namespace glw
