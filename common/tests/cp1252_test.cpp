/*
 * Tests the Windows-1252 conversions and accent folding. Tables pair UTF-8 input with its expected
 * Windows-1252 bytes, and a round trip covers all 256 byte values. Further cases check the folding
 * of accented Latin letters to their base letters, the French list of named characters, and the
 * reading of a plain text file into Windows-1252 with CRLF line ends.
 */
#include "glw/cp1252.h"
#include "glw/text_case.h"

#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct CodeCase {
    const char* name;
    const char* utf8;
    const char* cp1252;
};

// Each character with no Windows-1252 byte becomes one '?', so the emoji gives a single mark. Each
// invalid byte also becomes its own '?', so the two bytes of the overlong case give two marks and
// the sequence cut off at the end gives one.
const CodeCase kCases[] = {
    {"ascii", "Glyph 2026", "Glyph 2026"},
    {"latin1", "é à ç", "\xE9 \xE0 \xE7"},
    {"euro", "€", "\x80"},
    {"quotes", "\u2018\u201C\u201D", "\x91\x93\x94"},
    {"oeAndTrademark", "œ™", "\x9C\x99"},
    {"macronAndNotSign", "\u00AF\u00AC", "\xAF\xAC"},
    {"outsideBecomesQuestion", "日本", "??"},
    {"emojiBecomesOneQuestion", "a\U0001F600b", "a?b"},
    {"invalidUtf8",
     "a\xFF"
     "b",
     "a?b"},
    {"truncatedSequence", "a\xC3", "a?"},
    {"overlongSlash", "\xC0\xAF", "??"},
};

class Cp1252 : public testing::TestWithParam<CodeCase> {};

TEST_P(Cp1252, FromUtf8) {
    EXPECT_EQ(glw::utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

GLW_TEST_TABLE(Cp1252, kCases);

// Decoding every byte to UTF-8 and encoding it back must return the same 256 bytes, so no byte
// value is lost in either direction.
TEST(Cp1252RoundTrip, EveryByteComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(glw::utf8ToCp1252(glw::cp1252ToUtf8(all)), all);
}

TEST(Cp1252RoundTrip, KnownDecodings) {
    EXPECT_EQ(glw::cp1252ToUtf8("\x80\xE9\x9F"), "€éŸ");
    EXPECT_EQ(glw::cp1252FromCodePoint(0x20AC), 0x80);
    EXPECT_EQ(glw::cp1252FromCodePoint(0x0100), -1);
    EXPECT_EQ(glw::utf8ToUtf32("aé€"), U"aé€");
}

struct AccentCase {
    const char* name;
    std::u32string text, expected;
};

// The edge case pins the folded range: U+00BF and U+0180 stay as they are, while U+00C0 and U+017F
// are folded. Ligatures, þ and ß expand to two letters.
const AccentCase kAccents[] = {
    {"frenchLetters", U"Été à Noël, ça ôte l'œuf", U"Ete a Noel, ca ote l'oeuf"},
    {"capitals", U"ÀÉÎÕÜÇŒÆ", U"AEIOUCOEAE"},
    {"otherLatin", U"Łódź, Straße, Þór, Ørsted", U"Lodz, Strasse, THor, Orsted"},
    {"edgesOfTheTable", U"\u00BF\u00C0\u017F\u0180", U"\u00BFAs\u0180"},
    {"othersKept", U"a1 !? €█日", U"a1 !? €█日"},
};

class Accents : public testing::TestWithParam<AccentCase> {};

TEST_P(Accents, BecomeTheirBaseLetters) {
    EXPECT_EQ(glw::withoutAccents(GetParam().text), GetParam().expected);
}

GLW_TEST_TABLE(Accents, kAccents);

TEST(NamedCharacters, TheFirstOnesThenACount) {
    EXPECT_EQ(glw::namedCharacters(U"█"), "« █ »");
    EXPECT_EQ(glw::namedCharacters(U"█▓░"), "« █ », « ▓ », « ░ »");
    EXPECT_EQ(glw::namedCharacters(U"abcde", 2), "« a », « b » et 3 autres");
    EXPECT_EQ(glw::namedCharacters(U""), "");
}

struct PlainCase {
    const char* name;
    std::string bytes;
    std::string cp1252;
    bool utf8;
    std::u32string unmappable;
};

// Every line end, whether LF, a lone CR or CRLF, becomes CRLF. A final CRLF is added only to a
// text with no line end at all, so abc gains one while ab LF cd still ends without one. A byte
// order mark or non-ASCII UTF-8 marks the text as UTF-8 and the mark is dropped. Each unmappable
// character is listed once, in order of first appearance, and written as '?'.
const PlainCase kPlainTexts[] = {
    {"crLfAsItIs", "ab\r\ncd\r\n", "ab\r\ncd\r\n", false, U""},
    {"lf", "ab\ncd\n", "ab\r\ncd\r\n", false, U""},
    {"crAlone", "ab\rcd\r", "ab\r\ncd\r\n", false, U""},
    {"mixed", "a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd", false, U""},
    {"lastLineWithoutEnd", "ab\ncd", "ab\r\ncd", false, U""},
    {"oneLine", "abc", "abc\r\n", false, U""},
    {"empty", "", "", false, U""},
    {"emptyLinesKept", "\n\n", "\r\n\r\n", false, U""},
    {"utf8", "été\n", "\xE9t\xE9\r\n", true, U""},
    {"utf8WithMark",
     "\xEF\xBB\xBF"
     "a\n",
     "a\r\n", true, U""},
    {"windows1252", "\xE9t\xE9\r\n", "\xE9t\xE9\r\n", false, U""},
    {"windows1252LooksNothingLikeUtf8", "caf\xE9 \x80\n", "caf\xE9 \x80\r\n", false, U""},
    {"blocksNamedOnce", "█▓█ é\n", "??? \xE9\r\n", true, U"█▓"},
    {"engineFileWithoutFinalEnd", "ab\r\ncd", "ab\r\ncd", false, U""},
    {"markThenInvalidByte",
     "\xEF\xBB\xBF\xFF"
     "a",
     "?a\r\n", true, U"\uFFFD"},
};

class PlainText : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, IsWindows1252WithCrLf) {
    const glw::PlainText t = glw::plainTextToCp1252(GetParam().bytes);
    EXPECT_EQ(t.cp1252, GetParam().cp1252);
    EXPECT_EQ(t.wasUtf8, GetParam().utf8);
    EXPECT_EQ(t.unmappable, GetParam().unmappable);
}

GLW_TEST_TABLE(PlainText, kPlainTexts);

} // namespace
