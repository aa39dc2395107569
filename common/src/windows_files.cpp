// The Windows side of glw/windows_files.h.
#include "glw/windows_files.h"

#include <cerrno>
#include <windows.h>

namespace glw {

// Converts UTF-8 to UTF-16 in two calls: the first passes no buffer and returns the length in wide
// characters, and the second fills a string of exactly that size. MB_ERR_INVALID_CHARS makes any
// invalid byte fail the first call, so a malformed path comes back empty, just as an empty one
// does.
std::wstring widePath(const std::string& path) {
    if (path.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), n);
    return wide;
}

// Uses the same measure-then-fill conversion in the other direction; a null pointer, a zero length
// or a failed conversion each give an empty string.
std::string utf8FromWide(const wchar_t* text, size_t length) {
    if (!text || length == 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                          nullptr);
    return out;
}

// Opens with no access rights and every share mode, so the size can be read while another process
// holds the file open; backup semantics let a folder be opened as well. On failure it answers -1,
// and GetLastError still reports the cause because the error is saved before CloseHandle can
// change it.
long long reachedFileSize(const std::wstring& path) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    const bool ok = ::GetFileSizeEx(file, &size) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) {
        ::SetLastError(error);
        return -1;
    }
    return size.QuadPart;
}

// Maps each Windows code to the nearest errno; for example, ERROR_SHARING_VIOLATION becomes
// EACCES, and any code not listed becomes EINVAL.
int errnoFromWindowsError(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
        return EIO;
    default:
        return EINVAL;
    }
}

} // namespace glw
