// The row scaler: the pixels each filter gives, the exact mean when
// shrinking, and a row for every target row whatever the width.
#include "core/picture_scaler.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// ---- Row scaler: one channel shown, all three carry the same value ----

struct ScaleCase {
    const char* name;
    int srcW, srcH;
    std::vector<int> src;
    int dstW, dstH;
    glw::core::ScaleFilter filter;
    std::vector<int> expected;
};

const ScaleCase kScaleCases[] = {
    // Shrinking averages the covered area: 2 x 2 blocks.
    {"areaHalves",
     4,
     2,
     {0, 255, 10, 20, 255, 0, 30, 40},
     2,
     1,
     glw::core::ScaleFilter::Smooth,
     {128, 25}},
    // 3 -> 2: each target pixel covers one and a half source pixels.
    {"areaThreeToTwo", 3, 1, {0, 90, 180}, 2, 1, glw::core::ScaleFilter::Smooth, {30, 150}},
    // Growing smoothly: bilinear with pixel centres aligned, edges held.
    {"bilinearDoubles", 2, 1, {0, 255}, 4, 1, glw::core::ScaleFilter::Smooth, {0, 64, 191, 255}},
    {"bilinearDown", 1, 2, {0, 200}, 1, 4, glw::core::ScaleFilter::Smooth, {0, 50, 150, 200}},
    // Growing by area repeats rows; a row straddling two lines blends them.
    {"areaRepeats", 1, 2, {0, 200}, 1, 4, glw::core::ScaleFilter::Area, {0, 0, 200, 200}},
    {"areaStraddles", 1, 2, {0, 200}, 1, 3, glw::core::ScaleFilter::Area, {0, 100, 200}},
    {"identity", 2, 2, {1, 2, 3, 4}, 2, 2, glw::core::ScaleFilter::Smooth, {1, 2, 3, 4}},
    {"toNothing", 2, 2, {1, 2, 3, 4}, 0, 0, glw::core::ScaleFilter::Smooth, {}},
};

class Scale : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, GivesTheExpectedPixels) {
    const ScaleCase& c = GetParam();
    std::vector<int> got;
    int rows = 0;
    glw::core::RowScaler scaler(c.srcW, c.srcH, c.dstW, c.dstH, c.filter,
                                [&](int y, const uint8_t* rgb) {
                                    EXPECT_EQ(y, rows++);
                                    for (int x = 0; x < c.dstW; ++x) {
                                        EXPECT_EQ(rgb[3 * x], rgb[3 * x + 1]);
                                        EXPECT_EQ(rgb[3 * x], rgb[3 * x + 2]);
                                        got.push_back(rgb[3 * x]);
                                    }
                                });
    std::vector<uint8_t> row(static_cast<size_t>(c.srcW) * 3);
    for (int y = 0; y < c.srcH; ++y) {
        for (int x = 0; x < c.srcW; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] =
                static_cast<uint8_t>(c.src[static_cast<size_t>(y) * c.srcW + x]);
        scaler.push(row.data());
    }
    EXPECT_EQ(rows, c.dstH);
    EXPECT_EQ(got, c.expected);
}

GLW_TEST_TABLE(Scale, kScaleCases);

// Shrinking: every target pixel is the exact mean of the area it covers,
// rounded half up, whatever the ratios (a direct sum over the covered area,
// in whole numbers, is the reference).
TEST(ScaleRows, ShrinkingGivesTheExactMeanOfTheCoveredArea) {
    struct Sizes {
        int srcW, srcH, dstW, dstH;
    };
    std::mt19937 random(11);
    for (const Sizes& z : {Sizes{37, 23, 7, 5}, Sizes{6, 4, 4, 3}, Sizes{101, 9, 100, 2},
                           Sizes{40, 40, 40, 13}, Sizes{19, 50, 3, 50}, Sizes{5, 5, 1, 1},
                           // Three source pixels a target pixel across, as
                           // 1000 columns of a picture decoded 3000 wide.
                           Sizes{300, 20, 100, 7},
                           // Exactly 2^24 source pixels a target pixel: sums
                           // past 2^31 in 32 bits.
                           Sizes{4096, 4096, 2, 1},
                           // A target pixel of more than 2^24 source pixels.
                           Sizes{4097, 4097, 1, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << z.srcW << "x" << z.srcH << " -> " << z.dstW << "x" << z.dstH);
        std::vector<uint8_t> src(static_cast<size_t>(z.srcW) * z.srcH * 3);
        for (auto& v : src)
            v = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random());
        std::vector<uint8_t> got;
        glw::core::RowScaler scaler(
            z.srcW, z.srcH, z.dstW, z.dstH, glw::core::ScaleFilter::Smooth,
            [&](int, const uint8_t* rgb) { got.insert(got.end(), rgb, rgb + 3 * z.dstW); });
        for (int y = 0; y < z.srcH; ++y)
            scaler.push(src.data() + static_cast<size_t>(y) * z.srcW * 3);
        // Unit boundaries scaled by dst: source unit s spans [s dst, (s + 1) dst).
        auto overlap = [](int64_t s, int64_t t, int64_t n, int64_t d) {
            return std::max<int64_t>(0,
                                     std::min((s + 1) * d, (t + 1) * n) - std::max(s * d, t * n));
        };
        std::vector<uint8_t> expected;
        for (int y = 0; y < z.dstH; ++y)
            for (int x = 0; x < z.dstW; ++x)
                for (int c = 0; c < 3; ++c) {
                    int64_t sum = 0;
                    for (int sy = 0; sy < z.srcH; ++sy)
                        for (int sx = 0; sx < z.srcW; ++sx)
                            sum += overlap(sy, y, z.srcH, z.dstH) * overlap(sx, x, z.srcW, z.dstW) *
                                   src[(static_cast<size_t>(sy) * z.srcW + sx) * 3 + c];
                    const int64_t total = int64_t{z.srcW} * z.srcH;
                    expected.push_back(static_cast<uint8_t>((2 * sum + total) / (2 * total)));
                }
        EXPECT_EQ(got, expected);
    }
}

// Rows that lie wholly inside a target row are summed in 16 bits, 257 of
// white at most: more of them, and a white picture must stay white.
TEST(ScaleRows, ManyWhiteRowsInOneTargetRowStayWhite) {
    for (const int height : {256, 257, 258, 515, 600}) {
        SCOPED_TRACE(height);
        const std::vector<uint8_t> white(3 * 40, 255);
        std::vector<uint8_t> got;
        glw::core::RowScaler scaler(40, height, 3, 1, glw::core::ScaleFilter::Smooth,
                                    [&](int, const uint8_t* rgb) { got.assign(rgb, rgb + 9); });
        for (int y = 0; y < height; ++y)
            scaler.push(white.data());
        EXPECT_EQ(got, std::vector<uint8_t>(9, 255));
    }
}

TEST(ScaleRows, ZeroWidthStillGivesEveryRow) {
    int rows = 0;
    glw::core::RowScaler scaler(4, 4, 0, 2, glw::core::ScaleFilter::Smooth,
                                [&](int, const uint8_t*) { ++rows; });
    const uint8_t row[12] = {};
    for (int i = 0; i < 4; ++i)
        scaler.push(row);
    EXPECT_EQ(rows, 2);
}

} // namespace
