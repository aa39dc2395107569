#include "safe_files.h"

#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::setup {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

[[noreturn]] void raiseFor(int number, const std::string& path) {
    raiseError(number, errorDescription(number) + " (« " + path + " »)");
}

std::string tempName() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name = ".glw";
    for (int i = 0; i < 6; ++i)
        name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

Kind kindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

} // namespace

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

OpenFolder OpenFolder::open(const std::string& path) {
    const int fd = path.empty() || path.front() != '/' ? -1 : ::open(path.c_str(), kFolderFlags);
    if (fd < 0) raiseFor(kPathNotFound, path);
    return OpenFolder(fd, withFinalSlash(path));
}

OpenFolder OpenFolder::create(const std::string& path,
                              const std::function<void(const std::string&)>& made) {
    if (path.empty() || path.front() != '/') raiseFor(kPathNotFound, path);
    OpenFolder at(::open("/", kFolderFlags), "/");
    if (at.fd_ < 0) raiseFor(kPathNotFound, "/");
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        const std::string sofar = path.substr(0, end) + "/";
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // The way to the folder is the user's: links on it are followed.
        int fd = ::openat(at.fd_, part.c_str(), kFolderFlags);
        bool madeHere = false;
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(at.fd_, part.c_str(), 0755) == 0) {
                madeHere = true;
                if (made) made(sofar);
            } else if (errno != EEXIST) {
                raiseFor(errno == EACCES || errno == EPERM || errno == EROFS
                             ? errorNumberFromErrno(errno)
                             : kPathNotFound,
                         sofar);
            }
            fd = ::openat(at.fd_, part.c_str(), kFolderFlags | O_NOFOLLOW);
        }
        if (fd < 0) raiseFor(errno == EACCES ? kPermissionDenied : kPathNotFound, sofar);
        if (madeHere) ::fchmod(fd, 0755); // whatever the umask: every user goes through
        at = OpenFolder(fd, sofar);
    }
    return at;
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

void OpenFolder::fail(int err, const std::string& name) const {
    raiseFor(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), path_ + name);
}

Kind OpenFolder::kind(const std::string& name, struct stat* st) const {
    struct stat own {};
    struct stat& s = st ? *st : own;
    if (!isPlainName(name) || ::fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    return kindOf(s);
}

OpenFolder OpenFolder::sub(const std::string& name, bool create, bool* madeOut) const {
    bool madeHere = false;
    if (!isPlainName(name)) raiseFor(kBadFileName, path_ + name);
    const Kind k = kind(name);
    if (create && k == Kind::Link && ::unlinkat(fd_, name.c_str(), 0) != 0) fail(errno, name);
    if (create && (k == Kind::Missing || k == Kind::Link)) {
        if (::mkdirat(fd_, name.c_str(), 0755) != 0) fail(errno, name + "/");
        madeHere = true;
    } else if (k != Kind::Folder) {
        raiseFor(kPathNotFound, path_ + name + "/");
    }
    const int fd = ::openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) raiseFor(kPathNotFound, path_ + name + "/");
    if (madeHere) ::fchmod(fd, 0755);
    if (madeOut) *madeOut = madeHere;
    return OpenFolder(fd, path_ + name + "/");
}

std::optional<OpenFolder> OpenFolder::reach(const std::string& relative) const {
    OpenFolder at(::dup(fd_), path_);
    if (at.fd_ < 0) return std::nullopt;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (!isPlainName(part)) return std::nullopt;
        const int fd = ::openat(at.fd_, part.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0) return std::nullopt;
        at = OpenFolder(fd, at.path_ + part + "/");
    }
    return at;
}

std::vector<std::string> OpenFolder::names() const {
    std::vector<std::string> out;
    const int fd = ::dup(fd_);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

int OpenFolder::createFresh(const std::string& name, mode_t mode) const {
    if (!isPlainName(name)) raiseFor(kBadFileName, path_ + name);
    const Kind k = kind(name);
    if ((k == Kind::File || k == Kind::Link) && ::unlinkat(fd_, name.c_str(), 0) != 0)
        fail(errno, name);
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) fail(errno == EEXIST ? EISDIR : errno, name);
    ::fchmod(fd, mode); // whatever the umask
    return fd;
}

void OpenFolder::write(const std::string& name, std::string_view bytes, mode_t mode) const {
    if (!isPlainName(name)) raiseFor(kBadFileName, path_ + name);
    std::string temp;
    int fd = -1;
    while (fd < 0) {
        temp = tempName();
        fd =
            ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) fail(errno, name);
    }
    int err = 0;
    if (!writeAll(fd, bytes)) err = errno;
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // The new file takes the name: a link or file standing there is replaced
    // as a name, whatever it pointed to stays as it was.
    if (!err && ::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) err = errno;
    if (err) {
        ::unlinkat(fd_, temp.c_str(), 0);
        fail(err, name);
    }
}

void OpenFolder::copy(const std::string& source, const std::string& name) const {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) raiseFor(errorNumberFromErrno(errno), source);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        raiseFor(S_ISDIR(st.st_mode) ? kPathFileAccess : kFileNotFound, source);
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int err = errno;
            ::close(in);
            raiseFor(errorNumberFromErrno(err), source);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(in);
    write(name, bytes, st.st_mode & 0777);
}

bool OpenFolder::removeFile(const std::string& name, uid_t owner) const {
    struct stat st {};
    if (kind(name, &st) != Kind::File || st.st_uid != owner) return false;
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool OpenFolder::removeFolderOrLink(const std::string& name) const {
    switch (kind(name)) {
    case Kind::Link:
        return ::unlinkat(fd_, name.c_str(), 0) == 0;
    case Kind::Folder:
        return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
    default:
        return false;
    }
}

} // namespace glw::setup
