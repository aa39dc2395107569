#include "shape_match.h"

#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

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

// The band of cell rows at row, each level v as offset + scale * v, blurred
// by kernel: the band's rows and enough above and below for the blur; rows
// beyond the picture repeat its edge, so that the frame is not taken for a
// line.
std::vector<float> band(const uint8_t* grey, int columns, int rows, int row, int cw, int ch,
                        const std::vector<float>& kernel, float offset, float scale) {
    const int r = static_cast<int>(kernel.size() / 2);
    const size_t width = static_cast<size_t>(columns) * cw;
    const int top = row * ch - r;
    const int height = ch + 2 * r;
    const int last = rows * ch - 1;
    std::vector<float> values(width * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = grey + static_cast<size_t>(std::clamp(top + y, 0, last)) * width;
        float* dst = values.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x)
            dst[x] = offset + scale * src[x];
    }
    std::vector<float> blurred = blurPlane(values, static_cast<int>(width), height, kernel, false);
    blurred.erase(blurred.begin(), blurred.begin() + static_cast<ptrdiff_t>(r * width));
    blurred.resize(width * ch);
    return blurred;
}

} // namespace

std::vector<float> ShapeMatcher::pictureBand(const uint8_t* grey, int columns, int rows,
                                             int row) const {
    return band(grey, columns, rows, row, cw_, ch_, structureKernel_, 0.0f, 1.0f);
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

std::vector<uint32_t> ShapeMatcher::structurePass(const uint8_t* grey, int columns, int rows,
                                                  const Standard& picture, double textMean,
                                                  double textSpread, bool plain) const {
    // The text's grey standardised: y = a - b * ink.
    const float a = static_cast<float>((255.0 - textMean) / textSpread);
    const float b = static_cast<float>(255.0 / textSpread);
    const size_t n = chars_.size();
    // Per block and character: the mean ink, the mean and variance of y.
    std::vector<float> meanInk(static_cast<size_t>(blocks_) * padded_), meanY(meanInk.size()),
        varY(meanInk.size());
    for (int j = 0; j < blocks_; ++j)
        for (size_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(j) * padded_ + k;
            const float m = blockInk_[i] / blockSamples_[j];
            meanInk[i] = m;
            meanY[i] = a - b * m;
            varY[i] = std::max(0.0f, b * b * (blockInkSquares_[i] / blockSamples_[j] - m * m));
        }
    const float scale = static_cast<float>(1.0 / picture.spread);
    const float offset = static_cast<float>(-picture.mean / picture.spread);

    std::vector<uint32_t> out(static_cast<size_t>(columns) * rows);
    // Rows are chosen apart from each other: bands of rows on the cores
    // (one band, in order, for the plain comparison).
    auto chooseRows = [&](int firstRow, int endRow) {
        std::vector<float> x(samples_), mx(blocks_), vx(blocks_);
        std::vector<float> products(static_cast<size_t>(blocks_) * padded_), scores(padded_);
        for (int row = firstRow; row < endRow; ++row) {
            const std::vector<float> bandGrey = pictureBand(grey, columns, rows, row);
            for (int c = 0; c < columns; ++c) {
                cellInk(bandGrey, c, x.data());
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
                // The sum of x times each character's ink over each block.
                std::fill(products.begin(), products.end(), 0.0f);
                if (plain) {
                    for (size_t k = 0; k < n; ++k)
                        for (int s = 0; s < samples_; ++s)
                            for (int g = 0; g < grids_; ++g) {
                                const int j = blockOf_[static_cast<size_t>(s) * grids_ + g];
                                products[static_cast<size_t>(j) * padded_ + k] +=
                                    x[s] * softTransposed_[static_cast<size_t>(s) * padded_ + k];
                            }
                } else {
                    for (int s = 0; s < samples_; ++s) {
                        const Lanes xv = {x[s], x[s], x[s], x[s]};
                        const float* m = softTransposed_.data() + static_cast<size_t>(s) * padded_;
                        for (int g = 0; g < grids_; ++g) {
                            const int j = blockOf_[static_cast<size_t>(s) * grids_ + g];
                            float* p = products.data() + static_cast<size_t>(j) * padded_;
                            for (size_t k = 0; k < padded_; k += 4) {
                                Lanes acc, ink;
                                std::memcpy(&acc, p + k, sizeof acc);
                                std::memcpy(&ink, m + k, sizeof ink);
                                acc += xv * ink;
                                std::memcpy(p + k, &acc, sizeof acc);
                            }
                        }
                    }
                }
                // Each character's similarity summed over the blocks: one at a
                // time, or four at a time by the same steps.
                if (plain) {
                    for (size_t k = 0; k < n; ++k) {
                        float score = 0;
                        for (int j = 0; j < blocks_; ++j) {
                            const size_t i = static_cast<size_t>(j) * padded_ + k;
                            const float my = meanY[i];
                            // cov(x, a - b ink) = -b cov(x, ink)
                            const float cxy =
                                -b * (products[i] / blockSamples_[j] - mx[j] * meanInk[i]);
                            score += blockSamples_[j] * (2 * mx[j] * my + picture.c1) *
                                     (2 * cxy + picture.c2) /
                                     ((mx[j] * mx[j] + my * my + picture.c1) *
                                      (vx[j] + varY[i] + picture.c2));
                        }
                        scores[k] = score;
                    }
                } else {
                    const Lanes nb = {-b, -b, -b, -b};
                    const Lanes c1 = {picture.c1, picture.c1, picture.c1, picture.c1};
                    const Lanes c2 = {picture.c2, picture.c2, picture.c2, picture.c2};
                    for (size_t k = 0; k < padded_; k += 4) {
                        Lanes score = {0, 0, 0, 0};
                        for (int j = 0; j < blocks_; ++j) {
                            const size_t i = static_cast<size_t>(j) * padded_ + k;
                            Lanes my, mi, vy, p;
                            std::memcpy(&my, meanY.data() + i, sizeof my);
                            std::memcpy(&mi, meanInk.data() + i, sizeof mi);
                            std::memcpy(&vy, varY.data() + i, sizeof vy);
                            std::memcpy(&p, products.data() + i, sizeof p);
                            const float count = blockSamples_[j];
                            const Lanes bs = {count, count, count, count};
                            const Lanes m = {mx[j], mx[j], mx[j], mx[j]};
                            const Lanes v = {vx[j], vx[j], vx[j], vx[j]};
                            const Lanes cxy = nb * (p / bs - m * mi);
                            score += bs * (2 * m * my + c1) * (2 * cxy + c2) /
                                     ((m * m + my * my + c1) * (v + vy + c2));
                        }
                        std::memcpy(scores.data() + k, &score, sizeof score);
                    }
                }
                size_t best = 0;
                for (size_t k = 1; k < n; ++k)
                    if (scores[k] > scores[best]) best = k;
                out[static_cast<size_t>(row) * columns + c] = static_cast<uint32_t>(best);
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
    // The picture's statistics, band by band.
    const double count = static_cast<double>(columns) * cw_ * rows * ch_;
    double sum = 0, squares = 0;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    for (int row = 0; row < rows; ++row) {
        const std::vector<float> b = pictureBand(grey, columns, rows, row);
        for (const float v : b) {
            sum += v;
            squares += static_cast<double>(v) * v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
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
    const size_t width = static_cast<size_t>(columns) * cw_;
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
    std::vector<uint32_t> chosen;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0) {
            textSum = textSquares = 0;
            for (const uint32_t k : chosen) {
                textSum += greySum_[k];
                textSquares += greySquares_[k];
            }
        }
        const double textMean = textSum / count;
        double textSpread = std::sqrt(std::max(0.0, textSquares / count - textMean * textMean));
        // A page of one character: any spread will do to begin with.
        if (!(textSpread > 1.0)) textSpread = 64.0;
        chosen = structurePass(grey, columns, rows, picture, textMean, textSpread, plain);
    }
    std::vector<char32_t> out;
    out.reserve(chosen.size());
    for (const uint32_t k : chosen)
        out.push_back(chars_[k]);
    return out;
}

} // namespace glw::core
