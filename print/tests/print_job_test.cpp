// The print job file: its header, the size reader and the path taken from
// the command line.
#include "glw/errors.h"
#include "print_job.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using glw::print::parsePrintJob;

// One row per parse: the content given to parsePrintJob and, when error is 0, the font, size and
// document it must give; when error is set, only the thrown error number is checked.
struct JobCase {
    const char* name;
    std::string content;
    const char* font; // UTF-8
    // Compared with EXPECT_EQ, so it must equal the parsed float exactly; 10.5f can be represented
    // exactly, so these rows can hold.
    float size;
    const char* document; // UTF-8
    int error;            // 0, or the error number parsing raises
};

// The rows expect a header only when '[', ':' and ']' occur in that order. With no header, the job
// gets Courier New at 8 and the whole content as its document. With a header, the font runs from
// the second character to the first colon, the size runs from there to the first closing bracket,
// and the document is what follows that bracket.
const JobCase kJobs[] = {
    {"noHeader", "AB\r\nCD\r\n", "Courier New", 8, "AB\r\nCD\r\n", 0},
    {"emptyFile", "", "Courier New", 8, "", 0},
    {"header", "[Arial:12]X\r\n", "Arial", 12, "X\r\n", 0},
    {"headerCommaSize", "[Arial:10,5]X", "Arial", 10.5f, "X", 0},
    {"headerPointSize", "[Arial:10.5]X", "Arial", 10.5f, "X", 0},
    {"fontNameKeptAsIs", "[ Lucida Console :9]x", " Lucida Console ", 9, "x", 0},
    {"emptySize", "[Arial:]x", "Arial", 0, "x", 0},
    {"lettersForSize", "[Arial:abc]x", "Arial", 0, "x", 0},
    {"negativeSize", "[Arial:-3]x", "Arial", -3, "x", 0},
    {"sizeReadToItsFirstNonDigit", "[Arial:7:5]x", "Arial", 7, "x", 0},
    {"documentAfterFirstClosingBracket", "[Arial:9]a]b\r\n", "Arial", 9, "a]b\r\n", 0},
    // The first character is skipped whatever it is.
    {"firstCharacterSkipped", "x[Arial:12]doc", "[Arial", 12, "doc", 0},
    {"plainTextWithTheThreeInOrder", "a[b:c]d", "[b", 0, "d", 0},
    {"plainTextBracketsOutOfOrder", "a]b:c[d", "Courier New", 8, "a]b:c[d", 0},
    {"plainTextColonAfterBrackets", "see [x] and a:b", "Courier New", 8, "see [x] and a:b", 0},
    {"plainTextNoColon", "[x] [y]", "Courier New", 8, "[x] [y]", 0},
    {"windows1252", "[Arial:8]\xE9t\xE9 \x80\x93", "Arial", 8, "été €“", 0},
    {"binaryBytesKept", std::string("\0\x01\xFF\r\n", 5), "Courier New", 8, "\0\x01ÿ\r\n", 0},
    {"closingBracketFirst", "]x[a:b]", "", 0, "", glw::kInvalidCall},
    {"interiorWithoutColon", "[abc]x[d:e]", "", 0, "", glw::kInvalidCall},
    {"plainTextHeaderShapeWithoutColon", "Note [1]: a:b]", "", 0, "", glw::kInvalidCall},
    {"sizeBeyondSingle", "[Arial:1e39]x", "", 0, "", glw::kOverflow},
};

class JobParsing : public testing::TestWithParam<JobCase> {};

TEST_P(JobParsing, FontSizeAndDocument) {
    const JobCase& c = GetParam();
    // Error rows stop here. A throw of any type other than glw::BasicError escapes and fails the
    // test, and a normal return reaches FAIL.
    if (c.error) {
        try {
            parsePrintJob(c.content);
            FAIL() << "no error";
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), c.error);
        }
        return;
    }
    const auto job = parsePrintJob(c.content);
    EXPECT_EQ(job.fontName.toStdString(), c.font);
    EXPECT_EQ(job.size, c.size);
    // The binary case carries a NUL: compare whole strings with their lengths.
    const std::string expected = std::string(c.name) == "binaryBytesKept"
                                     ? std::string("\0\x01\xC3\xBF\r\n", 6)
                                     : std::string(c.document);
    // The byte \xFF comes back in its two-byte UTF-8 form, so the five input bytes are compared
    // against six.
    EXPECT_EQ(job.document.toStdString(), expected);
}

GLW_TEST_TABLE(JobParsing, kJobs);

struct SizeCase {
    const char* name;
    const char* text;
    float size;
};

// As these rows expect it, LireTaille takes a comma or a point as the decimal sign, skips blanks
// and reads &H as hexadecimal. It stops at the first character that fits no number and gives 0
// when nothing is read.
const SizeCase kSizes[] = {
    {"whole", "12", 12},
    {"comma", "10,5", 10.5f},
    {"point", "10.5", 10.5f},
    {"blanksInside", " 1 0", 10},
    {"roundedToSingle", "72.3", 72.3f},
    {"hexadecimal", "&H10", 16},
    {"exponent", "1e1", 10},
    {"negativeComma", "-0,5", -0.5f},
    {"letters", "abc", 0},
    {"empty", "", 0},
    {"trailingText", "9pt", 9},
};

class SizeReading : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeReading, LireTaille) {
    // The comparison is exact, so 72.3 must come back as the float nearest to 72.3, not as a
    // double.
    EXPECT_EQ(glw::print::LireTaille(GetParam().text), GetParam().size);
}

GLW_TEST_TABLE(SizeReading, kSizes);

struct PathCase {
    const char* name;
    QStringList arguments;
    const char* path;
};

// jobPathOf joins the arguments with one blank, drops every double quote and trims spaces, but not
// tabs, at both ends. No argument gives an empty path.
const PathCase kPaths[] = {
    {"plain", {"/tmp/job.txt"}, "/tmp/job.txt"},
    {"quotedWithBlanks", {"\"/tmp/a b.txt\""}, "/tmp/a b.txt"},
    {"quotesAnywhere", {"/tmp/a\"b\".txt"}, "/tmp/ab.txt"},
    {"wordsJoinedWithOneBlank", {"/tmp/a", "b.txt"}, "/tmp/a b.txt"},
    {"blanksAtBothEnds", {"  /tmp/x  "}, "/tmp/x"},
    {"tabsAreNotBlanks", {"\t/tmp/x"}, "\t/tmp/x"},
    {"onlyQuotes", {"\"\""}, ""},
    {"none", {}, ""},
};

class JobPath : public testing::TestWithParam<PathCase> {};

TEST_P(JobPath, FromTheArguments) {
    EXPECT_EQ(glw::print::jobPathOf(GetParam().arguments).toStdString(), GetParam().path);
}

GLW_TEST_TABLE(JobPath, kPaths);

} // namespace
