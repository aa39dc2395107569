/*
 * Tests leadingNumberValue, which reads the number at the start of a text and ignores what
 * follows. Blanks, tabs and line feeds are skipped even between digits, while a carriage return
 * stops the reading. Only one decimal point counts, and a comma ends the number. An E exponent
 * counts only when digits follow it. &H and &O read hexadecimal and octal, stopping at the first
 * digit out of range, and an empty or unreadable start gives 0.
 */
#include "glw/errors.h"
#include "glw/number.h"

#include "testsupport.h"
#include <clocale>

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char* name;
    const char* text;
    double value;
};

const NumberCase kCases[] = {
    {"empty", "", 0},
    {"noNumber", "abc", 0},
    {"integer", "42", 42},
    {"leadingBlanks", "   42", 42},
    {"blanksInside", "1 6 1 5", 1615},
    {"tabsAndLineFeeds", "\t1\n2", 12},
    {"carriageReturnStops", "1\r2", 1},
    {"garbageAfter", "12abc", 12},
    {"negative", "-7.5", -7.5},
    {"positive", "+3", 3},
    {"signThenBlank", "- 5", -5},
    {"signAlone", "-", 0},
    {"decimal", "3.25", 3.25},
    {"leadingPoint", ".5", 0.5},
    {"trailingPoint", "5.", 5},
    {"secondPointStops", "1.2.3", 1.2},
    {"commaStops", "8,5", 8},
    {"exponent", "1.5E3", 1500},
    {"lowerExponent", "2e2", 200},
    {"negativeExponent", "25E-1", 2.5},
    {"exponentWithoutDigits", "7E", 7},
    {"exponentSignWithoutDigits", "7E+x", 7},
    {"exponentAlone", "E5", 0},
    {"hex", "&HFF", 255},
    {"hexLowerCase", "&hff", 255},
    {"hexStopsAtNonDigit", "&H1G", 1},
    {"hexEmpty", "&H", 0},
    {"octal", "&O17", 15},
    {"octalStopsAtEight", "&O78", 7},
    {"ampersandAlone", "&X1", 0},
    {"pointAlone", ".", 0},
    {"hugeExponentUnderflows", "1E-400", 0},
    {"okAnswerTail", "12345\r\n", 12345},
    {"fontSize", "10.5]", 10.5},
};

class LeadingNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumber, ReadsValue) {
    EXPECT_DOUBLE_EQ(glw::leadingNumberValue(GetParam().text), GetParam().value);
}

GLW_TEST_TABLE(LeadingNumber, kCases);

// A value beyond the range of double raises error 6, overflow, whereas a value too small simply
// becomes 0.
TEST(LeadingNumberErrors, TooLargeIsOverflow) {
    try {
        glw::leadingNumberValue("1E400");
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(LeadingNumberLocale, PointWhateverTheLocale) {
    // A French locale uses the comma; the reader must not care. The locale may
    // not be installed, in which case the C locale already proves nothing else.
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // call.
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    EXPECT_DOUBLE_EQ(glw::leadingNumberValue("2.5"), 2.5);
    // Under the French locale the comma still ends the number, so 2,5 reads as 2.
    EXPECT_DOUBLE_EQ(glw::leadingNumberValue("2,5"), 2);
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
