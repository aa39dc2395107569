// The Windows side of output_file.h. A target is always replaced by
// renaming: the new bytes go to a new file beside the file the target
// names (".glw" and six characters), which is flushed to the disk
// (FlushFileBuffers) and moved over that file only at commit
// (MoveFileExW, replacing it, written through). Until then, and on any
// failure, the old file stays whole; the new file is removed. A target that
// is a symbolic link (a reparse point) stays a link: the file it names gets
// the new bytes, and no link is ever deleted or replaced. Devices and pipes
// are not written here.
#include "glw/output_file.h"

#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/windows_text.h"

#include <atomic>
#include <cerrno>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <windows.h>

namespace glw {

namespace {

std::atomic<uint64_t> syncCount{0};

// The error number the system reports for a failed file call.
int errorNumberOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return kPathNotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return kBadFileName;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return kPermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return kPathFileAccess;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return kDiskFull;
    case ERROR_NOT_READY:
        return kDiskNotReady;
    case ERROR_TOO_MANY_OPEN_FILES:
        return kTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return kOutOfMemory;
    default:
        return kPathFileAccess;
    }
}

[[noreturn]] void failWith(DWORD error, const std::string& target) {
    throw fileError(errorNumberOf(error), target);
}

// The errno of a failed write, for writeAll's callers.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

// The folder part of a Windows path ("/" or "\" separate), with its
// separator; "" for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const auto at = path.find_last_of(L"/\\");
    if (at == std::wstring::npos)
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L"";
    return path.substr(0, at + 1);
}

std::wstring shortTempName(const std::wstring& folder) {
    static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::wstring name = folder + L".glw";
    for (int i = 0; i < 6; ++i)
        name += kChars[random() % (sizeof kChars / sizeof kChars[0] - 1)];
    return name;
}

// The file a name reaches, links followed: its final path, or "" with the
// error in GetLastError.
std::wstring finalPathOf(const std::wstring& path) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(
            file, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            ::SetLastError(error);
            return {};
        }
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n + 1);
    }
    ::CloseHandle(file);
    return out;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

OutputFile::OutputFile(const std::string& target, Naming naming, OutputBatch* batch)
    : batch_(batch), target_(target) {
    if (target.empty()) throw BasicError(kBadFileName);
    const std::wstring wide = widen(target);
    if (wide.empty()) throw fileError(kBadFileName, target);
    std::wstring real = wide;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        existed_ = true;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A name the program made is not the user's to point elsewhere.
        if (link && naming == Naming::Program) throw fileError(kPermissionDenied, target);
        if (link) {
            real = finalPathOf(wide);
            if (real.empty()) failWith(::GetLastError(), target);
        }
        const DWORD reached = link ? ::GetFileAttributesW(real.c_str()) : attributes;
        if (reached == INVALID_FILE_ATTRIBUTES) failWith(::GetLastError(), target);
        if (reached & FILE_ATTRIBUTE_DIRECTORY) throw fileError(kPathFileAccess, target);
        // A file the user may not write is not replaced behind its back.
        if (reached & FILE_ATTRIBUTE_READONLY) throw fileError(kPermissionDenied, target);
        const HANDLE probe = ::CreateFileW(real.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) failWith(::GetLastError(), target);
        ::CloseHandle(probe);
    } else {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) failWith(error, target);
    }
    real_ = narrow(real);
    const std::wstring folder = folderOf(real);
    for (;;) {
        const std::wstring name = shortTempName(folder);
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            failWith(error, target);
        }
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
        if (fd_ < 0) {
            ::CloseHandle(file);
            ::DeleteFileW(name.c_str());
            throw fileError(kTooManyFiles, target);
        }
        tempName_ = narrow(name);
        path_ = tempName_;
        break;
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::_close(fd_);
    // Only the file this object created: never the target, never a link.
    if (!tempName_.empty()) ::DeleteFileW(widen(tempName_).c_str());
}

void OutputFile::fail(int err) const {
    throw fileError(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), target_);
}

void OutputFile::write(const void* data, size_t size) {
    if (fd_ < 0) throw BasicError(kInvalidCall);
    if (!writeAll(fd_, {static_cast<const char*>(data), size})) fail(errno);
}

void OutputFile::commit() {
    if (fd_ < 0) throw BasicError(kInvalidCall);
    if (!::FlushFileBuffers(handleOf(fd_))) failWith(::GetLastError(), target_);
    ++syncCount;
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) fail(errno);
    if (!::MoveFileExW(widen(tempName_).c_str(), widen(real_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failWith(::GetLastError(), target_);
    tempName_.clear();
    committed_ = true;
}

uint64_t outputSyncs() {
    return syncCount.load();
}

bool writeAll(int fd, std::string_view bytes, off_t* offset) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    while (!bytes.empty()) {
        const DWORD want =
            static_cast<DWORD>(bytes.size() > (size_t{1} << 30) ? (size_t{1} << 30) : bytes.size());
        DWORD done = 0;
        BOOL ok;
        if (offset) {
            OVERLAPPED at{};
            const auto where = static_cast<uint64_t>(*offset);
            at.Offset = static_cast<DWORD>(where);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
            ok = ::WriteFile(file, bytes.data(), want, &done, &at);
        } else {
            ok = ::WriteFile(file, bytes.data(), want, &done, nullptr);
        }
        if (!ok) {
            errno = errnoOf(::GetLastError());
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(done);
        if (offset) *offset += static_cast<off_t>(done);
    }
    return true;
}

void writeFileSafely(const std::string& target, std::string_view bytes) {
    OutputFile out(target);
    out.write(bytes);
    out.commit();
}

bool namesSameFile(const std::string& input, const std::string& output) {
    if (input.empty() || output.empty()) return false;
    const std::wstring in = widen(input), out = widen(output);
    if (in.empty() || out.empty()) return false;
    // Both exist: the same volume and file index (links, short names and
    // case all resolved by the file system).
    const auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE file =
            ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
        ::CloseHandle(file);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (identity(in, a) && identity(out, b))
        return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
               a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    // A name to come: the same full path, without regard to case.
    const auto full = [](const std::wstring& path) {
        std::wstring out(MAX_PATH, L'\0');
        DWORD n =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
        if (n >= out.size()) {
            out.resize(n + 1);
            n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(),
                                   nullptr);
        }
        out.resize(n < out.size() ? n : 0);
        for (auto& c : out)
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
        return out;
    };
    const std::wstring fa = full(in), fb = full(out);
    return !fa.empty() && fa == fb;
}

void refuseSameFile(const std::string& input, const std::string& output) {
    if (namesSameFile(input, output))
        throw BasicError(kFileAlreadyOpen, errorDescription(kFileAlreadyOpen) +
                                               " : le fichier à écrire (" + output +
                                               ") est le fichier à lire (" + input + ")");
}

void refuseSameOutput(const std::string& first, const std::string& second) {
    if (namesSameFile(first, second))
        throw BasicError(kFileAlreadyOpen, errorDescription(kFileAlreadyOpen) + " : " + second +
                                               " est déjà écrit comme " + first);
}

} // namespace glw
