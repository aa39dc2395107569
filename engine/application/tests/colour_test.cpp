/*
 * Checks the colour helpers of glw::Application against fixed tables and exhaustive sweeps.
 * Luminosite turns a packed colour into one brightness level. ConvCoul turns a level and a mode
 * back into a packed colour. PreparerTableLuminosites fills a per-character level table from a
 * ramp. Each table case and each sweep builds its own Application; the expected ramp levels are
 * 255 over the position plus one, rounded half to even, the rounding roundHalfEven is checked to
 * do.
 */
#include "application/application.h"
#include "glw/errors.h"

#include "testsupport.h"
#include <cmath>

#include <gtest/gtest.h>
#include <set>

namespace {

// A packed colour (red in the low byte, green next, blue in the third) and the level it must give:
// the channel mean rounded to nearest. For example 255 (pure red) gives 85, and 2 gives 2/3, so 1.
// The top byte plays no part, so -1 reads as white.
struct LuminositeCase {
    const char* name;
    int32_t colour;
    uint8_t level;
};

const LuminositeCase kLuminosite[] = {
    {"black", 0, 0},
    {"white", 16777215, 255},
    {"minusOneIsWhite", -1, 255},
    {"pureRed", 255, 85},
    {"allOne", 65793, 1},
    {"redTwo", 2, 1},
    {"redOne", 1, 0},
    {"topByteOnly", -16777216, 0},
    {"topByteIgnored", 0x7F0000FF, 85},
    {"oneOneTwo", 0x020101, 1},
    {"blueTwo", 0x020000, 1},
    {"blueOne", 0x010000, 0},
    {"greyRoundsUp", 0x000101, 1},
};

class LuminositeTable : public testing::TestWithParam<LuminositeCase> {};

TEST_P(LuminositeTable, Level) {
    glw::Application app;
    EXPECT_EQ(app.Luminosite(GetParam().colour), GetParam().level);
}

GLW_TEST_TABLE(LuminositeTable, kLuminosite);

TEST(Luminosite, MatchesRoundedMeanForEveryGreyAndSum) {
    glw::Application app;
    for (int sum = 0; sum <= 765; ++sum) {
        // Red fills first, then green, then blue: sum 600 gives r 255, g 255, b 90 and expects
        // 200. A sum over 3 never ends in exactly one half, so lround's tie rule never decides a
        // case.
        const int r = std::min(sum, 255), g = std::min(sum - r, 255), b = sum - r - g;
        const int expected = static_cast<int>(std::lround(sum / 3.0));
        ASSERT_EQ(app.Luminosite(r | g << 8 | b << 16), expected) << "sum " << sum;
    }
}

// The mode picks the mapping: 0 is inverted grey, 1 grey, 2 to 4 a single channel, 5 and 6 dark
// and light grey from a third of the level, 7 a random choice among modes 0 to 5, and 8 and up
// black. 65793 is 0x010101, which copies one byte into all three channels.
struct ConvCoulCase {
    const char* name;
    uint8_t level, mode;
    int32_t colour;
};

// darkGrey100: 100/3 is 33.3, so 33 in each channel; lightGrey100 is 255 minus that, 222; level
// 255 gives 85 and 170.
const ConvCoulCase kConvCoul[] = {
    {"zeroInverted", 0, 0, 16777215},
    {"zeroGrey", 0, 1, 0},
    {"inverted200", 200, 0, 55 * 65793},
    {"grey200", 200, 1, 200 * 65793},
    {"red200", 200, 2, 200},
    {"green200", 200, 3, 51200},
    {"blue200", 200, 4, 13107200},
    {"darkGrey100", 100, 5, 33 * 65793},
    {"lightGrey100", 100, 6, 222 * 65793},
    {"darkGreyTop", 255, 5, 85 * 65793},
    {"lightGreyBottom", 255, 6, 170 * 65793},
    {"lightGreyZero", 0, 6, 255 * 65793},
    {"mode8Black", 200, 8, 0},
    {"mode255Black", 255, 255, 0},
};

class ConvCoulTable : public testing::TestWithParam<ConvCoulCase> {};

TEST_P(ConvCoulTable, Colour) {
    glw::Application app;
    EXPECT_EQ(app.ConvCoul(GetParam().level, GetParam().mode), GetParam().colour);
}

GLW_TEST_TABLE(ConvCoulTable, kConvCoul);

TEST(ConvCoul, GreyModesFollowTheThirdForEveryLevel) {
    glw::Application app;
    for (int L = 0; L <= 255; ++L) {
        const int g = static_cast<int>(std::lround(L / 3.0));
        ASSERT_EQ(app.ConvCoul(L, 5), g * 65793) << L;
        ASSERT_EQ(app.ConvCoul(L, 6), (255 - g) * 65793) << L;
    }
}

TEST(ConvCoul, EveryModeFrom8IsBlack) {
    glw::Application app;
    for (int mode = 8; mode <= 255; ++mode)
        for (int L : {0, 1, 128, 255})
            ASSERT_EQ(app.ConvCoul(L, mode), 0) << mode;
}

TEST(ConvCoul, RandomModeIsAlwaysOneOfTheFirstSixAndVaries) {
    glw::Application app;
    for (int L : {0, 77, 200, 255}) {
        // At level 0 modes 1 to 5 all give black, so the allowed set holds only black and white;
        // seen must still reach every allowed colour within 2000 calls.
        std::set<int32_t> allowed;
        for (int mode = 0; mode <= 5; ++mode)
            allowed.insert(app.ConvCoul(L, mode));
        std::set<int32_t> seen;
        for (int i = 0; i < 2000; ++i) {
            const int32_t c = app.ConvCoul(L, 7);
            ASSERT_TRUE(allowed.count(c)) << "level " << L << " gave " << c;
            seen.insert(c);
        }
        // Calls within one clock tick must still draw different modes.
        EXPECT_EQ(seen, allowed) << "level " << L;
    }
}

struct RampCase {
    const char* name;
    const char* ramp;
    // Code-page character codes paired with the level tableLuminosites must hold for each; a
    // character absent from the ramp must read 0.
    std::vector<std::pair<unsigned char, uint8_t>> levels;
};

// Positions count from 1: position 1 gets 128 (127.5 to even), 5 gets 42 (42.5 to even), 9 gets 26
// (25.5). A repeated character keeps its last position, so 'a' in "ab a" gets 255/5, 51.
const RampCase kRamps[] = {
    {"defaultRamp", "MH:. ", {{'M', 128}, {'H', 85}, {':', 64}, {'.', 51}, {' ', 42}, {'A', 0}}},
    {"repeatedKeepsLast", "ab a", {{'a', 51}, {'b', 85}, {' ', 64}}},
    {"tenPositions",
     "0123456789",
     {{'0', 128},
      {'1', 85},
      {'2', 64},
      {'3', 51},
      {'4', 42},
      {'5', 36},
      {'6', 32},
      {'7', 28},
      {'8', 26},
      {'9', 23}}},
    {"utf8ReadAsCodePage", "é€", {{0xE9, 128}, {0x80, 85}}},
    {"outsideCodePageIsQuestionMark", "日", {{'?', 128}}},
    {"empty", "", {{'M', 0}, {' ', 0}}},
};

class RampTable : public testing::TestWithParam<RampCase> {};

TEST_P(RampTable, Levels) {
    glw::Application app;
    // The first ramp fills entries that the second must clear: ' ', which the junk holds, must
    // read 0 after the empty ramp.
    app.PreparerTableLuminosites("junk that must go");
    app.PreparerTableLuminosites(GetParam().ramp);
    for (const auto& [code, level] : GetParam().levels)
        EXPECT_EQ(app.tableLuminosites()[code], level) << "code " << int(code);
}

GLW_TEST_TABLE(RampTable, kRamps);

TEST(PreparerTableLuminosites, LevelByPositionInLongRamps) {
    // The character under test stands at the given position, after a run of
    // another character.
    glw::Application app;
    auto levelAt = [&](size_t position) {
        std::string ramp(position, 'a');
        ramp.back() = 'z';
        app.PreparerTableLuminosites(ramp);
        return app.tableLuminosites()['z'];
    };
    // 255/170 is exactly 1.5, rounded to even 2; 255/171 is just under it. 255/509 is just over
    // 0.5, while 255/510 is exactly 0.5 and goes to 0.
    EXPECT_EQ(levelAt(169), 2);
    EXPECT_EQ(levelAt(170), 1);
    EXPECT_EQ(levelAt(508), 1);
    EXPECT_EQ(levelAt(509), 0);
    EXPECT_EQ(levelAt(32766), 0);
}

// 32766 characters are accepted (checked above); one more is an overflow.
TEST(PreparerTableLuminosites, RampOf32767IsOverflow) {
    glw::Application app;
    try {
        app.PreparerTableLuminosites(std::string(32767, 'a'));
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kOverflow);
    }
}

TEST(RoundHalfEven, Halves) {
    EXPECT_EQ(glw::roundHalfEven(127.5), 128);
    EXPECT_EQ(glw::roundHalfEven(42.5), 42);
    EXPECT_EQ(glw::roundHalfEven(25.5), 26);
    EXPECT_EQ(glw::roundHalfEven(-2.5), -2);
}

} // namespace
