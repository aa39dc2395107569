#include "shape_match.h"

#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace glw::core {

namespace {

constexpr size_t kLanes = 8;
// Four floats in one vector register, and eight (GCC and Clang vector
// extension: two SSE vectors on any x86-64, one AVX vector where the
// processor has it).
typedef float Lanes __attribute__((vector_size(16)));
typedef float Eight __attribute__((vector_size(32)));

// The least and the greatest of n values, four at a time.
std::pair<float, float> lowAndHigh(const float* v, size_t n) {
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    size_t i = 0;
#ifdef __SSE2__
    if (n >= 4) {
        __m128 lo = _mm_loadu_ps(v), hi = lo;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128 x = _mm_loadu_ps(v + i);
            lo = _mm_min_ps(lo, x);
            hi = _mm_max_ps(hi, x);
        }
        float l[4], h[4];
        _mm_storeu_ps(l, lo);
        _mm_storeu_ps(h, hi);
        low = std::min({l[0], l[1], l[2], l[3]});
        high = std::max({h[0], h[1], h[2], h[3]});
    }
#endif
    for (; i < n; ++i) {
        low = std::min(low, v[i]);
        high = std::max(high, v[i]);
    }
    return {low, high};
}

// out[x] += k * in[x] for x below width, eight at a time.
void addScaled(float* out, const float* in, float k, size_t width) {
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        Eight o, i;
        std::memcpy(&o, out + x, sizeof o);
        std::memcpy(&i, in + x, sizeof i);
        o += k * i;
        std::memcpy(out + x, &o, sizeof o);
    }
    for (; x < width; ++x)
        out[x] += k * in[x];
}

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

// The mean of each step x step square of a width x height plane.
std::vector<float> averaged(const std::vector<float>& in, int width, int height, int step) {
    if (step == 1) return in;
    const int w = width / step, h = height / step;
    std::vector<float> out(static_cast<size_t>(w) * h, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y / step) * w + x / step] +=
                in[static_cast<size_t>(y) * width + x];
    for (float& v : out)
        v /= static_cast<float>(step * step);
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
    : options_(options) {
    const int step = options.step;
    if (cellWidth < 1 || cellHeight < 1 || cellWidth > 64 || cellHeight > 64 || glyphs.empty() ||
        !(options.blur >= 0 && options.blur <= 16) || !(options.inkScale > 0) ||
        !(options.structureBlur >= 0 && options.structureBlur <= 16) ||
        !(options.structureConstant > 0 && options.structureConstant <= 1) ||
        options.structureGrids < 1 || options.structureGrids > 2 || step < 1 ||
        cellWidth % step != 0 || cellHeight % step != 0)
        raiseError(kInvalidCall);
    // The masks are drawn at cellWidth x cellHeight and blurred there; the
    // picture has one sample for each step x step square of them.
    const int maskSamples = cellWidth * cellHeight;
    cw_ = cellWidth / step;
    ch_ = cellHeight / step;
    samples_ = cw_ * ch_;
    kernel_ = gaussian(options.blur / static_cast<float>(step));
    const std::vector<float> maskKernel = gaussian(options.blur);

    std::vector<std::vector<float>> masks, raw;
    bool blank = false;
    float densest = 0;
    for (const GlyphMask& g : glyphs) {
        if (!g.coverage.empty() && g.coverage.size() != static_cast<size_t>(maskSamples))
            raiseError(kInvalidCall);
        std::vector<float> m(maskSamples, 0.0f);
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
        densest = std::max(densest, sum / static_cast<float>(maskSamples));
        chars_.push_back(g.ch);
        masks.push_back(averaged(blurPlane(m, cellWidth, cellHeight, maskKernel, true), cellWidth,
                                 cellHeight, step));
        raw.push_back(std::move(m));
    }
    if (!blank) {
        chars_.push_back(U' ');
        masks.emplace_back(samples_, 0.0f);
        raw.emplace_back(maskSamples, 0.0f);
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

    // Structure: the characters' ink blurred at the scale of the picture
    // (three sixteenths of a cell's width), and its sums by block.
    const float structureBlur =
        options.structureBlur > 0 ? options.structureBlur : cellWidth * 3.0f / 16.0f;
    structureKernel_ = gaussian(structureBlur / static_cast<float>(step));
    const std::vector<float> softKernel = gaussian(structureBlur);
    // Square blocks of half a cell's width tile the cell; a second grid,
    // shifted by half a block, has blocks across the first one's edges
    // (cut at the cell's edges).
    grids_ = options.structureGrids;
    blockSize_ = std::max(1, (cw_ + 1) / 2);
    blocks_ = 0;
    blockOf_.resize(static_cast<size_t>(samples_) * grids_);
    for (int g = 0; g < grids_; ++g) {
        const int shift = g == 0 ? 0 : blockSize_ / 2;
        const int across = (cw_ + shift + blockSize_ - 1) / blockSize_;
        const int down = (ch_ + shift + blockSize_ - 1) / blockSize_;
        for (int s = 0; s < samples_; ++s)
            blockOf_[static_cast<size_t>(s) * grids_ + g] =
                blocks_ + (s / cw_ + shift) / blockSize_ * across + (s % cw_ + shift) / blockSize_;
        blocks_ += across * down;
    }
    blockSamples_.assign(blocks_, 0.0f);
    for (const int j : blockOf_)
        blockSamples_[j] += 1;
    // The samples of each block, in order, block after block.
    blockStart_.assign(blocks_ + 1, 0);
    for (int j = 0; j < blocks_; ++j) {
        blockStart_[j] = static_cast<int>(blockList_.size());
        for (int s = 0; s < samples_; ++s)
            for (int g = 0; g < grids_; ++g)
                if (blockOf_[static_cast<size_t>(s) * grids_ + g] == j) blockList_.push_back(s);
    }
    blockStart_[blocks_] = static_cast<int>(blockList_.size());
    softTransposed_.assign(static_cast<size_t>(samples_) * padded_, 0.0f);
    blockInk_.assign(static_cast<size_t>(blocks_) * padded_, 0.0f);
    blockInkSquares_.assign(static_cast<size_t>(blocks_) * padded_, 0.0f);
    greySum_.assign(chars_.size(), 0.0);
    greySquares_.assign(chars_.size(), 0.0);
    meanInk_.assign(chars_.size(), 0.0f);
    for (size_t k = 0; k < chars_.size(); ++k) {
        double inkSum = 0;
        for (float& v : raw[k]) {
            inkSum += v;
            v /= 255.0f;
        }
        meanInk_[k] = static_cast<float>(inkSum / maskSamples);
        const std::vector<float> soft =
            averaged(blurPlane(raw[k], cellWidth, cellHeight, softKernel, true), cellWidth,
                     cellHeight, step);
        for (int s = 0; s < samples_; ++s) {
            const float b = soft[s];
            softTransposed_[static_cast<size_t>(s) * padded_ + k] = b;
            for (int g = 0; g < grids_; ++g) {
                const size_t j = blockOf_[static_cast<size_t>(s) * grids_ + g];
                blockInk_[j * padded_ + k] += b;
                blockInkSquares_[j * padded_ + k] += b * b;
            }
            const double grey = 255.0 * (1.0 - b);
            greySum_[k] += grey;
            greySquares_[k] += grey * grey;
        }
    }
}

namespace {

// The picture of width x height levels blurred by kernel, rows and columns
// beyond its edges repeating them (so that the frame is not taken for a
// line): the picture as the comparison sees it. Each pass adds one tap to a
// whole row, which the compiler vectorises.
std::vector<float> blurredPage(const uint8_t* grey, size_t width, size_t height,
                               const std::vector<float>& kernel) {
    const int r = static_cast<int>(kernel.size() / 2);
    const size_t taps = kernel.size();
    // The rows blurred across, kept for as long as the rows down need them:
    // source row y in slot y % taps.
    std::vector<float> across(taps * width), padded(width + 2 * r);
    size_t done = 0; // source rows blurred across so far
    const auto blurAcross = [&](size_t y) {
        const uint8_t* src = grey + y * width;
        for (int i = 0; i < r; ++i) {
            padded[i] = src[0];
            padded[width + r + i] = src[width - 1];
        }
        for (size_t x = 0; x < width; ++x)
            padded[r + x] = src[x];
        float* out = across.data() + (y % taps) * width;
        std::fill(out, out + width, 0.0f);
        for (size_t i = 0; i < taps; ++i)
            addScaled(out, padded.data() + i, kernel[i], width);
    };
    std::vector<float> page(width * height, 0.0f);
    for (size_t y = 0; y < height; ++y) {
        for (const size_t last = std::min(y + r, height - 1); done <= last; ++done)
            blurAcross(done);
        float* out = page.data() + y * width;
        for (size_t i = 0; i < taps; ++i) {
            const ptrdiff_t from = std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(y + i) - r, 0,
                                                         static_cast<ptrdiff_t>(height) - 1);
            addScaled(out, across.data() + static_cast<size_t>(from) % taps * width, kernel[i],
                      width);
        }
    }
    return page;
}

} // namespace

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

void ShapeMatcher::cellOf(const std::vector<float>& page, int columns, int row, int c,
                          float* out) const {
    const size_t width = static_cast<size_t>(columns) * cw_;
    const float* first =
        page.data() + static_cast<size_t>(row) * ch_ * width + static_cast<size_t>(c) * cw_;
    for (int y = 0; y < ch_; ++y)
        std::memcpy(out + y * cw_, first + y * width, sizeof(float) * cw_);
}

std::vector<char32_t> ShapeMatcher::match(const uint8_t* grey, int columns, int rows) const {
    return options_.compare == ShapeCompare::Structure ? matchStructure(grey, columns, rows, false)
                                                       : matchInk(grey, columns, rows, false);
}

std::vector<char32_t> ShapeMatcher::matchPlain(const uint8_t* grey, int columns, int rows) const {
    return options_.compare == ShapeCompare::Structure ? matchStructure(grey, columns, rows, true)
                                                       : matchInk(grey, columns, rows, true);
}

std::vector<char32_t> ShapeMatcher::matchInk(const uint8_t* grey, int columns, int rows,
                                             bool plain) const {
    std::vector<char32_t> out;
    out.reserve(static_cast<size_t>(columns) * rows);
    std::vector<float> cell(samples_), score(padded_);
    for (int row = 0; row < rows; ++row) {
        const std::vector<float> band = blurredBand(grey, columns, rows, row);
        for (int c = 0; c < columns; ++c) {
            cellInk(band, c, cell.data());
            if (plain) {
                size_t best = 0;
                float bestScore = 0;
                for (size_t k = 0; k < chars_.size(); ++k) {
                    float sum = norms_[k];
                    for (int s = 0; s < samples_; ++s)
                        sum += -2.0f * cell[s] * transposed_[static_cast<size_t>(s) * padded_ + k];
                    if (k == 0 || sum < bestScore) {
                        best = k;
                        bestScore = sum;
                    }
                }
                out.push_back(chars_[best]);
                continue;
            }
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

// The picture's blurred grey over the whole page: mean and spread, which
// standardise it, and the stabilising constants of the similarity, from
// the standardised range.
struct ShapeMatcher::Standard {
    double mean = 0, spread = 0;
    float c1 = 0, c2 = 0;
};

namespace {

// What a pass compares a cell with, [block * padded + k] for character k,
// with y its standardised drawing and w the block's samples: w times twice
// the mean of y over the block (2 w my), my squared plus c1, the variance
// of y plus c2, and 2 b times the character's mean ink over the block.
struct PassTables {
    const float *twiceMeanY, *meanYSquared, *varianceY, *inkTerm;
    const float* soft;       // the characters' ink, [sample * padded + k]
    const int* blockSamples; // the samples of each block, block after block
    const int* blockStart;   // where each block's samples start, blocks + 1
    // For each block: w c1, and -2 b over its samples.
    const float *weightedC1, *productScale;
    float c2;
    size_t padded;
    int blocks;
};

// The similarity of block j of the cell to a character, weighted by the
// block's samples, as a fraction num / den:
//   w (2 mx my + c1) (2 cov + c2) / ((mx^2 + my^2 + c1) (vx + vy + c2)),
// with cov = -b (the mean of x ink - mx mean ink) and p the sum of x ink.
// Two blocks' fractions are added over one division,
// (n0 d1 + n1 d0) / (d0 d1). plainScores() and vectorScores() take the same
// steps in the same order, so that they agree to the last bit.
struct Fraction {
    float num, den;
};

inline Fraction plainBlock(const PassTables& t, const float* x, const float* mx, const float* vx,
                           int j, size_t k) {
    float p = 0;
    for (int i = t.blockStart[j]; i < t.blockStart[j + 1]; ++i) {
        const int s = t.blockSamples[i];
        p += x[s] * t.soft[static_cast<size_t>(s) * t.padded + k];
    }
    const size_t i = static_cast<size_t>(j) * t.padded + k;
    const float m = mx[j], mm = m * m, v = vx[j];
    const float similar = t.twiceMeanY[i] * m + t.weightedC1[j];
    const float covary = (t.productScale[j] * p + t.c2) + m * t.inkTerm[i];
    return {similar * covary, (mm + t.meanYSquared[i]) * (v + t.varianceY[i])};
}

void plainScores(const PassTables& t, const float* x, const float* mx, const float* vx,
                 size_t count, float* scores) {
    for (size_t k = 0; k < count; ++k) {
        float score = 0;
        for (int j = 0; j < t.blocks; j += 2) {
            const Fraction f0 = plainBlock(t, x, mx, vx, j, k);
            if (j + 1 == t.blocks) {
                score += f0.num / f0.den;
                break;
            }
            const Fraction f1 = plainBlock(t, x, mx, vx, j + 1, k);
            score += (f0.num * f1.den + f1.num * f0.den) / (f0.den * f1.den);
        }
        scores[k] = score;
    }
}

// Eight floats read where they lie: the tables are vectors of floats,
// aligned for a float, not for the vector.
typedef float EightAnywhere __attribute__((vector_size(32), aligned(4)));
#define GLW_EIGHT(at) (*reinterpret_cast<const EightAnywhere*>(at))

// plainBlock() for G vectors of eight characters from k.
template <int G>
__attribute__((always_inline)) inline void vectorBlock(const PassTables& t, const float* x,
                                                       const float* mx, const float* vx, int j,
                                                       size_t k, Eight* num, Eight* den) {
    Eight p[G] = {};
    for (int i = t.blockStart[j]; i < t.blockStart[j + 1]; ++i) {
        const int s = t.blockSamples[i];
        const float xs = x[s];
        const float* ink = t.soft + static_cast<size_t>(s) * t.padded + k;
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            p[g] += xs * GLW_EIGHT(ink + 8 * g);
    }
    const float m = mx[j], mm = m * m, v = vx[j], c1 = t.weightedC1[j], scale = t.productScale[j];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        const size_t i = static_cast<size_t>(j) * t.padded + k + 8 * g;
        const Eight similar = GLW_EIGHT(t.twiceMeanY + i) * m + c1;
        const Eight covary = (scale * p[g] + t.c2) + m * GLW_EIGHT(t.inkTerm + i);
        num[g] = similar * covary;
        den[g] = (mm + GLW_EIGHT(t.meanYSquared + i)) * (v + GLW_EIGHT(t.varianceY + i));
    }
}

// The scores of G vectors of eight characters from k, kept in registers.
template <int G>
__attribute__((always_inline)) inline void vectorGroup(const PassTables& t, const float* x,
                                                       const float* mx, const float* vx, size_t k,
                                                       float* scores) {
    Eight score[G] = {};
    for (int j = 0; j < t.blocks; j += 2) {
        Eight n0[G], d0[G];
        vectorBlock<G>(t, x, mx, vx, j, k, n0, d0);
        if (j + 1 == t.blocks) {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                score[g] += n0[g] / d0[g];
            break;
        }
        Eight n1[G], d1[G];
        vectorBlock<G>(t, x, mx, vx, j + 1, k, n1, d1);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            score[g] += (n0[g] * d1[g] + n1[g] * d0[g]) / (d0[g] * d1[g]);
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
        *reinterpret_cast<Eight*>(scores + k + 8 * g) = score[g];
}

__attribute__((always_inline)) inline void vectorScoresOf(const PassTables& t, const float* x,
                                                          const float* mx, const float* vx,
                                                          float* scores) {
    size_t k = 0;
    for (; k + 16 <= t.padded; k += 16)
        vectorGroup<2>(t, x, mx, vx, k, scores);
    for (; k < t.padded; k += 8)
        vectorGroup<1>(t, x, mx, vx, k, scores);
}

#undef GLW_EIGHT

void vectorScoresAnyProcessor(const PassTables& t, const float* x, const float* mx, const float* vx,
                              float* scores) {
    vectorScoresOf(t, x, mx, vx, scores);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void vectorScoresAvx2(const PassTables& t, const float* x,
                                                      const float* mx, const float* vx,
                                                      float* scores) {
    vectorScoresOf(t, x, mx, vx, scores);
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kAvx2 = processorHasAvx2();
#endif

void vectorScores(const PassTables& t, const float* x, const float* mx, const float* vx,
                  float* scores) {
#if defined(__x86_64__) || defined(__i386__)
    if (kAvx2) return vectorScoresAvx2(t, x, mx, vx, scores);
#endif
    vectorScoresAnyProcessor(t, x, mx, vx, scores);
}

} // namespace

// A pass's tables for some of the characters, packed eight to a vector.
struct ShapeMatcher::PassData {
    std::vector<uint32_t> candidates;
    size_t padded = 0;
    std::vector<float> twiceMeanY, meanYSquared, varianceY, inkTerm, soft, weightedC1, productScale;
    PassTables tables() const {
        return {twiceMeanY.data(),
                meanYSquared.data(),
                varianceY.data(),
                inkTerm.data(),
                soft.data(),
                nullptr,
                nullptr,
                weightedC1.data(),
                productScale.data(),
                0,
                padded,
                0};
    }
};

ShapeMatcher::PassData ShapeMatcher::passData(const Standard& picture, double textMean,
                                              double textSpread,
                                              const std::vector<uint32_t>& candidates) const {
    // The text's grey standardised: y = a - b * ink.
    const float a = static_cast<float>((255.0 - textMean) / textSpread);
    const float b = static_cast<float>(255.0 / textSpread);
    PassData d;
    d.candidates = candidates;
    const size_t n = candidates.size();
    d.padded = (n + kLanes - 1) / kLanes * kLanes;
    const size_t table = static_cast<size_t>(blocks_) * d.padded;
    d.twiceMeanY.assign(table, 0.0f);
    d.meanYSquared.assign(table, picture.c1);
    d.varianceY.assign(table, picture.c2);
    d.inkTerm.assign(table, 0.0f);
    d.soft.assign(static_cast<size_t>(samples_) * d.padded, 0.0f);
    for (int j = 0; j < blocks_; ++j)
        for (size_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(j) * d.padded + k;
            const size_t from = static_cast<size_t>(j) * padded_ + candidates[k];
            const float m = blockInk_[from] / blockSamples_[j];
            const float my = a - b * m;
            d.inkTerm[i] = 2 * b * m;
            d.twiceMeanY[i] = blockSamples_[j] * (2 * my);
            d.meanYSquared[i] = my * my + picture.c1;
            d.varianceY[i] =
                std::max(0.0f, b * b * (blockInkSquares_[from] / blockSamples_[j] - m * m)) +
                picture.c2;
        }
    for (int s = 0; s < samples_; ++s)
        for (size_t k = 0; k < n; ++k)
            d.soft[static_cast<size_t>(s) * d.padded + k] =
                softTransposed_[static_cast<size_t>(s) * padded_ + candidates[k]];
    d.weightedC1.resize(blocks_);
    d.productScale.resize(blocks_);
    for (int j = 0; j < blocks_; ++j) {
        d.weightedC1[j] = blockSamples_[j] * picture.c1;
        d.productScale[j] = -2 * b / blockSamples_[j];
    }
    return d;
}

std::vector<uint32_t> ShapeMatcher::structurePass(const std::vector<float>& page, int columns,
                                                  int rows, const Standard& picture,
                                                  double textMean, double textSpread, bool plain,
                                                  const PassOptions& pass) const {
    const int step = pass.step;
    const PassData some = passData(picture, textMean, textSpread, pass.candidates);
    // The whole set, for the cells that none of the candidates fits well.
    const bool fallback =
        pass.fallbackBelow > std::numeric_limits<float>::lowest() && pass.fallbackSet != nullptr;
    const PassData all =
        fallback ? passData(picture, textMean, textSpread, *pass.fallbackSet) : PassData{};
    const auto withBlocks = [&](PassTables t) {
        t.blockSamples = blockList_.data();
        t.blockStart = blockStart_.data();
        t.c2 = picture.c2;
        t.blocks = blocks_;
        return t;
    };
    const PassTables tables = withBlocks(some.tables());
    std::vector<float> perSample(blocks_);
    for (int j = 0; j < blocks_; ++j)
        perSample[j] = 1.0f / blockSamples_[j];
    const PassTables allTables = withBlocks(all.tables());
    const float scale = static_cast<float>(1.0 / picture.spread);
    const float offset = static_cast<float>(-picture.mean / picture.spread);

    // The cells looked at: every step-th one of a row, from the row's
    // number modulo step.
    const auto looked = [&](int row, int c) { return (row + c) % step == 0; };
    std::vector<size_t> firstOfRow(rows + 1, 0);
    for (int r = 0; r < rows; ++r) {
        size_t cells = 0;
        for (int c = 0; c < columns; ++c)
            cells += looked(r, c);
        firstOfRow[r + 1] = firstOfRow[r] + cells;
    }
    std::vector<uint32_t> out(firstOfRow[rows]);
    if (pass.bestScores != nullptr) pass.bestScores->assign(out.size(), 0.0f);
    // Rows are chosen apart from each other: bands of rows on the cores
    // (one band, in order, for the plain comparison).
    auto chooseRows = [&](int first, int end) {
        std::vector<float> x(samples_), mx(blocks_), vx(blocks_);
        // Aligned for the vectors of eight.
        struct alignas(32) Block32 {
            float v[8];
        };
        std::vector<Block32> scratch(std::max(some.padded, all.padded) / 8);
        float* scores = scratch.front().v;
        // The best of n scores (the first on a tie).
        const auto bestOf = [&](size_t n) {
            size_t best = 0;
            for (size_t k = 1; k < n; ++k)
                if (scores[k] > scores[best]) best = k;
            return best;
        };
        for (int r = first; r < end; ++r) {
            size_t at = firstOfRow[r];
            for (int c = 0; c < columns; ++c) {
                if (!looked(r, c)) continue;
                cellOf(page, columns, r, c, x.data());
                for (int s = 0; s < samples_; ++s)
                    x[s] = offset + scale * x[s];
                for (int j = 0; j < blocks_; ++j) {
                    float sum = 0, squares = 0;
                    for (int i = blockStart_[j]; i < blockStart_[j + 1]; ++i) {
                        const float v = x[blockList_[i]];
                        sum += v;
                        squares += v * v;
                    }
                    mx[j] = sum * perSample[j];
                    vx[j] = std::max(0.0f, squares * perSample[j] - mx[j] * mx[j]);
                }
                const auto score = [&](const PassTables& t, size_t n) {
                    if (plain)
                        plainScores(t, x.data(), mx.data(), vx.data(), n, scores);
                    else
                        vectorScores(t, x.data(), mx.data(), vx.data(), scores);
                    return bestOf(n);
                };
                size_t best = score(tables, some.candidates.size());
                float bestScore = scores[best];
                uint32_t chosen = some.candidates[best];
                if (fallback && bestScore < pass.fallbackBelow) {
                    best = score(allTables, all.candidates.size());
                    bestScore = scores[best];
                    chosen = all.candidates[best];
                }
                if (pass.bestScores != nullptr) (*pass.bestScores)[at] = bestScore;
                out[at++] = chosen;
            }
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int bands = plain ? 1 : std::clamp(rows / 16, 1, static_cast<int>(std::min(cores, 8u)));
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (int band = 1; band < bands; ++band)
        threads.emplace_back([&, band] {
            try {
                chooseRows(rows * band / bands, rows * (band + 1) / bands);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                failure = std::current_exception();
            }
        });
    try {
        chooseRows(0, rows / bands);
    } catch (...) {
        for (auto& t : threads)
            t.join();
        throw;
    }
    for (auto& t : threads)
        t.join();
    if (failure) std::rethrow_exception(failure);
    return out;
}

std::vector<char32_t> ShapeMatcher::matchStructure(const uint8_t* grey, int columns, int rows,
                                                   bool plain) const {
    // The picture blurred, and its statistics.
    const size_t width = static_cast<size_t>(columns) * cw_;
    const std::vector<float> page =
        blurredPage(grey, width, static_cast<size_t>(rows) * ch_, structureKernel_);
    const double count = static_cast<double>(page.size());
    // Row by row, eight lanes at a time in single precision (a row's sums
    // stay far inside its precision), the rows added in double.
    double sum = 0, squares = 0;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    for (size_t y = 0; y < page.size() / width; ++y) {
        const float* row = page.data() + y * width;
        Eight rowSum = {}, rowSquares = {};
        size_t x = 0;
        for (; x + 8 <= width; x += 8) {
            Eight v;
            std::memcpy(&v, row + x, sizeof v);
            rowSum += v;
            rowSquares += v * v;
        }
        const size_t whole = x;
        double tail = 0, tailSquares = 0;
        for (; x < width; ++x) {
            tail += row[x];
            tailSquares += static_cast<double>(row[x]) * row[x];
        }
        for (int lane = 0; lane < 8 && whole > 0; ++lane) {
            tail += rowSum[lane];
            tailSquares += rowSquares[lane];
        }
        const auto [rowLow, rowHigh] = lowAndHigh(row, width);
        low = std::min(low, rowLow);
        high = std::max(high, rowHigh);
        sum += tail;
        squares += tailSquares;
    }
    Standard picture;
    picture.mean = sum / count;
    picture.spread = std::sqrt(std::max(0.0, squares / count - picture.mean * picture.mean));
    // A picture of one level (give or take the blur's rounding) has nothing
    // to follow: its ink decides.
    if (!(picture.spread > 0.01)) return matchInk(grey, columns, rows, plain);
    const double range = (high - low) / picture.spread;
    picture.c1 = static_cast<float>((0.01 * range) * (0.01 * range));
    picture.c2 = static_cast<float>((options_.structureConstant * range) *
                                    (options_.structureConstant * range));

    // The first choice: each cell the character nearest its mean ink (the
    // first of the set on a tie), found among the characters sorted by ink.
    std::vector<uint32_t> byInk(chars_.size());
    for (size_t k = 0; k < byInk.size(); ++k)
        byInk[k] = static_cast<uint32_t>(k);
    std::stable_sort(byInk.begin(), byInk.end(),
                     [&](uint32_t a, uint32_t b) { return meanInk_[a] < meanInk_[b]; });
    const auto nearestByInk = [&](float ink) {
        const auto above = std::lower_bound(byInk.begin(), byInk.end(), ink,
                                            [&](uint32_t k, float v) { return meanInk_[k] < v; });
        // The distance only grows away from the ink on either side, so the
        // nearest lie next to where it would go; equal distances further
        // out are looked at too, for the first of the set.
        float nearest = std::numeric_limits<float>::max();
        for (auto it = above; it != byInk.end() && meanInk_[*it] - ink <= nearest; ++it)
            nearest = std::min(nearest, meanInk_[*it] - ink);
        for (auto it = above; it != byInk.begin() && ink - meanInk_[*(it - 1)] <= nearest; --it)
            nearest = std::min(nearest, ink - meanInk_[*(it - 1)]);
        uint32_t best = std::numeric_limits<uint32_t>::max();
        for (auto it = above; it != byInk.end() && meanInk_[*it] - ink <= nearest; ++it)
            best = std::min(best, *it);
        for (auto it = above; it != byInk.begin() && ink - meanInk_[*(it - 1)] <= nearest; --it)
            best = std::min(best, *(it - 1));
        return best;
    };
    double textSum = 0, textSquares = 0;
    std::vector<uint32_t> levels(columns);
    for (int row = 0; row < rows; ++row) {
        std::fill(levels.begin(), levels.end(), 0u);
        for (int y = 0; y < ch_; ++y) {
            const uint8_t* src = grey + (static_cast<size_t>(row) * ch_ + y) * width;
            for (int c = 0; c < columns; ++c)
                for (int x = 0; x < cw_; ++x)
                    levels[c] += src[static_cast<size_t>(c) * cw_ + x];
        }
        for (int c = 0; c < columns; ++c) {
            const float ink = (255.0f - static_cast<float>(levels[c]) / samples_) * inkPerLevel_;
            const uint32_t best = nearestByInk(ink);
            textSum += greySum_[best];
            textSquares += greySquares_[best];
        }
    }
    // The text's statistics depend on the characters chosen, which depend
    // on them: passes over some of the cells (every fourth one, or on a
    // large page about 512, staggered from row to row) begin with the
    // choice by ink and follow each other until the text's mean and spread
    // stay put (a page of text can swing from light to dark and back before
    // it settles). Then one pass over every cell chooses with them, among
    // the characters the last of those passes chose: a character no cell of
    // the sample took is rare enough on the page to leave out, and most
    // pages take fewer than half of the set.
    const int64_t cells = static_cast<int64_t>(columns) * rows;
    const int step = cells >= 64 ? static_cast<int>(std::clamp<int64_t>(cells / 512, 4, 32)) : 1;
    // The text's mean and spread, from its sums over so many cells.
    const auto spreadOf = [&](double sum, double squares, double cells) {
        const double n = cells * samples_;
        const double m = sum / n;
        const double spread = std::sqrt(std::max(0.0, squares / n - m * m));
        // A page of one character: any spread will do to begin with.
        return std::pair{m, spread > 1.0 ? spread : 64.0};
    };
    auto [textMean, textSpread] =
        spreadOf(textSum, textSquares, static_cast<double>(columns) * rows);
    std::vector<uint32_t> every(chars_.size());
    for (size_t k = 0; k < every.size(); ++k)
        every[k] = static_cast<uint32_t>(k);
    // The characters the last pass took, and the score under which a cell
    // is compared with the whole set: a cell that fits its best candidate
    // worse than all but the worst twentieth of the last pass's cells
    // fitted theirs may want a character the sample never took (a lone
    // mark among other strokes). The first pass compares every cell with
    // the whole set.
    std::vector<bool> taken(chars_.size(), false);
    std::vector<uint32_t> candidates = every;
    std::vector<float> sampleScores;
    float fallbackBelow = std::numeric_limits<float>::lowest();
    const auto nextCandidates = [&] {
        candidates.clear();
        for (size_t k = 0; k < chars_.size(); ++k)
            if (taken[k]) candidates.push_back(static_cast<uint32_t>(k));
        std::sort(sampleScores.begin(), sampleScores.end());
        fallbackBelow = candidates.size() < chars_.size() && !sampleScores.empty()
                            ? sampleScores[sampleScores.size() / 20]
                            : std::numeric_limits<float>::lowest();
    };
    for (int pass = 0; pass < 8; ++pass) {
        const std::vector<uint32_t> some =
            structurePass(page, columns, rows, picture, textMean, textSpread, plain,
                          {.step = step,
                           .candidates = candidates,
                           .fallbackBelow = fallbackBelow,
                           .fallbackSet = &every,
                           .bestScores = &sampleScores});
        textSum = textSquares = 0;
        std::fill(taken.begin(), taken.end(), false);
        for (const uint32_t k : some) {
            textSum += greySum_[k];
            textSquares += greySquares_[k];
            taken[k] = true;
        }
        nextCandidates();
        const auto [mean, spread] =
            spreadOf(textSum, textSquares, static_cast<double>(some.size()));
        const bool settled =
            std::abs(mean - textMean) < 0.05 && std::abs(spread - textSpread) < 0.01 * textSpread;
        textMean = mean;
        textSpread = spread;
        if (settled) break;
    }
    const std::vector<uint32_t> chosen =
        structurePass(page, columns, rows, picture, textMean, textSpread, plain,
                      {.step = 1,
                       .candidates = candidates,
                       .fallbackBelow = fallbackBelow,
                       .fallbackSet = &every});
    std::vector<char32_t> out;
    out.reserve(chosen.size());
    for (const uint32_t k : chosen)
        out.push_back(chars_[k]);
    return out;
}

} // namespace glw::core
