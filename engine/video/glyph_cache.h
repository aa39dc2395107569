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
#include <utility>
#include <vector>

namespace glw {

// The byte each character of a set is drawn from: a character of
// Windows-1252 its own byte, any other one a byte that no character of the
// set takes (so that a text of Windows-1252 bytes keeps its bytes).
class GlyphSlots {
public:
    // Raises 380 with a French message when the characters outside
    // Windows-1252 outnumber the bytes the others leave (255 in all).
    explicit GlyphSlots(const std::u32string& characters);

    // The byte of a character of the set; 0 (nothing drawn) for another.
    unsigned char of(char32_t c) const;
    // What each byte draws; 0 for nothing.
    const std::array<char32_t, 256>& codePoints() const { return codePoints_; }
    // The byte a text in Windows-1252 shows for each: its own, "?" for a
    // character the code page lacks, a blank for byte 0 (nothing drawn).
    char textByte(unsigned char slot) const { return textBytes_[slot]; }

private:
    std::array<char32_t, 256> codePoints_{};
    std::array<char, 256> textBytes_{};
    // The characters outside Windows-1252, by code point.
    std::vector<std::pair<char32_t, unsigned char>> others_;
};

class GlyphCache {
public:
    // points at 96 pixels per inch; slots: what each byte draws (0 nothing).
    // Raises 380 for a size under one pixel, 53 when no fixed-pitch face
    // exists on this machine, 48 when the video module cannot be loaded.
    GlyphCache(const std::string& family, double points, const std::array<char32_t, 256>& slots);

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    // The face actually used ("Liberation Mono" for "Courier New").
    const std::string& family() const { return family_; }
    // Whether the requested family was replaced by the monospace fallback.
    bool fellBack() const { return fellBack_; }
    // The coverage of a byte's character, cellWidth x cellHeight bytes (0
    // to 255) row by row; null for a character that draws nothing.
    const uint8_t* mask(unsigned char code) const {
        return masks_[code].empty() ? nullptr : masks_[code].data();
    }
    // The character's advance in whole pixels as the face gives it; -1 for
    // a character not rasterised (or that the face lacks).
    int advance(unsigned char code) const { return advances_[code]; }

private:
    int cellWidth_ = 0, cellHeight_ = 0;
    std::string family_;
    bool fellBack_ = false;
    std::array<std::vector<uint8_t>, 256> masks_;
    std::array<int, 256> advances_;
};

} // namespace glw
