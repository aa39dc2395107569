// Writes the shape style's built-in font (engine/core/default_glyphs.inc):
// the printable ASCII characters of DejaVu Sans Mono at 16 pixels as the
// glyph cache draws them, averaged to 8 x 16 cells.
//
//     build/bin/glyph_table > engine/core/default_glyphs.inc
//
// video_tests checks that the table in the tree is what the installed font
// draws.
#include "core/default_glyphs.h"
#include "core/likeness_style.h"
#include "glyph_masks.h"

#include "glw/errors.h"

#include <cstdio>

int main() {
    try {
        const glw::GlyphMaskSet set =
            glw::glyphMasks(glw::core::printableAscii(), glw::core::kDefaultGlyphWidth,
                            glw::core::kDefaultGlyphHeight, glw::core::kDefaultGlyphFamily,
                            glw::core::kDefaultGlyphPixels);
        if (!set.missing.empty()) {
            std::fprintf(stderr, "glyph_table : %zu caractères manquent à la police\n",
                         set.missing.size());
            return 1;
        }
        std::printf("// Written by glyph_table (engine/video/tools): do not edit.\n");
        for (const glw::core::GlyphMask& m : set.masks) {
            std::printf("{0x%02X, {", static_cast<unsigned>(m.ch));
            for (size_t i = 0; i < m.coverage.size(); ++i)
                std::printf("%s%u", i ? "," : "", m.coverage[i]);
            std::printf("}},\n");
        }
        return 0;
    } catch (const glw::BasicError& e) {
        std::fprintf(stderr, "glyph_table : %s\n", e.what());
        return 1;
    }
}
