// GenerateurTexte: the lettering, the caller's text lower-cased in place, the
// blank cell, the two errors, and one golden file per font.
#include "application/application.h"
#include "banner/banner_fonts.h"
#include "glw/errors.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The lines of a lettering, each checked to end in CR LF and stripped of it.
std::vector<std::string> linesOf(const std::string& lettering) {
    // Splits on CR LF; for "ab\r\nc\r\n" it gives {"ab", "c"}. A tail without CR LF fails the test
    // and is dropped, and the break keeps substr from being handed npos.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < lettering.size()) {
        const size_t end = lettering.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "last line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(lettering.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The error number the call raises, or 0; text comes back as the call left it.
int errorOf(std::string& text, uint8_t font) {
    // Each call gets a fresh Application. Only BasicError is caught; any other exception reaches
    // gtest. Since text is taken by reference, the caller still sees the lower-casing that
    // happened before a throw.
    glw::Application app;
    try {
        (void)app.GenerateurTexte(text, font);
    } catch (const glw::BasicError& e) {
        return e.number();
    }
    return 0;
}

// Font 3 draws each row of the two glyphs and ends it with CR LF, three rows in all, and the call
// rewrites the caller's "Ok" to "ok".
TEST(GenerateurTexte, OkInFontThree) {
    glw::Application app;
    std::string text = "Ok";
    EXPECT_EQ(app.GenerateurTexte(text, 3), "|\xC2\xAF| |/  \r\n"
                                            "|_| |\xC2\xAF\\ \r\n"
                                            "        \r\n");
    EXPECT_EQ(text, "ok");
}

// For each font, line r must be row r of the 'z', '9' and 'a' cells joined with nothing between
// them, and there must be exactly font.rows lines.
TEST(GenerateurTexte, LineIsEachGlyphRowInTurn) {
    glw::Application app;
    for (uint8_t n : {1, 2, 3}) {
        const glw::FontTable font = n == 1   ? glw::PoliceRendu1()
                                    : n == 2 ? glw::PoliceRendu2()
                                             : glw::PoliceRendu3();
        std::string text = "z9a";
        const auto lines = linesOf(app.GenerateurTexte(text, n));
        // ASSERT rather than EXPECT, so the loop below never indexes past the end of lines.
        ASSERT_EQ(lines.size(), static_cast<size_t>(font.rows));
        for (int r = 0; r < font.rows; ++r) {
            EXPECT_EQ(lines[r], std::string(font.cell('z', r)) + std::string(font.cell('9', r)) +
                                    std::string(font.cell('a', r)))
                << "font " << int(n) << " row " << r;
        }
    }
}

// Capitals give the same lettering as small letters, and the caller's variable is left lower-cased
// after each font's call.
TEST(GenerateurTexte, CapitalsDrawAsSmallLetters) {
    glw::Application app;
    for (uint8_t n : {1, 2, 3}) {
        std::string upper = "AB", lower = "ab";
        EXPECT_EQ(app.GenerateurTexte(upper, n), app.GenerateurTexte(lower, n)) << int(n);
        EXPECT_EQ(upper, "ab");
    }
}

// An empty text still gives one bare CR LF per row: 4 in font 1, 6 in font 2 and 3 in font 3.
TEST(GenerateurTexte, EmptyTextGivesEmptyLines) {
    glw::Application app;
    std::string text;
    EXPECT_EQ(app.GenerateurTexte(text, 1), "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(app.GenerateurTexte(text, 2), "\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(app.GenerateurTexte(text, 3), "\r\n\r\n\r\n");
}

// Every character without a glyph gets the blank cell on every row.
struct BlankCase {
    const char* name;
    const char* text;      // UTF-8
    const char* loweredTo; // the caller's variable afterwards
};

// The cases cover single bytes and multi-byte UTF-8. A capital outside ASCII is lowered too, and
// the invalid single byte comes back as a three-byte sequence, so the text is re-encoded rather
// than edited byte by byte.
const BlankCase kBlanks[] = {
    {"space", " ", " "},
    {"exclamation", "!", "!"},
    {"eAcute", "\xC3\xA9", "\xC3\xA9"},
    {"capitalEAcuteLowered", "\xC3\x89", "\xC3\xA9"},
    {"graveAccent", "`", "`"},
    {"colonBelowTheLetters", ":", ":"},
    {"braceAboveTheLetters", "{", "{"},
    {"euroSignIn1252", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"omegaOutside1252", "\xCE\xA9", "\xCF\x89"},
    {"emojiOutsideTheBmp", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"tab", "\t", "\t"},
    {"carriageReturn", "\r", "\r"},
    {"invalidUtf8Byte", "\xFF", "\xEF\xBF\xBD"},
};

class Blank : public testing::TestWithParam<BlankCase> {};

// The blank cell is 4 columns wide in font 1, 5 in font 2 and 2 in font 3, on every row.
TEST_P(Blank, BlankCellOnEveryRow) {
    glw::Application app;
    const struct {
        uint8_t font;
        const char* lettering;
    } expected[] = {
        {1, "    \r\n    \r\n    \r\n    \r\n"},
        {2, "     \r\n     \r\n     \r\n     \r\n     \r\n     \r\n"},
        {3, "  \r\n  \r\n  \r\n"},
    };
    for (const auto& e : expected) {
        // The text is copied afresh for each font because the call rewrites it.
        std::string text = GetParam().text;
        EXPECT_EQ(app.GenerateurTexte(text, e.font), e.lettering) << "font " << int(e.font);
        EXPECT_EQ(text, GetParam().loweredTo);
    }
}

GLW_TEST_TABLE(Blank, kBlanks);

// In font 1, "1 1" gives 3 + 4 + 3 = 10 columns per row: two 3-wide '1' cells around a 4-wide
// blank. There is no separator, and trailing spaces and the all-blank last row are kept.
TEST(GenerateurTexte, BlankCellsBetweenGlyphsNoSeparatorNoTrimming) {
    glw::Application app;
    std::string text = "1 1";
    EXPECT_EQ(app.GenerateurTexte(text, 1), "   "
                                            "    "
                                            "   \r\n"
                                            "'|     '| \r\n"
                                            " |      | \r\n"
                                            "          \r\n");
}

// Widths are compared with glyphWidth rather than size, because a cell can hold multi-byte UTF-8
// (font 3 does).
TEST(GenerateurTexte, AnyMixGivesLinesOfOneLength) {
    glw::Application app;
    for (uint8_t n : {1, 2, 3}) {
        std::string text = "Glyphwright 2026 : \xC3\xA9t\xC3\xA9, 100 % !";
        const auto lines = linesOf(app.GenerateurTexte(text, n));
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines)
            EXPECT_EQ(glw::glyphWidth(line), glw::glyphWidth(lines[0])) << "font " << int(n);
    }
}

// An error of 0 means the call must succeed; lowered is the caller's text afterwards, failure or
// not.
struct ErrorCase {
    const char* name;
    std::string text;
    uint8_t font;
    int error;
    std::string lowered;
};

// 32766 characters is the most the call accepts, and 32767 raises kOverflow.
const std::string kLongest(32766, 'X');
const std::string kTooLong(32767, 'X');
std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The font is checked before the length: 32767 characters in font 9 gives kSubscriptOutOfRange,
// not kOverflow. The length counts characters, so 32767 two-byte characters overflow while 32766
// pass.
const ErrorCase kErrors[] = {
    {"font0", "Ok", 0, glw::kSubscriptOutOfRange, "ok"},
    {"font4", "\xC3\x89T\xC3\x89", 4, glw::kSubscriptOutOfRange, "\xC3\xA9t\xC3\xA9"},
    {"font255", "", 255, glw::kSubscriptOutOfRange, ""},
    {"wrongFontBeforeLength", kTooLong, 9, glw::kSubscriptOutOfRange, std::string(32767, 'x')},
    {"longestText", kLongest, 2, 0, std::string(32766, 'x')},
    {"tooLong", kTooLong, 1, glw::kOverflow, std::string(32767, 'x')},
    {"tooLongCountsCharactersNotBytes", repeated("\xC3\x89", 32767), 3, glw::kOverflow,
     repeated("\xC3\xA9", 32767)},
    {"longestInTwoByteCharacters", repeated("\xC3\x89", 32766), 3, 0, repeated("\xC3\xA9", 32766)},
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, RaisedWithTheTextLowerCasedAllTheSame) {
    std::string text = GetParam().text;
    EXPECT_EQ(errorOf(text, GetParam().font), GetParam().error);
    // EXPECT_TRUE on == keeps a failure from printing strings of up to 32767 characters.
    EXPECT_TRUE(text == GetParam().lowered) << "caller's text not lower-cased";
}

GLW_TEST_TABLE(Errors, kErrors);

// 32766 'x' in font 2 gives 6 rows of 32766 × 9 = 294894 bytes each.
TEST(GenerateurTexte, LongestTextGivesFullLines) {
    glw::Application app;
    std::string text = kLongest;
    const auto lines = linesOf(app.GenerateurTexte(text, 2));
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& line : lines)
        EXPECT_EQ(line.size(), 32766u * 9); // x is 9 wide
}

// The whole alphabet and the digits in each font, against a golden file that
// was reviewed by eye against the font's table. GLW_UPDATE_GOLDEN=1 rewrites
// the files (then review the diff).
class Golden : public testing::TestWithParam<int> {};

// Three calls are appended, so the file holds three blocks of rows, one per text.
TEST_P(Golden, AlphabetAndDigits) {
    glw::Application app;
    std::string lettering;
    for (std::string text : {"abcdefghijklm", "nopqrstuvwxyz", "0123456789"})
        lettering += app.GenerateurTexte(text, static_cast<uint8_t>(GetParam()));
    const std::string path =
        std::string(GLW_BANNER_GOLDEN_DIR) + "font" + std::to_string(GetParam()) + ".txt";
    // Only the first character is checked: any value starting with '1' rewrites the file and skips
    // the comparison.
    if (const char* update = std::getenv("GLW_UPDATE_GOLDEN"); update && *update == '1') {
        glw::test::writeFile(path, lettering);
        GTEST_SKIP() << "rewrote " << path;
    }
    EXPECT_EQ(lettering, glw::test::readFile(path)) << path;
}

// The cases are named police1, police2 and police3.
INSTANTIATE_TEST_SUITE_P(Fonts, Golden, testing::Values(1, 2, 3),
                         [](const auto& info) { return "police" + std::to_string(info.param); });

} // namespace
