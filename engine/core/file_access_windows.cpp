// The Windows side of file_access.h.
#include "file_access.h"

#include "glw/windows_files.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

namespace glw::core {

ssize_t readFileAt(int fd, void* out, size_t n, uint64_t offset) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A read with an offset moves the handle's file pointer too; nothing
    // reads the stream by position on Windows (WIC opens the file itself),
    // and every read here names its offset.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(n > (DWORD{1} << 30) ? (DWORD{1} << 30) : n);
    if (!::ReadFile(file, out, want, &got, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        errno = errnoFromWindowsError(error);
        return -1;
    }
    return static_cast<ssize_t>(got);
}

int64_t fileSizeOf(int fd) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !::GetFileSizeEx(file, &size)) {
        errno = file == INVALID_HANDLE_VALUE ? EBADF : errnoFromWindowsError(::GetLastError());
        return -1;
    }
    return static_cast<int64_t>(size.QuadPart);
}

} // namespace glw::core
