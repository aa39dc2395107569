#include "glw/output_file.h"

#include "output_file_internal.h"

#include "glw/errors.h"
#include "glw/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace glw {

namespace {

using detail::shortTempName;

// Folder part of a path for the *at family: "" means the current folder.
std::string folderOrDot(const std::string& path) {
    const std::string folder = folderOfPath(path);
    return folder.empty() ? "." : folder;
}

bool procFdAvailable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

std::string procFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::atomic<uint64_t> syncs{0};

int syncFile(int fd) {
    ++syncs;
    return ::fsync(fd);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncFile(fd); // durability only: the rename itself is already done
    ::close(fd);
}

// The path a dangling symlink finally names (the link itself when the chain
// ends on a missing name).
std::string followDanglingLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return at;
        const std::string link(buf.data(), static_cast<size_t>(n));
        at = link.front() == '/' ? link : folderOfPath(at) + link;
    }
    errno = ELOOP;
    return {};
}

// The descriptor a name like /dev/stdout, /dev/fd/3 or /proc/self/fd/3
// stands for, or -1.
int namedDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.size() <= p.size() || path.compare(0, p.size(), p) != 0) continue;
        const std::string digits = path.substr(p.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

} // namespace

OutputFile::OutputFile(const std::string& target, Naming naming, OutputBatch* batch)
    : batch_(batch), target_(target) {
    if (target.empty()) throw BasicError(kBadFileName);
    if (naming == Naming::Program) {
        openMadeName();
        return;
    }
    if (const int named = namedDescriptor(target); named >= 0) {
        // A descriptor of this process named as a file (standard output,
        // perhaps redirected to a file with ">>") is written as it stands,
        // at its own offset: replacing the file it refers to would lose
        // what the shell meant.
        existed_ = true;
        mode_ = Mode::Direct;
        fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) fail(errno);
        path_ = target;
        return;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        existed_ = true;
        if (S_ISDIR(st.st_mode)) fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // Devices, FIFOs, sockets: written as they are, never truncated
            // first, never deleted.
            mode_ = Mode::Direct;
            fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) fail(errno);
            path_ = target;
            return;
        }
        char resolved[PATH_MAX];
        if (!::realpath(target.c_str(), resolved)) fail(errno);
        real_ = resolved;
        // A file the user may not write is not replaced behind its back.
        if (::faccessat(AT_FDCWD, real_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
        oldMode_ = st.st_mode & 07777;
        oldUid_ = st.st_uid;
        oldGid_ = st.st_gid;
        if (st.st_nlink > 1 || !openBeside(true)) openStaging();
        return;
    }
    if (errno != ENOENT) fail(errno);
    real_ = followDanglingLinks(target);
    if (real_.empty()) fail(errno);
    if (!openBeside(false)) fail(errno);
}

void OutputFile::openMadeName() {
    // The folder is the user's (links on the way to it are followed); the
    // last name is the program's own and is never followed. A link planted
    // there after this check is replaced by the rename, not written through.
    real_ = target_;
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(errno);
        if (!openBeside(false)) fail(EACCES);
        return;
    }
    existed_ = true;
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))
        throw BasicError(kPathFileAccess,
                         errorDescription(kPathFileAccess) + " : " + target_ +
                             (S_ISLNK(st.st_mode) ? " est un lien symbolique"
                                                  : " n'est pas un fichier ordinaire") +
                             ", il n'est pas remplacé");
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    oldMode_ = st.st_mode & 07777;
    oldUid_ = st.st_uid;
    oldGid_ = st.st_gid;
    // Another hard link to the file keeps its bytes: the name alone gets
    // the new file. One with the old owner and permissions if it can be.
    if (!openBeside(true) && !openBeside(false)) fail(EACCES);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (targetFd_ >= 0) ::close(targetFd_);
    if (!tempName_.empty()) ::unlink(tempName_.c_str());
}

void OutputFile::fail(int err) const {
    // A missing name on the way to an output is a missing folder.
    throw fileError(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), target_);
}

bool OutputFile::openBeside(bool existing) {
    const std::string folder = folderOfPath(real_);
    // A new file starts with the permissions a fresh file would get; a
    // replacement with none beyond the user's until it has the old ones.
    const mode_t createMode = existing ? 0600 : 0666;
    if (procFdAvailable()) {
        fd_ = ::open(folderOrDot(real_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
        if (fd_ >= 0) {
            path_ = procFdPath(fd_);
        } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
            return false;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail(errno);
        }
    }
    while (fd_ < 0) {
        const std::string name = shortTempName(folder);
        fd_ = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, createMode);
        if (fd_ >= 0) {
            tempName_ = path_ = name;
        } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
            return false;
        } else if (errno != EEXIST) {
            fail(errno);
        }
    }
    if (!existing) return true;
    bool kept = ::fchmod(fd_, oldMode_) == 0;
    if (kept && (oldUid_ != ::geteuid() || oldGid_ != ::getegid()))
        kept = ::fchown(fd_, oldUid_, oldGid_) == 0;
    if (kept) return true;
    // The new file cannot look like the old one: write into the old one.
    ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty()) ::unlink(tempName_.c_str());
    tempName_.clear();
    return false;
}

void OutputFile::openStaging() {
    mode_ = Mode::Staged;
    // Opened now, so that a target we cannot write fails before any work.
    targetFd_ = ::open(real_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (targetFd_ < 0) fail(errno);
    const char* env = std::getenv("TMPDIR");
    const std::string tmp = env && *env ? env : "/tmp";
    fd_ = ::open(tmp.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::string name = withFinalSlash(tmp) + ".glwXXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        ::unlink(name.c_str());
    }
    path_ = procFdPath(fd_);
}

void OutputFile::write(const void* data, size_t size) {
    if (fd_ < 0) throw BasicError(kInvalidCall);
    if (!writeAll(fd_, {static_cast<const char*>(data), size})) fail(errno);
}

void OutputFile::commit() {
    if (fd_ < 0) throw BasicError(kInvalidCall);
    switch (mode_) {
    case Mode::Direct:
        // Pipes and most devices cannot be synced; what they took is theirs.
        if (syncFile(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            fail(errno);
        break;
    case Mode::Rename:
        publishRenamed();
        break;
    case Mode::Staged:
        publishStaged();
        break;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void OutputFile::publishRenamed() {
    // A batch syncs all its files at once, when it is published; the disk
    // starts writing this one's bytes now, so that little is left to wait
    // for then.
    if (batch_)
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    else if (syncFile(fd_) != 0)
        fail(errno);
    const std::string folder = folderOfPath(real_);
    while (tempName_.empty()) {
        // The unnamed file gets a short name beside the target only now.
        const std::string name = shortTempName(folder);
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            tempName_ = name;
        else if (errno != EEXIST)
            fail(errno);
    }
    if (batch_) {
        batch_->waiting_.push_back({tempName_, real_});
        tempName_.clear();
        return;
    }
    if (::rename(tempName_.c_str(), real_.c_str()) != 0) fail(errno);
    tempName_.clear();
    syncFolder(folderOrDot(real_));
}

OutputBatch::~OutputBatch() {
    for (const Waiting& w : waiting_)
        ::unlink(w.temporary.c_str());
}

void OutputBatch::publish() {
    // The folders, and one sync of each file system they lie on: the new
    // bytes of every file are on disk before any name changes.
    std::vector<std::string> folders;
    for (const Waiting& w : waiting_) {
        std::string folder = folderOrDot(w.target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    std::vector<dev_t> synced;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            throw fileError(errorNumberFromErrno(err), folder);
        }
        if (std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            ++syncs;
            const int done = ::syncfs(fd);
            const int err = errno;
            ::close(fd);
            if (done != 0) throw fileError(errorNumberFromErrno(err), folder);
            synced.push_back(st.st_dev);
        } else {
            ::close(fd);
        }
    }
    for (size_t i = 0; i < waiting_.size(); ++i) {
        if (::rename(waiting_[i].temporary.c_str(), waiting_[i].target.c_str()) == 0) continue;
        const int err = errno;
        const std::string target = waiting_[i].target;
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(i));
        throw fileError(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), target);
    }
    waiting_.clear();
    for (const std::string& folder : folders)
        syncFolder(folder);
}

uint64_t outputSyncs() {
    return syncs;
}

void OutputFile::publishStaged() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    const off_t size = st.st_size;
    // Reserve the room first: a full disk then fails here, the old bytes
    // untouched. File systems without fallocate are written as they come.
    if (size > 0 && ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail(errno);
    std::vector<char> buffer(size_t{1} << 20);
    off_t in = 0, out = 0;
    while (in < size) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        in += n;
        if (!writeAll(targetFd_, {buffer.data(), static_cast<size_t>(n)}, &out)) fail(errno);
    }
    if (::ftruncate(targetFd_, size) != 0 || syncFile(targetFd_) != 0) fail(errno);
    const int fd = targetFd_;
    targetFd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

bool writeAll(int fd, std::string_view bytes, off_t* offset) {
    while (!bytes.empty()) {
        const ssize_t n = offset ? ::pwrite(fd, bytes.data(), bytes.size(), *offset)
                                 : ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        if (offset) *offset += n;
    }
    return true;
}

bool namesSameFile(const std::string& input, const std::string& output) {
    if (input.empty() || output.empty()) return false;
    struct stat in {
    }, out{};
    const bool outExists = ::stat(output.c_str(), &out) == 0;
    // Devices and pipes (a terminal on both sides) lose nothing.
    if (outExists && !S_ISREG(out.st_mode)) return false;
    if (outExists && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        return true;
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    const fs::path a = fs::weakly_canonical(fs::absolute(followDanglingLinks(input), e1), e1);
    const fs::path b = fs::weakly_canonical(fs::absolute(followDanglingLinks(output), e2), e2);
    return !e1 && !e2 && a == b;
}

} // namespace glw
