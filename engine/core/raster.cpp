/*
 * Checks raster sizes, makes white rasters, and stretches a raster to a new height: each source
 * row is split into red, green and blue bytes and pushed through a RowScaler, and each scaled row
 * the scaler hands back is packed into colours of the white target made first.
 */
#include "raster.h"

#include "large_memory.h"
#include "picture_scaler.h"

#include "glw/errors.h"

namespace glw::core {

void checkRasterSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0) raiseError(kInvalidPropertyValue);
    // Each side is checked before the product, so width * height is at most 2^56 and cannot
    // overflow int64_t.
    if (width > kMaxRasterPixels || height > kMaxRasterPixels || width * height > kMaxRasterPixels)
        raiseError(kOutOfMemory);
}

Raster Raster::white(int64_t width, int64_t height) {
    checkRasterSize(width, height);
    Raster raster;
    raster.width = static_cast<int>(width);
    raster.height = static_cast<int>(height);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    reserveLarge(raster.pixels, n);
    raster.pixels.assign(n, kWhite);
    return raster;
}

Raster stretchToHeight(const Raster& from, int64_t height) {
    Raster to = Raster::white(from.width, height);
    // A raster of no width or no height has nothing to scale: white it stays.
    if (from.width == 0 || from.height == 0 || to.height == 0) return to;
    const int width = from.width;
    RowScaler scaler(width, from.height, width, to.height, ScaleFilter::Area,
                     [&](int y, const uint8_t* rgb) {
                         int32_t* line = to.row(y);
                         for (int x = 0; x < width; ++x, rgb += 3)
                             line[x] = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
                     });
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < from.height; ++y) {
        const int32_t* src = from.row(y);
        for (int x = 0; x < width; ++x) {
            // Unpacks 0x00BBGGRR with red in the low byte: 0x00336699 gives 0x99, 0x66, 0x33, and
            // the callback packs them back the same way.
            row[3 * x] = static_cast<uint8_t>(src[x]);
            row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
        }
        scaler.push(row.data());
    }
    return to;
}

} // namespace glw::core
