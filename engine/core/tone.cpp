/*
 * Tone controls for 8-bit grey pictures and the RGB-to-grey conversion that feeds them. applyTone
 * checks the options and takes the black and white points either from them or, with auto levels,
 * from a histogram via autoLevelRange. toneTable then folds levels, gamma, contrast, brightness
 * and invert into one table of 256 levels, and every sample is mapped through it. An unsharp mask
 * runs on the result last. greyRow turns RGB rows to grey eight pixels at a time.
 */
#include "tone.h"

#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glw::core {

void checkTone(const ToneOptions& tone) {
    // Each comparison is false for NaN, so brightness and the clip, which have no isfinite test,
    // still refuse NaN.
    const bool ok = tone.blackPoint >= 0 && tone.whitePoint <= 255 &&
                    tone.blackPoint < tone.whitePoint && tone.gamma > 0 &&
                    std::isfinite(tone.gamma) && tone.contrast > 0 &&
                    std::isfinite(tone.contrast) && tone.brightness >= -1 && tone.brightness <= 1 &&
                    tone.autoLevelsClip >= 0 && tone.autoLevelsClip <= 0.5 && tone.sharpen >= 0 &&
                    std::isfinite(tone.sharpen);
    if (!ok) raiseError(kInvalidPropertyValue);
}

LevelRange autoLevelRange(const std::array<uint64_t, 256>& histogram, double clip) {
    uint64_t total = 0;
    for (const uint64_t c : histogram)
        total += c;
    // Whole samples that may be cut at each end, never all of them.
    const auto cut = static_cast<uint64_t>(std::floor(static_cast<double>(total) * clip));
    LevelRange r;
    // Example: 1000 samples with clip 0.005 give cut 5, and black becomes the first level at which
    // the running count passes 5.
    uint64_t seen = 0;
    int black = 0;
    // The loop stops at 255 even when every count is zero, so black never leaves 0..255, and the
    // same holds for white going down.
    for (; black < 255; ++black) {
        seen += histogram[black];
        if (seen > cut) break;
    }
    seen = 0;
    int white = 255;
    for (; white > 0; --white) {
        seen += histogram[white];
        if (seen > cut) break;
    }
    // A picture of one level, say all at 100, gives black 100 and white 100, and the default {0,
    // 255} is kept.
    if (black < white) {
        r.black = black;
        r.white = white;
    }
    return r;
}

std::array<uint8_t, 256> toneTable(const ToneOptions& tone, LevelRange range) {
    std::array<uint8_t, 256> table{};
    // Never zero, because checkTone and autoLevelRange both keep black below white.
    const double span = range.white - range.black;
    for (int v = 0; v < 256; ++v) {
        // Example: black 10, white 245 and v 128 give 118 / 235, about 0.502, before gamma.
        double x = std::clamp((v - range.black) / span, 0.0, 1.0);
        if (tone.gamma != 1.0) x = std::pow(x, 1.0 / tone.gamma);
        x = x * 255.0;
        x = (x - 127.5) * tone.contrast + 127.5;
        x += tone.brightness * 255.0;
        x = std::clamp(x, 0.0, 255.0);
        // A tiny allowance so that a level meant to be exactly n + 0.5 is not
        // lost to the rounding of the steps above.
        auto level = static_cast<int>(std::floor(x + 0.5 + 1e-9));
        level = std::min(level, 255);
        // Invert acts on the rounded level, so it mirrors the table exactly.
        table[v] = static_cast<uint8_t>(tone.invert ? 255 - level : level);
    }
    return table;
}

namespace {

// v + amount * (v - blur(v)), the blur 1-2-1 on both axes, edges repeated.
void sharpenGrey(std::vector<uint8_t>& grey, int width, int height, double amount) {
    // grey must hold width x height samples, row by row.
    const size_t w = static_cast<size_t>(width);
    // At most 4 x 255 = 1020, which fits 16 bits.
    std::vector<uint16_t> across(grey.size()); // 4 x the blur across
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey.data() + y * w;
        uint16_t* out = across.data() + y * w;
        for (int x = 0; x < width; ++x) {
            const int l = row[std::max(x - 1, 0)], r = row[std::min(x + 1, width - 1)];
            out[x] = static_cast<uint16_t>(l + 2 * row[x] + r);
        }
    }
    const auto k = static_cast<float>(amount);
    for (int y = 0; y < height; ++y) {
        const uint16_t* up = across.data() + std::max(y - 1, 0) * w;
        const uint16_t* mid = across.data() + y * w;
        const uint16_t* down = across.data() + std::min(y + 1, height - 1) * w;
        uint8_t* row = grey.data() + y * w;
        for (int x = 0; x < width; ++x) {
            // The vertical 1-2-1 sum of the horizontal sums is at most 16 x 255, and dividing by
            // 16 gives the 3 x 3 binomial mean.
            const float blur = static_cast<float>(up[x] + 2 * mid[x] + down[x]) / 16.0f;
            const float v = row[x] + k * (row[x] - blur);
            row[x] = static_cast<uint8_t>(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
        }
    }
}

} // namespace

void applyTone(std::vector<uint8_t>& grey, int width, int height, const ToneOptions& tone) {
    checkTone(tone);
    LevelRange range{tone.blackPoint, tone.whitePoint};
    if (tone.autoLevels) {
        std::array<uint64_t, 256> histogram{};
        for (const uint8_t v : grey)
            ++histogram[v];
        range = autoLevelRange(histogram, tone.autoLevelsClip);
    }
    const std::array<uint8_t, 256> table = toneTable(tone, range);
    for (uint8_t& v : grey)
        v = table[v];
    // Zero sizes skip sharpening, whose edge indexing needs at least one row and one column.
    if (tone.sharpen > 0 && width > 0 && height > 0) sharpenGrey(grey, width, height, tone.sharpen);
}

typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint32_t Words8 __attribute__((vector_size(32)));

// greyOf() for width pixels, eight at a time: (299 r + 587 g + 114 b +
// 500) / 1000 as ((v >> 3) * 33555) >> 22, which is exact for every v up
// to 255,500 (v >> 3 below 2^15).
void greyRow(const uint8_t* rgb, size_t width, uint8_t* grey) {
    size_t x = 0;
    // Each pass loads 32 bytes but uses 24, so it runs only while 32 bytes remain: width 10 runs
    // no pass, width 11 runs one pass and 3 single pixels.
    for (; 3 * x + 32 <= 3 * width; x += 8) {
        Bytes32 b;
        std::memcpy(&b, rgb + 3 * x, sizeof b);
        const Words8 r = __builtin_convertvector(
            __builtin_shufflevector(b, b, 0, 3, 6, 9, 12, 15, 18, 21), Words8);
        const Words8 g = __builtin_convertvector(
            __builtin_shufflevector(b, b, 1, 4, 7, 10, 13, 16, 19, 22), Words8);
        const Words8 bl = __builtin_convertvector(
            __builtin_shufflevector(b, b, 2, 5, 8, 11, 14, 17, 20, 23), Words8);
        // At most 1000 x 255 + 500 = 255,500, well inside 32 bits.
        const Words8 v = 299 * r + 587 * g + 114 * bl + 500;
        const Bytes8 out = __builtin_convertvector(((v >> 3) * 33555) >> 22, Bytes8);
        std::memcpy(grey + x, &out, sizeof out);
    }
    for (; x < width; ++x)
        grey[x] = greyOf(rgb + 3 * x);
}

} // namespace glw::core
