/*
 * Keeps pictures as packed 32-bit pixels (red in the low byte, then green, then blue) and a
 * per-thread raster, PictureBuffer, that starts white with its picture copied to the top-left
 * corner. The buffer can be resized keeping its top-left content, stretch-drawn into from its
 * picture through RowScaler, and copied out as a Picture. loadPictureFile decodes a picture file
 * into that pixel form, and saveBitmap writes such pixels as a 24-bit bottom-up bitmap through
 * OutputFile. checkBufferSize guards every size before memory is taken.
 */
#include "picture_buffer.h"

#include "core/large_memory.h"
#include "core/picture_reader.h"

#include "core/bitmap_header.h"
#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace glw {

// Negative sizes are an invalid value; either side or the pixel count above kMaxBufferPixels is
// reported as out of memory.
void checkBufferSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0) raiseError(kInvalidPropertyValue);
    if (width > kMaxBufferPixels || height > kMaxBufferPixels || width * height > kMaxBufferPixels)
        raiseError(kOutOfMemory);
}

// The two strides differ, so rows are copied one by one, and only the overlap of picture and
// raster is copied.
void PictureBuffer::drawPictureAtOrigin() {
    if (!picture_) return;
    const int w = std::min(width_, picture_->width), h = std::min(height_, picture_->height);
    // A picture or raster of no width has no row to copy.
    for (int y = 0; w > 0 && y < h; ++y)
        std::memcpy(&raster_[static_cast<size_t>(y) * width_],
                    &picture_->pixels[static_cast<size_t>(y) * picture_->width],
                    sizeof(int32_t) * static_cast<size_t>(w));
}

void PictureBuffer::clear() {
    std::fill(raster_.begin(), raster_.end(), kWhite);
    drawPictureAtOrigin();
}

// With no picture the raster keeps its current size and is only whitened.
void PictureBuffer::assignPicture(std::optional<Picture> picture) {
    picture_ = std::move(picture);
    if (picture_) {
        width_ = picture_->width;
        height_ = picture_->height;
    }
    const size_t n = static_cast<size_t>(width_) * height_;
    if (raster_.size() != n) {
        // Swapping with an empty vector frees the old pixels before the new block is reserved, so
        // both are never held at once.
        std::vector<int32_t>().swap(raster_);
        reserveLarge(raster_, n);
    }
    raster_.assign(n, kWhite);
    drawPictureAtOrigin();
}

// Unlike assignPicture, the picture is not redrawn: the kept top-left area is copied from the old
// raster and new area is white.
void PictureBuffer::setSize(int64_t width, int64_t height) {
    checkBufferSize(width, height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (w == width_ && h == height_) return;
    std::vector<int32_t> resized;
    reserveLarge(resized, static_cast<size_t>(w) * h);
    resized.assign(static_cast<size_t>(w) * h, kWhite);
    const int keepW = std::min(w, width_), keepH = std::min(h, height_);
    // A raster of no width keeps nothing (and has no row to copy into).
    for (int y = 0; keepW > 0 && y < keepH; ++y)
        std::memcpy(&resized[static_cast<size_t>(y) * w], &raster_[static_cast<size_t>(y) * width_],
                    sizeof(int32_t) * static_cast<size_t>(keepW));
    raster_.swap(resized);
    width_ = w;
    height_ = h;
}

// Copies a source rectangle of the picture, scaled to dw by dh, to (dx, dy) on the raster;
// destination pixels outside the raster are skipped.
void PictureBuffer::stretchDraw(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                ScaleFilter filter) {
    if (!picture_ || dw <= 0 || dh <= 0) return;
    // Only the part of the source rectangle that lies on the picture exists.
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    // For example sx = -5, sw = 20 on a picture 10 wide gives x0 = 0 and x1 = 10.
    const int x1 = std::min(sx + sw, picture_->width), y1 = std::min(sy + sh, picture_->height);
    if (x1 <= x0 || y1 <= y0) return;
    const Picture& pic = *picture_;
    // RowScaler is fed the clipped source rows in order and calls back with each destination row
    // index and its RGB bytes.
    RowScaler scaler(x1 - x0, y1 - y0, dw, dh, filter, [&](int y, const uint8_t* rgb) {
        const int ty = dy + y;
        if (ty < 0 || ty >= height_) return;
        int32_t* line = &raster_[static_cast<size_t>(ty) * width_];
        for (int x = 0; x < dw; ++x) {
            const int tx = dx + x;
            if (tx < 0 || tx >= width_) continue;
            const uint8_t* p = rgb + 3 * x;
            line[tx] = p[0] | (p[1] << 8) | (p[2] << 16);
        }
    });
    // Each source row is unpacked into red, green and blue bytes, the form RowScaler takes.
    std::vector<uint8_t> row(static_cast<size_t>(x1 - x0) * 3);
    for (int y = y0; y < y1; ++y) {
        const int32_t* src = &pic.pixels[static_cast<size_t>(y) * pic.width + x0];
        for (int x = 0; x < x1 - x0; ++x) {
            row[3 * x] = static_cast<uint8_t>(src[x]);
            row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
        scaler.push(row.data());
    }
}

Picture PictureBuffer::snapshot() const {
    Picture picture{width_, height_, {}};
    reserveLarge(picture.pixels, raster_.size());
    picture.pixels.assign(raster_.begin(), raster_.end());
    return picture;
}

// thread_local: each thread has its own buffer, shared by all callers on that thread.
PictureBuffer& pictureBuffer() {
    thread_local PictureBuffer buffer;
    return buffer;
}

Picture loadPictureFile(const std::string& path) {
    auto source = openPicture(path);
    source->begin(0, 0);
    Picture picture;
    // The size is checked only after begin, before the pixels are reserved.
    checkBufferSize(source->width(), source->height());
    picture.width = source->width();
    picture.height = source->height();
    reserveLarge(picture.pixels, static_cast<size_t>(picture.width) * picture.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    SourceRow rowStore(static_cast<size_t>(picture.width) * 3);
    uint8_t* row = rowStore.data();
    for (int y = 0; y < picture.height; ++y) {
        source->readRow(row);
        int32_t* out = &picture.pixels[static_cast<size_t>(y) * picture.width];
        for (int x = 0; x < picture.width; ++x)
            out[x] = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    }
    return picture;
}

void saveBitmap(const int32_t* pixels, int width, int height, const std::string& path) {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
    // 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const uint64_t imageSize = uint64_t{stride} * static_cast<uint64_t>(height);
    // bfSize is 32-bit, so the 54 header bytes plus the pixel data must fit in it.
    if (imageSize + 54 > 0xFFFFFFFFu) raiseError(kOverflow);

    BitmapFileHeader fileHeader;
    fileHeader.bfType = kBitmapType;
    fileHeader.bfSize = static_cast<uint32_t>(imageSize + 54);
    fileHeader.bfOffBits = 54;
    BitmapInfoHeader info;
    info.biSize = kInfoHeaderSize;
    info.biWidth = width;
    info.biHeight = height; // positive: bottom row first
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<uint32_t>(imageSize);
    info.biXPelsPerMeter = info.biYPelsPerMeter = 3780; // 96 dpi
    uint8_t header[kFileHeaderSize + kInfoHeaderSize];
    encodeFileHeader(fileHeader, header);
    encodeInfoHeader(info, header + kFileHeaderSize);

    // The old file stays whole until the new one is complete.
    OutputFile file(path);
    std::vector<uint8_t> out;
    // About 64 rows per write; the floor of 54 lets the header fit when the width is 0.
    out.reserve(std::max<size_t>(stride * 64, 54));
    auto flush = [&] {
        file.write(out.data(), out.size());
        out.clear();
    };
    out.insert(out.end(), header, header + sizeof header);
    // Rows go out bottom first, each pixel as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        const int32_t* row = pixels + static_cast<size_t>(y) * width;
        const size_t at = out.size();
        out.resize(at + stride, 0);
        uint8_t* p = out.data() + at;
        for (int x = 0; x < width; ++x, p += 3) {
            const auto c = static_cast<uint32_t>(row[x]);
            p[0] = static_cast<uint8_t>(c >> 16); // blue
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c); // red
        }
        // Flushing before the next row would pass the reserved capacity means out never
        // reallocates.
        if (out.size() + stride > out.capacity()) flush();
    }
    flush();
    file.commit();
}

} // namespace glw
