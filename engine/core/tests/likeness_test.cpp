// The likeness styles: tone tables against the formulas worked by hand, the
// ramp's shares of the 256 levels, dithering that keeps a flat grey's mean,
// the shape matcher on lines drawn in cells, and the style entry's limits.
#include "core/likeness_style.h"
#include "glw/errors.h"
#include "testsupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace glw::core;

// ---------------------------------------------------------------- tone

struct ToneCase {
    const char* name;
    ToneOptions tone;
    // The black and white points handed to toneTable along with the options.
    LevelRange range;
    std::vector<std::pair<int, int>> levels; // level in, level out
};

// Starts from default ToneOptions and lets the lambda change some fields, so that each table entry
// can set just the fields it tests.
ToneOptions toneWith(const std::function<void(ToneOptions&)>& set) {
    ToneOptions t;
    set(t);
    return t;
}

// Each case gives options, a level range, and pairs of level in and expected level out; results
// are rounded half up. In "levels", 51 gives 255 / 100 = 2.55, which becomes 3. With gamma 0.5,
// 128 gives 255 × (128 / 255)² = 64.25, which becomes 64. A brightness of -1 takes 255 away, so
// every level becomes 0. Inverting maps v to 255 - v, so 100 becomes 155.
const ToneCase kTones[] = {
    {"identity", {}, {0, 255}, {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
    // (v - 50) * 255 / 100: 100 -> 127.5, rounded half up.
    {"levels", {}, {50, 150}, {{0, 0}, {50, 0}, {51, 3}, {100, 128}, {150, 255}, {200, 255}}},
    // 255 * (v / 255)^(1/2): 64 -> 127.75, 1 -> 15.97.
    {"gammaTwoLightens",
     toneWith([](ToneOptions& t) { t.gamma = 2; }),
     {0, 255},
     {{0, 0}, {1, 16}, {64, 128}, {255, 255}}},
    {"gammaHalfDarkens",
     toneWith([](ToneOptions& t) { t.gamma = 0.5; }),
     {0, 255},
     {{0, 0}, {128, 64}, {255, 255}}},
    // (v - 127.5) * 2 + 127.5: 100 -> 72.5, 200 -> 272.5 (cut to 255).
    {"contrastTwo",
     toneWith([](ToneOptions& t) { t.contrast = 2; }),
     {0, 255},
     {{0, 0}, {60, 0}, {100, 73}, {127, 127}, {128, 129}, {200, 255}}},
    // + 25.5: 100 -> 125.5.
    {"brightnessTenth",
     toneWith([](ToneOptions& t) { t.brightness = 0.1; }),
     {0, 255},
     {{0, 26}, {100, 126}, {230, 255}}},
    {"darker", toneWith([](ToneOptions& t) { t.brightness = -1; }), {0, 255}, {{0, 0}, {255, 0}}},
    {"invert",
     toneWith([](ToneOptions& t) { t.invert = true; }),
     {0, 255},
     {{0, 255}, {100, 155}, {255, 0}}},
    // Levels first, inverted last: 100 -> 127.5 -> 128 -> 127.
    {"levelsThenInvert",
     toneWith([](ToneOptions& t) { t.invert = true; }),
     {50, 150},
     {{40, 255}, {100, 127}, {160, 0}}},
};

class Tone : public testing::TestWithParam<ToneCase> {};

TEST_P(Tone, GivesTheLevelOfTheFormula) {
    // The table is indexed by input level 0 to 255 and gives the output level.
    const auto table = toneTable(GetParam().tone, GetParam().range);
    for (const auto& [in, out] : GetParam().levels)
        EXPECT_EQ(table[in], out) << "level " << in;
    // Never decreasing, or never increasing when inverted.
    for (int v = 1; v < 256; ++v)
        if (GetParam().tone.invert)
            EXPECT_LE(table[v], table[v - 1]) << v;
        else
            EXPECT_GE(table[v], table[v - 1]) << v;
}

GLW_TEST_TABLE(Tone, kTones);

struct AutoLevelsCase {
    const char* name;
    std::vector<std::pair<int, uint64_t>> counts; // level, samples
    // The share of all samples that may be cut at each end of the histogram.
    double clip;
    LevelRange expected;
};

// An empty histogram, or one with a single level, keeps the full range, since there is nothing to
// stretch. In outliersCut, 1000 samples × 0.005 = 5, and the 4 samples at each end fall within it.
const AutoLevelsCase kAutoLevels[] = {
    {"empty", {}, 0.005, {0, 255}},
    {"oneLevelLeftAlone", {{90, 50}}, 0.005, {0, 255}},
    {"twoLevels", {{90, 50}, {160, 50}}, 0.005, {90, 160}},
    // 1000 samples: half a percent is 5; the 4 outliers at each end go.
    {"outliersCut", {{0, 4}, {255, 4}, {100, 496}, {200, 496}}, 0.005, {100, 200}},
    // Without a clip, the outliers stay the points.
    {"noClip", {{0, 4}, {255, 4}, {100, 496}, {200, 496}}, 0, {0, 255}},
    // 6 samples at the ends are more than 5: they stay.
    {"moreThanTheClip", {{10, 6}, {250, 6}, {100, 494}, {200, 494}}, 0.005, {10, 250}},
};

class AutoLevels : public testing::TestWithParam<AutoLevelsCase> {};

TEST_P(AutoLevels, FindsThePointsBeyondTheClip) {
    std::array<uint64_t, 256> histogram{};
    // Levels that are not listed stay at a count of zero.
    for (const auto& [level, count] : GetParam().counts)
        histogram[level] = count;
    const LevelRange r = autoLevelRange(histogram, GetParam().clip);
    EXPECT_EQ(r.black, GetParam().expected.black);
    EXPECT_EQ(r.white, GetParam().expected.white);
}

GLW_TEST_TABLE(AutoLevels, kAutoLevels);

TEST(ApplyTone, AutoLevelsStretchesThePictureToFullRange) {
    // 3 × 2 pixels spanning 100 to 200. Stretched to the full range, 150 maps to 50 × 255 / 100 =
    // 127.5, which becomes 128.
    std::vector<uint8_t> grey = {100, 150, 200, 100, 150, 200};
    ToneOptions t;
    t.autoLevels = true;
    t.blackPoint = 120; // replaced by the picture's own points
    applyTone(grey, 3, 2, t);
    EXPECT_EQ(grey, (std::vector<uint8_t>{0, 128, 255, 0, 128, 255}));
}

// With sharpen 1, each level becomes v + (v - blur). For example, 100 + (100 - 125) = 75 and 200 +
// (200 - 175) = 225. On a flat area the blur equals the level, so nothing changes.
TEST(ApplyTone, SharpeningOvershootsAnEdgeAndLeavesFlatAreas) {
    // The blur of 100 100 200 200 across (edges repeated) is 100 125 175 200.
    std::vector<uint8_t> edge = {100, 100, 200, 200};
    ToneOptions t;
    t.sharpen = 1;
    applyTone(edge, 4, 1, t);
    EXPECT_EQ(edge, (std::vector<uint8_t>{100, 75, 225, 200}));
    std::vector<uint8_t> flat(25, 77);
    applyTone(flat, 5, 5, t);
    EXPECT_EQ(flat, std::vector<uint8_t>(25, 77));
}

struct BadToneCase {
    const char* name;
    ToneOptions tone;
};

// Each case puts one setting out of range (or both points, for the two point cases); checkTone
// must throw kInvalidPropertyValue for each.
const BadToneCase kBadTones[] = {
    {"pointsCrossed", toneWith([](ToneOptions& t) { t.blackPoint = 200, t.whitePoint = 100; })},
    {"pointsEqual", toneWith([](ToneOptions& t) { t.blackPoint = t.whitePoint = 100; })},
    {"blackBelowZero", toneWith([](ToneOptions& t) { t.blackPoint = -1; })},
    {"whiteAbove255", toneWith([](ToneOptions& t) { t.whitePoint = 256; })},
    {"gammaZero", toneWith([](ToneOptions& t) { t.gamma = 0; })},
    {"gammaNaN", toneWith([](ToneOptions& t) { t.gamma = std::nan(""); })},
    {"contrastNegative", toneWith([](ToneOptions& t) { t.contrast = -1; })},
    {"brightnessAboveOne", toneWith([](ToneOptions& t) { t.brightness = 1.5; })},
    {"clipAboveHalf", toneWith([](ToneOptions& t) { t.autoLevelsClip = 0.6; })},
    {"sharpenNegative", toneWith([](ToneOptions& t) { t.sharpen = -0.5; })},
};

class BadTone : public testing::TestWithParam<BadToneCase> {};

TEST_P(BadTone, IsAnInvalidPropertyValue) {
    EXPECT_EQ(glw::test::errorNumberOf([] { checkTone(GetParam().tone); }),
              glw::kInvalidPropertyValue);
}

GLW_TEST_TABLE(BadTone, kBadTones);

// Every colour's grey, eight pixels at a time, against the formula taken
// one pixel at a time; rows of every length up to 40 cover the tail.
TEST(GreyRow, IsTheFormulaForEveryColour) {
    // Every 24-bit colour once: pixel i has red from bits 16 to 23 of i, green from bits 8 to 15,
    // and blue from the low byte.
    std::vector<uint8_t> rgb(size_t{3} << 24);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(i >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> grey(size_t{1} << 24);
    greyRow(rgb.data(), grey.size(), grey.data());
    size_t wrong = 0;
    // The integer BT.601 weights 299, 587 and 114 sum to 1000, and the added 500 rounds to the
    // nearest level. Mismatches are counted, so a fault reports one failure instead of millions.
    for (size_t i = 0; i < grey.size(); ++i)
        wrong += grey[i] !=
                 static_cast<uint8_t>(
                     (299 * (i >> 16) + 587 * ((i >> 8) & 255) + 114 * (i & 255) + 500) / 1000);
    EXPECT_EQ(wrong, 0u);
    // Rows of widths 0 to 40, starting mid-table at 0xABCDEF - width. Each row buffer has one
    // extra byte set to 7, which must survive untouched.
    for (size_t width = 0; width <= 40; ++width) {
        const size_t from = 0xABCDEF - width;
        std::vector<uint8_t> row(width + 1, 7);
        greyRow(rgb.data() + 3 * from, width, row.data());
        for (size_t x = 0; x < width; ++x)
            EXPECT_EQ(row[x], grey[from + x]) << width << " " << x;
        EXPECT_EQ(row[width], 7) << "written past the row of " << width;
    }
}

// ---------------------------------------------------------------- ramp

struct RampCase {
    const char* name;
    // The number of characters in the ramp.
    size_t length;
    std::vector<std::pair<int, uint32_t>> levels; // level, character index
};

const RampCase kRamps[] = {
    {"one", 1, {{0, 0}, {255, 0}}},
    {"two", 2, {{0, 0}, {127, 0}, {128, 1}, {255, 1}}},
    // floor(v * 3 / 256): 85 -> 0.996, 86 -> 1.008, 170 -> 1.99, 171 -> 2.004.
    {"three", 3, {{0, 0}, {85, 0}, {86, 1}, {170, 1}, {171, 2}, {255, 2}}},
    {"defaultLength", 5, {{0, 0}, {51, 0}, {52, 1}, {204, 3}, {205, 4}, {255, 4}}},
    {"everyLevelItsOwn", 256, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
    // Longer than the levels: the nearest place along the ramp.
    {"threeHundred", 300, {{0, 0}, {1, 1}, {128, 150}, {254, 298}, {255, 299}}},
};

class Ramp : public testing::TestWithParam<RampCase> {};

TEST_P(Ramp, GivesEachLevelItsCharacter) {
    const RampMap map(GetParam().length);
    for (const auto& [level, index] : GetParam().levels)
        EXPECT_EQ(map.indexOf(static_cast<uint8_t>(level)), index) << "level " << level;
}

GLW_TEST_TABLE(Ramp, kRamps);

// For every length from 1 to 320: level 0 is the first character, 255 is the last, and the index
// never goes down as the level rises.
TEST(Ramp, EveryLengthGivesEachCharacterItsShareDarkestFirstWhiteLast) {
    for (size_t n = 1; n <= 320; ++n) {
        const RampMap map(n);
        EXPECT_EQ(map.indexOf(0), 0u) << n;
        EXPECT_EQ(map.indexOf(255), n - 1) << n;
        std::vector<int> share(n, 0);
        for (int v = 0; v < 256; ++v) {
            ++share[map.indexOf(static_cast<uint8_t>(v))];
            if (v > 0) {
                EXPECT_GE(map.indexOf(static_cast<uint8_t>(v)), map.indexOf(v - 1)) << n;
            }
        }
        // With more than 256 characters there are fewer levels than characters, so some characters
        // get no level and their shares are not checked.
        if (n > 256) continue;
        for (size_t i = 0; i < n; ++i) {
            // For n = 3, levels 0 to 85 go to the first character and the other two get 85 levels
            // each, so every share is 85 or 86.
            EXPECT_GE(share[i], static_cast<int>(256 / n)) << n << " character " << i;
            EXPECT_LE(share[i], static_cast<int>((256 + n - 1) / n)) << n << " character " << i;
        }
    }
}

// The 16 × 16 pattern holds 256 distinct thresholds and repeats every 16 samples in both
// directions. The check uses y + 32, which is two periods down.
TEST(Ramp, BayerPatternHoldsEachThresholdOnce) {
    std::set<int> seen;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            seen.insert(bayerThreshold(x, y));
            EXPECT_EQ(bayerThreshold(x, y), bayerThreshold(x + 16, y + 32));
        }
    EXPECT_EQ(seen.size(), 256u);
    // The 2 x 2 corner is Bayer's 0 2 / 3 1, scaled.
    EXPECT_EQ(bayerThreshold(0, 0), 0);
    // Bayer's 2 × 2 values scaled by 64: 2 gives 128, 3 gives 192, 1 gives 64.
    EXPECT_EQ(bayerThreshold(1, 0), 128);
    EXPECT_EQ(bayerThreshold(0, 1), 192);
    EXPECT_EQ(bayerThreshold(1, 1), 64);
}

struct DitherCase {
    const char* name;
    size_t length;
    Dither dither;
};

// Ramp lengths from 2 to 300, including ones longer than the 256 levels, for both kinds of
// dithering.
const DitherCase kDithers[] = {
    {"twoFloydSteinberg", 2, Dither::FloydSteinberg},
    {"threeFloydSteinberg", 3, Dither::FloydSteinberg},
    {"tenFloydSteinberg", 10, Dither::FloydSteinberg},
    {"seventyFloydSteinberg", 70, Dither::FloydSteinberg},
    {"threeHundredFloydSteinberg", 300, Dither::FloydSteinberg},
    {"twoBayer", 2, Dither::Bayer},
    {"threeBayer", 3, Dither::Bayer},
    {"tenBayer", 10, Dither::Bayer},
    {"seventyBayer", 70, Dither::Bayer},
    {"threeHundredBayer", 300, Dither::Bayer},
};

class FlatGrey : public testing::TestWithParam<DitherCase> {};

// For every flat grey of 128 × 128, the mean of levelOf over the characters chosen must lie within
// half a level of the grey.
TEST_P(FlatGrey, KeepsItsMeanWithinHalfALevel) {
    const RampMap map(GetParam().length);
    const int w = 128, h = 128;
    for (int level = 0; level < 256; ++level) {
        const std::vector<uint8_t> grey(w * h, static_cast<uint8_t>(level));
        const std::vector<uint32_t> chars = map.map(grey.data(), w, h, GetParam().dither);
        double sum = 0;
        for (const uint32_t c : chars)
            sum += map.levelOf(c);
        EXPECT_NEAR(sum / chars.size(), level, 0.5) << "level " << level;
    }
}

GLW_TEST_TABLE(FlatGrey, kDithers);

// With a ramp of two characters at the ends, grey 128 should pick the second character in about
// 128 / 255 = 0.502 of the 4096 pixels.
TEST(Dither, ReachesTheCharactersBetweenTheLevelsOfAFlatGrey) {
    // Two characters only: a mid grey comes out as both, about half each.
    const RampMap map(2);
    const std::vector<uint8_t> grey(64 * 64, 128);
    for (const Dither d : {Dither::FloydSteinberg, Dither::Bayer}) {
        const auto chars = map.map(grey.data(), 64, 64, d);
        const auto ones = std::count(chars.begin(), chars.end(), 1u);
        EXPECT_NEAR(static_cast<double>(ones) / chars.size(), 128.0 / 255, 0.01);
    }
}

TEST(SortByInk, PutsTheMostInkFirstAndKeepsTiesInOrder) {
    // '#' has the most ink (0.4). '.' and ':' tie at 0.05 and keep their input order. ' ' comes
    // last. Ink values of a different count from the characters are kInvalidCall.
    EXPECT_EQ(sortByInk(U" .#:", {0.0, 0.05, 0.4, 0.05}), U"#.: ");
    EXPECT_EQ(glw::test::errorNumberOf([] { sortByInk(U"ab", {1.0}); }), glw::kInvalidCall);
}

// ---------------------------------------------------------------- shapes

constexpr int kCw = 8, kCh = 16;

using Painter = std::function<bool(int x, int y)>; // inked at x, y of a cell

// '|' inks columns 3 and 4, '-' rows 7 and 8, and '_' rows 14 and 15. '/' runs from the top-right
// sample (7, 0) down to the bottom-left, and '\\' from the top-left down to the bottom-right. '#'
// inks every third column from 1 and every fourth row from 1.
const std::pair<char32_t, Painter> kStrokes[] = {
    {U'|', [](int x, int) { return x == 3 || x == 4; }},
    {U'-', [](int, int y) { return y == 7 || y == 8; }},
    {U'_', [](int, int y) { return y >= 14; }},
    // The diagonals of the 8 x 16 cell, two samples thick.
    {U'/', [](int x, int y) { return std::abs((kCw - 1 - x) * 2 - y) <= 1; }},
    {U'\\', [](int x, int y) { return std::abs(x * 2 - y) <= 1; }},
    {U'#', [](int x, int y) { return x % 3 == 1 || y % 4 == 1; }},
};

// Coverage is row-major over the 8 × 16 cell: 255 where the painter inks, 0 elsewhere.
GlyphMask maskOf(char32_t ch, const Painter& inked) {
    GlyphMask m{ch, std::vector<uint8_t>(kCw * kCh, 0)};
    for (int y = 0; y < kCh; ++y)
        for (int x = 0; x < kCw; ++x)
            if (inked(x, y)) m.coverage[y * kCw + x] = 255;
    return m;
}

std::vector<GlyphMask> strokeMasks() {
    // The set starts with ' ', whose coverage is left empty, followed by one mask for each stroke.
    std::vector<GlyphMask> masks{{U' ', {}}};
    for (const auto& [ch, paint] : kStrokes)
        masks.push_back(maskOf(ch, paint));
    return masks;
}

// A row of cells, each drawn black on white as its painter says; a
// painter of nothing leaves the cell white.
std::vector<uint8_t> cellsDrawn(const std::vector<Painter>& cells) {
    // The band is kCw samples wide for each cell. Cell c covers columns c × kCw to c × kCw + 7,
    // inked samples are 0, and everything else is 255.
    const int w = kCw * static_cast<int>(cells.size());
    std::vector<uint8_t> grey(static_cast<size_t>(w) * kCh, 255);
    for (size_t c = 0; c < cells.size(); ++c)
        for (int y = 0; y < kCh; ++y)
            for (int x = 0; x < kCw; ++x)
                if (cells[c](x, y)) grey[y * w + c * kCw + x] = 0;
    return grey;
}

struct LineCase {
    const char* name;
    char32_t expected;
};

const LineCase kLines[] = {
    {"vertical", U'|'}, {"horizontal", U'-'}, {"bottom", U'_'},
    {"rising", U'/'},   {"falling", U'\\'},   {"grid", U'#'},
};

class ShapeLine : public testing::TestWithParam<LineCase> {};

// A line drawing's black asks for full ink: the scale that takes the
// densest mask's mean ink to 255.
ShapeOptions lineDrawing() {
    double densest = 0;
    for (const GlyphMask& m : strokeMasks())
        densest = std::max(densest, inkOf(m, kCw, kCh));
    ShapeOptions o;
    o.compare = ShapeCompare::Ink;
    // The scale is the reciprocal of the densest mask's mean ink: a densest ink of 0.4 would give
    // a scale of 2.5.
    o.inkScale = static_cast<float>(1.0 / densest);
    return o;
}

TEST_P(ShapeLine, PicksTheCharacterDrawnAlongIt) {
    const ShapeMatcher matcher(strokeMasks(), kCw, kCh, lineDrawing());
    Painter line;
    for (const auto& [ch, paint] : kStrokes)
        if (ch == GetParam().expected) line = paint;
    // The line between two white cells, and alone at the edge of a picture.
    const auto white = [](int, int) { return false; };
    const auto grey = cellsDrawn({white, line, white});
    // The matcher returns one character for each cell, row by row.
    const std::vector<char32_t> got = matcher.match(grey.data(), 3, 1);
    EXPECT_EQ(got, (std::vector<char32_t>{U' ', GetParam().expected, U' '}));
    const auto alone = cellsDrawn({line});
    EXPECT_EQ(matcher.match(alone.data(), 1, 1), std::vector<char32_t>{GetParam().expected});
}

GLW_TEST_TABLE(ShapeLine, kLines);

// A picture of cells, each drawn as its painter says, rows of painters.
std::vector<uint8_t> gridDrawn(const std::vector<std::vector<Painter>>& grid) {
    std::vector<uint8_t> grey;
    for (const auto& row : grid) {
        const auto band = cellsDrawn(row);
        grey.insert(grey.end(), band.begin(), band.end());
    }
    return grey;
}

class StructureLine : public testing::TestWithParam<LineCase> {};

// The mean of each 2 x 2 square of a picture width samples wide.
std::vector<uint8_t> halved(const std::vector<uint8_t>& grey, int width) {
    // An odd last row or column is dropped by the integer division, and the added 2 rounds the
    // mean of four samples to the nearest level.
    const int height = static_cast<int>(grey.size()) / width;
    std::vector<uint8_t> out(static_cast<size_t>(width / 2) * (height / 2));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            const auto at = [&](int dx, int dy) { return grey[(2 * y + dy) * width + 2 * x + dx]; };
            out[y * (width / 2) + x] =
                static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    return out;
}

// Compared by structure (the default), the line in the middle of white
// cells is its character and the white around it blank, with the picture
// sampled as finely as the masks or at half their resolution.
TEST_P(StructureLine, PicksTheCharacterDrawnAlongIt) {
    Painter line;
    for (const auto& [ch, paint] : kStrokes)
        if (ch == GetParam().expected) line = paint;
    const Painter white = [](int, int) { return false; };
    // A 3 × 3 grid of cells with the line in the centre, which is index 4 of the result.
    const auto grey =
        gridDrawn({{white, white, white}, {white, line, white}, {white, white, white}});
    std::vector<char32_t> expected(9, U' ');
    expected[4] = GetParam().expected;
    const ShapeMatcher matcher(strokeMasks(), kCw, kCh);
    EXPECT_EQ(matcher.match(grey.data(), 3, 3), expected);
    // The fast match and the plain comparison must both give the same answer.
    EXPECT_EQ(matcher.matchPlain(grey.data(), 3, 3), expected);

    ShapeOptions half;
    // With step 2, the matcher reads the picture at half the masks' resolution. It is therefore
    // given the halved picture: 3 × kCw / 2 = 12 samples across.
    half.step = 2;
    const ShapeMatcher halfMatcher(strokeMasks(), kCw, kCh, half);
    const auto coarse = halved(grey, 3 * kCw);
    EXPECT_EQ(halfMatcher.match(coarse.data(), 3, 3), expected);
    EXPECT_EQ(halfMatcher.matchPlain(coarse.data(), 3, 3), expected);
}

GLW_TEST_TABLE(StructureLine, kLines);

class LoneMark : public testing::TestWithParam<LineCase> {};

// The last pass of a large page compares each cell with the characters a
// sample of the cells took. A page of one stroke but for a single cell,
// which the sample did not look at, still gives that cell its own
// character.
TEST_P(LoneMark, AmongOtherStrokesKeepsItsCharacter) {
    Painter mark, other;
    // The rest of the page uses '-', or '|' when the mark itself is '-', so the two always differ.
    const char32_t otherChar = GetParam().expected == U'-' ? U'|' : U'-';
    for (const auto& [ch, paint] : kStrokes) {
        if (ch == GetParam().expected) mark = paint;
        if (ch == otherChar) other = paint;
    }
    constexpr int kSide = 32, kRow = 10, kColumn = 12; // (10 + 12) % 4: not in the sample
    std::vector<std::vector<Painter>> grid(kSide, std::vector<Painter>(kSide, other));
    // The lone mark is at index 10 × 32 + 12 = 332 of the result; all other 1023 cells must be the
    // other stroke.
    grid[kRow][kColumn] = mark;
    const ShapeMatcher matcher(strokeMasks(), kCw, kCh);
    const auto grey = gridDrawn(grid);
    for (const auto& got : {matcher.match(grey.data(), kSide, kSide),
                            matcher.matchPlain(grey.data(), kSide, kSide)}) {
        EXPECT_EQ(got[kRow * kSide + kColumn], GetParam().expected);
        EXPECT_EQ(std::count(got.begin(), got.end(), otherChar), kSide * kSide - 1);
    }
}

GLW_TEST_TABLE(LoneMark, kLines);

TEST(ShapeMatcher, AWhiteCellIsBlankEvenWithoutABlankInTheSet) {
    std::vector<GlyphMask> masks = strokeMasks();
    // Removes the leading ' ' mask, leaving only strokes in the set.
    masks.erase(masks.begin());
    const ShapeMatcher matcher(masks, kCw, kCh);
    const std::vector<uint8_t> white(kCw * kCh * 2, 255);
    EXPECT_EQ(matcher.match(white.data(), 2, 1), (std::vector<char32_t>{U' ', U' '}));
}

struct MatcherAgreeCase {
    const char* name;
    int glyphs; // not a multiple of 8, a multiple, one more
    int cw, ch;
    // The blur passed in ShapeOptions; 0 turns it off.
    float blur;
    ShapeCompare compare = ShapeCompare::Structure;
    int step = 1;
};

// The cases vary the number of glyphs, the cell size (down to a single sample), the blur, the kind
// of comparison and the step.
const MatcherAgreeCase kAgree[] = {
    {"fewGlyphs", 3, 8, 16, 0.8f},
    {"eightGlyphs", 8, 5, 10, 0.8f},
    {"ninetyFiveGlyphs", 95, 8, 16, 0.8f},
    {"noBlur", 17, 4, 8, 0.0f},
    {"oneSampleCells", 9, 1, 1, 0.0f},
    {"inkFewGlyphs", 3, 8, 16, 0.8f, ShapeCompare::Ink},
    {"inkNinetyFiveGlyphs", 95, 8, 16, 0.8f, ShapeCompare::Ink},
    {"inkNoBlur", 17, 4, 8, 0.0f, ShapeCompare::Ink},
    {"inkOneSampleCells", 9, 1, 1, 0.0f, ShapeCompare::Ink},
    {"halfSamples", 95, 8, 16, 0.8f, ShapeCompare::Structure, 2},
    {"inkHalfSamples", 95, 8, 16, 0.8f, ShapeCompare::Ink, 2},
};

class MatcherAgrees : public testing::TestWithParam<MatcherAgreeCase> {};

TEST_P(MatcherAgrees, WithThePlainComparisonOnRandomPictures) {
    const auto& p = GetParam();
    // A fixed seed keeps the masks and pictures the same on every run. Characters start at '!',
    // and about a third of the mask samples get a random coverage while the rest stay 0.
    std::mt19937 random(11);
    std::vector<GlyphMask> masks;
    for (int g = 0; g < p.glyphs; ++g) {
        GlyphMask m{static_cast<char32_t>(0x21 + g), std::vector<uint8_t>(p.cw * p.ch)};
        for (uint8_t& v : m.coverage)
            v = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
        masks.push_back(std::move(m));
    }
    ShapeOptions o;
    o.blur = p.blur;
    o.compare = p.compare;
    o.step = p.step;
    const ShapeMatcher matcher(masks, p.cw, p.ch, o);
    const int columns = 13, rows = 7;
    // The picture is sized from the matcher's own cell size, so it fits whatever step is set.
    std::vector<uint8_t> grey(static_cast<size_t>(columns) * matcher.cellWidth() * rows *
                              matcher.cellHeight());
    for (uint8_t& v : grey)
        v = static_cast<uint8_t>(random());
    const auto fast = matcher.match(grey.data(), columns, rows);
    EXPECT_EQ(fast, matcher.matchPlain(grey.data(), columns, rows));
    EXPECT_EQ(fast.size(), static_cast<size_t>(columns * rows));
}

GLW_TEST_TABLE(MatcherAgrees, kAgree);

// Each refusal is kInvalidCall: a mask of 10 bytes instead of 8 × 16 = 128, an empty set, a cell
// width of 0, and a step of 3, which divides neither 8 nor 16.
TEST(ShapeMatcher, RefusesMasksOfAnotherSizeAndEmptySets) {
    EXPECT_EQ(glw::test::errorNumberOf([] {
                  ShapeMatcher({{U'x', std::vector<uint8_t>(10, 1)}}, kCw, kCh);
              }),
              glw::kInvalidCall);
    EXPECT_EQ(glw::test::errorNumberOf([] { ShapeMatcher({}, kCw, kCh); }), glw::kInvalidCall);
    EXPECT_EQ(glw::test::errorNumberOf([] { ShapeMatcher(strokeMasks(), 0, kCh); }),
              glw::kInvalidCall);
    // A step that does not divide the cell.
    EXPECT_EQ(glw::test::errorNumberOf([] {
                  ShapeOptions o;
                  o.step = 3;
                  ShapeMatcher(strokeMasks(), kCw, kCh, o);
              }),
              glw::kInvalidCall);
}

// ---------------------------------------------------------------- styles

std::vector<uint8_t> rgbOfGrey(const std::vector<uint8_t>& grey) {
    // Each grey level becomes three equal channels.
    std::vector<uint8_t> rgb;
    for (const uint8_t v : grey)
        rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

// With three characters, 0 maps to '█', 128 maps to 128 × 3 / 256 = 1.5 and so the middle '▒', and
// 255 maps to ' '.
TEST(RenderStyle, RampRowsComeOutInOrderWithTheirColours) {
    // 3 x 2 pixels: black, grey, white / white, grey, black.
    const std::vector<uint8_t> rgb = {0,   0,   0,   128, 128, 128, 255, 255, 255,
                                      255, 255, 255, 10,  200, 30,  0,   0,   0};
    StyleOptions o;
    o.characters = U"█▒ ";
    std::vector<std::u32string> rows;
    std::vector<std::vector<uint8_t>> colours;
    // The callback receives the row index, the row's text, and 3 bytes of colour for each column.
    // The colours are the input pixels unchanged, as colours[1] shows.
    renderStyle(rgb.data(), 3, 2, o, [&](int row, const std::u32string& text, const uint8_t* c) {
        EXPECT_EQ(row, static_cast<int>(rows.size()));
        rows.push_back(text);
        colours.emplace_back(c, c + 9);
    });
    // 10, 200, 30 is grey 123 (BT.601): the middle character.
    EXPECT_EQ(rows, (std::vector<std::u32string>{U"█▒ ", U" ▒█"}));
    EXPECT_EQ(colours[1], (std::vector<uint8_t>{255, 255, 255, 10, 200, 30, 0, 0, 0}));
}

// Rows given to a style one by one: each once and in order, all of them
// before the text is made; anything else is refused, not summed twice.
TEST(StyleInput, TakesEachRowOnceInOrder) {
    const StyleOptions o;
    const std::vector<uint8_t> row(3 * 2, 200);
    const auto noRows = [](int, const std::u32string&, const uint8_t*) {};
    // StyleInput takes two pixels a row. The cases are: the same row twice, row 1 before row 0, a
    // row past the height, and rendering before every row has arrived.
    StyleInput twice(2, 2, o);
    twice.addRow(0, row.data());
    EXPECT_EQ(glw::test::errorNumberOf([&] { twice.addRow(0, row.data()); }), glw::kInvalidCall);
    StyleInput skipped(2, 2, o);
    EXPECT_EQ(glw::test::errorNumberOf([&] { skipped.addRow(1, row.data()); }), glw::kInvalidCall);
    StyleInput beyond(2, 1, o);
    beyond.addRow(0, row.data());
    EXPECT_EQ(glw::test::errorNumberOf([&] { beyond.addRow(1, row.data()); }), glw::kInvalidCall);
    StyleInput missing(2, 2, o);
    missing.addRow(0, row.data());
    EXPECT_EQ(glw::test::errorNumberOf([&] { missing.render(o, noRows); }), glw::kInvalidCall);
}

TEST(RenderStyle, ShapeCellsGiveTheirMeanColour) {
    StyleOptions o;
    // Shape style on two cells: a '|' stroke followed by a white cell.
    o.style = Style::Shape;
    o.glyphs = strokeMasks();
    o.cellWidth = kCw;
    o.cellHeight = kCh;
    o.shape = lineDrawing();
    const auto white = [](int, int) { return false; };
    const auto line = kStrokes[0].second;
    const std::vector<uint8_t> rgb = rgbOfGrey(cellsDrawn({line, white}));
    std::u32string text;
    std::vector<uint8_t> colours;
    renderStyle(rgb.data(), 2, 1, o, [&](int, const std::u32string& t, const uint8_t* c) {
        text = t;
        colours.assign(c, c + 6);
    });
    EXPECT_EQ(text, U"| ");
    // Two columns of 8 black: 255 * 6 / 8, rounded.
    EXPECT_EQ(colours, (std::vector<uint8_t>{191, 191, 191, 255, 255, 255}));
}

TEST(RenderStyle, SortByDensityOrdersTheRampByTheInkOfItsGlyphs) {
    // Of the masks, '#' inks 3 columns × 16 + 4 rows × 8 - 12 shared = 68 samples, '-' inks 16,
    // and ' ' inks none. Sorted by ink, the ramp becomes "#- ", so black maps to '#', 128 to '-'
    // and 255 to ' '.
    StyleOptions o;
    o.characters = U" -#";
    o.sortByDensity = true;
    o.glyphs = strokeMasks();
    o.cellWidth = kCw;
    o.cellHeight = kCh;
    const std::vector<uint8_t> rgb = rgbOfGrey({0, 128, 255});
    std::u32string text;
    renderStyle(rgb.data(), 3, 1, o,
                [&](int, const std::u32string& t, const uint8_t*) { text = t; });
    EXPECT_EQ(text, U"#- ");
}

struct SizeCase {
    const char* name;
    Style style;
    int64_t columns, rows;
    int error;
};

// Both cases at the cap come to 2^24 samples: 4096 × 4096 ramp cells, or 1024 × 512 shape cells of
// 4 × 8 samples each. 2^40 × 2^40 overflows int64 and must still be refused, and zero columns is
// kInvalidCall.
const SizeCase kSizes[] = {
    {"rampAtTheCap", Style::Ramp, 4096, 4096, 0},
    {"rampOneRowOver", Style::Ramp, 4096, 4097, glw::kOutOfMemory},
    // 8 x 16 masks, the picture sampled 4 x 8 a cell.
    {"shapeAtTheCap", Style::Shape, 1024, 512, 0},
    {"shapeOneRowOver", Style::Shape, 1024, 513, glw::kOutOfMemory},
    {"productOverflows", Style::Shape, int64_t{1} << 40, int64_t{1} << 40, glw::kOutOfMemory},
    {"noColumns", Style::Ramp, 0, 10, glw::kInvalidCall},
};

class StyleSize : public testing::TestWithParam<SizeCase> {};

TEST_P(StyleSize, IsRefusedAboveTheCap) {
    StyleOptions o;
    o.style = GetParam().style;
    // The 8 × 16 cell is set for every case, though only the shape cases use it in the counts
    // above.
    o.cellWidth = 8;
    o.cellHeight = 16;
    EXPECT_EQ(
        glw::test::errorNumberOf([&] { checkStyleSize(o, GetParam().columns, GetParam().rows); }),
        GetParam().error);
}

GLW_TEST_TABLE(StyleSize, kSizes);

} // namespace
