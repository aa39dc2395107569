#include "picture_formats.h"

#include "glw/errors.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::core {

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

uint64_t PictureBytes::size() const {
    if (!file_) return memory_.size();
    struct stat st {};
    if (::fstat(fileno(file_.get()), &st) != 0) raiseError(errorNumberFromErrno(errno));
    return static_cast<uint64_t>(st.st_size);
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
        const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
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
            const ssize_t n = ::pread(fd_, window_ + length_, want - length_,
                                      static_cast<off_t>(offset + length_));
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
