#include "file_access.h"
#include "picture_formats.h"

#include "glw/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "glw/windows_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include "glw/paths.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace glw::core {

#ifdef _WIN32

PictureBytes PictureBytes::open(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) throw fileError(kFileNotFound, path);
    // Others may read, write or delete the file meanwhile, as on Linux.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file: the same error as on Linux.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw fileError(kPathFileAccess, path);
        raiseFileError(errnoFromWindowsError(error), path);
    }
    // A named pipe or a device cannot be read more than once nor by offset.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        throw fileError(kPathFileAccess, path);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        raiseFileError(EMFILE, path);
    }
    std::FILE* f = ::_fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::_close(fd);
        raiseFileError(err, path);
    }
    PictureBytes bytes;
    bytes.file_.reset(f, [](std::FILE* stream) { std::fclose(stream); });
    return bytes;
}

#else

PictureBytes PictureBytes::open(const std::string& path) {
    // A picture is read more than once and by offset: a named pipe or a
    // device cannot be, and must not hang the open either.
    const int fd = openForReading(path);
    if (fd < 0) raiseFileError(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw fileError(kPathFileAccess, path);
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        raiseFileError(err, path);
    }
    // libjpeg and libpng ask for 4 KiB at a time: one read a call.
    std::setvbuf(f, nullptr, _IOFBF, size_t{1} << 16);
    PictureBytes bytes;
    bytes.file_.reset(f, [](std::FILE* file) { std::fclose(file); });
    return bytes;
}

#endif

uint64_t PictureBytes::size() const {
    if (!file_) return memory_.size();
    const int64_t size = fileSizeOf(fileno(file_.get()));
    if (size < 0) raiseError(errorNumberFromErrno(errno));
    return static_cast<uint64_t>(size);
}

size_t PictureBytes::readAt(uint64_t offset, uint8_t* out, size_t n) const {
    if (!file_) {
        if (offset >= memory_.size()) return 0;
        const size_t got = static_cast<size_t>(std::min<uint64_t>(n, memory_.size() - offset));
        std::memcpy(out, memory_.data() + offset, got);
        return got;
    }
    const int fd = fileno(file_.get());
    size_t got = 0;
    while (got < n) {
        const ssize_t r = readFileAt(fd, out + got, n - got, offset + got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) raiseError(errorNumberFromErrno(errno));
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

ByteWalk::ByteWalk(const PictureBytes& bytes) : size_(bytes.size()), data_(window_) {
    if (bytes.inMemory()) {
        // The whole span is the window.
        data_ = bytes.memory().data();
        length_ = bytes.memory().size();
    } else {
        fd_ = fileno(bytes.file());
    }
}

int ByteWalk::at(uint64_t offset) {
    if (offset >= size_) return -1;
    if (offset < start_ || offset >= start_ + length_) {
        start_ = offset;
        length_ = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof window_, size_ - offset));
        while (length_ < want) {
            const ssize_t n = readFileAt(fd_, window_ + length_, want - length_, offset + length_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            length_ += static_cast<size_t>(n);
        }
        if (length_ == 0) {
            size_ = offset; // the file became shorter
            return -1;
        }
    }
    return data_[offset - start_];
}

uint64_t ByteWalk::nextFF(uint64_t offset) {
    while (at(offset) >= 0) {
        const uint8_t* from = data_ + (offset - start_);
        const size_t left = length_ - static_cast<size_t>(offset - start_);
        if (const void* ff = std::memchr(from, 0xFF, left))
            return offset + static_cast<size_t>(static_cast<const uint8_t*>(ff) - from);
        offset += left;
    }
    return size_;
}

} // namespace glw::core
