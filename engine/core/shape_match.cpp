#include "shape_match.h"

#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace glw::core {

namespace {

constexpr size_t kLanes = 8;
// Four floats in one vector register (GCC and Clang vector extension).
typedef float Lanes __attribute__((vector_size(16)));

std::vector<float> gaussian(float sigma) {
    if (sigma <= 0) return {1.0f};
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 2.5f)));
    std::vector<float> k(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        k[i + radius] = std::exp(-0.5f * i * i / (sigma * sigma));
        sum += k[i + radius];
    }
    for (float& v : k)
        v /= sum;
    return k;
}

// Separable blur of a width x height plane; outside it counts as zero when
// zeroOutside, else as the nearest edge sample.
std::vector<float> blurPlane(const std::vector<float>& in, int width, int height,
                             const std::vector<float>& k, bool zeroOutside) {
    const int r = static_cast<int>(k.size() / 2);
    if (r == 0) return in;
    std::vector<float> across(in.size(), 0.0f), out(in.size(), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i) {
                int xi = x + i;
                if (xi < 0 || xi >= width) {
                    if (zeroOutside) continue;
                    xi = std::clamp(xi, 0, width - 1);
                }
                s += k[i + r] * in[static_cast<size_t>(y) * width + xi];
            }
            across[static_cast<size_t>(y) * width + x] = s;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i) {
                int yi = y + i;
                if (yi < 0 || yi >= height) {
                    if (zeroOutside) continue;
                    yi = std::clamp(yi, 0, height - 1);
                }
                s += k[i + r] * across[static_cast<size_t>(yi) * width + x];
            }
            out[static_cast<size_t>(y) * width + x] = s;
        }
    return out;
}

} // namespace

double inkOf(const GlyphMask& mask, int cellWidth, int cellHeight) {
    const double samples = static_cast<double>(cellWidth) * cellHeight;
    if (mask.coverage.empty() || samples <= 0) return 0.0;
    double sum = 0;
    for (const uint8_t c : mask.coverage)
        sum += c;
    return sum / (255.0 * samples);
}

ShapeMatcher::ShapeMatcher(const std::vector<GlyphMask>& glyphs, int cellWidth, int cellHeight,
                           ShapeOptions options)
    : cw_(cellWidth), ch_(cellHeight), options_(options) {
    if (cellWidth < 1 || cellHeight < 1 || cellWidth > 64 || cellHeight > 64 || glyphs.empty() ||
        !(options.blur >= 0 && options.blur <= 16) || !(options.inkScale > 0))
        raiseError(kInvalidCall);
    samples_ = cw_ * ch_;
    kernel_ = gaussian(options.blur);

    std::vector<std::vector<float>> masks;
    bool blank = false;
    float densest = 0;
    for (const GlyphMask& g : glyphs) {
        if (!g.coverage.empty() && g.coverage.size() != static_cast<size_t>(samples_))
            raiseError(kInvalidCall);
        std::vector<float> m(samples_, 0.0f);
        float sum = 0;
        for (size_t i = 0; i < g.coverage.size(); ++i) {
            m[i] = g.coverage[i];
            sum += m[i];
        }
        if (sum == 0) {
            // One blank is enough, and a blank that draws nothing is a space.
            if (blank) continue;
            blank = true;
        }
        densest = std::max(densest, sum / static_cast<float>(samples_));
        chars_.push_back(g.ch);
        masks.push_back(blurPlane(m, cw_, ch_, kernel_, true));
    }
    if (!blank) {
        chars_.push_back(U' ');
        masks.emplace_back(samples_, 0.0f);
    }
    // Black asks for the densest character's mean ink times inkScale.
    inkPerLevel_ = options.inkScale * std::max(densest, 1.0f) / 255.0f;

    padded_ = (chars_.size() + kLanes - 1) / kLanes * kLanes;
    transposed_.assign(static_cast<size_t>(samples_) * padded_, 0.0f);
    norms_.assign(padded_, std::numeric_limits<float>::max() / 4);
    for (size_t k = 0; k < chars_.size(); ++k) {
        float n = 0;
        for (int s = 0; s < samples_; ++s) {
            transposed_[static_cast<size_t>(s) * padded_ + k] = masks[k][s];
            n += masks[k][s] * masks[k][s];
        }
        norms_[k] = n;
    }
}

std::vector<float> ShapeMatcher::blurredBand(const uint8_t* grey, int columns, int rows,
                                             int row) const {
    // The band's rows and enough above and below for the blur; rows beyond
    // the picture repeat its edge, so that the frame is not taken for a line.
    const int r = static_cast<int>(kernel_.size() / 2);
    const size_t width = static_cast<size_t>(columns) * cw_;
    const int top = row * ch_ - r;
    const int height = ch_ + 2 * r;
    const int last = rows * ch_ - 1;
    std::vector<float> ink(width * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = grey + static_cast<size_t>(std::clamp(top + y, 0, last)) * width;
        float* dst = ink.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x)
            dst[x] = (255.0f - src[x]) * inkPerLevel_;
    }
    std::vector<float> blurred = blurPlane(ink, static_cast<int>(width), height, kernel_, false);
    // Only the band's own rows.
    blurred.erase(blurred.begin(), blurred.begin() + static_cast<ptrdiff_t>(r * width));
    blurred.resize(width * ch_);
    return blurred;
}

void ShapeMatcher::cellInk(const std::vector<float>& band, int c, float* out) const {
    const size_t width = band.size() / ch_;
    for (int y = 0; y < ch_; ++y)
        for (int x = 0; x < cw_; ++x)
            out[y * cw_ + x] = band[y * width + static_cast<size_t>(c) * cw_ + x];
}

std::vector<char32_t> ShapeMatcher::match(const uint8_t* grey, int columns, int rows) const {
    std::vector<char32_t> out;
    out.reserve(static_cast<size_t>(columns) * rows);
    std::vector<float> cell(samples_), score(padded_);
    for (int row = 0; row < rows; ++row) {
        const std::vector<float> band = blurredBand(grey, columns, rows, row);
        for (int c = 0; c < columns; ++c) {
            cellInk(band, c, cell.data());
            std::copy(norms_.begin(), norms_.end(), score.begin());
            for (int s = 0; s < samples_; ++s) {
                const float t = -2.0f * cell[s];
                const float* m = transposed_.data() + static_cast<size_t>(s) * padded_;
                const Lanes tv = {t, t, t, t};
                for (size_t k = 0; k < padded_; k += kLanes) {
                    // Four characters a vector, two vectors a step: SSE on
                    // any x86-64, without asking for a newer instruction set.
                    for (size_t h = 0; h < kLanes; h += 4) {
                        Lanes a, b;
                        std::memcpy(&a, score.data() + k + h, sizeof a);
                        std::memcpy(&b, m + k + h, sizeof b);
                        a += tv * b;
                        std::memcpy(score.data() + k + h, &a, sizeof a);
                    }
                }
            }
            size_t best = 0;
            for (size_t k = 1; k < chars_.size(); ++k)
                if (score[k] < score[best]) best = k;
            out.push_back(chars_[best]);
        }
    }
    return out;
}

std::vector<char32_t> ShapeMatcher::matchPlain(const uint8_t* grey, int columns, int rows) const {
    std::vector<char32_t> out;
    std::vector<float> cell(samples_);
    for (int row = 0; row < rows; ++row) {
        const std::vector<float> band = blurredBand(grey, columns, rows, row);
        for (int c = 0; c < columns; ++c) {
            cellInk(band, c, cell.data());
            size_t best = 0;
            float bestScore = 0;
            for (size_t k = 0; k < chars_.size(); ++k) {
                float score = norms_[k];
                for (int s = 0; s < samples_; ++s)
                    score += -2.0f * cell[s] * transposed_[static_cast<size_t>(s) * padded_ + k];
                if (k == 0 || score < bestScore) {
                    best = k;
                    bestScore = score;
                }
            }
            out.push_back(chars_[best]);
        }
    }
    return out;
}

} // namespace glw::core
