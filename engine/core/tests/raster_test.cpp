// The raster: its size check, a new white raster, and the stretch to a new
// height.
#include "core/raster.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using glw::core::Raster;
using glw::test::grey;

// The largest pixel count checkRasterSize accepts, by the table below: one row of kMax pixels
// passes, and one pixel more is out of memory.
constexpr int64_t kMax = glw::core::kMaxRasterPixels;

// error is the number the check raises, or 0 when the size is accepted.
struct SizeCase {
    const char* name;
    int64_t width, height;
    int error;
};

// Negative sides are an invalid value and sizes too large are out of memory. A zero width does not
// let kMax + 1 rows through, and sides of 2^40 each, whose product is 2^80, are still refused.
const SizeCase kSizes[] = {
    {"empty", 0, 0, 0},
    {"exactlyTheLargest", int64_t{1} << 14, int64_t{1} << 14, 0},
    {"oneRowOfTheLargest", kMax, 1, 0},
    {"negativeWidth", -1, 2, glw::kInvalidPropertyValue},
    {"negativeHeight", 2, -1, glw::kInvalidPropertyValue},
    {"onePixelMore", kMax + 1, 1, glw::kOutOfMemory},
    {"productTooLarge", int64_t{1} << 20, int64_t{1} << 20, glw::kOutOfMemory},
    {"noWidthButTooManyRows", 0, kMax + 1, glw::kOutOfMemory},
    // Sides whose product would not fit in 64 bits.
    {"productBeyondSixtyFourBits", int64_t{1} << 40, int64_t{1} << 40, glw::kOutOfMemory},
};

class RasterSize : public testing::TestWithParam<SizeCase> {};

TEST_P(RasterSize, IsCheckedWithItsNumber) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(glw::test::errorNumberOf([&] { glw::core::checkRasterSize(c.width, c.height); }),
              c.error);
}

GLW_TEST_TABLE(RasterSize, kSizes);

TEST(RasterWhite, IsWhiteAndRaisesForABadSize) {
    // A new raster holds width x height pixels row after row, all kWhite. A bad size raises the
    // same numbers as checkRasterSize: 2^20 x 2^20 is 2^40 pixels, out of memory.
    const glw::core::Raster r = glw::core::Raster::white(3, 2);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.pixels, std::vector<int32_t>(6, glw::core::kWhite));
    EXPECT_EQ(glw::test::errorNumberOf([] { glw::core::Raster::white(-1, 2); }),
              glw::kInvalidPropertyValue);
    EXPECT_EQ(glw::test::errorNumberOf([] { glw::core::Raster::white(1 << 20, 1 << 20); }),
              glw::kOutOfMemory);
}

struct StretchCase {
    const char* name;
    int width;
    std::vector<int32_t> from; // rows of width colours
    int height;
    std::vector<int32_t> expected;
};

// Each target row takes the source rows it covers. Stretching 2 rows to 3 leaves the middle row
// half on each, so (0 + 200) / 2 = 100. Shrinking 4 rows to 2 gives (0 + 100) / 2 = 50 and (200 +
// 51) / 2 = 125.5, rounded up to 126.
const StretchCase kStretches[] = {
    // Growing by area repeats rows...
    {"doublesRepeatRows",
     2,
     {grey(0), grey(100), grey(200), grey(50)},
     4,
     {grey(0), grey(100), grey(0), grey(100), grey(200), grey(50), grey(200), grey(50)}},
    // ... and blends two lines only in a row that straddles them.
    {"straddlingRowBlends", 1, {grey(0), grey(200)}, 3, {grey(0), grey(100), grey(200)}},
    {"channelsStayApart", 1, {0x0000FF, 0xFF0000}, 4, {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000}},
    {"sameHeight", 2, {1, 0x123456, 0xABCDEF, 0xFFFFFF}, 2, {1, 0x123456, 0xABCDEF, 0xFFFFFF}},
    // Shrinking means the covered rows, rounded half up.
    {"shrinks", 1, {grey(0), grey(100), grey(200), grey(51)}, 2, {grey(50), grey(126)}},
    {"toNoRows", 2, {1, 2}, 0, {}},
    {"noWidth", 0, {}, 5, {}},
};

class RasterStretch : public testing::TestWithParam<StretchCase> {};

TEST_P(RasterStretch, GivesTheExpectedRows) {
    const StretchCase& c = GetParam();
    glw::core::Raster from;
    from.width = c.width;
    // With no width, the pixel count says nothing of the height, so two rows are set and the
    // division by zero is avoided.
    from.height = c.width == 0 ? 2 : static_cast<int>(c.from.size()) / c.width;
    from.pixels = c.from;
    const glw::core::Raster to = glw::core::stretchToHeight(from, c.height);
    EXPECT_EQ(to.width, c.width);
    EXPECT_EQ(to.height, c.height);
    EXPECT_EQ(to.pixels, c.expected);
}

GLW_TEST_TABLE(RasterStretch, kStretches);

// A height of kMax + 1 rows of one pixel is out of memory, and a negative height is an invalid
// value.
TEST(RasterStretchSize, TooTallIsOutOfMemory) {
    const glw::core::Raster one = glw::core::Raster::white(1, 1);
    EXPECT_EQ(glw::test::errorNumberOf([&] { glw::core::stretchToHeight(one, kMax + 1); }),
              glw::kOutOfMemory);
    EXPECT_EQ(glw::test::errorNumberOf([&] { glw::core::stretchToHeight(one, -1); }),
              glw::kInvalidPropertyValue);
}

} // namespace
