// Text drawn in a font without a window: each character is rasterised once
// into a cell of fixed size, which drawing then copies. The video module
// finds the face (fontconfig) and rasterises (FreeType), so that the engine
// does not load them for a picture. Only faces of fixed pitch are taken, so
// that a text's columns stay columns: a named font that is missing or
// proportional gives way to the system's monospace face.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glw {

class GlyphCache {
public:
    // points at 96 pixels per inch; codes: the Windows-1252 bytes to
    // rasterise (others draw nothing). Raises 380 for a size under one
    // pixel, 53 when no fixed-pitch face exists on this machine, 48 when the
    // video module cannot be loaded.
    GlyphCache(const std::string& family, double points, const std::string& codes);

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    // The face actually used ("Liberation Mono" for "Courier New").
    const std::string& family() const { return family_; }
    // Whether the requested family was replaced by the monospace fallback.
    bool fellBack() const { return fellBack_; }
    // The coverage of a character, cellWidth x cellHeight bytes (0 to 255)
    // row by row; null for a character that draws nothing.
    const uint8_t* mask(unsigned char code) const {
        return masks_[code].empty() ? nullptr : masks_[code].data();
    }
    // The character's advance in whole pixels as the face gives it; -1 for
    // a character not rasterised.
    int advance(unsigned char code) const { return advances_[code]; }

private:
    int cellWidth_ = 0, cellHeight_ = 0;
    std::string family_;
    bool fellBack_ = false;
    std::array<std::vector<uint8_t>, 256> masks_;
    std::array<int, 256> advances_;
};

} // namespace glw
