#include "ramp.h"

#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace glw::core {

RampMap::RampMap(size_t length) : length_(length), byLevel_(256) {
    if (length == 0) raiseError(kInvalidCall);
    for (uint32_t v = 0; v < 256; ++v) {
        if (length <= 256)
            byLevel_[v] = static_cast<uint32_t>(v * length / 256);
        else
            byLevel_[v] = static_cast<uint32_t>((v * (length - 1) + 127) / 255);
    }
}

uint8_t bayerThreshold(int x, int y) {
    // Bit-interleaving of x ^ y and y, reversed: the recursive Bayer matrix.
    unsigned v = 0;
    const unsigned a = static_cast<unsigned>(x ^ y) & 15u, b = static_cast<unsigned>(y) & 15u;
    for (int bit = 0; bit < 4; ++bit) {
        v = (v << 1) | ((a >> bit) & 1u);
        v = (v << 1) | ((b >> bit) & 1u);
    }
    return static_cast<uint8_t>(v);
}

std::vector<uint32_t> RampMap::map(const uint8_t* grey, int width, int height,
                                   Dither dither) const {
    const size_t w = static_cast<size_t>(width);
    std::vector<uint32_t> out(w * static_cast<size_t>(height));
    if (dither == Dither::None || length_ == 1) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = length_ == 1 ? 0 : byLevel_[grey[i]];
        return out;
    }
    const float step = 255.0f / static_cast<float>(length_ - 1);
    const auto last = static_cast<uint32_t>(length_ - 1);
    if (dither == Dither::Bayer) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = y * w + x;
                // Below the character of level v, and how far towards the next.
                const float place = grey[at] / step;
                auto below = static_cast<uint32_t>(place);
                below = std::min(below, last);
                const float part = place - static_cast<float>(below);
                const float threshold = (bayerThreshold(x, y) + 0.5f) / 256.0f;
                out[at] = below + (part > threshold && below < last ? 1 : 0);
            }
        return out;
    }
    // Error diffusion: the error of this row and of the next, one spare
    // entry at each end so that an index past the edge stays in bounds.
    std::vector<float> cur(w + 2, 0.0f), next(w + 2, 0.0f);
    for (int y = 0; y < height; ++y) {
        const bool forwards = y % 2 == 0;
        const int dir = forwards ? 1 : -1;
        std::fill(next.begin(), next.end(), 0.0f);
        for (int i = 0; i < width; ++i) {
            const int x = forwards ? i : width - 1 - i;
            const size_t at = y * w + x;
            const float wanted = grey[at] + cur[x + 1];
            const float place = std::clamp(wanted / step, 0.0f, static_cast<float>(last));
            const auto index = static_cast<uint32_t>(std::lround(place));
            out[at] = index;
            const float error = wanted - levelOf(index);
            // The weights of the neighbours inside the picture, shared out
            // again: error sent off an edge would be lost, and along the
            // edges of a dark or light area that loss moves the mean.
            const bool ahead = x + dir >= 0 && x + dir < width,
                       behind = x - dir >= 0 && x - dir < width;
            const bool below = y + 1 < height;
            const float wRight = ahead ? 7.0f : 0.0f;
            const float wBehind = below && behind ? 3.0f : 0.0f;
            const float wDown = below ? 5.0f : 0.0f;
            const float wAhead = below && ahead ? 1.0f : 0.0f;
            const float total = wRight + wBehind + wDown + wAhead;
            if (total == 0) continue; // the last pixel
            const float e = error / total;
            cur[x + 1 + dir] += e * wRight;
            next[x + 1 - dir] += e * wBehind;
            next[x + 1] += e * wDown;
            next[x + 1 + dir] += e * wAhead;
        }
        std::swap(cur, next);
    }
    return out;
}

std::u32string sortByInk(const std::u32string& ramp, const std::vector<double>& ink) {
    if (ink.size() != ramp.size()) raiseError(kInvalidCall);
    std::vector<size_t> order(ramp.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ink[a] > ink[b]; });
    std::u32string sorted;
    for (const size_t i : order)
        sorted += ramp[i];
    return sorted;
}

} // namespace glw::core
