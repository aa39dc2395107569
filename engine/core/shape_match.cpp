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
    std::vector<float> across(width * height, 0.0f), padded(width + 2 * r);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* src = grey + y * width;
        for (size_t i = 0; i < padded.size(); ++i)
            padded[i] = src[std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(i) - r, 0,
                                                  static_cast<ptrdiff_t>(width) - 1)];
        float* out = across.data() + y * width;
        for (size_t i = 0; i < kernel.size(); ++i) {
            const float k = kernel[i];
            const float* in = padded.data() + i;
            for (size_t x = 0; x < width; ++x)
                out[x] += k * in[x];
        }
    }
    std::vector<float> page(width * height, 0.0f);
    for (size_t y = 0; y < height; ++y) {
        float* out = page.data() + y * width;
        for (size_t i = 0; i < kernel.size(); ++i) {
            const float k = kernel[i];
            const ptrdiff_t from = std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(y + i) - r, 0,
                                                         static_cast<ptrdiff_t>(height) - 1);
            const float* in = across.data() + static_cast<size_t>(from) * width;
            for (size_t x = 0; x < width; ++x)
                out[x] += k * in[x];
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

// What a pass compares a cell with, [block * padded + k] for character k:
// twice the mean of its standardised drawing over the block (2 my), that
// mean squared plus c1, its variance plus c2, and its mean ink.
struct PassTables {
    const float *twiceMeanY, *meanYSquared, *varianceY, *meanInk;
    const float* soft;               // the characters' ink, [sample * padded + k]
    const int* blockSamples;         // the samples of each block, block after block
    const int* blockStart;           // where each block's samples start, blocks + 1
    const float *weight, *perSample; // each block's samples, and one over them
    float c1, c2, minusTwoB;
    size_t padded;
    int blocks;
};

// The similarity of one block of the cell to character k, block j:
// (2 mx my + c1) (2 cov + c2) / ((mx^2 + my^2 + c1) (vx + vy + c2)), with
// cov = -b (the mean of x ink - mx mean ink), weighted by the block's
// samples. plainScores() and vectorScores() take the same steps in the same
// order, so that they agree to the last bit.
void plainScores(const PassTables& t, const float* x, const float* mx, const float* vx,
                 size_t count, float* scores) {
    for (size_t k = 0; k < count; ++k) {
        float score = 0;
        for (int j = 0; j < t.blocks; ++j) {
            float p = 0;
            for (int i = t.blockStart[j]; i < t.blockStart[j + 1]; ++i) {
                const int s = t.blockSamples[i];
                p += x[s] * t.soft[static_cast<size_t>(s) * t.padded + k];
            }
            const size_t i = static_cast<size_t>(j) * t.padded + k;
            const float m = mx[j], mm = m * m;
            const float num = (t.twiceMeanY[i] * m + t.c1) *
                              (t.c2 + t.minusTwoB * (p * t.perSample[j] - m * t.meanInk[i]));
            const float den = (mm + t.meanYSquared[i]) * (vx[j] + t.varianceY[i]);
            score += t.weight[j] * (num / den);
        }
        scores[k] = score;
    }
}

// Eight characters at a time (GCC and Clang vector extension: two SSE
// vectors on any x86-64, one AVX vector where the processor has it).
typedef float Eight __attribute__((vector_size(32)));

#define GLW_EIGHT(at) (*reinterpret_cast<const Eight*>(at))

// products: blocks x padded floats of scratch, 32-byte aligned. First the
// sum of x times each character's ink over each block, sample after
// sample; then the blocks' similarities, block after block: the order of
// plainScores(), so that each lane adds the same numbers in the same order.
__attribute__((always_inline)) inline void vectorScoresOf(const PassTables& t, const float* x,
                                                          const float* mx, const float* vx,
                                                          float* products, float* scores) {
    const size_t padded = t.padded;
    std::fill(products, products + static_cast<size_t>(t.blocks) * padded, 0.0f);
    for (int j = 0; j < t.blocks; ++j) {
        float* p = products + static_cast<size_t>(j) * padded;
        for (int i = t.blockStart[j]; i < t.blockStart[j + 1]; ++i) {
            const int s = t.blockSamples[i];
            const float xs = x[s];
            const float* ink = t.soft + static_cast<size_t>(s) * padded;
            for (size_t k = 0; k < padded; k += 8)
                *reinterpret_cast<Eight*>(p + k) += xs * GLW_EIGHT(ink + k);
        }
    }
    std::fill(scores, scores + padded, 0.0f);
    for (int j = 0; j < t.blocks; ++j) {
        const float m = mx[j], mm = m * m, v = vx[j], w = t.weight[j], per = t.perSample[j];
        const size_t row = static_cast<size_t>(j) * padded;
        for (size_t k = 0; k < padded; k += 8) {
            const size_t i = row + k;
            const Eight num = (GLW_EIGHT(t.twiceMeanY + i) * m + t.c1) *
                              (t.c2 + t.minusTwoB * (GLW_EIGHT(products + i) * per -
                                                     m * GLW_EIGHT(t.meanInk + i)));
            const Eight den =
                (mm + GLW_EIGHT(t.meanYSquared + i)) * (v + GLW_EIGHT(t.varianceY + i));
            *reinterpret_cast<Eight*>(scores + k) += w * (num / den);
        }
    }
}

#undef GLW_EIGHT

void vectorScoresAnyProcessor(const PassTables& t, const float* x, const float* mx, const float* vx,
                              float* products, float* scores) {
    vectorScoresOf(t, x, mx, vx, products, scores);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void vectorScoresAvx2(const PassTables& t, const float* x,
                                                      const float* mx, const float* vx,
                                                      float* products, float* scores) {
    vectorScoresOf(t, x, mx, vx, products, scores);
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kAvx2 = processorHasAvx2();
#endif

void vectorScores(const PassTables& t, const float* x, const float* mx, const float* vx,
                  float* products, float* scores) {
#if defined(__x86_64__) || defined(__i386__)
    if (kAvx2) return vectorScoresAvx2(t, x, mx, vx, products, scores);
#endif
    vectorScoresAnyProcessor(t, x, mx, vx, products, scores);
}

} // namespace

std::vector<uint32_t> ShapeMatcher::structurePass(const std::vector<float>& page, int columns,
                                                  int rows, const Standard& picture,
                                                  double textMean, double textSpread, bool plain,
                                                  int step) const {
    // The text's grey standardised: y = a - b * ink.
    const float a = static_cast<float>((255.0 - textMean) / textSpread);
    const float b = static_cast<float>(255.0 / textSpread);
    const size_t n = chars_.size();
    const size_t table = static_cast<size_t>(blocks_) * padded_;
    std::vector<float> twiceMeanY(table), meanYSquared(table, picture.c1),
        varianceY(table, picture.c2), meanInk(table);
    for (int j = 0; j < blocks_; ++j)
        for (size_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(j) * padded_ + k;
            const float m = blockInk_[i] / blockSamples_[j];
            const float my = a - b * m;
            meanInk[i] = m;
            twiceMeanY[i] = 2 * my;
            meanYSquared[i] = my * my + picture.c1;
            varianceY[i] =
                std::max(0.0f, b * b * (blockInkSquares_[i] / blockSamples_[j] - m * m)) +
                picture.c2;
        }
    std::vector<float> perSample(blocks_);
    for (int j = 0; j < blocks_; ++j)
        perSample[j] = 1.0f / blockSamples_[j];
    const PassTables tables{twiceMeanY.data(),
                            meanYSquared.data(),
                            varianceY.data(),
                            meanInk.data(),
                            softTransposed_.data(),
                            blockList_.data(),
                            blockStart_.data(),
                            blockSamples_.data(),
                            perSample.data(),
                            picture.c1,
                            picture.c2,
                            -2 * b,
                            padded_,
                            blocks_};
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
    // Rows are chosen apart from each other: bands of rows on the cores
    // (one band, in order, for the plain comparison).
    auto chooseRows = [&](int first, int end) {
        std::vector<float> x(samples_), mx(blocks_), vx(blocks_);
        // Aligned for the vectors of eight.
        struct alignas(32) Block32 {
            float v[8];
        };
        std::vector<Block32> scratch((static_cast<size_t>(blocks_) + 1) * padded_ / 8);
        float* products = scratch.front().v;
        float* scores = products + static_cast<size_t>(blocks_) * padded_;
        for (int r = first; r < end; ++r) {
            size_t at = firstOfRow[r];
            for (int c = 0; c < columns; ++c) {
                if (!looked(r, c)) continue;
                cellOf(page, columns, r, c, x.data());
                std::fill(mx.begin(), mx.end(), 0.0f);
                std::fill(vx.begin(), vx.end(), 0.0f);
                for (int s = 0; s < samples_; ++s) {
                    x[s] = offset + scale * x[s];
                    for (int g = 0; g < grids_; ++g) {
                        const int j = blockOf_[static_cast<size_t>(s) * grids_ + g];
                        mx[j] += x[s];
                        vx[j] += x[s] * x[s];
                    }
                }
                for (int j = 0; j < blocks_; ++j) {
                    mx[j] /= blockSamples_[j];
                    vx[j] = std::max(0.0f, vx[j] / blockSamples_[j] - mx[j] * mx[j]);
                }
                if (plain)
                    plainScores(tables, x.data(), mx.data(), vx.data(), n, scores);
                else
                    vectorScores(tables, x.data(), mx.data(), vx.data(), products, scores);
                size_t best = 0;
                for (size_t k = 1; k < n; ++k)
                    if (scores[k] > scores[best]) best = k;
                out[at++] = static_cast<uint32_t>(best);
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
    double sum = 0, squares = 0;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    for (const float v : page) {
        sum += v;
        squares += static_cast<double>(v) * v;
        low = std::min(low, v);
        high = std::max(high, v);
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

    // The first choice: each cell the character nearest its mean ink.
    double textSum = 0, textSquares = 0;
    std::vector<uint32_t> levels(columns);
    for (int row = 0; row < rows; ++row) {
        std::fill(levels.begin(), levels.end(), 0u);
        for (int y = 0; y < ch_; ++y) {
            const uint8_t* src = grey + (static_cast<size_t>(row) * ch_ + y) * width;
            for (size_t xs = 0; xs < width; ++xs)
                levels[xs / cw_] += src[xs];
        }
        for (int c = 0; c < columns; ++c) {
            const float ink = (255.0f - static_cast<float>(levels[c]) / samples_) * inkPerLevel_;
            size_t best = 0;
            for (size_t k = 1; k < chars_.size(); ++k)
                if (std::abs(meanInk_[k] - ink) < std::abs(meanInk_[best] - ink)) best = k;
            textSum += greySum_[best];
            textSquares += greySquares_[best];
        }
    }
    // The text's statistics depend on the characters chosen, which depend
    // on them: passes over a quarter of the cells (every fourth one, the
    // quarters of two rows staggered) begin with the choice by ink and
    // follow each other until the text's mean and spread stay put (a page
    // of text can swing from light to dark and back before it settles);
    // then one pass over every cell chooses with them.
    const int step = static_cast<int64_t>(columns) * rows >= 64 ? 4 : 1;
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
    for (int pass = 0; pass < 8; ++pass) {
        const std::vector<uint32_t> some =
            structurePass(page, columns, rows, picture, textMean, textSpread, plain, step);
        textSum = textSquares = 0;
        for (const uint32_t k : some) {
            textSum += greySum_[k];
            textSquares += greySquares_[k];
        }
        const auto [mean, spread] =
            spreadOf(textSum, textSquares, static_cast<double>(some.size()));
        const bool settled =
            std::abs(mean - textMean) < 0.05 && std::abs(spread - textSpread) < 0.01 * textSpread;
        textMean = mean;
        textSpread = spread;
        if (settled) break;
    }
    const std::vector<uint32_t> chosen =
        structurePass(page, columns, rows, picture, textMean, textSpread, plain);
    std::vector<char32_t> out;
    out.reserve(chosen.size());
    for (const uint32_t k : chosen)
        out.push_back(chars_[k]);
    return out;
}

} // namespace glw::core
