// The Motion JPEG frames that libjpeg makes for the video writer: the
// quantisation FFmpeg's own encoder writes at the same quantiser, and
// frames of any size that decode to the picture they were made from.
#include "jpeg_frames.h"

#include "testsupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace glw {
namespace {

// Three planes of exactly their size (a read past one is a sanitizer's
// report), rows as tight as they can be.
struct Planes {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)),
          v(u.size()) {}
    int chromaWidth() const { return (width + 1) / 2; }
    const uint8_t* const* data() {
        pointers[0] = y.data();
        pointers[1] = u.data();
        pointers[2] = v.data();
        return pointers;
    }
    const int32_t* strides() {
        strideOf[0] = width;
        strideOf[1] = strideOf[2] = chromaWidth();
        return strideOf;
    }
    const uint8_t* pointers[3];
    int32_t strideOf[3];
};

// Characters' edges on flat ground: white with dark strokes every few
// pixels, a tinted band of colour.
Planes glyphLike(int w, int h) {
    Planes p(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            p.y[size_t(r) * w + c] = (c % 7 == 3 || r % 11 == 5) ? 30 : 235;
    for (size_t i = 0; i < p.u.size(); ++i) {
        p.u[i] = static_cast<uint8_t>(128 + (i % 3));
        p.v[i] = static_cast<uint8_t>(120 + (i % 5));
    }
    return p;
}

// The quantisation tables of a JPEG, in the order the file gives them,
// each in natural order.
std::vector<std::vector<unsigned>> quantisationOf(const uint8_t* data, size_t size) {
    static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::vector<std::vector<unsigned>> tables;
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA) {
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (data[at + 1] == 0xDB) {
            for (size_t i = at + 4; i + 65 <= at + 2 + length;) {
                const bool wide = data[i] >> 4;
                ++i;
                std::vector<unsigned> t(64);
                for (int k = 0; k < 64; ++k)
                    t[kZigzag[k]] =
                        wide ? unsigned(data[i + 2 * k]) << 8 | data[i + 2 * k + 1] : data[i + k];
                i += wide ? 128 : 64;
                tables.push_back(t);
            }
        }
        at += 2 + length;
    }
    return tables;
}

// FFmpeg's Motion JPEG encoder on the same planes at quantiser q.
std::vector<uint8_t> ffmpegFrame(Planes& p, int q) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = p.width;
    c->height = p.height;
    c->time_base = AVRational{1, 25};
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->color_range = AVCOL_RANGE_JPEG;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
    std::vector<uint8_t> out;
    AVFrame* f = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(c, codec, nullptr) == 0) {
        f->format = c->pix_fmt;
        f->width = p.width;
        f->height = p.height;
        f->quality = c->global_quality;
        if (av_frame_get_buffer(f, 0) == 0) {
            const uint8_t* const* planes = p.data();
            const int32_t* strides = p.strides();
            for (int i = 0; i < 3; ++i) {
                const int rows = i == 0 ? p.height : (p.height + 1) / 2;
                const int bytes = i == 0 ? p.width : p.chromaWidth();
                for (int r = 0; r < rows; ++r)
                    std::copy_n(planes[i] + size_t(r) * strides[i], bytes,
                                f->data[i] + size_t(r) * f->linesize[i]);
            }
            if (avcodec_send_frame(c, f) == 0 && avcodec_send_frame(c, nullptr) == 0 &&
                avcodec_receive_packet(c, packet) == 0)
                out.assign(packet->data, packet->data + packet->size);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

struct DecodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// The brightness of a JPEG as libjpeg decodes it, row after row; empty
// when it does not decode.
std::vector<uint8_t> brightnessOf(std::span<const uint8_t> jpeg, int& width, int& height) {
    jpeg_decompress_struct d{};
    DecodeError error{};
    d.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
    };
    std::vector<uint8_t> out;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    width = static_cast<int>(d.output_width);
    height = static_cast<int>(d.output_height);
    out.resize(size_t(width) * height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + size_t(d.output_scanline) * width;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

struct QuantiserCase {
    const char* name;
    int quantiser;
};

const QuantiserCase kQuantisers[] = {
    {"finest", 1}, {"fine", 3}, {"theDefaultPreset", 8}, {"coarse", 19}, {"coarsest", 31}};

class JpegQuantisation : public testing::TestWithParam<QuantiserCase> {};

TEST_P(JpegQuantisation, IsFfmpegsAtTheSameQuantiser) {
    Planes p = glyphLike(64, 48);
    const std::vector<uint8_t> reference = ffmpegFrame(p, GetParam().quantiser);
    if (reference.empty()) GTEST_SKIP() << "no Motion JPEG encoder in this FFmpeg";
    JpegFrames frames(p.width, p.height, GetParam().quantiser);
    const std::span<const uint8_t> ours = frames.encode(p.data(), p.strides());
    ASSERT_FALSE(ours.empty());
    const auto theirs = quantisationOf(reference.data(), reference.size());
    ASSERT_EQ(theirs.size(), 1u) << "one table for the three planes";
    EXPECT_EQ(quantisationOf(ours.data(), ours.size()), theirs);
    const auto table = JpegFrames::table(GetParam().quantiser);
    EXPECT_EQ(std::vector<unsigned>(table.begin(), table.end()), theirs[0]);
}

GLW_TEST_TABLE(JpegQuantisation, kQuantisers);

struct SizeCase {
    const char* name;
    int width, height;
};

const SizeCase kSizes[] = {{"onePixel", 1, 1},
                           {"twoByTwo", 2, 2},
                           {"wholeMacroblock", 16, 16},
                           {"oddBothWays", 15, 17},
                           {"wideAndLow", 33, 7},
                           {"theDefaultPresetAt640x480", 714, 532},
                           {"oneMacroblockAndOne", 17, 1}};

class JpegFrameSizes : public testing::TestWithParam<SizeCase> {};

// At the finest quantiser each frame decodes to its own size and close to
// its brightness, the last row and column included (the blocks past them
// repeat them, nothing else).
TEST_P(JpegFrameSizes, DecodeToThePictureTheyWereMadeFrom) {
    const SizeCase& size = GetParam();
    Planes p = glyphLike(size.width, size.height);
    JpegFrames frames(size.width, size.height, 2);
    for (int pass = 0; pass < 2; ++pass) {
        // A second frame through the same encoder comes out the same.
        const std::span<const uint8_t> jpeg = frames.encode(p.data(), p.strides());
        ASSERT_FALSE(jpeg.empty());
        int w = 0, h = 0;
        const std::vector<uint8_t> y = brightnessOf(jpeg, w, h);
        ASSERT_EQ(w, size.width);
        ASSERT_EQ(h, size.height);
        int worst = 0;
        for (size_t i = 0; i < y.size(); ++i)
            worst = std::max(worst, std::abs(int(y[i]) - int(p.y[i])));
        EXPECT_LE(worst, 24) << "pass " << pass;
        double error = 0;
        for (size_t i = 0; i < y.size(); ++i)
            error += std::abs(int(y[i]) - int(p.y[i]));
        EXPECT_LE(error / y.size(), 4.0) << "pass " << pass;
    }
}

// A flat frame stays flat to its edges: the blocks past the last row and
// column carry no other level into them.
TEST_P(JpegFrameSizes, FlatFramesStayFlat) {
    Planes p(GetParam().width, GetParam().height);
    std::fill(p.y.begin(), p.y.end(), 235);
    std::fill(p.u.begin(), p.u.end(), 128);
    std::fill(p.v.begin(), p.v.end(), 128);
    JpegFrames frames(p.width, p.height, 8);
    const std::span<const uint8_t> jpeg = frames.encode(p.data(), p.strides());
    int w = 0, h = 0;
    const std::vector<uint8_t> y = brightnessOf(jpeg, w, h);
    ASSERT_EQ(y.size(), p.y.size());
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], 235, 1) << "row " << i / w << ", column " << i % w;
}

GLW_TEST_TABLE(JpegFrameSizes, kSizes);

} // namespace
} // namespace glw
