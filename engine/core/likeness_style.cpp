/*
 * Turns a scaled picture into text rows, one character per cell. StyleInput takes the sample rows
 * in order, keeping each row's grey and adding its RGB into per-cell sums. render then applies the
 * tone controls to the whole grey picture and picks characters, by matching glyph masks or by
 * mapping grey onto a ramp. It hands each text row, with its cells' rounded mean colours, to the
 * sink. renderStyle feeds a whole picture through the same path, and every sample row must reach
 * addRow before render.
 */
#include "likeness_style.h"

#include "glw/errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace glw::core {

const std::u32string kLikenessRamp = U"@%#*+=-:. ";

std::u32string printableAscii() {
    std::u32string s;
    // Space through tilde, 95 characters.
    for (char32_t c = 0x20; c < 0x7F; ++c)
        s += c;
    return s;
}

CellSamples samplesPerCell(const StyleOptions& options) {
    if (options.style == Style::Shape) {
        // A step under 1 is taken as 1, so the division cannot be by zero; the default 8 x 16 cell
        // with step 2 gives 4 x 8 samples.
        const int step = std::max(1, options.shape.step);
        return {options.cellWidth / step, options.cellHeight / step};
    }
    return {1, 1};
}

void checkStyleSize(const StyleOptions& options, int64_t columns, int64_t rows) {
    const CellSamples cell = samplesPerCell(options);
    // A step larger than the cell leaves zero samples, refused here.
    if (columns < 1 || rows < 1 || cell.width < 1 || cell.height < 1) raiseError(kInvalidCall);
    // Each factor is checked before the product can overflow.
    const int64_t most = kMaxStyleSamples / (int64_t{cell.width} * cell.height);
    if (columns > kMaxStyleSamples || rows > kMaxStyleSamples || columns * rows > most)
        raiseError(kOutOfMemory, errorDescription(kOutOfMemory) + " : ce style tient au plus " +
                                     std::to_string(most) + " caractères (ici " +
                                     (columns > kMaxStyleSamples || rows > kMaxStyleSamples
                                          ? std::string("bien plus")
                                          : std::to_string(columns * rows)) +
                                     ") ; réduisez la largeur");
}

namespace {

// The ramp in the order it is used: as given, or by the ink of its glyphs.
std::u32string orderedRamp(const StyleOptions& options) {
    const std::u32string ramp = options.characters.empty() ? kLikenessRamp : options.characters;
    if (!options.sortByDensity) return ramp;
    std::unordered_map<char32_t, double> inkByChar;
    for (const GlyphMask& g : options.glyphs)
        inkByChar[g.ch] = inkOf(g, options.cellWidth, options.cellHeight);
    std::vector<double> ink;
    for (const char32_t c : ramp) {
        const auto found = inkByChar.find(c);
        // A character without a mask counts as no ink.
        ink.push_back(found == inkByChar.end() ? 0.0 : found->second);
    }
    return sortByInk(ramp, ink);
}

} // namespace

StyleInput::StyleInput(int columns, int rows, const StyleOptions& options)
    : columns_(columns), rows_(rows), cell_(samplesPerCell(options)) {
    // Checked before either resize, so an oversized text allocates nothing.
    checkStyleSize(options, columns, rows);
    checkTone(options.tone);
    grey_.resize(static_cast<size_t>(columns) * cell_.width * rows * cell_.height);
    // Three sums a cell. A cell holds at most 2^24 samples (the size check guarantees it), and 255
    // * 2^24 still fits in 32 bits.
    sums_.assign(static_cast<size_t>(columns) * rows * 3, 0u);
}

void StyleInput::addRow(int y, const uint8_t* rgb) {
    // A row out of order, repeated or past the last is refused.
    if (y != next_ || y >= rows_ * cell_.height) raiseError(kInvalidCall);
    ++next_;
    const size_t width = static_cast<size_t>(columns_) * cell_.width;
    greyRow(rgb, width, grey_.data() + static_cast<size_t>(y) * width);
    // Sample row y feeds text row y / cell height: with a cell 8 high, row 17 feeds text row 2.
    uint32_t* sums = sums_.data() + static_cast<size_t>(y / cell_.height) * columns_ * 3;
    // rgb advances 3 bytes a sample, cell.width samples per column, so each cell's samples land in
    // its own three sums.
    for (int c = 0; c < columns_; ++c)
        for (int x = 0; x < cell_.width; ++x, rgb += 3)
            for (int ch = 0; ch < 3; ++ch)
                sums[static_cast<size_t>(c) * 3 + ch] += rgb[ch];
}

void renderStyle(const uint8_t* rgb, int columns, int rows, const StyleOptions& options,
                 const StyleRowSink& sink) {
    StyleInput input(columns, rows, options);
    const CellSamples cell = samplesPerCell(options);
    const size_t stride = static_cast<size_t>(columns) * cell.width * 3;
    for (int y = 0; y < rows * cell.height; ++y)
        input.addRow(y, rgb + static_cast<size_t>(y) * stride);
    input.render(options, sink);
}

void StyleInput::render(const StyleOptions& options, const StyleRowSink& sink) {
    // Every sample row must have arrived, or the grey and the sums are incomplete.
    if (next_ != rows_ * cell_.height) raiseError(kInvalidCall);
    checkTone(options.tone);
    const int columns = columns_, rows = rows_;
    const CellSamples cell = cell_;
    const size_t width = static_cast<size_t>(columns) * cell.width;
    const size_t height = static_cast<size_t>(rows) * cell.height;
    std::vector<uint8_t>& grey = grey_;
    // Tone works on the whole grey picture, which is why rows are kept rather than rendered as
    // they come.
    applyTone(grey, static_cast<int>(width), static_cast<int>(height), options.tone);

    std::vector<char32_t> chars;
    if (options.style == Style::Shape) {
        std::vector<GlyphMask> glyphs = options.glyphs;
        if (!options.characters.empty()) {
            // Only the characters asked for, those without a mask as blanks.
            std::vector<GlyphMask> chosen;
            for (const char32_t c : options.characters) {
                const auto found = std::find_if(glyphs.begin(), glyphs.end(),
                                                [c](const GlyphMask& g) { return g.ch == c; });
                // The masks follow the order of characters, and a character asked for twice
                // appears twice.
                chosen.push_back(found == glyphs.end() ? GlyphMask{c, {}} : *found);
            }
            glyphs = std::move(chosen);
        }
        if (glyphs.empty()) raiseError(kInvalidCall);
        const ShapeMatcher matcher(glyphs, options.cellWidth, options.cellHeight, options.shape);
        chars = matcher.match(grey.data(), columns, rows);
    } else {
        const std::u32string ramp = orderedRamp(options);
        const RampMap map(ramp.size());
        // The plain ramp style maps without spreading error.
        const Dither dither = options.style == Style::Dither ? options.dither : Dither::None;
        const std::vector<uint32_t> indices = map.map(grey.data(), columns, rows, dither);
        chars.reserve(indices.size());
        for (const uint32_t i : indices)
            chars.push_back(ramp[i]);
    }

    // Each row's text and the mean colour of its cells.
    std::u32string text;
    std::vector<uint8_t> colours(static_cast<size_t>(columns) * 3);
    const uint32_t perCell = static_cast<uint32_t>(cell.width) * cell.height;
    for (int row = 0; row < rows; ++row) {
        const uint32_t* sums = sums_.data() + static_cast<size_t>(row) * columns * 3;
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = static_cast<uint8_t>((sums[i] + perCell / 2) / perCell);
        // chars holds rows * columns characters, row by row.
        text.assign(chars.begin() + static_cast<ptrdiff_t>(row) * columns,
                    chars.begin() + static_cast<ptrdiff_t>(row + 1) * columns);
        sink(row, text, colours.data());
    }
}

} // namespace glw::core
