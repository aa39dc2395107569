// Tone controls of a scaled picture, applied before its grey levels become
// characters: a picture too dark, too flat or too soft for a handful of
// characters can be brought to the range the characters can show. Every
// control but sharpening is one table of 256 levels, computed once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glw::core {

struct ToneOptions {
    // Levels: blackPoint and below become 0, whitePoint and above 255, the
    // levels between are stretched evenly. blackPoint < whitePoint.
    int blackPoint = 0;
    int whitePoint = 255;
    // Levels taken from the picture itself: the black and white points are
    // the levels below and above which lies autoLevelsClip of the picture's
    // samples at each end (0.005: half a percent); they replace the two
    // points above. A flat picture is left as it is.
    bool autoLevels = false;
    double autoLevelsClip = 0.005;
    // v -> 255 * (v / 255)^(1 / gamma): above 1 lightens the middle tones.
    double gamma = 1.0;
    // v -> (v - 127.5) * contrast + 127.5.
    double contrast = 1.0;
    // v -> v + brightness * 255, brightness from -1 to 1.
    double brightness = 0.0;
    // v -> 255 - v, last.
    bool invert = false;
    // Unsharp mask after the table: v + sharpen * (v - blur(v)), the blur a
    // 3 x 3 binomial one; 0 leaves the picture as it is.
    double sharpen = 0.0;
};

// Raises 380 (invalid property value) for controls out of range: points
// outside 0..255 or not increasing, a gamma or contrast not above 0, a
// brightness outside -1..1, a clip outside 0..0.5, a negative sharpening.
void checkTone(const ToneOptions& tone);

// The black and white points auto levels finds in a histogram of 256 counts;
// {0, 255} for a picture of one level (or none).
struct LevelRange {
    int black = 0;
    int white = 255;
};
LevelRange autoLevelRange(const std::array<uint64_t, 256>& histogram, double clip);

// The level each level becomes, with the black and white points given (auto
// levels already resolved): levels, gamma, contrast, brightness, invert, in
// this order, computed exactly and rounded half up once at the end.
std::array<uint8_t, 256> toneTable(const ToneOptions& tone, LevelRange range);

// The grey level of an RGB pixel (ITU-R BT.601 weights), rounded.
inline uint8_t greyOf(const uint8_t* rgb) {
    return static_cast<uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// greyOf() of each of width pixels of 8-bit RGB, eight at a time.
void greyRow(const uint8_t* rgb, size_t width, uint8_t* grey);

// Applies every control to a grey picture of width x height levels in place.
void applyTone(std::vector<uint8_t>& grey, int width, int height, const ToneOptions& tone);

} // namespace glw::core
