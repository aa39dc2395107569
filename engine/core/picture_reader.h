// Picture files decoded row by row: JPEG and PNG through libjpeg and libpng
// (fast, and a JPEG can be decoded at 1/2, 1/4 or 1/8 of its size), GIF
// through giflib, BMP by the engine's own reader (bitmap_reader.h); the
// remaining formats (ICO, XPM, PBM, ...) through Qt's image readers, kept in
// a module of their own so that the Qt GUI library is loaded only for them.
// Every reader refuses a declared size its file cannot back, or larger than
// kMaxPicturePixels, before allocating anything of that size. A picture is
// read from a file or from bytes in memory (standard input, a download)
// alike, under the same bounds: the bytes in memory are what backs it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace glw::core {

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The picture's own size, known once the file is opened.
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    // Starts decoding. A picture that will be shrunk to fitWidth x fitHeight
    // may be decoded smaller, but never below twice that size, so that each
    // target pixel still stands for several decoded ones; 0 x 0 decodes at
    // full size.
    virtual void begin(int fitWidth, int fitHeight) = 0;
    // The size of the rows readRow() gives, after begin().
    int width() const { return width_; }
    int height() const { return height_; }
    // After begin(): how many of the picture's pixels, across and down, one
    // decoded pixel stands for (a JPEG decoded at an eighth: 8). Decoded
    // pixel i stands for the picture's pixels i x r to (i + 1) x r - 1.
    int reduction() const { return reduction_; }
    // The next row, top first: width() pixels of 8-bit red, green, blue; a
    // transparent pixel of a PNG or GIF comes blended over white (a BMP's
    // fourth channel is not read). A damaged or cut-short file raises an
    // invalid picture error.
    virtual void readRow(uint8_t* rgb) = 0;

protected:
    int pictureWidth_ = 0, pictureHeight_ = 0, width_ = 0, height_ = 0;
    int reduction_ = 1;
};

// Room for the rows a PictureSource gives, for a reader that reads each row
// right after it is made. Its start lies 16 bytes past a 32-byte boundary:
// libjpeg-turbo writes a row that starts on such a boundary with stores that
// bypass the processor's cache, and the row must then come back from memory
// (a fifth of the time of a conversion at one character per pixel).
class SourceRow {
public:
    explicit SourceRow(size_t bytes) : storage_(bytes + 48) {}
    uint8_t* data() {
        const auto at = reinterpret_cast<uintptr_t>(storage_.data());
        return storage_.data() + (((at + 31) & ~uintptr_t{31}) + 16 - at);
    }

private:
    std::vector<uint8_t> storage_;
};

// What a picture is read from: a file by its path, or bytes in memory that
// the caller keeps, unchanged, for as long as the source opened from them
// lives (they are read where they lie, never copied).
class PictureInput {
public:
    explicit PictureInput(std::string path) : path_(std::move(path)) {}
    // name: what the caller calls these bytes in its messages (e.g. "-"
    // for standard input); the readers' own refusals name no picture, from
    // a file or from memory, so that the caller names it once.
    explicit PictureInput(std::span<const uint8_t> bytes, std::string name = {})
        : bytes_(bytes), name_(std::move(name)), inMemory_(true) {}
    bool inMemory() const { return inMemory_; }
    // The file's path (empty for bytes in memory).
    const std::string& path() const { return path_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // The path, or the name given with the bytes.
    const std::string& name() const { return inMemory_ ? name_ : path_; }

private:
    std::string path_;
    std::span<const uint8_t> bytes_;
    std::string name_;
    bool inMemory_ = false;
};

// Opens a picture file, or a picture in memory. Raises file not found (53),
// permission denied (70), path/file access (75) (a file only) or invalid
// picture (481).
std::unique_ptr<PictureSource> openPicture(const PictureInput& input);
std::unique_ptr<PictureSource> openPicture(const std::string& path);

} // namespace glw::core
