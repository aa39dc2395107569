// The characters of a font as the shape matcher of the engine's core takes
// them: coverage masks at the size of a cell of the scaled picture. They
// come from the glyph cache (the video module's fontconfig and FreeType),
// drawn at the size the text will be shown in and then averaged down to
// the cell, so that a character's ink falls where it falls on screen.
#pragma once

#include "core/shape_match.h"

#include <string>
#include <vector>

namespace glw {

struct GlyphMaskSet {
    std::vector<core::GlyphMask> masks; // one per character drawn
    std::u32string missing;             // characters the cache cannot draw
    int fontCellWidth = 0, fontCellHeight = 0;
};

// The characters in family at pixelSize pixels, each averaged from the
// font's cell to cellWidth x cellHeight samples. Characters the face lacks
// are listed in missing. Raises what GlyphCache raises, and 5 for a cell
// under 1 x 1.
GlyphMaskSet glyphMasks(const std::u32string& characters, int cellWidth, int cellHeight,
                        const std::string& family = "DejaVu Sans Mono", double pixelSize = 16);

} // namespace glw
