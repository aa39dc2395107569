/*
 * Gives the built-in glyph masks from a coverage table compiled in and checked at compile time to
 * hold each printable ASCII character once, in order, so that a character's offset from the space
 * is its index.
 */
#include "default_glyphs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace glw::core {

namespace {

struct BuiltInGlyph {
    char32_t ch;
    uint8_t coverage[kDefaultGlyphWidth * kDefaultGlyphHeight];
};

constexpr BuiltInGlyph kGlyphs[] = {
#include "default_glyphs.inc"
};

constexpr bool everyPrintableInOrder() {
    for (size_t i = 0; i < std::size(kGlyphs); ++i)
        if (kGlyphs[i].ch != 0x20 + i) return false;
    return std::size(kGlyphs) == 0x7F - 0x20;
}
static_assert(everyPrintableInOrder(), "one glyph for each character from U+0020 to U+007E");

} // namespace

bool builtInGlyphs(const std::u32string& characters, std::vector<GlyphMask>& masks) {
    // Every character is checked before any mask is added, so a refusal leaves masks as it was.
    if (std::any_of(characters.begin(), characters.end(),
                    [](char32_t c) { return c < 0x20 || c > 0x7E; }))
        return false;
    for (const char32_t c : characters) {
        // For example 'A' (U+0041) is entry 0x21.
        const BuiltInGlyph& g = kGlyphs[c - 0x20];
        GlyphMask mask{c, {}};
        // A character that draws nothing has no coverage, as the glyph
        // cache gives it.
        if (std::any_of(std::begin(g.coverage), std::end(g.coverage), [](uint8_t v) { return v; }))
            mask.coverage.assign(std::begin(g.coverage), std::end(g.coverage));
        masks.push_back(std::move(mask));
    }
    return true;
}

} // namespace glw::core
