#include "picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLW_X86 1
#endif

namespace glw::core {

namespace {

// Positions are fractions srcSize / dstSize; computing them from whole
// numbers each time keeps the error from piling up along a long row.
double edge(int64_t index, int src, int dst) {
    return static_cast<double>(index * src) / static_cast<double>(dst);
}

// The part of source unit s that target unit t covers, in units of 1/dst of
// a source unit: the two meet on [s, s + 1) x dst and [t, t + 1) x src.
int64_t wholeOverlap(int64_t s, int64_t t, int src, int dst) {
    return std::min((s + 1) * dst, (t + 1) * src) - std::max(s * dst, t * src);
}

// sums[i] += row[i] x weight, the rows' bytes widened to 32 bits; sums[i] =
// row[i] x weight when `set`.
void addWeightedPlain(uint32_t* sums, const uint8_t* row, size_t n, uint32_t weight, bool set) {
    if (set) {
        for (size_t i = 0; i < n; ++i)
            sums[i] = row[i] * weight;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        sums[i] += row[i] * weight;
}

// rows[i] += row[i] (rows[i] = row[i] when `set`): source rows of the full
// weight, summed in 16 bits (at most kMaxFullRows of them).
void addRowPlain(uint16_t* rows, const uint8_t* row, size_t n, bool set) {
    if (set) {
        for (size_t i = 0; i < n; ++i)
            rows[i] = row[i];
        return;
    }
    for (size_t i = 0; i < n; ++i)
        rows[i] = static_cast<uint16_t>(rows[i] + row[i]);
}

// sums[i] += rows[i] x weight (sums[i] = rows[i] x weight when `set`).
void addRowsWeightedPlain(uint32_t* sums, const uint16_t* rows, size_t n, uint32_t weight,
                          bool set) {
    if (set) {
        for (size_t i = 0; i < n; ++i)
            sums[i] = rows[i] * weight;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        sums[i] += rows[i] * weight;
}

#ifdef GLW_X86
// Two vectors of 32 (or 16) bit lanes at `at`: stored when `Set`, else
// added to what is there.
template <bool Set, int Bits>
__attribute__((target("avx2"))) inline void storeOrAdd(__m256i* at, __m256i low, __m256i high) {
    if (!Set) {
        const __m256i oldLow = _mm256_loadu_si256(at), oldHigh = _mm256_loadu_si256(at + 1);
        low = Bits == 16 ? _mm256_add_epi16(oldLow, low) : _mm256_add_epi32(oldLow, low);
        high = Bits == 16 ? _mm256_add_epi16(oldHigh, high) : _mm256_add_epi32(oldHigh, high);
    }
    _mm256_storeu_si256(at, low);
    _mm256_storeu_si256(at + 1, high);
}

// 16 bytes a turn, each widened to 32 bits. A weight below 2^15 multiplies
// by one multiply-add of 16-bit halves (the byte times the weight, plus
// zero times zero), which costs half of a 32-bit multiplication.
template <bool Set, bool Small>
__attribute__((target("avx2"))) void addWeightedAvx2(uint32_t* sums, const uint8_t* row, size_t n,
                                                     uint32_t weight) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weight));
    const auto times = [&](__m256i bytes) __attribute__((target("avx2"))) {
        return Small ? _mm256_madd_epi16(bytes, w) : _mm256_mullo_epi32(bytes, w);
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m256i low = times(_mm256_cvtepu8_epi32(bytes));
        const __m256i high = times(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
        storeOrAdd<Set, 32>(reinterpret_cast<__m256i*>(sums + i), low, high);
    }
    addWeightedPlain(sums + i, row + i, n - i, weight, Set);
}

// 32 bytes a turn, widened to 16 bits.
template <bool Set>
__attribute__((target("avx2"))) void addRowAvx2(uint16_t* rows, const uint8_t* row, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i low =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
        const __m256i high =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 16)));
        storeOrAdd<Set, 16>(reinterpret_cast<__m256i*>(rows + i), low, high);
    }
    addRowPlain(rows + i, row + i, n - i, Set);
}

// 16 sums a turn, widened to 32 bits.
template <bool Set>
__attribute__((target("avx2"))) void addRowsWeightedAvx2(uint32_t* sums, const uint16_t* rows,
                                                         size_t n, uint32_t weight) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weight));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i low = _mm256_mullo_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i))), w);
        const __m256i high = _mm256_mullo_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i + 8))),
            w);
        storeOrAdd<Set, 32>(reinterpret_cast<__m256i*>(sums + i), low, high);
    }
    addRowsWeightedPlain(sums + i, rows + i, n - i, weight, Set);
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool kAvx2 = processorHasAvx2();
#endif

#ifdef GLW_X86
// The 32-bit case of RowScaler::emitWhole a pixel at a time: red, green,
// blue (and the next pixel's red, not used) of each tap summed in one
// vector, then the same double operations as the scalar code, in the same
// order, on the three (a sum past 2^31 goes through the signed conversion
// offset by 2^31, exactly), each channel's byte stored. sums holds one
// element past the last pixel; out one byte past the row.
template <class Taps>
__attribute__((target("avx2"))) void emitWholeAvx2(const uint32_t* sums, const uint32_t* weights,
                                                   const Taps& taps, uint32_t total, double inverse,
                                                   double nudge, uint8_t* out) {
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m256d offset = _mm256_set1_pd(2147483648.0), two = _mm256_set1_pd(2.0);
    const __m256d totals = _mm256_set1_pd(static_cast<double>(total));
    const __m256d inverses = _mm256_set1_pd(inverse), nudges = _mm256_set1_pd(nudge);
    const __m128i bytes =
        _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (const auto& tap : taps) {
        const uint32_t* p = sums + 3 * tap.first;
        const uint32_t* w = weights + tap.weights;
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < tap.count; ++k, p += 3)
            sum = _mm_add_epi32(
                sum, _mm_mullo_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_set1_epi32(static_cast<int>(w[k]))));
        const __m256d value = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(sum, flip)), offset);
        const __m256d mean = _mm256_add_pd(
            _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(two, value), totals), inverses), nudges);
        const int packed = _mm_cvtsi128_si32(_mm_shuffle_epi8(_mm256_cvttpd_epi32(mean), bytes));
        std::memcpy(out, &packed, 4);
        out += 3;
    }
}
#endif

void addWeighted(uint32_t* sums, const uint8_t* row, size_t n, uint32_t weight, bool set) {
#ifdef GLW_X86
    if (kAvx2) {
        const bool small = weight < (1u << 15);
        if (set)
            return small ? addWeightedAvx2<true, true>(sums, row, n, weight)
                         : addWeightedAvx2<true, false>(sums, row, n, weight);
        return small ? addWeightedAvx2<false, true>(sums, row, n, weight)
                     : addWeightedAvx2<false, false>(sums, row, n, weight);
    }
#endif
    addWeightedPlain(sums, row, n, weight, set);
}

void addRow(uint16_t* rows, const uint8_t* row, size_t n, bool set) {
#ifdef GLW_X86
    if (kAvx2) return set ? addRowAvx2<true>(rows, row, n) : addRowAvx2<false>(rows, row, n);
#endif
    addRowPlain(rows, row, n, set);
}

void addRowsWeighted(uint32_t* sums, const uint16_t* rows, size_t n, uint32_t weight, bool set) {
#ifdef GLW_X86
    if (kAvx2)
        return set ? addRowsWeightedAvx2<true>(sums, rows, n, weight)
                   : addRowsWeightedAvx2<false>(sums, rows, n, weight);
#endif
    addRowsWeightedPlain(sums, rows, n, weight, set);
}

} // namespace

std::vector<RowScaler::Tap> RowScaler::buildTaps(int src, int dst, bool bilinear,
                                                 std::vector<float>& weights) {
    std::vector<Tap> taps(static_cast<size_t>(dst));
    weights.clear();
    const double scale = static_cast<double>(src) / dst;
    for (int x = 0; x < dst; ++x) {
        Tap& tap = taps[x];
        tap.weights = static_cast<int>(weights.size());
        if (bilinear) {
            // Pixel centres line up: target centre x + 0.5 sits at source x + 0.5.
            double p = (x + 0.5) * scale - 0.5;
            p = std::clamp(p, 0.0, static_cast<double>(src - 1));
            const int i = static_cast<int>(p);
            const float f = static_cast<float>(p - i);
            tap.first = i;
            if (f > 0 && i + 1 < src) {
                tap.count = 2;
                weights.push_back(1.0f - f);
                weights.push_back(f);
            } else {
                tap.count = 1;
                weights.push_back(1.0f);
            }
            continue;
        }
        const double start = edge(x, src, dst), end = edge(x + 1, src, dst);
        const int first = static_cast<int>(std::floor(start));
        const int last = std::min(src - 1, static_cast<int>(std::ceil(end)) - 1);
        tap.first = first;
        tap.count = 0;
        for (int s = first; s <= last; ++s) {
            const double overlap = std::min<double>(s + 1, end) - std::max<double>(s, start);
            if (overlap <= 0) continue;
            if (tap.count == 0) tap.first = s;
            weights.push_back(static_cast<float>(overlap / scale));
            ++tap.count;
        }
    }
    return taps;
}

std::vector<RowScaler::Tap> RowScaler::buildWholeTaps(int src, int dst,
                                                      std::vector<uint32_t>& weights) {
    std::vector<Tap> taps(static_cast<size_t>(dst));
    weights.clear();
    for (int x = 0; x < dst; ++x) {
        Tap& tap = taps[static_cast<size_t>(x)];
        tap.weights = static_cast<int>(weights.size());
        tap.count = 0;
        if (src == dst) {
            tap.first = x;
            tap.count = 1;
            weights.push_back(1);
            continue;
        }
        // Source pixels x * src / dst up to (x + 1) * src / dst.
        const int first = static_cast<int>(int64_t{x} * src / dst);
        tap.first = first;
        for (int64_t s = first; s < src; ++s) {
            const int64_t w = wholeOverlap(s, x, src, dst);
            if (w <= 0) break;
            weights.push_back(static_cast<uint32_t>(w));
            ++tap.count;
        }
    }
    return taps;
}

RowScaler::RowScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight, ScaleFilter filter,
                     Sink sink)
    : srcW_(srcWidth), srcH_(srcHeight), dstW_(dstWidth), dstH_(dstHeight), sink_(std::move(sink)),
      scaleY_(static_cast<double>(srcHeight) / std::max(1, dstHeight)) {
    const bool smooth = filter == ScaleFilter::Smooth;
    identityX_ = srcW_ == dstW_;
    bilinearY_ = smooth && dstH_ > srcH_;
    // Whole sums stay exact while a column's sum (at most 255 x srcHeight)
    // fits in 32 bits and twice a pixel's (255 x srcWidth x srcHeight) in
    // the 53 bits of a double.
    const int64_t totalWeight = int64_t{identityX_ ? 1 : srcW_} * srcH_;
    whole_ = dstW_ <= srcW_ && dstH_ <= srcH_ && !(identityX_ && srcH_ == dstH_) && dstW_ > 0 &&
             int64_t{srcH_} * 255 <= UINT32_MAX && totalWeight <= (int64_t{1} << 43);
    if (whole_) {
        wholeTapsX_ = buildWholeTaps(srcW_, dstW_, wholeWeightsX_);
        // One element and one byte past the rows, for the vector code,
        // which reads and writes four channels where a pixel has three.
        sums_.assign(static_cast<size_t>(srcW_) * 3 + 1, 0);
        totalWeight_ = static_cast<uint64_t>(totalWeight);
        out_.assign(static_cast<size_t>(dstW_) * 3 + 1, 0);
        // Two source rows a target row or more: most of them lie wholly
        // inside one and are summed in 16 bits first.
        if (int64_t{srcH_} >= 2 * int64_t{dstH_})
            fullRows_.assign(static_cast<size_t>(srcW_) * 3, 0);
        return;
    }
    if (!identityX_) tapsX_ = buildTaps(srcW_, dstW_, smooth && dstW_ > srcW_, weightsX_);
    const size_t n = static_cast<size_t>(dstW_) * 3;
    row_.assign(n, 0.0f);
    acc_.assign(n, 0.0f);
    if (bilinearY_) prev_.assign(n, 0.0f);
    out_.assign(n, 0);
}

void RowScaler::resampleRow(const uint8_t* rgb, float* out) const {
    if (identityX_) {
        for (int i = 0; i < dstW_ * 3; ++i)
            out[i] = rgb[i];
        return;
    }
    for (int x = 0; x < dstW_; ++x) {
        const Tap& tap = tapsX_[x];
        const float* w = weightsX_.data() + tap.weights;
        const uint8_t* p = rgb + 3 * tap.first;
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < tap.count; ++k, p += 3) {
            r += w[k] * p[0];
            g += w[k] * p[1];
            b += w[k] * p[2];
        }
        out[3 * x] = r;
        out[3 * x + 1] = g;
        out[3 * x + 2] = b;
    }
}

namespace {

typedef float Floats8 __attribute__((vector_size(32)));

// A value rounded half up and held to 0..255, eight at a time: the same
// float steps as static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)).
inline void roundEight(const float* v, uint8_t* out) {
#ifdef __SSE2__
    const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    const __m128 lo = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(v), half), zero), top);
    const __m128 hi = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(v + 4), half), zero), top);
    const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
#else
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(v[i] + 0.5f, 0.0f, 255.0f));
#endif
}

inline uint8_t roundOne(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

} // namespace

void RowScaler::emit(int y, const float* values) {
    const size_t n = static_cast<size_t>(dstW_) * 3;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        roundEight(values + i, out_.data() + i);
    for (; i < n; ++i)
        out_[i] = roundOne(values[i]);
    sink_(y, out_.data());
}

void RowScaler::emitBlend(int y, const float* a, float wa, const float* b, float wb) {
    const size_t n = static_cast<size_t>(dstW_) * 3;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Floats8 va, vb;
        std::memcpy(&va, a + i, sizeof va);
        std::memcpy(&vb, b + i, sizeof vb);
        const Floats8 blend = va * wa + vb * wb;
        float values[8];
        std::memcpy(values, &blend, sizeof values);
        roundEight(values, out_.data() + i);
    }
    for (; i < n; ++i)
        out_[i] = roundOne(a[i] * wa + b[i] * wb);
    sink_(y, out_.data());
}

void RowScaler::emitWhole(int y) {
    const uint32_t* sums = sums_.data();
    const uint32_t* weights = wholeWeightsX_.data();
    uint8_t* out = out_.data();
    if (totalWeight_ <= (uint64_t{1} << 24)) {
        // A pixel's sum (at most 255 x total) fits in 32 bits, and the mean
        // rounded half up, floor((2 sum + total) / (2 total)), is the product
        // with the inverse pushed up by 2^-30: more than the product's error
        // (below 2^-40 here), less than the distance to the next whole number
        // of a quotient that is not whole (at least 1 / (2 total), 2^-25).
        const auto total = static_cast<uint32_t>(totalWeight_);
        const double inverse = 1.0 / (2.0 * total), nudge = 1.0 / (1 << 30);
#ifdef GLW_X86
        if (kAvx2) {
            emitWholeAvx2(sums, weights, wholeTapsX_, total, inverse, nudge, out);
            sink_(y, out_.data());
            fresh_ = true;
            return;
        }
#endif
        for (const Tap& tap : wholeTapsX_) {
            const uint32_t* p = sums + 3 * tap.first;
            const uint32_t* w = weights + tap.weights;
            uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < tap.count; ++k, p += 3) {
                r += p[0] * w[k];
                g += p[1] * w[k];
                b += p[2] * w[k];
            }
            out[0] =
                static_cast<uint8_t>(static_cast<int32_t>((2.0 * r + total) * inverse + nudge));
            out[1] =
                static_cast<uint8_t>(static_cast<int32_t>((2.0 * g + total) * inverse + nudge));
            out[2] =
                static_cast<uint8_t>(static_cast<int32_t>((2.0 * b + total) * inverse + nudge));
            out += 3;
        }
    } else {
        const uint64_t total = totalWeight_, twiceTotal = 2 * totalWeight_;
        const double inverse = 1.0 / static_cast<double>(totalWeight_);
        for (const Tap& tap : wholeTapsX_) {
            const uint32_t* p = sums + 3 * tap.first;
            const uint32_t* w = weights + tap.weights;
            uint64_t r = 0, g = 0, b = 0;
            for (int k = 0; k < tap.count; ++k, p += 3) {
                r += uint64_t{p[0]} * w[k];
                g += uint64_t{p[1]} * w[k];
                b += uint64_t{p[2]} * w[k];
            }
            // The same mean: the product with the inverse is within one of
            // it, and whole numbers tell which way exactly.
            for (uint64_t sum : {r, g, b}) {
                auto q = static_cast<uint64_t>(static_cast<double>(sum) * inverse + 0.5);
                const uint64_t numerator = 2 * sum + total;
                if (numerator < q * twiceTotal)
                    --q;
                else if (numerator >= (q + 1) * twiceTotal)
                    ++q;
                *out++ = static_cast<uint8_t>(q);
            }
        }
    }
    sink_(y, out_.data());
    fresh_ = true;
}

void RowScaler::addFullRows() {
    if (fullRowCount_ == 0) return;
    addRowsWeighted(sums_.data(), fullRows_.data(), static_cast<size_t>(srcW_) * 3,
                    static_cast<uint32_t>(dstH_), fresh_);
    fresh_ = false;
    fullRowCount_ = 0;
}

void RowScaler::pushWhole(int r, const uint8_t* rgb) {
    const size_t n = static_cast<size_t>(srcW_) * 3;
    // A source row lies in the target row in progress and, past its lower
    // edge, in the next one.
    while (next_ < dstH_) {
        const int64_t weight = wholeOverlap(r, next_, srcH_, dstH_);
        if (weight == dstH_ && !fullRows_.empty()) {
            // A row wholly inside the target row joins the others of the
            // full weight, in 16 bits; they are weighted once, at the end.
            if (fullRowCount_ == kMaxFullRows) addFullRows();
            addRow(fullRows_.data(), rgb, n, fullRowCount_ == 0);
            ++fullRowCount_;
        } else if (weight > 0) {
            // The target row's first source row sets the sums.
            addWeighted(sums_.data(), rgb, n, static_cast<uint32_t>(weight), fresh_);
            fresh_ = false;
        }
        const bool complete =
            static_cast<int64_t>(next_ + 1) * srcH_ <= static_cast<int64_t>(r + 1) * dstH_;
        if (!complete) break;
        addFullRows();
        emitWhole(next_++);
    }
}

void RowScaler::push(const uint8_t* rgb) {
    const int r = pushed_++;
    if (r >= srcH_) return;
    if (identityX_ && srcH_ == dstH_) {
        // One character per pixel: nothing to compute, no copy.
        sink_(r, rgb);
        ++next_;
        return;
    }
    if (whole_) {
        pushWhole(r, rgb);
        return;
    }
    resampleRow(rgb, row_.data());
    if (bilinearY_) {
        while (next_ < dstH_) {
            double p = (next_ + 0.5) * scaleY_ - 0.5;
            p = std::clamp(p, 0.0, static_cast<double>(srcH_ - 1));
            const int i = static_cast<int>(p);
            const float f = static_cast<float>(p - i);
            const int j = (f > 0 && i + 1 < srcH_) ? i + 1 : i;
            if (j > r) break;
            const float* a = i == r ? row_.data() : prev_.data();
            const float* b = j == r ? row_.data() : prev_.data();
            emitBlend(next_++, a, 1.0f - f, b, f);
        }
        prev_.swap(row_);
        return;
    }
    // Area: the target row being built takes the part of this source row that
    // it covers; it is complete once the source rows reach its lower edge. A
    // source row is never split over more than the row in progress and the
    // rows it completes, so one accumulator is enough.
    while (next_ < dstH_) {
        const double start = edge(next_, srcH_, dstH_), end = edge(next_ + 1, srcH_, dstH_);
        const double overlap = std::min<double>(r + 1, end) - std::max<double>(r, start);
        if (overlap > 0) {
            const float w = static_cast<float>(overlap / scaleY_);
            for (int i = 0; i < dstW_ * 3; ++i)
                acc_[i] += w * row_[i];
        }
        const bool complete =
            static_cast<int64_t>(next_ + 1) * srcH_ <= static_cast<int64_t>(r + 1) * dstH_;
        if (!complete) break;
        emit(next_++, acc_.data());
        std::fill(acc_.begin(), acc_.end(), 0.0f);
    }
}

} // namespace glw::core
