// Inside the picture readers: the bytes a reader reads (a file or a span in
// memory), the walks that count the bytes backing a declared size, and one
// factory per format behind the table that tells a file's format by its
// first bytes. Only the readers and their tests include this header; the
// rest of the engine calls openPicture (picture_reader.h).
#pragma once

#include "picture_reader.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace glw::core {

// The bytes of one picture: a regular file, read as a stream by its
// decoder and by offset by the walks, or bytes in memory, borrowed for the
// life of every copy. Copies share the open file.
class PictureBytes {
public:
    // Opens a regular file. Raises file not found (53), permission denied
    // (70) or path/file access (75) for a named pipe, a device or a folder,
    // which cannot be read more than once nor by offset.
    static PictureBytes open(const std::string& path);
    explicit PictureBytes(std::span<const uint8_t> memory) : memory_(memory) {}

    bool inMemory() const { return !file_; }
    // The open file, at its start for the reader that takes it; nullptr
    // for bytes in memory.
    std::FILE* file() const { return file_.get(); }
    std::span<const uint8_t> memory() const { return memory_; }
    // The bytes there are now: a file may have grown or shrunk since it was
    // opened.
    uint64_t size() const;
    // Up to n bytes at offset, without moving the file's stream; fewer at
    // the end. A read error raises its file error.
    size_t readAt(uint64_t offset, uint8_t* out, size_t n) const;

private:
    PictureBytes() = default;
    std::shared_ptr<std::FILE> file_;
    std::span<const uint8_t> memory_;
};

// Looks at the bytes of a picture through a window, by offset, before its
// decoder does: the walks below and the readers' own checks.
class ByteWalk {
public:
    explicit ByteWalk(const PictureBytes& bytes);
    uint64_t size() const { return size_; }
    // The byte at offset, or -1 past the end (or on a read error, which the
    // decoder will meet and report itself).
    int at(uint64_t offset);
    // The offset of the next 0xFF byte from offset on, or size().
    uint64_t nextFF(uint64_t offset);

private:
    int fd_ = -1;
    uint64_t size_;
    const uint8_t* data_; // the window, or the bytes in memory whole
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint8_t window_[1 << 16];
};

// A factory makes the source of one format from its bytes, keeping a copy
// of them; it raises the invalid picture error (481) for a picture it
// refuses. nullptr: the picture is of that format but of a variant the
// fallback reads (a CMYK JPEG).
using PictureFactory = std::unique_ptr<PictureSource> (*)(const PictureBytes& bytes);

std::unique_ptr<PictureSource> openJpegPicture(const PictureBytes& bytes);
std::unique_ptr<PictureSource> openPngPicture(const PictureBytes& bytes);
std::unique_ptr<PictureSource> openGifPicture(const PictureBytes& bytes);
std::unique_ptr<PictureSource> openBmpPicture(const PictureBytes& bytes);
// Every other format, through Qt's readers in a module loaded on first need;
// a file is read by its path.
std::unique_ptr<PictureSource> openQtPicture(const PictureBytes& bytes, const std::string& path);
#ifdef _WIN32
// On Windows, every other format through the Windows Imaging Component
// (wic_picture_source.cpp), which decodes JPEG, PNG and GIF there too.
std::unique_ptr<PictureSource> openWicPicture(const PictureBytes& bytes);
#endif

// A format the engine reads itself, told by the bytes it starts with.
struct PictureFormat {
    const char* name;
    std::string_view magic;
    PictureFactory open;
};

// The format of a picture that starts with these bytes (its first 8 are
// enough), or nullptr for one the Qt readers are left to try.
const PictureFormat* sniffPicture(std::span<const uint8_t> head);

} // namespace glw::core
