// The three fonts as tables: their shape, and the drawing rules each font
// keeps, which catch a glyph row copied into the wrong place.
#include "banner/banner_fonts.h"
#include "glw/errors.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using glw::FontTable;

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";

// Also true for an empty row, so a cell the font left empty counts as blank here.
bool isBlank(std::string_view row) {
    return row.find_first_not_of(' ') == std::string_view::npos;
}

// The glyphs (digits, then letters) whose row `row` is not blank.
std::string inkedOnRow(const FontTable& font, int row) {
    // Digits come before letters, so the results read like "0235789f". font.cell raises a
    // subscript error for a row at or past the font's R, so callers pass only rows the font has.
    std::string out;
    for (std::string_view set : {kDigits, kLetters})
        for (char c : set)
            if (!isBlank(font.cell(c, row))) out += c;
    return out;
}

// Collects distinct non-space bytes in first-seen order, not code points. A macron therefore shows
// up as its two bytes C2 AF, which is why the font 3 test expects "\xC2\xAF".
std::string charactersOfRow(const FontTable& font, int row) {
    std::string out;
    for (std::string_view set : {kDigits, kLetters})
        for (char c : set)
            for (char k : font.cell(c, row))
                if (k != ' ' && out.find(k) == std::string::npos) out += k;
    return out;
}

// narrowestGlyphs and widestGlyphs must be listed in digit-then-letter order, since the test
// appends matches as it walks that way.
struct FontCase {
    const char* name;
    FontTable (*make)();
    int rows;
    int blankWidth;
    int narrowest;
    const char* narrowestGlyphs;
    int widest;
    const char* widestGlyphs;
};

// Widths are glyphWidth code points of row 0, and they include the trailing space that separates
// glyphs.
const FontCase kFonts[] = {
    {"police1", glw::PoliceRendu1, 4, 4, 2, "i", 8, "mw"},
    {"police2", glw::PoliceRendu2, 6, 5, 4, "i", 15, "mw"},
    {"police3", glw::PoliceRendu3, 3, 2, 2, "i", 7, "w"},
};

class Fonts : public testing::TestWithParam<FontCase> {};

TEST_P(Fonts, ShapeOfTheTable) {
    const FontTable font = GetParam().make();
    ASSERT_EQ(font.rows, GetParam().rows);
    // Every slot from 48 to 122 is checked in all kMaxRows rows, not only R. A glyph row below R
    // must match the width of row 0 and end in a space. The blank cell holds blankWidth spaces in
    // row 0. Every other cell must be empty.
    for (int code = FontTable::kFirstCode; code <= FontTable::kLastCode; ++code) {
        const auto& slot = font.cells[code - FontTable::kFirstCode];
        const bool glyph = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z');
        for (int r = 0; r < FontTable::kMaxRows; ++r) {
            SCOPED_TRACE(testing::Message() << "code " << code << " row " << r);
            if (glyph && r < font.rows) {
                EXPECT_EQ(glw::glyphWidth(slot[r]), glw::glyphWidth(slot[0]));
                EXPECT_EQ(slot[r].back(), ' ');
            } else if (code == FontTable::kBlankCode && r == 0) {
                // For example, police1 expects exactly 4 spaces here.
                EXPECT_EQ(slot[r], std::string(GetParam().blankWidth, ' '));
            } else {
                EXPECT_TRUE(slot[r].empty());
            }
        }
    }
}

TEST_P(Fonts, NarrowestAndWidestGlyphs) {
    const FontTable font = GetParam().make();
    std::string narrowest, widest;
    for (std::string_view set : {kDigits, kLetters})
        for (char c : set) {
            // Row 0 alone is measured; ShapeOfTheTable already ties every row's width to it.
            const int width = glw::glyphWidth(font.cell(c, 0));
            EXPECT_GE(width, GetParam().narrowest) << c;
            EXPECT_LE(width, GetParam().widest) << c;
            if (width == GetParam().narrowest) narrowest += c;
            if (width == GetParam().widest) widest += c;
        }
    EXPECT_EQ(narrowest, GetParam().narrowestGlyphs);
    EXPECT_EQ(widest, GetParam().widestGlyphs);
}

TEST_P(Fonts, CellsOutsideTheTableAreSubscriptErrors) {
    const FontTable font = GetParam().make();
    // The probes sit just outside each bound: 47 is one below '0', 123 is one past 'z', row -1,
    // and row R.
    for (auto [code, row] : {std::pair{47, 0}, {123, 0}, {'a', -1}, {'a', font.rows}}) {
        try {
            (void)font.cell(code, row);
            // This line is reached only when cell returned instead of raising.
            ADD_FAILURE() << "code " << code << " row " << row;
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kSubscriptOutOfRange);
        }
    }
    // Cells in range but empty come back as "" rather than raising: row 1 of the blank cell, and
    // ':' (58, between '9' and 'a').
    EXPECT_EQ(font.cell(FontTable::kBlankCode, 1), "");
    EXPECT_EQ(font.cell(':', 0), "");
}

GLW_TEST_TABLE(Fonts, kFonts);

// Slim lettering: row 0 holds underscores only, in the digits and in f; the
// tails of g, p, q and y alone reach row 3.
TEST(Police1, RowsOfTheSlimLettering) {
    const FontTable font = glw::PoliceRendu1();
    EXPECT_EQ(inkedOnRow(font, 0), "0235789f");
    EXPECT_EQ(charactersOfRow(font, 0), "_");
    EXPECT_EQ(inkedOnRow(font, 3), "gpqy");
    // No letter of font 1 leaves both of its middle rows blank.
    for (char c : kLetters)
        EXPECT_FALSE(isBlank(font.cell(c, 1)) && isBlank(font.cell(c, 2))) << c;
}

// Large outlined capitals: every glyph uses all six rows.
TEST(Police2, EveryGlyphUsesEveryRow) {
    const FontTable font = glw::PoliceRendu2();
    // All 36 glyphs, in digit-then-letter order, must ink each of the six rows.
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(inkedOnRow(font, r), "0123456789abcdefghijklmnopqrstuvwxyz");
}

// Compact lettering: row 2 holds macrons only, in ten glyphs.
TEST(Police3, RowTwoHoldsMacronsOnly) {
    const FontTable font = glw::PoliceRendu3();
    EXPECT_EQ(inkedOnRow(font, 2), "023568begs");
    EXPECT_EQ(charactersOfRow(font, 2), "\xC2\xAF");
}

// Rows with backslashes, trailing spaces and the two signs of font 3, which a
// copy most easily gets wrong.
struct CellCase {
    const char* name;
    FontTable (*make)();
    char code;
    int row;
    const char* text;
};

const CellCase kCells[] = {
    {"police1_k_backslash", glw::PoliceRendu1, 'k', 2, "|  \\ "},
    {"police1_x_backslashes", glw::PoliceRendu1, 'x', 1, "\\_' "},
    {"police1_w_tail", glw::PoliceRendu1, 'w', 2, "(__(__( "},
    {"police2_k_backslashes", glw::PoliceRendu2, 'k', 5, "|_|  \\_\\ "},
    {"police2_m_row3", glw::PoliceRendu2, 'm', 3, "  / / |__/ | | "},
    {"police2_three_brace", glw::PoliceRendu2, '3', 3, "  |_  { "},
    {"police2_x_braces", glw::PoliceRendu2, 'x', 3, "  }  {   "},
    {"police2_w_row0", glw::PoliceRendu2, 'w', 0, " _          __ "},
    {"police3_q_not_sign", glw::PoliceRendu3, 'q', 1, "|_|\xC2\xAC "},
    {"police3_j_macrons", glw::PoliceRendu3, 'j', 0, " \xC2\xAF|\xC2\xAF "},
    {"police3_seven", glw::PoliceRendu3, '7', 0, "\xC2\xAF/ "},
    {"police3_w_backslashes", glw::PoliceRendu3, 'w', 1, " \\| \\| "},
};

class Cells : public testing::TestWithParam<CellCase> {};

TEST_P(Cells, RowIsExact) {
    // The comparison is byte for byte, so the UTF-8 of the macron and the not sign must match
    // exactly.
    EXPECT_EQ(GetParam().make().cell(GetParam().code, GetParam().row), GetParam().text);
}

GLW_TEST_TABLE(Cells, kCells);

} // namespace
