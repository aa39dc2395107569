// A plain raster of colours, as text painted one pixel per character makes
// it: no state beyond its size and its pixels, owned by whoever made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glw::core {

// The colour of a raster's background: a new raster, or a row no text line
// fills, reads white.
constexpr int32_t kWhite = 0xFFFFFF;

// The largest raster the engine makes, in pixels (1 GiB of colours).
constexpr int64_t kMaxRasterPixels = int64_t{1} << 28;

// Raises invalid property value (380) for a negative size, out of memory (7)
// for one beyond kMaxRasterPixels.
void checkRasterSize(int64_t width, int64_t height);

// width x height colours (0x00BBGGRR), rows top first.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<int32_t> pixels;

    // A white raster of width x height; raises as checkRasterSize.
    static Raster white(int64_t width, int64_t height);

    int32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const int32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    int32_t pixel(int x, int y) const { return row(y)[x]; }
};

// from stretched (or shrunk) to height rows of the same width, by area
// (ScaleFilter::Area): each line becomes a band of rows of its own colours,
// and only a row that straddles two lines blends them. Raises as
// checkRasterSize for the new size.
Raster stretchToHeight(const Raster& from, int64_t height);

} // namespace glw::core
