#include "glyph_masks.h"

#include "glyph_cache.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <algorithm>

namespace glw {

namespace {

// The mean of the area of the source each target sample covers, with
// fractional weights at the edges of that area.
std::vector<uint8_t> areaAverage(const uint8_t* src, int sw, int sh, int dw, int dh) {
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
    const double fx = static_cast<double>(sw) / dw, fy = static_cast<double>(sh) / dh;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum = 0, area = 0;
            for (int sy = static_cast<int>(y0); sy < sh && sy < y1; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < sw && sx < x1; ++sx) {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    sum += wx * wy * src[static_cast<size_t>(sy) * sw + sx];
                    area += wx * wy;
                }
            }
            out[static_cast<size_t>(y) * dw + x] =
                static_cast<uint8_t>(std::clamp(sum / area + 0.5, 0.0, 255.0));
        }
    return out;
}

} // namespace

GlyphMaskSet glyphMasks(const std::u32string& characters, int cellWidth, int cellHeight,
                        const std::string& family, double pixelSize) {
    if (cellWidth < 1 || cellHeight < 1) raiseError(kInvalidCall);
    std::string codes;
    for (const char32_t c : characters) {
        const int code = cp1252FromCodePoint(c);
        if (code >= 0) codes += static_cast<char>(code);
    }
    const GlyphCache cache(family, pixelSize * 72.0 / 96.0, codes);
    GlyphMaskSet set;
    set.fontCellWidth = cache.cellWidth();
    set.fontCellHeight = cache.cellHeight();
    for (const char32_t c : characters) {
        const int code = cp1252FromCodePoint(c);
        if (code < 0 || cache.advance(static_cast<unsigned char>(code)) < 0) {
            set.missing += c;
            continue;
        }
        core::GlyphMask mask{c, {}};
        if (const uint8_t* m = cache.mask(static_cast<unsigned char>(code)))
            mask.coverage =
                areaAverage(m, cache.cellWidth(), cache.cellHeight(), cellWidth, cellHeight);
        set.masks.push_back(std::move(mask));
    }
    return set;
}

} // namespace glw
