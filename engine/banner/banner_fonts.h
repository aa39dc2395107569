// The three built-in banner fonts (PoliceRendu1 to PoliceRendu3). A font is a table of glyph rows
// indexed by character code (48 '0' to 122 'z') and row (0 the top line); the glyphs themselves are
// data, in banner_fonts.inc.
#pragma once

#include <array>
#include <string_view>

namespace glw {

struct FontTable {
    static constexpr int kFirstCode = 48; // '0'
    static constexpr int kLastCode = 122; // 'z'
    static constexpr int kBlankCode = 96; // '`': its row 0 is the blank cell
    static constexpr int kSlots = kLastCode - kFirstCode + 1;
    static constexpr int kMaxRows = 6;

    // R: the number of rows of every glyph of the font.
    int rows = 0;
    // UTF-8 rows by slot (code - kFirstCode) and row. Digits and small letters
    // fill rows 0 to R-1; slot 96 holds the blank cell in row 0 only; every
    // other cell is empty.
    std::array<std::array<std::string_view, kMaxRows>, kSlots> cells{};

    // Row `row` of slot `code`; a code outside 48..122 or a row outside
    // 0..R-1 raises error 9 (subscript out of range).
    std::string_view cell(int code, int row) const;
};

// Each returns a new table of its font: 4, 6 and 3 rows, blank cells of 4, 5
// and 2 spaces.
FontTable PoliceRendu1();
FontTable PoliceRendu2();
FontTable PoliceRendu3();

// The width of a glyph row in characters: its UTF-8 code points (the macron
// and the not sign of font 3 take two bytes each).
constexpr int glyphWidth(std::string_view row) {
    int width = 0;
    for (char c : row)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

} // namespace glw
