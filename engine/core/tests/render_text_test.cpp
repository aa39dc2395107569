// The in-memory picture to text loop: the ramp table, levels, the grid, and
// rows from a file and from memory that agree.
#include "core/picture_reader.h"
#include "core/render_text.h"

#include "glw/errors.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using glw::core::RenderOptions;
using glw::core::TextRow;

// levelOfColour takes 0x00BBGGRR. A sum of three channels over 3 ends in .0, .33 or .67, never .5,
// so lround has one answer: 0, 0, 1 is 0.33, level 0, and 0, 0, 2 is 0.67, level 1. Red and green
// are sampled in steps of 5 and 3, and blue in full.
TEST(Levels, EveryColourAgreesWithTheRoundedMean) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; ++b) {
                const int expected = static_cast<int>(std::lround((r + g + b) / 3.0));
                ASSERT_EQ(glw::core::levelOfColour(r | (g << 8) | (b << 16)), expected)
                    << r << " " << g << " " << b;
            }
}

struct RampCase {
    const char* name;
    std::string ramp;
    // The character of levels 0, 127 and 255.
    std::string expected;
};

// Each character of a ramp of n characters takes 256 / n + 1 levels in whole numbers. One
// character takes 257 levels, so every level gives that character.
const RampCase kRamps[] = {
    {"one", "#", "###"},
    {"default", glw::kDefaultRamp, "M: "},
    // 256 / 2 + 1 = 129 levels each: 127 is still dark.
    {"two", "#.", "##."},
    // 256 / 70 + 1 = 4 levels each: level 255 falls to the 64th character.
    {"seventy", std::string(63, 'a') + "," + std::string(6, 'z'), "aa,"},
};

class RampOfLevels : public testing::TestWithParam<RampCase> {};

TEST_P(RampOfLevels, BucketsOfTheQuotientPlusOne) {
    const RampCase& c = GetParam();
    const auto table = glw::core::rampTable(c.ramp);
    EXPECT_EQ(std::string({table[0], table[127], table[255]}), c.expected);
    // charactersBySum is indexed by the sum of the three channels, 0 to 765, and every sum must
    // give the character of its level.
    const auto bySum = glw::core::charactersBySum(table);
    for (int s = 0; s <= 765; ++s)
        ASSERT_EQ(bySum[static_cast<size_t>(s)], table[glw::core::levelOfSum(s)]) << s;
}

GLW_TEST_TABLE(RampOfLevels, kRamps);

// An empty ramp fills the table with '\0'. The longest ramp accepted is 32767 characters, and one
// more raises BasicError.
TEST(RampOfLevels, EmptyGivesNothingAndTooLongOverflows) {
    const auto table = glw::core::rampTable("");
    EXPECT_EQ(table[0], '\0');
    EXPECT_EQ(table[255], '\0');
    EXPECT_THROW(glw::core::rampTable(std::string(32768, 'x')), glw::BasicError);
    EXPECT_NO_THROW(glw::core::rampTable(std::string(32767, 'x')));
}

// A 4 x 2 picture of greys, and what it gives.
class RenderText : public testing::Test {
protected:
    // The rows, top first, are 0, 60, 130, 255 and then the same reversed. The 4 x 2 grid gives
    // one cell a pixel. The five-character ramp gives 256 / 5 + 1 = 52 levels each, so 0, 60, 130
    // and 255 fall to M, H, : and the space (255 / 52 = 4).
    RenderText() {
        for (int level : {0, 60, 130, 255, 255, 130, 60, 0})
            colours.push_back(level | (level << 8) | (level << 16));
        glw::test::writeFile(path, glw::test::bitmap24(4, 2, colours));
        options.grid = {4, 2};
        options.characterOfSum = glw::core::charactersBySum(glw::core::rampTable("MH:. "));
        options.levels = true;
    }
    // The same colours as bytes red, green, blue, taking the low byte of the colour first, as the
    // memory form of renderText reads them.
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> rgb;
        for (int32_t c : colours)
            for (int k = 0; k < 3; ++k)
                rgb.push_back(static_cast<uint8_t>((c >> (8 * k)) & 0xFF));
        return rgb;
    }
    // dir is declared before path because path is initialised from dir.file, and members are
    // initialised in declaration order.
    glw::test::TempDir dir;
    std::string path = dir.file("greys.bmp");
    std::vector<int32_t> colours;
    RenderOptions options;
};

struct Gathered {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> levels, rgb;
    // Each row's characters, levels and three bytes a column are copied out. The sink returns
    // false once stopAfter rows are gathered; the default of -1 is never reached, so the run goes
    // to its end.
    glw::core::TextRowSink sink(int stopAfter = -1) {
        return [this, stopAfter](const TextRow& row) {
            rows.emplace_back(row.characters, static_cast<size_t>(row.columns));
            levels.emplace_back(row.levels, row.levels + row.columns);
            rgb.emplace_back(row.rgb, row.rgb + 3 * row.columns);
            return static_cast<int>(rows.size()) != stopAfter;
        };
    }
};

TEST_F(RenderText, FileAndMemoryGiveTheSameRows) {
    Gathered fromFile, fromMemory;
    auto source = glw::core::openPicture(path);
    EXPECT_TRUE(glw::core::renderText(*source, path, options, fromFile.sink()));
    const auto rgb = pixels();
    // 12 is the bytes of one row of the pixels: 4 columns of 3 bytes.
    EXPECT_TRUE(glw::core::renderText(rgb.data(), 4, 2, 12, options, fromMemory.sink()));
    const std::vector<std::string> expected = {"MH: ", " :HM"};
    EXPECT_EQ(fromFile.rows, expected);
    EXPECT_EQ(fromMemory.rows, expected);
    EXPECT_EQ(fromFile.levels, fromMemory.levels);
    EXPECT_EQ(fromFile.rgb, fromMemory.rgb);
    EXPECT_EQ(fromFile.levels[0], (std::vector<uint8_t>{0, 60, 130, 255}));
}

TEST_F(RenderText, TheSinkStopsTheRun) {
    Gathered gathered;
    auto source = glw::core::openPicture(path);
    // The sink gives false after the first row, so renderText returns false and gives no second
    // row.
    EXPECT_FALSE(glw::core::renderText(*source, path, options, gathered.sink(1)));
    EXPECT_EQ(gathered.rows.size(), 1u);
}

// A GIF cut to two thirds is an invalid picture, and its message carries the file name after " :
// ".
TEST_F(RenderText, ADamagedPictureIsNamed) {
    std::string bytes = glw::test::readFile(GLW_TEST_DATA "/quarters.gif");
    bytes.resize(bytes.size() * 2 / 3); // the picture's data cut short
    const std::string cut = dir.file("cut.gif");
    glw::test::writeFile(cut, bytes);
    auto source = glw::core::openPicture(cut);
    Gathered gathered;
    try {
        glw::core::renderText(*source, cut, options, gathered.sink());
        FAIL() << "a cut picture was read whole";
    } catch (const glw::core::PictureFailure& failure) {
        EXPECT_EQ(failure.error.number(), glw::kInvalidPicture);
        EXPECT_NE(std::string(failure.error.what()).find(" : " + cut), std::string::npos)
            << failure.error.what();
    }
}

// An error the sink raises leaves renderText as a BasicError.
TEST_F(RenderText, WhatTheSinkRaisesPassesThrough) {
    auto source = glw::core::openPicture(path);
    EXPECT_THROW(
        glw::core::renderText(*source, path, options,
                              [](const TextRow&) -> bool { glw::raiseError(glw::kFileNotFound); }),
        glw::BasicError);
}

struct GridCase {
    const char* name;
    int64_t width, height;
    double zoom, factor;
    int64_t columns, rows; // -1: refused with the error below
    int error;
};

const GridCase kGrids[] = {
    {"unchanged", 640, 480, 1, 1, 640, 480, 0},
    {"minusOneIsOne", 640, 480, 0.5, -1, 320, 240, 0},
    {"sixtyNineIsSixteenTwentyThirds", 230, 230, 1, 0.69, 230, 160, 0},
    {"halfHeight", 100, 51, 1, 0.5, 100, 26, 0},
    {"zeroZoom", 10, 10, 0, 1, -1, -1, glw::kInvalidPropertyValue},
    {"zeroFactor", 10, 10, 1, 0, -1, -1, glw::kInvalidPropertyValue},
    {"negativeHeight", 10, 10, 1, -2, -1, -1, glw::kInvalidPropertyValue},
    {"tooWide", int64_t{1} << 30, 1, 1, 1, -1, -1, glw::kOutOfMemory},
};

class Grid : public testing::TestWithParam<GridCase> {};

TEST_P(Grid, OfAPicture) {
    const GridCase& c = GetParam();
    // A negative column count marks a case that must raise the error in the table.
    if (c.columns < 0) {
        try {
            glw::core::textGridOf(c.width, c.height, c.zoom, c.factor);
            FAIL() << "accepted";
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), c.error);
        }
        return;
    }
    const auto grid = glw::core::textGridOf(c.width, c.height, c.zoom, c.factor);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
}

GLW_TEST_TABLE(Grid, kGrids);

} // namespace
