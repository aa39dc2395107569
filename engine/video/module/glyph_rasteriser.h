// The video module's side of the glyph cache: a face of fixed pitch found
// through fontconfig and characters rasterised by FreeType.
#pragma once

#include "video_module.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glw {

// The set handed to the engine and the cells its masks point into.
struct GlyphRaster {
    glw_glyph_set set;
    std::array<std::vector<uint8_t>, 256> masks;
};

// Fills out for glyphsCreate: 0, GLW_VIDEO_OUT_OF_MEMORY or
// GLW_VIDEO_NO_FIXED_FACE. std::bad_alloc may leave it.
int32_t rasteriseGlyphs(const char* family, double pixelSize, const uint8_t* codes, size_t count,
                        GlyphRaster& out);

} // namespace glw
