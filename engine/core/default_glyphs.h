// The shape style's own font, built in: the printable ASCII characters of
// DejaVu Sans Mono at 16 pixels as the video module's glyph cache draws
// them, averaged to 8 x 16 cells. The default style thus needs no font
// library at all (loading the module that draws fonts costs more than the
// whole conversion of a large photograph); another font, or a character
// outside printable ASCII, is drawn by the module.
#pragma once

#include "shape_match.h"

#include <string>
#include <vector>

namespace glw::core {

inline constexpr int kDefaultGlyphWidth = 8, kDefaultGlyphHeight = 16;
inline constexpr double kDefaultGlyphPixels = 16;
inline constexpr const char* kDefaultGlyphFamily = "DejaVu Sans Mono";

// The built-in masks of characters, in their order; false, with nothing
// added, when one of them is not printable ASCII.
bool builtInGlyphs(const std::u32string& characters, std::vector<GlyphMask>& masks);

} // namespace glw::core
