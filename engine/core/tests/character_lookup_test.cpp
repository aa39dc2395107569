// Rows of pixels to characters, 32 or 16 at a time or one by one: both give the
// character of each pixel's sum of red, green and blue.
#include "core/character_lookup.h"
#include "core/render_text.h"
#include "glw/cp1252.h"
#include "glw/default_ramp.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Every sum from 0 to 765 once, then pixels drawn at random: a row long
// enough for many turns of 32, one of 16 and a tail.
std::vector<uint8_t> testPixels(size_t count) {
    std::vector<uint8_t> rgb;
    for (int s = 0; s <= 765; ++s) {
        const int r = std::min(s, 255), g = std::min(s - r, 255), b = s - r - g;
        // The channels in every order, so that a channel mixed up shows.
        rgb.insert(rgb.end(),
                   {static_cast<uint8_t>(b), static_cast<uint8_t>(r), static_cast<uint8_t>(g)});
    }
    std::mt19937 random(7);
    while (rgb.size() < 3 * count)
        rgb.push_back(static_cast<uint8_t>(random()));
    rgb.resize(3 * count);
    return rgb;
}

std::string expected(const std::array<char, 766>& table, const uint8_t* rgb, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i, rgb += 3)
        out += table[rgb[0] + rgb[1] + rgb[2]];
    return out;
}

std::string mapped(const glw::core::CharacterLookup& lookup, const uint8_t* rgb, size_t count) {
    // One byte past the row shows a write beyond it.
    std::string out(count + 1, '\x7f');
    lookup.map(rgb, count, out.data());
    EXPECT_EQ(out.back(), '\x7f');
    out.pop_back();
    return out;
}

// The Windows-1252 bytes '0', '1', ... as a ramp of n distinct characters.
std::string rampOf(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(0x21 + i % 0xD0);
    return glw::cp1252ToUtf8(bytes);
}

struct RampCase {
    const char* name;
    std::string ramp;
    bool oneShuffle; // at most 16 runs of sums
};

const RampCase kRamps[] = {
    {"oneCharacter", "#", true},
    {"defaultRamp", glw::kDefaultRamp, true},
    {"sixteenCharacters", rampOf(16), true},
    // 256 / 17 + 1 = 16 levels a character: still 16 runs.
    {"seventeenCharactersSixteenRuns", rampOf(17), true},
    {"thirtyCharacters", rampOf(30), false},
    {"everyLevelItsOwn", rampOf(256), false},
    // Neighbours alike merge into one run.
    {"repeatedCharacters", "aabbccddeeffgghhiijjkkllmmnnoopp", true},
};

class Lookup : public testing::TestWithParam<RampCase> {};

TEST_P(Lookup, GivesTheCharacterOfEachSumForEveryRowLength) {
    const std::array<char, 766> table =
        glw::core::charactersBySum(glw::core::rampTable(glw::utf8ToCp1252(GetParam().ramp)));
    const glw::core::CharacterLookup lookup(table);
    if (!GetParam().oneShuffle) {
        EXPECT_FALSE(lookup.vectorised());
    }
#if defined(__x86_64__)
    // Where the processor has the instructions, the vector path is the one tried.
    if (GetParam().oneShuffle) {
        EXPECT_EQ(lookup.vectorised(), __builtin_cpu_supports("avx2") != 0);
    }
#endif
    const std::vector<uint8_t> rgb = testPixels(4096 + 7);
    for (size_t count :
         {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32},
          size_t{33}, size_t{47}, size_t{48}, size_t{63}, size_t{766}, size_t{4096 + 7}}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(mapped(lookup, rgb.data(), count), expected(table, rgb.data(), count));
    }
    // A row that starts at any byte, as a scaler's rows may.
    EXPECT_EQ(mapped(lookup, rgb.data() + 5, 100), expected(table, rgb.data() + 5, 100));
}

GLW_TEST_TABLE(Lookup, kRamps);

// Not only ramps: any table of 16 runs or fewer, one of which a single sum.
TEST(LookupRuns, ASingleSumAtEitherEndIsARunOfItsOwn) {
    std::array<char, 766> table;
    table.fill('m');
    table[0] = 'a';
    table[765] = 'z';
    table[400] = 'q';
    const glw::core::CharacterLookup lookup(table);
    const std::vector<uint8_t> rgb = testPixels(1000);
    EXPECT_EQ(mapped(lookup, rgb.data(), 1000), expected(table, rgb.data(), 1000));
}

} // namespace
