// Motion JPEG frames from 4:2:0 planes of full range, through libjpeg(-turbo)
// rather than FFmpeg's encoder: frames drawn in characters are mostly sharp
// edges on flat ground, which libjpeg's SIMD transform and entropy coder
// turn into bytes at a fraction of the CPU. The quantisation is the one
// FFmpeg's Motion JPEG encoder writes at a fixed quantiser q: one table for
// the three planes, MPEG's intra matrix times q / 8 (q at least 2, steps at
// most 255) with the DC step at 8. The Huffman tables are the standard ones
// (FFmpeg makes each frame's own, for some 15 % fewer bytes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace glw {

class JpegFrames {
public:
    // Frames of width x height (at least 1 x 1) at quantiser q (2 to 31,
    // a finer one taken as 2).
    JpegFrames(int width, int height, int quantiser);
    ~JpegFrames();
    JpegFrames(const JpegFrames&) = delete;
    JpegFrames& operator=(const JpegFrames&) = delete;

    // One frame: Y at the full size, then U and V at half the width and
    // height (rounded up), rows strides[i] bytes apart. The bytes of the
    // JPEG stay valid until the next call; an empty span when libjpeg
    // failed or memory ran out (the next frame starts afresh).
    std::span<const uint8_t> encode(const uint8_t* const planes[3], const int32_t strides[3]);

    // The quantisation table for quantiser q, in natural (row by row) order.
    static std::array<unsigned, 64> table(int quantiser);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace glw
