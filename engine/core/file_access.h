// The few calls the picture readers make on an open file, on Linux and on
// Windows: a read at an offset that leaves the file's stream where it is,
// and the file's size now. A file is an open C runtime descriptor on both.
// On Windows a path is UTF-8, turned into UTF-16 for the wide calls
// (glw/windows_files.h), so that any name the user can type opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace glw::core {

#ifdef _WIN32

// Up to n bytes at offset; 0 at the end; -1 with errno set on an error.
ssize_t readFileAt(int fd, void* out, size_t n, uint64_t offset);
// The file's size, or -1 with errno set.
int64_t fileSizeOf(int fd);

#else

inline ssize_t readFileAt(int fd, void* out, size_t n, uint64_t offset) {
    return ::pread(fd, out, n, static_cast<off_t>(offset));
}

inline int64_t fileSizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

#endif

} // namespace glw::core
