// The picture sampling buffer: the engine's own off-screen raster, one per
// thread, on which pictures are loaded, scaled and painted. White is its
// background: a cleared or newly uncovered area reads white.
#pragma once

#include "core/picture_scaler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glw {

// A picture of width x height colours (0x00BBGGRR), rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int32_t> pixels;
};

constexpr int32_t kWhite = 0xFFFFFF;

// The largest raster the buffer takes, in pixels (1 GiB of colours).
constexpr int64_t kMaxBufferPixels = int64_t{1} << 28;

// Raises invalid property value (380) for a negative size, out of memory (7)
// for one beyond kMaxBufferPixels.
void checkBufferSize(int64_t width, int64_t height);

class PictureBuffer {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    bool hasPicture() const { return picture_.has_value(); }

    // Fills the raster with white, then draws the picture (if any) at the
    // top-left corner at its own size.
    void clear();
    // Sets (or with nullopt removes) the picture. The raster becomes white
    // with the picture drawn at the top-left corner, and takes the picture's
    // size; removing the picture keeps the size.
    void assignPicture(std::optional<Picture> picture);
    // Makes the raster width x height; what still lies inside stays, the
    // newly uncovered area is white.
    void setSize(int64_t width, int64_t height);
    // Copies the source rectangle (sx, sy, sw, sh) of the picture into the
    // destination rectangle (dx, dy, dw, dh) of the raster, scaled; plain
    // copy, whatever falls outside the raster is dropped.
    void stretchDraw(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     ScaleFilter filter = ScaleFilter::Smooth);
    // The colour at (x, y), inside the raster.
    int32_t pixel(int x, int y) const { return raster_[static_cast<size_t>(y) * width_ + x]; }
    // Sets the colour at (x, y); outside the raster nothing happens.
    void setPixel(int x, int y, int32_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            raster_[static_cast<size_t>(y) * width_ + x] = colour & 0xFFFFFF;
    }
    // A picture of the raster as it is now, independent of the buffer.
    Picture snapshot() const;
    // The raster itself, for saving it without a copy.
    const std::vector<int32_t>& raster() const { return raster_; }

private:
    void drawPictureAtOrigin();

    int width_ = 0;
    int height_ = 0;
    std::vector<int32_t> raster_;
    std::optional<Picture> picture_;
};

// The buffer of the calling thread, made on first use.
PictureBuffer& pictureBuffer();

// Decodes a picture file (BMP, PNG, JPEG, GIF and the other formats Qt's
// readers know). Raises 53, 70, 75 or invalid picture (481).
Picture loadPictureFile(const std::string& path);

// Writes width x height colours as a 24-bit Windows bitmap, replacing any
// file of that name; on failure no partial file is left. Raises the file's
// error (70, 76, 61, ...).
void saveBitmap(const int32_t* pixels, int width, int height, const std::string& path);
inline void saveBitmap(const Picture& picture, const std::string& path) {
    saveBitmap(picture.pixels.data(), picture.width, picture.height, path);
}

} // namespace glw
