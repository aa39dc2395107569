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

// Fills out for glyphsCreateOf: slot i is the character of code point
// codePoints[i] (0: none). Answers 0, GLW_VIDEO_OUT_OF_MEMORY or
// GLW_VIDEO_NO_FIXED_FACE. std::bad_alloc may leave it.
int32_t rasteriseGlyphs(const char* family, double pixelSize,
                        const std::array<char32_t, 256>& codePoints, GlyphRaster& out);

// The slots of glyphsCreate: each of the Windows-1252 bytes codes[0 ..
// count - 1] is the slot of its own character.
std::array<char32_t, 256> slotsOfCp1252(const uint8_t* codes, size_t count);

} // namespace glw
