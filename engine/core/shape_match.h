// Characters chosen by their shape: each cell of the picture, cellWidth x
// cellHeight grey samples, is compared with what each character of a font
// draws in a cell of that size, and takes the character whose drawing is
// nearest. A line of the picture comes out as the character drawn along
// it ("|", "-", "/", "\", "_") and a white cell as the blank.
//
// The font stays outside: the characters come in as coverage masks at the
// cell's size (the engine's video module rasterises a font into them), so
// that the core needs no font library and its tests can draw their own.
//
// Distance: the cell's ink (255 - grey, times inkScale) and each mask are
// softened by the same small blur; the character with the least squared
// difference wins. Written as |m|^2 - 2 m.t, the masks' terms are computed
// once, and the products for eight characters at a time are two vectors
// of four (the compilers' vector extension: SSE on any x86-64, NEON on
// ARM). matchPlain() is the same sum one character at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glw::core {

struct GlyphMask {
    char32_t ch = U' ';
    // cellWidth x cellHeight coverages (0 blank, 255 full ink), row by row;
    // empty for a character that draws nothing.
    std::vector<uint8_t> coverage;
};

// The share of a cell a mask inks, 0 to 1.
double inkOf(const GlyphMask& mask, int cellWidth, int cellHeight);

struct ShapeOptions {
    // Standard deviation of the Gaussian that softens cells and masks, in
    // samples; 0 compares them as they are.
    float blur = 0.8f;
    // The ink a black cell asks for, as a multiple of the most a character
    // of the set inks: 1 maps black to the densest character's mean ink.
    float inkScale = 1.0f;
};

class ShapeMatcher {
public:
    // Raises 5 (invalid argument) for a cell under 1 x 1 sample, no glyph, or
    // a mask of another size than the cell. A blank (U+0020) is added when
    // the set has no character that draws nothing.
    ShapeMatcher(const std::vector<GlyphMask>& glyphs, int cellWidth, int cellHeight,
                 ShapeOptions options = {});

    int cellWidth() const { return cw_; }
    int cellHeight() const { return ch_; }

    // The characters of a grey picture of columns x rows cells (columns *
    // cellWidth samples a row), row by row.
    std::vector<char32_t> match(const uint8_t* grey, int columns, int rows) const;

    // The same comparison written plainly, one character at a time: what
    // match() must agree with.
    std::vector<char32_t> matchPlain(const uint8_t* grey, int columns, int rows) const;

private:
    // The blurred ink of the cell at column c of a band of cell rows.
    void cellInk(const std::vector<float>& band, int c, float* out) const;
    std::vector<float> blurredBand(const uint8_t* grey, int columns, int rows, int row) const;

    int cw_, ch_, samples_;
    ShapeOptions options_;
    std::vector<char32_t> chars_;
    // Blurred masks transposed, sample by sample, characters padded to a
    // multiple of 8 (the padding never wins: its |m|^2 is huge).
    size_t padded_ = 0;
    std::vector<float> transposed_;
    std::vector<float> norms_;
    float inkPerLevel_ = 1.0f;
    std::vector<float> kernel_;
};

} // namespace glw::core
