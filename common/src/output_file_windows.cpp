// The Windows side of glw/output_file.h: the new bytes go to a new file
// beside the target, flushed, then put in the target's place at commit, so
// that whatever was there stays whole until then.
#include "glw/output_file.h"

#include "output_file_internal.h"

#include "glw/errors.h"
#include "glw/windows_files.h"

#include <atomic>
#include <cerrno>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace glw {

namespace {

std::atomic<uint64_t> syncs{0};

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The folder part of a path, with its final separator ("" for none).
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

using detail::shortTempName;

// Puts the complete file temporary in target's place. A file already there
// is replaced by ReplaceFileW, which gives the new file the old one's
// attributes and security, the old file going to a backup name beside it
// until the new one is in place; a new name is a move. Whatever fails, the
// old file stays under its name (or goes back to it). False with errno set.
bool putInPlace(const std::string& temporary, const std::string& target) {
    const std::wstring from = widePath(temporary), to = widePath(target);
    if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::wstring backup = from + L".old";
        if (::ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            ::DeleteFileW(backup.c_str());
            return true;
        }
        const DWORD error = ::GetLastError();
        // The new file could not take the name after the old one left it
        // for the backup name: the old one goes back.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            ::MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
        // The old file went away meanwhile: the new one takes the free name.
        if (error != ERROR_FILE_NOT_FOUND) {
            errno = errnoFromWindowsError(error);
            return false;
        }
    }
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errnoFromWindowsError(::GetLastError());
    return false;
}

// The file a name reaches, links followed (its final path), or "" with the
// error in GetLastError.
std::wstring finalPathOf(const std::wstring& path) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()), 0);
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

// A name's full path as a key that compares equal for the same file name:
// lower case, backslashes, without the "\\?\" prefix of long names; ""
// when it has none.
std::wstring fullPathKey(std::wstring path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n >= out.size()) {
        out.resize(n + 1);
        n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    }
    out.resize(n < out.size() ? n : 0);
    for (auto& c : out)
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    return out;
}

bool sameFullPath(const std::wstring& a, const std::wstring& b) {
    const std::wstring key = fullPathKey(a);
    return !key.empty() && key == fullPathKey(b);
}

void removeFile(const std::string& path) {
    ::DeleteFileW(widePath(path).c_str());
}

} // namespace

OutputFile::OutputFile(const std::string& target, Naming naming, OutputBatch* batch)
    : batch_(batch), target_(target) {
    const std::wstring wideTarget = widePath(target);
    if (wideTarget.empty()) fail(ENOENT);
    real_ = target;
    const DWORD attributes = ::GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A name the program makes is not the user's to point elsewhere.
        if (naming == Naming::Program && link) fail(EACCES);
        // A link the user names stays a link: the file it reaches gets the
        // new bytes, and the new file is made beside that one.
        DWORD reached = attributes;
        if (link) {
            const std::wstring real = finalPathOf(wideTarget);
            if (real.empty()) fail(errnoFromWindowsError(::GetLastError()));
            // A system that cannot tell where the link leads (Wine gives
            // the link's own name back) gets a refusal, not the link
            // replaced by a plain file.
            if (sameFullPath(real, wideTarget)) fail(EACCES);
            reached = ::GetFileAttributesW(real.c_str());
            if (reached == INVALID_FILE_ATTRIBUTES) fail(errnoFromWindowsError(::GetLastError()));
            real_ = utf8FromWide(real);
        }
        if (reached & FILE_ATTRIBUTE_DIRECTORY) fail(EISDIR);
        // Checked now, so that a target we cannot write fails before any work.
        if (reached & FILE_ATTRIBUTE_READONLY) fail(EACCES);
        existed_ = true;
    } else {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) fail(errnoFromWindowsError(error));
    }
    const std::string folder = folderOf(real_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = shortTempName(folder);
        // Shared for reading and writing: a writer that opens the file by
        // its name (the AVI writer of the video module) writes into it
        // while it is ours.
        const HANDLE file =
            ::CreateFileW(widePath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            fail(errnoFromWindowsError(error));
        }
        fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) {
            ::CloseHandle(file);
            removeFile(name);
            fail(EMFILE);
        }
        tempName_ = name;
        path_ = name;
        return;
    }
    fail(EEXIST);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::_close(fd_);
    if (!committed_ && !tempName_.empty()) removeFile(tempName_);
}

void OutputFile::fail(int err) const {
    // A folder of the target that does not exist: path not found, as on Linux.
    throw fileError(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), target_);
}

void OutputFile::write(const void* data, size_t size) {
    if (!writeAll(fd_, {static_cast<const char*>(data), size})) fail(errno);
}

void OutputFile::commit() {
    ++syncs;
    if (!::FlushFileBuffers(handleOf(fd_))) fail(errnoFromWindowsError(::GetLastError()));
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) fail(errno);
    if (batch_) {
        batch_->waiting_.push_back({tempName_, real_});
        committed_ = true;
        return;
    }
    if (!putInPlace(tempName_, real_)) fail(errno);
    committed_ = true;
    path_ = target_;
}

OutputBatch::~OutputBatch() {
    for (const Waiting& w : waiting_)
        removeFile(w.temporary);
}

void OutputBatch::publish() {
    // Each file was flushed at its commit; the moves write through.
    while (!waiting_.empty()) {
        const Waiting w = waiting_.front();
        waiting_.erase(waiting_.begin());
        if (!putInPlace(w.temporary, w.target)) {
            const int err = errno;
            removeFile(w.temporary);
            throw fileError(errorNumberFromErrno(err), w.target);
        }
    }
}

uint64_t outputSyncs() {
    return syncs;
}

bool writeAll(int fd, std::string_view bytes, off_t* offset) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), size_t{1} << 30));
        OVERLAPPED at{};
        if (offset) {
            at.Offset = static_cast<DWORD>(static_cast<uint64_t>(*offset));
            at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(*offset) >> 32);
        }
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data(), want, &done, offset ? &at : nullptr)) {
            errno = errnoFromWindowsError(::GetLastError());
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        if (offset) *offset += static_cast<off_t>(done);
        bytes.remove_prefix(done);
    }
    return true;
}

bool namesSameFile(const std::string& input, const std::string& output) {
    if (input.empty() || output.empty()) return false;
    const std::wstring in = widePath(input), out = widePath(output);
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
    return sameFullPath(in, out);
}

} // namespace glw
