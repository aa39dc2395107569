/*
 * Builds the core's glyph masks by rasterising characters through GlyphCache in batches of up to
 * 255. Each character's cell is then area-averaged to the target cell size, which may be smaller
 * or larger than the font's.
 */
#include "glyph_masks.h"

#include "glyph_cache.h"

#include "glw/errors.h"

#include <algorithm>

namespace glw {

namespace {

// The mean of the area of the source each target sample covers, with
// fractional weights at the edges of that area.
std::vector<uint8_t> areaAverage(const uint8_t* src, int sw, int sh, int dw, int dh) {
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
    // These are source samples per target sample. For example, 10 source columns into 4 gives 2.5,
    // so target column 1 covers 2.5 to 5.0: column 2 at weight 0.5, and columns 3 and 4 at weight
    // 1.
    const double fx = static_cast<double>(sw) / dw, fy = static_cast<double>(sh) / dh;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum = 0, area = 0;
            // The start truncates the area's edge down to its sample. The bound stops both at the
            // source's last row and at the area's far edge.
            for (int sy = static_cast<int>(y0); sy < sh && sy < y1; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < sw && sx < x1; ++sx) {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    sum += wx * wy * src[static_cast<size_t>(sy) * sw + sx];
                    area += wx * wy;
                }
            }
            // Adding 0.5 rounds the weighted mean to the nearest level.
            out[static_cast<size_t>(y) * dw + x] =
                static_cast<uint8_t>(std::clamp(sum / area + 0.5, 0.0, 255.0));
        }
    return out;
}

} // namespace

GlyphMaskSet glyphMasks(const std::u32string& characters, int cellWidth, int cellHeight,
                        const std::string& family, double pixelSize) {
    if (cellWidth < 1 || cellHeight < 1) raiseError(kInvalidCall);
    GlyphMaskSet set;
    // The characters are drawn 255 at a time, each batch in the bytes of
    // one glyph cache.
    for (size_t first = 0; first < characters.size() || first == 0; first += 255) {
        const std::u32string batch = characters.substr(first, 255);
        std::array<char32_t, 256> slots{};
        for (size_t i = 0; i < batch.size(); ++i)
            slots[i + 1] = batch[i];
        // GlyphCache multiplies by 96/72 again, so a pixelSize of 16 becomes 12 points here and 16
        // pixels there.
        const GlyphCache cache(family, pixelSize * 72.0 / 96.0, slots);
        // Each batch overwrites these, so the set reports the last batch's cell.
        set.fontCellWidth = cache.cellWidth();
        set.fontCellHeight = cache.cellHeight();
        for (size_t i = 0; i < batch.size(); ++i) {
            const auto slot = static_cast<unsigned char>(i + 1);
            // A negative advance marks a character the cache did not rasterise.
            if (cache.advance(slot) < 0) {
                set.missing += batch[i];
                continue;
            }
            core::GlyphMask mask{batch[i], {}};
            // A character with an advance but no mask draws no ink. It is kept with empty
            // coverage.
            if (const uint8_t* m = cache.mask(slot))
                mask.coverage =
                    areaAverage(m, cache.cellWidth(), cache.cellHeight(), cellWidth, cellHeight);
            set.masks.push_back(std::move(mask));
        }
        if (characters.empty()) break;
    }
    return set;
}

} // namespace glw
