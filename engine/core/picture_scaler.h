// Resampling of a picture given row by row, top to bottom, so that a large
// picture never has to sit whole in memory to be scaled.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace glw::core {

enum class ScaleFilter {
    // Each target pixel is the mean of the source area it covers when an axis
    // shrinks; bilinear when it grows. What a picture turned into characters needs.
    Smooth,
    // The mean of the covered area on both axes, also when growing: a growing
    // axis repeats pixels, blending only where a target pixel straddles two.
    // Keeps the flat colours of a picture painted from text.
    Area,
};

// Scales srcWidth x srcHeight to dstWidth x dstHeight. Rows of 8-bit RGB
// (3 bytes a pixel) go in through push(); every target row comes out through
// the sink, in order, as soon as the source rows it needs have arrived. After
// the last source row every target row has come out.
//
// Where neither axis grows, each target pixel is the exact mean of the area
// it covers, rounded half up: the source rows are summed in whole numbers
// at the source's width (each weighted by the part of it the target row
// covers, in units of 1/dstHeight of a row), and a target row is resampled
// across once, when it is complete.
class RowScaler {
public:
    using Sink = std::function<void(int y, const uint8_t* rgb)>;

    RowScaler(int srcWidth, int srcHeight, int dstWidth, int dstHeight, ScaleFilter filter,
              Sink sink);
    void push(const uint8_t* rgb);

private:
    struct Tap {
        int first;   // first source pixel
        int count;   // number of source pixels
        int weights; // index of the first weight in weights_
    };
    static std::vector<Tap> buildTaps(int src, int dst, bool bilinear, std::vector<float>& weights);
    static std::vector<Tap> buildWholeTaps(int src, int dst, std::vector<uint32_t>& weights);
    void pushWhole(int r, const uint8_t* rgb);
    void emitWhole(int y);
    void addFullRows();
    void resampleRow(const uint8_t* rgb, float* out) const;
    void emit(int y, const float* values);
    void emitBlend(int y, const float* a, float wa, const float* b, float wb);

    int srcW_, srcH_, dstW_, dstH_;
    bool bilinearY_ = false;
    bool identityX_ = false;
    Sink sink_;
    std::vector<Tap> tapsX_;
    std::vector<float> weightsX_;
    int pushed_ = 0; // source rows received
    int next_ = 0;   // next target row to emit
    double scaleY_;  // source rows per target row
    std::vector<float> row_, prev_, acc_;
    std::vector<uint8_t> out_;
    // The exact mean: taps with whole weights that add up to srcWidth (1 when
    // the width is kept), the weighted sums of the current target row's
    // source rows (none yet when fresh_), and the weight of a whole target
    // pixel.
    bool whole_ = false;
    std::vector<Tap> wholeTapsX_;
    std::vector<uint32_t> wholeWeightsX_;
    std::vector<uint32_t> sums_;
    bool fresh_ = true;
    uint64_t totalWeight_ = 0;
    // The sum of the current target row's source rows that lie wholly
    // inside it (weight dstHeight), when it has several: 255 x 257 fits in
    // 16 bits.
    static constexpr int kMaxFullRows = 257;
    std::vector<uint16_t> fullRows_;
    int fullRowCount_ = 0;
};

} // namespace glw::core
