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

// How many pixels one byte can back at best, per format: a declared size
// past that is refused before anything of it is allocated.
// The most pixels one byte of scan data can hold, on the plainest picture:
// every 8 x 8 block of the full-size component costs at least one bit of
// Huffman code, in baseline and progressive files alike (512), doubled for
// safety.
inline constexpr int64_t kJpegPixelsPerByte = 1024;
// The most pixels one byte of image data can hold at one bit a pixel:
// deflate packs at most 1032 bytes into one, and a byte holds 8 pixels of
// 1 bit (per bit of a pixel at the file's depth).
inline constexpr int64_t kPngPixelsPerByte = 1032 * 8;
// An interlaced PNG is held whole at three or four bytes a pixel: up to
// 64 MiB always, beyond that 256 bytes for each byte of image data (a
// photo gives 2 to 10, a screenshot with flat areas some dozens).
inline constexpr uint64_t kPngWholeFloor = uint64_t{64} << 20;
inline constexpr uint64_t kPngWholePerDataByte = 256;

// The most pixels one byte of a GIF can hold: a 12-bit code stands for at
// most 3839 pixels (the longest string a full table holds), 2559 a byte.
inline constexpr int64_t kGifPixelsPerByte = 2560;

// The bytes of a JPEG's entropy-coded scans, up to its end marker: the
// only bytes that can back its pixels. Tables, comments, thumbnails and
// whatever follows the end marker back none, so a header padded to any
// size still declares its pixels over nothing.
uint64_t jpegScanBytes(const PictureBytes& bytes);
// The bytes of a PNG's image data chunks, as far as the file holds them.
uint64_t pngImageDataBytes(const PictureBytes& bytes);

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
