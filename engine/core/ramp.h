// Grey levels to the characters of a ramp, darkest character first. Each
// character gets its share of the 256 levels: with n characters (n up to
// 256) character i takes the levels v with floor(v * n / 256) == i, so that
// the shares differ by one level at most, the first character has level 0
// and the last has white (255). A ramp longer than 256 characters cannot
// give each one a level of its own: level v takes the character nearest to
// its place along the ramp, round(v * (n - 1) / 255), still the first for 0
// and the last for 255; dithering reaches every character of it.
//
// Dithering places each character at its own level, 255 * i / (n - 1),
// and spreads what the character misses of a pixel's level: over the next
// pixels (error diffusion, Floyd and Steinberg's weights, rows taken in
// alternate directions so that the error does not drift one way) or by a
// 16 x 16 threshold pattern (ordered, Bayer's), which keeps a flat grey's
// mean within half a level for any ramp and does not crawl in a video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glw::core {

enum class Dither {
    None,
    FloydSteinberg,
    Bayer,
};

class RampMap {
public:
    // length: the ramp's count of characters, 1 or more.
    explicit RampMap(size_t length);

    size_t length() const { return length_; }
    // The index of the character of level v.
    uint32_t indexOf(uint8_t v) const { return byLevel_[v]; }
    // The level the character at index i stands for when dithering.
    float levelOf(uint32_t i) const {
        return length_ == 1 ? 0.0f : 255.0f * static_cast<float>(i) / (length_ - 1);
    }

    // The character index of each of width x height levels, row by row.
    std::vector<uint32_t> map(const uint8_t* grey, int width, int height, Dither dither) const;

private:
    size_t length_;
    std::vector<uint32_t> byLevel_;
};

// The 16 x 16 ordered dithering pattern: each of 0..255 once, neighbours as
// far apart as they can be.
uint8_t bayerThreshold(int x, int y);

// The ramp ordered by the ink of its characters in a font, most ink first;
// characters of equal ink keep their order. ink[i] is the ink of ramp[i].
std::u32string sortByInk(const std::u32string& ramp, const std::vector<double>& ink);

} // namespace glw::core
