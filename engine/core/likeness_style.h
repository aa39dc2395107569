// Styles of picture-to-text rendering that aim at likeness, beside the
// published conversion (which stays as it is): a ramp of any length, the
// same dithered, and characters chosen by their shape.
//
// The caller scales the picture to samplesPerCell() samples a character
// (1 x 1 for a ramp, the matcher's cell for shapes), hands the whole scaled
// picture over (tone controls need its histogram first; it is small, as
// it is bounded by the text's size) and gets each text row back in order.
#pragma once

#include "ramp.h"
#include "shape_match.h"
#include "tone.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glw::core {

enum class Style {
    Ramp,   // each character the level of its pixel
    Dither, // the ramp with the error spread over the neighbours
    Shape,  // each cell the character whose drawing matches it best
};

// The default ramps: ten characters of DejaVu Sans Mono from most ink to
// none, and printable ASCII for shapes.
extern const std::u32string kLikenessRamp;
std::u32string printableAscii();

struct StyleOptions {
    Style style = Style::Ramp;
    // Ramp and Dither: darkest first; empty takes kLikenessRamp.
    // Shape: the characters to choose from; empty takes printable ASCII.
    std::u32string characters;
    ToneOptions tone;
    Dither dither = Dither::FloydSteinberg; // Dither only
    // Ramp and Dither: orders the ramp by its characters' ink in glyphs
    // (most first) instead of taking its order as given.
    bool sortByDensity = false;
    // Shape (and sortByDensity): the characters drawn in a font at
    // cellWidth x cellHeight. A character without a mask counts as blank.
    std::vector<GlyphMask> glyphs;
    int cellWidth = 8, cellHeight = 16;
    // The picture is sampled 4 x 8 a cell: its blur (a quarter of a cell)
    // leaves nothing finer for the 8 x 16 masks to see.
    ShapeOptions shape = {.step = 2};
};

struct CellSamples {
    int width = 1, height = 1;
};
// How many samples of the scaled picture one character stands for.
CellSamples samplesPerCell(const StyleOptions& options);

// The largest scaled picture accepted, in samples: 16 M (48 MB of RGB),
// far above what a text a screen or a page can show needs.
constexpr int64_t kMaxStyleSamples = int64_t{1} << 24;

// Raises 7 (out of memory) when a text of columns x rows would need a
// scaled picture above kMaxStyleSamples, and 5 for a size under 1 x 1:
// to be called before the picture is scaled.
void checkStyleSize(const StyleOptions& options, int64_t columns, int64_t rows);

// One text row: its characters and the mean colour of each cell (3 bytes
// a character, red, green, blue, before the tone controls); glw::utf32ToUtf8
// (glw/cp1252.h) writes the text as UTF-8.
using StyleRowSink =
    std::function<void(int row, const std::u32string& text, const uint8_t* cellColours)>;

// Renders the scaled picture: columns * samples.width x rows *
// samples.height pixels of 8-bit RGB, row by row. Raises 380 for a tone
// control out of range, 5 for options that do not fit together (no
// glyphs for shapes, masks of another size), 7 above kMaxStyleSamples.
void renderStyle(const uint8_t* rgb, int columns, int rows, const StyleOptions& options,
                 const StyleRowSink& sink);

// The same, the scaled picture given row by row as it is scaled: only its
// grey and each cell's colour are kept, not the picture.
class StyleInput {
public:
    // Raises as renderStyle() does for the size.
    StyleInput(int columns, int rows, const StyleOptions& options);
    // Row y, columns * samples.width pixels of 8-bit RGB: rows 0 to
    // rows * samples.height - 1, each once and in order (raises 5 else).
    void addRow(int y, const uint8_t* rgb);
    // Renders the rows given, all of them (raises 5 for a row missing).
    // Raises as renderStyle() does.
    void render(const StyleOptions& options, const StyleRowSink& sink);

private:
    int columns_, rows_;
    CellSamples cell_;
    std::vector<uint8_t> grey_;
    std::vector<uint32_t> sums_; // red, green, blue of each cell, row by row
    int next_ = 0;               // the row addRow takes next
};

} // namespace glw::core
