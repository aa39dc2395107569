// Text to picture in memory through the C ABI: the rows are the pixels of the
// bitmap ConvASCIIVersImg writes for the same text and settings.
#include "glw.h"
#include "loader.h"
#include "testsupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The rows of a picture, each width x 3 bytes of red, green, blue.
struct Rows {
    int width = 0;
    int height = 0;
    std::vector<std::string> rows;
};

// The pixels of a 24-bit bottom-up bitmap as rows of RGB, top first.
Rows rowsOfBitmap(const std::string& bmp) {
    // Assembles a little-endian 32-bit value from four bytes starting at at; each byte goes
    // through uint8_t first, so a byte above 0x7f is not sign-extended into the higher bits.
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    Rows r;
    // 54 bytes is the 14-byte file header plus the 40-byte info header; anything shorter gives an
    // empty Rows with height 0, which the paint test's ASSERT_GT then rejects.
    if (bmp.size() < 54) return r;
    // Offset 18 holds the width, 22 the height and 10 the start of the pixel data; a negative
    // (top-down) height is not handled.
    r.width = int(le32(18));
    r.height = int(le32(22));
    // Each stored row is padded to a multiple of 4 bytes: width 7 gives 21 bytes, and (21 + 3) &
    // ~3 makes a stride of 24.
    const size_t offset = le32(10), stride = (size_t(r.width) * 3 + 3) & ~size_t{3};
    for (int y = 0; y < r.height; ++y) {
        // The file stores the bottom row first, so output row y reads stored row height - 1 - y:
        // with height 3, y = 0 reads stored row 2.
        const size_t at = offset + stride * size_t(r.height - 1 - y);
        std::string row;
        for (int x = 0; x < r.width; ++x) {
            const char* bgr = bmp.data() + at + 3 * size_t(x);
            // Pixels are stored blue, green, red; reversing them gives RGB rows that compare byte
            // for byte with what the row callback hands over.
            row += {bgr[2], bgr[1], bgr[0]};
        }
        r.rows.push_back(row);
    }
    return r;
}

// Gathers what the render callback delivers, one row per call, so a test can compare the result
// with a decoded bitmap.
struct Received {
    Rows rows;
    // At -1 the row count never matches, so the callback never asks for a stop.
    int stopAfter = -1;
    std::vector<int32_t> counts; // the rows count each call gave
    // The second argument is ignored; rows is the picture height. Each call copies width * 3 bytes
    // out of rgb into a new string, so nothing depends on the buffer outliving the call. It
    // returns 1 once the number of rows collected equals stopAfter, and 0 otherwise.
    static int onRow(void* user, int32_t, int32_t rows, const uint8_t* rgb, int32_t width) {
        auto& r = *static_cast<Received*>(user);
        r.counts.push_back(rows);
        // Width and height are overwritten on every call, so the last call's values are the ones
        // that stay.
        r.rows.width = width;
        r.rows.height = rows;
        r.rows.rows.emplace_back(reinterpret_cast<const char*>(rgb), size_t(width) * 3);
        return int(r.rows.rows.size()) == r.stopAfter ? 1 : 0;
    }
};

class AbiRenderPicture : public testing::Test {
protected:
    // Opens the engine by its file in the build folder and installs a message handler that records
    // each box as "title|text" and returns 1, so a test can check that no box appeared.
    void SetUp() override {
        std::string why;
        lib = glw::EngineLibrary::openFile(glw::test::binFolder() + "libglw.so", &why);
        ASSERT_TRUE(lib) << why;
        render = lib->function<decltype(&glw_RenderPicture)>("glw_RenderPicture");
        ASSERT_TRUE(render);
        lib->function<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler")(
            [](void* user, int, int, const char* title, const char* text) {
                static_cast<AbiRenderPicture*>(user)->boxes.push_back(std::string(title) + "|" +
                                                                      text);
                return 1;
            },
            this);
    }
    // Removes the handler, because the handler's user pointer is this fixture, which is about to
    // be destroyed.
    void TearDown() override {
        if (lib)
            lib->function<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler")(nullptr,
                                                                                     nullptr);
    }
    // The bitmap ConvASCIIVersImg writes for text.
    std::string writtenBitmap(const std::string& text, uint8_t mode, double deform,
                              const char* ramp) {
        // Reference path: the text is written to in.txt and converted to out.bmp through an
        // Application object, and the file's bytes are returned. An empty string comes back on
        // failure.
        auto create = lib->function<decltype(&glw_CreateObject)>("glw_CreateObject");
        auto release = lib->function<decltype(&glw_Release)>("glw_Release");
        auto convert = lib->function<decltype(&glw_Application_ConvASCIIVersImg)>(
            "glw_Application_ConvASCIIVersImg");
        glw_object* app = create("GLW.Application");
        glw::test::writeFile(dir.file("in.txt"), text);
        glw_error err{};
        const int16_t ok = convert(app, dir.file("in.txt").c_str(), dir.file("out.bmp").c_str(),
                                   mode, deform, ramp, GLW_FALSE, &err);
        // The object is released before the result is checked, so it is freed even when the
        // conversion fails.
        release(app);
        EXPECT_EQ(ok, GLW_TRUE) << err.description;
        return ok ? glw::test::readFile(dir.file("out.bmp")) : std::string();
    }

    std::unique_ptr<glw::EngineLibrary> lib;
    decltype(&glw_RenderPicture) render = nullptr;
    std::vector<std::string> boxes;
    glw::test::TempDir dir;
};

struct PaintCase {
    const char* name;
    const char* text; // Windows-1252 bytes
    int mode;
    double deform;
    const char* ramp; // UTF-8; nullptr the default
};

// writtenBitmap receives "" where a case's ramp is nullptr, while render receives nullptr itself,
// so the two spellings must produce the same pixels. The cases cover modes 0 to 6 except 4,
// stretch factors above and below 1 and a negative one, and lines of uneven length.
const PaintCase kPaints[] = {
    {"invertedGreyDefaultRamp", "MH:. MH\r\n:. MH:.\r\nMMMMMMM\r\n", 0, 1.0, nullptr},
    {"greyUnevenLines", "MM\r\nM\r\nMMM\r\nHH", 1, 1.0, ""},
    {"redStretchedTwice", "MH:. MH\r\n:. MH:.\r\nMMMMMMM\r\n", 2, 0.5, nullptr},
    {"greenNegativeFactor", "ab\r\nba\r\n", 3, -0.3, "ab"},
    {"darkGreyRampIn1252", "\xe9#.\r\n.#\xe9\r\n", 5, 0.7, "é#. "},
    {"lightGreyWiderThanHigh", "@%#*+=-:. @%#*+=-:. \r\n", 6, 1.5, "@%#*+=-:. "},
};

class PaintedRows : public AbiRenderPicture, public testing::WithParamInterface<PaintCase> {};

// The expected rows come from the bitmap file and the tested rows from render, which works in
// memory on the same bytes and settings.
TEST_P(PaintedRows, AreThePixelsOfTheWrittenBitmap) {
    const auto& c = GetParam();
    const Rows expected =
        rowsOfBitmap(writtenBitmap(c.text, uint8_t(c.mode), c.deform, c.ramp ? c.ramp : ""));
    ASSERT_GT(expected.height, 0);
    Received got;
    glw_error err{};
    const std::string text = c.text;
    EXPECT_EQ(render(text.data(), int64_t(text.size()), uint8_t(c.mode), c.deform, c.ramp,
                     &Received::onRow, &got, &err),
              GLW_TRUE);
    EXPECT_EQ(err.number, 0) << err.description;
    EXPECT_EQ(got.rows.width, expected.width);
    EXPECT_EQ(got.rows.height, expected.height);
    EXPECT_EQ(got.rows.rows, expected.rows);
    // Every call reports the full height: a picture 3 rows high gives counts {3, 3, 3}.
    EXPECT_EQ(got.counts, std::vector<int32_t>(size_t(expected.height), expected.height));
    EXPECT_TRUE(boxes.empty());
    // Nothing but the conversion's own files in the folder.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "in.txt" || e.path().filename() == "out.bmp")
            << e.path();
}

GLW_TEST_TABLE(PaintedRows, kPaints);

// The random mode draws a mode a character: each pixel is the colour of its
// character's level in one of the six modes.
TEST_F(AbiRenderPicture, RandomModeTakesOneOfTheModesPerCharacter) {
    // One line and its line end give two rows: one for "MMMM" and one for the empty line after it.
    const std::string text = "MMMM\r\n";
    Received got;
    glw_error err{};
    ASSERT_EQ(
        render(text.data(), int64_t(text.size()), 7, 1.0, nullptr, &Received::onRow, &got, &err),
        GLW_TRUE);
    ASSERT_EQ(got.rows.rows.size(), 2u);
    // "M" is level 128 in "MH:. ".
    const std::vector<std::string> allowed = {"\x7f\x7f\x7f",
                                              "\x80\x80\x80",
                                              std::string("\x80\0\0", 3),
                                              std::string("\0\x80\0", 3),
                                              std::string("\0\0\x80", 3),
                                              "\x2b\x2b\x2b",
                                              "\xd4\xd4\xd4"};
    // Each of the four pixels of the first row is checked separately, because each character draws
    // its own mode.
    for (int x = 0; x < 4; ++x) {
        const std::string pixel = got.rows.rows[0].substr(size_t(x) * 3, 3);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), pixel), allowed.end()) << x;
    }
    EXPECT_EQ(got.rows.rows[1], std::string(12, '\xff')); // the empty last line stays white
}

// Four lines, but the callback returns 1 on the second row. render then returns GLW_FALSE while
// leaving err.number at 0 and showing no box, so a stop asked for by the host is not reported as
// an error.
TEST_F(AbiRenderPicture, RowReturningNonZeroStopsTheRun) {
    const std::string text = "MH\r\n:.\r\nMH\r\n:.\r\n";
    Received got;
    got.stopAfter = 2;
    glw_error err{};
    EXPECT_EQ(
        render(text.data(), int64_t(text.size()), 1, 1.0, nullptr, &Received::onRow, &got, &err),
        GLW_FALSE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(got.rows.rows.size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

// The length value -2 and a rampLength of 0 or below are markers that the test turns into real
// arguments.
struct RefusedCase {
    const char* name;
    const char* text; // nullptr: a NULL text
    int64_t length;   // -2: the text's own length
    double deform;
    int rampLength; // above 0: a ramp of that many characters
    bool withRow;
    int number;
};

// Every case renders in mode 1. The error numbers seen are 5 for unusable text or a missing
// callback, 11 for a zero stretch factor, 6 for an over-long ramp and 7 for a picture that would
// be too large.
const RefusedCase kRefusals[] = {
    {"noRow", "MH\r\n", -2, 1, 0, false, 5},
    {"nullText", nullptr, 4, 1, 0, true, 5},
    {"nullEmptyText", nullptr, 0, 1, 0, true, 5},
    {"negativeLength", "MH\r\n", -1, 1, 0, true, 5},
    {"noLineEnd", "MH:. ", -2, 1, 0, true, 5},
    {"loneLineFeeds", "MH\n:.\n", -2, 1, 0, true, 5},
    {"emptyFirstLine", "\r\nMH\r\n", -2, 1, 0, true, 5},
    {"zeroHeightFactor", "MH\r\n", -2, 0, 0, true, 11},
    {"rampTooLong", "MH\r\n", -2, 1, 32767, true, 6},
    {"tooManyPixels", "MH\r\n", -2, 1e-9, 0, true, 7},
};

class RefusedText : public AbiRenderPicture, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedText, FillsTheErrorAndGivesNoRow) {
    const auto& c = GetParam();
    // A rampLength of 0 still passes an empty, non-null ramp string, made of that many '#'
    // characters.
    const std::string ramp(size_t(std::max(c.rampLength, 0)), '#');
    // strlen runs only for the -2 marker, which is why the null-text cases give an explicit
    // length.
    const int64_t length = c.length == -2 ? int64_t(std::strlen(c.text)) : c.length;
    Received got;
    glw_error err{};
    // The user pointer is passed even when the callback is null, so only the missing callback can
    // cause the refusal.
    EXPECT_EQ(render(c.text, length, 1, c.deform, ramp.c_str(),
                     c.withRow ? &Received::onRow : nullptr, &got, &err),
              GLW_FALSE);
    EXPECT_EQ(err.number, c.number) << err.description;
    // A refusal must also come with a non-empty description.
    EXPECT_NE(err.description[0], '\0');
    EXPECT_TRUE(got.rows.rows.empty());
    EXPECT_TRUE(boxes.empty());
}

GLW_TEST_TABLE(RefusedText, kRefusals);

} // namespace
