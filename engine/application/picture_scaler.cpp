/*
 * Scales a picture, fed one RGB row at a time, to a target size and passes each finished target
 * row to a sink. Horizontal taps are built once in the constructor and index one shared weight
 * array. Vertically the scaler keeps only the current and previous source rows, or one
 * accumulator, so a picture is never held whole. A smooth enlargement blends bilinearly and every
 * other case averages by area. Rows must be pushed top first, and rows past the source height are
 * ignored.
 */
#include "picture_scaler.h"

#include <algorithm>
#include <cmath>

namespace glw {

namespace {

// Positions are fractions srcSize / dstSize; computing them from whole
// numbers each time keeps the error from piling up along a long row.
double edge(int64_t index, int src, int dst) {
    // The product is taken in 64 bits. For example, src 3 and dst 2 give edges 0, 1.5 and 3.
    return static_cast<double>(index * src) / static_cast<double>(dst);
}

} // namespace

std::vector<RowScaler::Tap> RowScaler::buildTaps(int src, int dst, bool bilinear,
                                                 std::vector<float>& weights) {
    // Each tap's weights start at offset tap.weights in the shared vector; an offset, unlike a
    // pointer, stays valid while the vector grows.
    std::vector<Tap> taps(static_cast<size_t>(dst));
    weights.clear();
    const double scale = static_cast<double>(src) / dst;
    for (int x = 0; x < dst; ++x) {
        Tap& tap = taps[x];
        tap.weights = static_cast<int>(weights.size());
        if (bilinear) {
            // Pixel centres line up: target centre x + 0.5 sits at source x + 0.5.
            double p = (x + 0.5) * scale - 0.5;
            // Clamping gives the border pixels full weight. With src 2 and dst 4 (scale 0.5), x 0
            // gives p -0.25, clamped to 0, so one tap of weight 1; x 1 gives p 0.25, so taps of
            // 0.75 and 0.25.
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
            // Each weight is the overlap divided by the scale, so a tap's weights sum to one. With
            // src 3 and dst 2, x 0 gets 1/1.5 and 0.5/1.5 on sources 0 and 1.
            const double overlap = std::min<double>(s + 1, end) - std::max<double>(s, start);
            if (overlap <= 0) continue;
            if (tap.count == 0) tap.first = s;
            weights.push_back(static_cast<float>(overlap / scale));
            ++tap.count;
        }
    }
    return taps;
}

RowScaler::RowScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight, ScaleFilter filter,
                     Sink sink)
    : srcW_(srcWidth), srcH_(srcHeight), dstW_(dstWidth), dstH_(dstHeight), sink_(std::move(sink)),
      scaleY_(static_cast<double>(srcHeight) / std::max(1, dstHeight)) {
    // scaleY_ divides by at least 1, so a zero target height causes no division by zero.
    const bool smooth = filter == ScaleFilter::Smooth;
    identityX_ = srcW_ == dstW_;
    bilinearY_ = smooth && dstH_ > srcH_;
    // Taps are bilinear only for a smooth enlargement. A plain enlargement gets area taps: each
    // target pixel lies inside one source pixel, with weight 1.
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

void RowScaler::emit(int y, const float* values) {
    // Adding 0.5 before the truncating cast rounds to nearest; the clamp keeps float error from
    // wrapping past 0 or 255.
    for (int i = 0; i < dstW_ * 3; ++i)
        out_[i] = static_cast<uint8_t>(std::clamp(values[i] + 0.5f, 0.0f, 255.0f));
    sink_(y, out_.data());
}

void RowScaler::emitBlend(int y, const float* a, float wa, const float* b, float wb) {
    for (int i = 0; i < dstW_ * 3; ++i)
        out_[i] = static_cast<uint8_t>(std::clamp(a[i] * wa + b[i] * wb + 0.5f, 0.0f, 255.0f));
    sink_(y, out_.data());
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
    resampleRow(rgb, row_.data());
    if (bilinearY_) {
        // A target row is emitted once its lower source row j has arrived, so pending rows have j
        // equal to r, i is r or r - 1, and prev_ holds row r - 1. With srcH 2 and dstH 4, push 0
        // emits row 0 and push 1 emits rows 1 to 3, weighted 0.75/0.25, 0.25/0.75, then 1 on row
        // 1.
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
        // Completion is tested in whole numbers (end <= r + 1), so float error cannot shift it.
        // With srcH 3 and dstH 2, target row 0 takes 2/3 of source 0 and 1/3 of source 1 and
        // completes at r 1; row 1 completes at r 2.
        const bool complete =
            static_cast<int64_t>(next_ + 1) * srcH_ <= static_cast<int64_t>(r + 1) * dstH_;
        if (!complete) break;
        emit(next_++, acc_.data());
        std::fill(acc_.begin(), acc_.end(), 0.0f);
    }
}

} // namespace glw
