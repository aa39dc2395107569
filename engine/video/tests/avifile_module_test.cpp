// The Windows video module over AVIFile (engine/video/module_windows/),
// run under Wine: frames written through the module's table and read back
// through it, the AVI files the Linux module writes, damaged files and
// frame sizes no file backs. What the module answers is checked against the
// platform's own calls where they can tell (the stream's rate, what a
// compressor takes).
//
// The fixtures in data/linux/ were written on Linux by the engine's FFmpeg
// module: "glw bmp2avi" over bitmaps of patternPixel (raw-10x6-3frames.avi:
// 10 x 6, 3 frames, 12 frames a second, raw; mjpeg-16x16-2frames.avi: 16 x
// 16, 2 frames, --codec mjpeg --quality 90).
#include "video/avi_errors.h"
#include "video/module/video_module.h"

#include "testsupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <windows.h>

#include <psapi.h>
#include <vfw.h>

namespace {

using glw::test::readFile;
using glw::test::TempDir;
using glw::test::writeFile;
namespace av = glw::av;

const glw_video_module_table& module() {
    static const glw_video_module_table* table = glw_video_module(sizeof(glw_video_module_table));
    return *table;
}

int64_t strideOf(int64_t width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

// The colour of pixel (x, y), y from the top, of frame f: B, G, R.
void patternPixel(int x, int y, int f, uint8_t* bgr) {
    bgr[0] = static_cast<uint8_t>((x * 37 + f * 50) & 255);
    bgr[1] = static_cast<uint8_t>((y * 59 + f * 20) & 255);
    bgr[2] = static_cast<uint8_t>((x * y * 7 + f * 90) & 255);
}

// A bitmap and the bytes it lends.
struct Bitmap {
    std::vector<uint8_t> info; // header and colour table
    std::vector<uint8_t> pixels;
    glw_video_bitmap lent() const {
        glw_video_bitmap b{};
        std::memcpy(b.infoHeader, info.data(), 40);
        b.info = info.data();
        b.infoSize = info.size();
        b.pixels = pixels.data();
        b.pixelSize = pixels.size();
        return b;
    }
};

std::vector<uint8_t> infoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
    std::vector<uint8_t> h(40 + 4 * colours, 0);
    const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(h.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    h[12] = 1;
    h[14] = static_cast<uint8_t>(bits);
    put32(20, static_cast<uint32_t>(strideOf(width, bits) * (height < 0 ? -height : height)));
    put32(32, colours);
    return h;
}

// Frame f of the pattern as a 24-bit bitmap, bottom row first, or top row
// first when topDown.
Bitmap patternFrame(int width, int height, int f, bool topDown = false) {
    Bitmap b;
    b.info = infoHeader(width, topDown ? -height : height, 24, 0);
    const int64_t stride = strideOf(width, 24);
    b.pixels.assign(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            patternPixel(x, y, f,
                         b.pixels.data() + (topDown ? y : height - 1 - y) * stride + 3 * x);
    return b;
}

// What the reader must give for frame f: the 24-bit pixels bottom-up.
std::vector<uint8_t> expectedPixels(int width, int height, int f) {
    return patternFrame(width, height, f).pixels;
}

// Writes frames through the table into path: 0 or the first failing
// answer.
int32_t writeVideo(const std::string& path, const char* codec, int32_t rateNum, int32_t rateDen,
                   const std::vector<Bitmap>& frames, int32_t width, int32_t height) {
    const auto& m = module();
    glw_avi_writer* w = m.writerCreate();
    if (!w) return GLW_VIDEO_OUT_OF_MEMORY;
    int32_t r = m.writerOpen(w, path.c_str());
    if (r == 0)
        r = rateDen == 1 ? m.writerCreateStream(w, width, height, rateNum)
                         : m.writerCreateStreamAtRate(w, width, height, rateNum, rateDen);
    const glw_video_compression options{codec, -1, 0, 0};
    if (r == 0) r = m.writerCompress(w, &options);
    if (r == 0) {
        const glw_video_bitmap first = frames.front().lent();
        r = m.writerSetFormat(w, &first);
    }
    for (size_t i = 0; r == 0 && i < frames.size(); ++i) {
        const glw_video_bitmap b = frames[i].lent();
        r = m.writerWrite(w, static_cast<int64_t>(i) + 1, &b);
    }
    const int32_t closing = m.writerRelease(w);
    m.writerDestroy(w);
    return r != 0 ? r : closing;
}

struct ReadBack {
    int32_t open = -1, decoder = -1, next = 0;
    glw_video_stream stream{};
    std::vector<std::vector<uint8_t>> dibs; // header and pixels
    std::vector<int64_t> indices;
};

ReadBack readVideo(const std::string& path) {
    const auto& m = module();
    ReadBack out;
    glw_avi_reader* r = m.readerCreate();
    out.open = m.readerOpen(r, path.c_str(), &out.stream);
    if (out.open == 0) out.decoder = m.readerOpenDecoder(r);
    if (out.open == 0 && out.decoder == 0) {
        for (;;) {
            const uint8_t* dib = nullptr;
            size_t size = 0;
            int64_t index = -1;
            out.next = m.readerNext(r, &dib, &size, &index);
            if (out.next != 0 || !dib) break;
            out.dibs.emplace_back(dib, dib + size);
            out.indices.push_back(index);
        }
    }
    m.readerDestroy(r);
    return out;
}

// The header every frame the reader gives must carry.
void expectPackedHeader(const std::vector<uint8_t>& dib, int32_t width, int32_t height) {
    ASSERT_GE(dib.size(), 40u);
    int32_t w = 0, h = 0, size = 0;
    uint16_t bits = 0;
    uint32_t compression = 1;
    std::memcpy(&size, dib.data(), 4);
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    std::memcpy(&compression, dib.data() + 16, 4);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height); // bottom-up
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(compression, 0u);
    EXPECT_EQ(dib.size(), 40 + static_cast<size_t>(strideOf(width, 24) * height));
}

// The rate the platform reads from the file's stream header.
std::pair<DWORD, DWORD> rateOf(const std::string& path) {
    AVIFileInit();
    PAVISTREAM s = nullptr;
    std::pair<DWORD, DWORD> rate{0, 0};
    const std::wstring wide(path.begin(), path.end());
    if (SUCCEEDED(AVIStreamOpenFromFileW(&s, wide.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr))) {
        AVISTREAMINFOW info{};
        if (SUCCEEDED(AVIStreamInfoW(s, &info, sizeof info))) rate = {info.dwRate, info.dwScale};
        AVIStreamRelease(s);
    }
    AVIFileExit();
    return rate;
}

// The stream's format as the platform reads it: biCompression and
// biBitCount.
std::pair<DWORD, WORD> formatOf(const std::string& path) {
    AVIFileInit();
    PAVISTREAM s = nullptr;
    std::pair<DWORD, WORD> format{DWORD(-1), 0};
    const std::wstring wide(path.begin(), path.end());
    if (SUCCEEDED(AVIStreamOpenFromFileW(&s, wide.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr))) {
        std::vector<uint8_t> bytes(40 + 256 * 4);
        LONG size = static_cast<LONG>(bytes.size());
        if (SUCCEEDED(AVIStreamReadFormat(s, 0, bytes.data(), &size)) && size >= 40) {
            std::memcpy(&format.first, bytes.data() + 16, 4);
            std::memcpy(&format.second, bytes.data() + 14, 2);
        }
        AVIStreamRelease(s);
    }
    AVIFileExit();
    return format;
}

// --- full frames, written and read back byte for byte ---------------------

struct RawCase {
    const char* name;
    int32_t width, height, frames;
    int32_t rateNum, rateDen;
    bool topDown; // the bitmaps lent are top row first
};

const RawCase kRawCases[] = {
    {"oneFrame16x8At24", 16, 8, 1, 24, 1, false},
    {"thirtyFrames16x8At25", 16, 8, 30, 25, 1, false},
    {"oddWidth7x5At30000over1001", 7, 5, 30, 30000, 1001, false},
    {"oddWidth33x17OneFrameAt25", 33, 17, 1, 25, 1, false},
    {"onePixelThreeFramesAt24", 1, 1, 3, 24, 1, false},
    {"wide101x3At30000over1001", 101, 3, 2, 30000, 1001, false},
    {"topDownBitmaps9x4At24", 9, 4, 3, 24, 1, true},
};

class RawRoundTrip : public testing::TestWithParam<RawCase> {};

TEST_P(RawRoundTrip, GivesBackEveryFrameByteForByte) {
    const RawCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("video.avi");
    std::vector<Bitmap> frames;
    for (int f = 0; f < c.frames; ++f)
        frames.push_back(patternFrame(c.width, c.height, f, c.topDown));
    ASSERT_EQ(writeVideo(path, "raw", c.rateNum, c.rateDen, frames, c.width, c.height), 0);

    EXPECT_EQ(rateOf(path), std::make_pair(DWORD(c.rateNum), DWORD(c.rateDen)));
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    EXPECT_EQ(back.stream.start, 0);
    EXPECT_EQ(back.stream.length, c.frames);
    EXPECT_EQ(back.stream.width, c.width);
    EXPECT_EQ(back.stream.height, c.height);
    ASSERT_EQ(back.decoder, 0);
    EXPECT_EQ(back.next, 0);
    ASSERT_EQ(back.dibs.size(), static_cast<size_t>(c.frames));
    for (int f = 0; f < c.frames; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(back.indices[f], f);
        expectPackedHeader(back.dibs[f], c.width, c.height);
        const std::vector<uint8_t> pixels(back.dibs[f].begin() + 40, back.dibs[f].end());
        EXPECT_EQ(pixels, expectedPixels(c.width, c.height, f));
    }
}

GLW_TEST_TABLE(RawRoundTrip, kRawCases);

// A position left out is a dropped frame: the stream keeps its place and
// the reader passes over it, the frames after keeping their indices.
TEST(AviFilePositions, APositionLeftOutIsPassedOver) {
    TempDir dir;
    const std::string path = dir.file("gap.avi");
    const auto& m = module();
    glw_avi_writer* w = m.writerCreate();
    ASSERT_EQ(m.writerOpen(w, path.c_str()), 0);
    ASSERT_EQ(m.writerCreateStream(w, 6, 4, 24), 0);
    const glw_video_compression options{"raw", -1, 0, 0};
    ASSERT_EQ(m.writerCompress(w, &options), 0);
    const std::vector<Bitmap> frames = {patternFrame(6, 4, 0), patternFrame(6, 4, 1),
                                        patternFrame(6, 4, 2)};
    const glw_video_bitmap first = frames[0].lent();
    ASSERT_EQ(m.writerSetFormat(w, &first), 0);
    const int64_t positions[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        const glw_video_bitmap b = frames[i].lent();
        ASSERT_EQ(m.writerWrite(w, positions[i], &b), 0) << i;
    }
    ASSERT_EQ(m.writerRelease(w), 0);
    m.writerDestroy(w);
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    EXPECT_EQ(back.stream.length, 4);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.indices[i], positions[i] - 1);
        EXPECT_EQ(std::vector<uint8_t>(back.dibs[i].begin() + 40, back.dibs[i].end()),
                  expectedPixels(6, 4, i));
    }
}

// --- compressors ------------------------------------------------------------

// Whether the machine's compressor of that four-character code compresses
// 24-bit frames, as the platform says.
bool compresses24(DWORD fourcc) {
    HIC ic = ICOpen(ICTYPE_VIDEO, fourcc, ICMODE_COMPRESS);
    if (!ic) return false;
    BITMAPINFOHEADER in{};
    in.biSize = sizeof in;
    in.biWidth = 64;
    in.biHeight = 48;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biCompression = BI_RGB;
    const bool takes = ICCompressQuery(ic, &in, nullptr) == ICERR_OK;
    ICClose(ic);
    return takes;
}

bool compressorOfRleInstalled() {
    HIC ic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('m', 'r', 'l', 'e'), ICMODE_COMPRESS);
    if (ic) ICClose(ic);
    return ic != nullptr;
}

const glw_video_codec* listed(const std::string& name) {
    int32_t count = 0;
    const glw_video_codec* codecs = module().codecs(&count);
    for (int32_t i = 0; i < count; ++i)
        if (name == codecs[i].name) return &codecs[i];
    return nullptr;
}

TEST(AviFileCodecs, RawComesFirstThenCompressorsOf24BitFrames) {
    int32_t count = 0;
    const glw_video_codec* codecs = module().codecs(&count);
    ASSERT_GE(count, 1);
    EXPECT_STREQ(codecs[0].name, "raw");
    EXPECT_STREQ(codecs[0].label, "Images pleines (non compressées)");
    for (int32_t i = 1; i < count; ++i) {
        SCOPED_TRACE(codecs[i].name);
        EXPECT_STRNE(codecs[i].name, "raw");
        EXPECT_STRNE(codecs[i].label, "");
    }
}

// The compressors of the engine's list that an AVIFile machine may have:
// offered and giving frames back within the tolerance when the machine's
// compressor takes 24-bit frames, refused as no compressor otherwise (Wine
// 8.0's Video 1 and Cinepak decompress only).
struct CompressorCase {
    const char* name;
    const char* codec;
    DWORD fourcc;
    int tolerance; // the largest mean difference of a colour channel
};

const CompressorCase kCompressorCases[] = {
    {"videoOne", "msvideo1", mmioFOURCC('m', 's', 'v', 'c'), 24},
    {"cinepak", "cinepak", mmioFOURCC('c', 'v', 'i', 'd'), 24},
};

class AviFileCompressor : public testing::TestWithParam<CompressorCase> {};

TEST_P(AviFileCompressor, WritesWhatItIsOfferedFor) {
    const CompressorCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("video.avi");
    const int width = 32, height = 16, count = 4;
    std::vector<Bitmap> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(patternFrame(width, height, f));
    const int32_t written = writeVideo(path, c.codec, 25, 1, frames, width, height);
    if (!compresses24(c.fourcc)) {
        EXPECT_EQ(listed(c.codec), nullptr);
        EXPECT_EQ(written, av::kAviErrNoCompressor);
        return;
    }
    ASSERT_NE(listed(c.codec), nullptr);
    ASSERT_EQ(written, 0);
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        expectPackedHeader(back.dibs[f], width, height);
        const std::vector<uint8_t> want = expectedPixels(width, height, f);
        int64_t difference = 0;
        for (size_t i = 0; i < want.size(); ++i)
            difference += std::abs(int(back.dibs[f][40 + i]) - int(want[i]));
        EXPECT_LE(difference / int64_t(want.size()), c.tolerance) << "frame " << f;
    }
}

GLW_TEST_TABLE(AviFileCompressor, kCompressorCases);

// An 8-bit bitmap of a colour table of 16 colours, pixel (x, y) of frame f
// taking colour (x + y + f) % 16.
Bitmap paletteFrame(int width, int height, int f, uint32_t tableSeed) {
    Bitmap b;
    b.info = infoHeader(width, height, 8, 16);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t colour = (i * 0x0F1F2Fu + tableSeed) & 0xFFFFFF;
        std::memcpy(b.info.data() + 40 + 4 * i, &colour, 4);
    }
    const int64_t stride = strideOf(width, 8);
    b.pixels.assign(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.pixels[(height - 1 - y) * stride + x] = static_cast<uint8_t>((x + y + f) % 16);
    return b;
}

// The 24-bit pixels of paletteFrame, bottom-up.
std::vector<uint8_t> paletteExpected(int width, int height, int f, uint32_t tableSeed) {
    const int64_t stride = strideOf(width, 24);
    std::vector<uint8_t> out(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t i = static_cast<uint32_t>((x + y + f) % 16);
            const uint32_t colour = (i * 0x0F1F2Fu + tableSeed) & 0xFFFFFF;
            uint8_t* p = out.data() + (height - 1 - y) * stride + 3 * x;
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
    return out;
}

// Microsoft RLE compresses 8-bit frames only: it is not offered, but asked
// for by name it takes 8-bit bitmaps sharing the first one's colour table,
// losslessly.
struct RleCase {
    const char* name;
    bool trueColourFirst;  // the first bitmap is 24 bits
    bool otherTableSecond; // the second bitmap has another colour table
    int32_t setFormat, secondWrite;
};

const RleCase kRleCases[] = {
    {"eightBitFramesComeBackExactly", false, false, 0, 0},
    {"trueColourIsNotTaken", true, false, av::kAviErrBadFormat, 0},
    {"anotherColourTableIsRefused", false, true, 0, av::kAviErrBadFormat},
};

class AviFileRle : public testing::TestWithParam<RleCase> {};

TEST_P(AviFileRle, TakesEightBitFramesOfOneColourTable) {
    const RleCase& c = GetParam();
    if (!compressorOfRleInstalled()) GTEST_SKIP() << "no Microsoft RLE compressor here";
    EXPECT_EQ(listed("msrle"), nullptr);
    TempDir dir;
    const std::string path = dir.file("rle.avi");
    const int width = 20, height = 10, count = 3;
    const auto& m = module();
    glw_avi_writer* w = m.writerCreate();
    ASSERT_EQ(m.writerOpen(w, path.c_str()), 0);
    ASSERT_EQ(m.writerCreateStream(w, width, height, 10), 0);
    const glw_video_compression options{"msrle", -1, 0, 0};
    ASSERT_EQ(m.writerCompress(w, &options), 0);
    const Bitmap first = c.trueColourFirst ? patternFrame(width, height, 0)
                                           : paletteFrame(width, height, 0, 0x102030);
    const glw_video_bitmap lentFirst = first.lent();
    EXPECT_EQ(m.writerSetFormat(w, &lentFirst), c.setFormat);
    if (c.setFormat == 0) {
        for (int f = 0; f < count; ++f) {
            const Bitmap b =
                paletteFrame(width, height, f, c.otherTableSecond && f == 1 ? 0x405060 : 0x102030);
            const glw_video_bitmap lent = b.lent();
            EXPECT_EQ(m.writerWrite(w, f + 1, &lent), f == 1 ? c.secondWrite : 0) << f;
        }
    }
    EXPECT_EQ(m.writerRelease(w), 0);
    m.writerDestroy(w);
    if (c.setFormat != 0 || c.secondWrite != 0) return;

    // The stream the platform reads is run-length encoded.
    EXPECT_EQ(formatOf(path).first, DWORD(BI_RLE8));
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        SCOPED_TRACE(f);
        expectPackedHeader(back.dibs[f], width, height);
        const std::vector<uint8_t> pixels(back.dibs[f].begin() + 40, back.dibs[f].end());
        EXPECT_EQ(pixels, paletteExpected(width, height, f, 0x102030));
    }
}

GLW_TEST_TABLE(AviFileRle, kRleCases);

// --- the AVI files of the Linux module --------------------------------------

std::string linuxFixture(const char* name) {
    return std::string(GLW_VIDEO_TEST_DATA) + "/linux/" + name;
}

TEST(LinuxAviFiles, FullFramesReadBackExactly) {
    const ReadBack back = readVideo(linuxFixture("raw-10x6-3frames.avi"));
    ASSERT_EQ(back.open, 0);
    EXPECT_EQ(back.stream.start, 0);
    EXPECT_EQ(back.stream.length, 3);
    EXPECT_EQ(back.stream.width, 10);
    EXPECT_EQ(back.stream.height, 6);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(back.indices[f], f);
        expectPackedHeader(back.dibs[f], 10, 6);
        const std::vector<uint8_t> pixels(back.dibs[f].begin() + 40, back.dibs[f].end());
        EXPECT_EQ(pixels, expectedPixels(10, 6, f));
    }
}

// Wine 8.0 has no Motion JPEG decompressor: the stream opens and is
// described, and no decompressor takes it. A machine that has one gives the
// frames, close to the pictures.
TEST(LinuxAviFiles, MotionJpegNeedsADecompressor) {
    const ReadBack back = readVideo(linuxFixture("mjpeg-16x16-2frames.avi"));
    ASSERT_EQ(back.open, 0);
    EXPECT_EQ(back.stream.length, 2);
    EXPECT_EQ(back.stream.width, 16);
    EXPECT_EQ(back.stream.height, 16);
    HIC decoder = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), ICMODE_DECOMPRESS);
    if (!decoder) {
        EXPECT_EQ(back.decoder, av::kAviErrNoCompressor);
        EXPECT_TRUE(back.dibs.empty());
        return;
    }
    ICClose(decoder);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        expectPackedHeader(back.dibs[f], 16, 16);
        const std::vector<uint8_t> want = expectedPixels(16, 16, f);
        int64_t difference = 0;
        for (size_t i = 0; i < want.size(); ++i)
            difference += std::abs(int(back.dibs[f][40 + i]) - int(want[i]));
        EXPECT_LE(difference / int64_t(want.size()), 24) << "frame " << f;
    }
}

// --- bitmaps of other kinds, converted on the way ---------------------------

// A 32-bit BI_RGB bitmap of frame f, its fourth bytes set.
Bitmap pattern32(int width, int height, int f) {
    Bitmap b;
    b.info = infoHeader(width, height, 32, 0);
    b.pixels.assign(static_cast<size_t>(4 * width * height), 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            patternPixel(x, y, f, b.pixels.data() + ((height - 1 - y) * width + x) * 4);
    return b;
}

struct ConvertedCase {
    const char* name;
    Bitmap (*frame)(int f);
    std::vector<uint8_t> (*expected)(int f); // 24-bit pixels, bottom-up
    int32_t width, height;
    uint16_t storedBits; // what the platform reads in the stream's format
};

// A 16-bit 555 bitmap of frame f, and its pixels widened to 24 bits as a
// reader of 5-bit channels does (the top bits repeated below).
Bitmap pattern555(int width, int height, int f) {
    Bitmap b;
    b.info = infoHeader(width, height, 16, 0);
    const int64_t stride = strideOf(width, 16);
    b.pixels.assign(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t bgr[3];
            patternPixel(x, y, f, bgr);
            const uint16_t v =
                static_cast<uint16_t>(((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3));
            std::memcpy(b.pixels.data() + (height - 1 - y) * stride + 2 * x, &v, 2);
        }
    return b;
}

std::vector<uint8_t> expected555(int width, int height, int f) {
    std::vector<uint8_t> out = expectedPixels(width, height, f);
    const int64_t stride = strideOf(width, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 3; ++i) {
                uint8_t& c = out[y * stride + 3 * x + i];
                c = static_cast<uint8_t>((c & 0xF8) | (c >> 5));
            }
    return out;
}

const ConvertedCase kConvertedCases[] = {
    {"sixteenBitsKept", [](int f) { return pattern555(6, 3, f); },
     [](int f) { return expected555(6, 3, f); }, 6, 3, 16},
    {"thirtyTwoBitsStoredAs24", [](int f) { return pattern32(11, 7, f); },
     [](int f) { return expectedPixels(11, 7, f); }, 11, 7, 24},
    {"eightBitsStoredAs24", [](int f) { return paletteFrame(13, 5, f, 0x332211); },
     [](int f) { return paletteExpected(13, 5, f, 0x332211); }, 13, 5, 24},
    // A bitmap of another size than the stream's: each pixel takes the
    // nearest of the bitmap (here every other one).
    {"twiceTheSizeTakesEveryOtherPixel", [](int f) { return patternFrame(16, 10, f); },
     [](int f) {
         const Bitmap big = patternFrame(16, 10, f);
         std::vector<uint8_t> out(static_cast<size_t>(strideOf(8, 24) * 5), 0);
         for (int y = 0; y < 5; ++y)
             for (int x = 0; x < 8; ++x)
                 std::memcpy(out.data() + (4 - y) * strideOf(8, 24) + 3 * x,
                             big.pixels.data() + (9 - 2 * y) * strideOf(16, 24) + 6 * x, 3);
         return out;
     },
     8, 5, 24},
};

class ConvertedRoundTrip : public testing::TestWithParam<ConvertedCase> {};

TEST_P(ConvertedRoundTrip, StoresFullFramesOfTheStreamsSize) {
    const ConvertedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("video.avi");
    std::vector<Bitmap> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back(c.frame(f));
    ASSERT_EQ(writeVideo(path, "raw", 24, 1, frames, c.width, c.height), 0);
    EXPECT_EQ(formatOf(path), std::make_pair(DWORD(BI_RGB), WORD(c.storedBits)));
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        expectPackedHeader(back.dibs[f], c.width, c.height);
        const std::vector<uint8_t> pixels(back.dibs[f].begin() + 40, back.dibs[f].end());
        EXPECT_EQ(pixels, c.expected(f));
    }
}

GLW_TEST_TABLE(ConvertedRoundTrip, kConvertedCases);

// A UTF-8 name is the file's name.
TEST(AviFileNames, AUtf8NameWritesAndReadsThatFile) {
    TempDir dir;
    const std::string path = dir.file("vid\xC3\xA9o \xC3\xA9t\xC3\xA9 \xE2\x82\xAC.avi");
    ASSERT_EQ(writeVideo(path, "raw", 24, 1, {patternFrame(4, 4, 0)}, 4, 4), 0);
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                                                          static_cast<int>(wide.size()))) -
                1);
    EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    const ReadBack back = readVideo(path);
    ASSERT_EQ(back.open, 0);
    ASSERT_EQ(back.decoder, 0);
    ASSERT_EQ(back.dibs.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(back.dibs[0].begin() + 40, back.dibs[0].end()),
              expectedPixels(4, 4, 0));
}

// --- the steps in a wrong order, and what AVIFile cannot do ----------------

struct StepCase {
    const char* name;
    int32_t (*run)(glw_avi_writer* w, const std::string& path);
    int32_t answer;
};

int32_t openAndDescribe(glw_avi_writer* w, const std::string& path, const char* codec) {
    const auto& m = module();
    int32_t r = m.writerOpen(w, path.c_str());
    if (r == 0) r = m.writerCreateStream(w, 8, 8, 24);
    const glw_video_compression options{codec, -1, 0, 0};
    if (r == 0) r = m.writerCompress(w, &options);
    return r;
}

const StepCase kStepCases[] = {
    {"writeBeforeTheFormat",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         const Bitmap b = patternFrame(8, 8, 0);
         const glw_video_bitmap lent = b.lent();
         return module().writerWrite(w, 1, &lent);
     },
     av::kAviErrBadParam},
    {"positionGoingBack",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         const Bitmap b = patternFrame(8, 8, 0);
         const glw_video_bitmap lent = b.lent();
         if (const int32_t r = module().writerSetFormat(w, &lent)) return r;
         if (const int32_t r = module().writerWrite(w, 2, &lent)) return r;
         return module().writerWrite(w, 1, &lent);
     },
     av::kAviErrBadParam},
    {"samePositionTwice",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         const Bitmap b = patternFrame(8, 8, 0);
         const glw_video_bitmap lent = b.lent();
         if (const int32_t r = module().writerSetFormat(w, &lent)) return r;
         if (const int32_t r = module().writerWrite(w, 1, &lent)) return r;
         return module().writerWrite(w, 1, &lent);
     },
     av::kAviErrBadParam},
    {"positionZero",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         const Bitmap b = patternFrame(8, 8, 0);
         const glw_video_bitmap lent = b.lent();
         if (const int32_t r = module().writerSetFormat(w, &lent)) return r;
         return module().writerWrite(w, 0, &lent);
     },
     av::kAviErrBadParam},
    {"noRate",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = module().writerOpen(w, path.c_str())) return r;
         return module().writerCreateStreamAtRate(w, 8, 8, 0, 1);
     },
     av::kAviErrBadParam},
    {"unknownCodec",
     [](glw_avi_writer* w, const std::string& path) { return openAndDescribe(w, path, "h264"); },
     av::kAviErrNoCompressor},
    {"fourBitBitmap",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         Bitmap b;
         b.info = infoHeader(8, 8, 4, 16);
         b.pixels.assign(static_cast<size_t>(strideOf(8, 4) * 8), 0x12);
         const glw_video_bitmap lent = b.lent();
         return module().writerSetFormat(w, &lent);
     },
     av::kAviErrBadFormat},
    {"pixelBlockCutShort",
     [](glw_avi_writer* w, const std::string& path) {
         if (const int32_t r = openAndDescribe(w, path, "raw")) return r;
         Bitmap b = patternFrame(8, 8, 0);
         b.pixels.resize(b.pixels.size() - 1);
         const glw_video_bitmap lent = b.lent();
         return module().writerSetFormat(w, &lent);
     },
     av::kAviErrBadFormat},
    {"matroskaContainer",
     [](glw_avi_writer* w, const std::string& path) {
         return module().writerOpenAs(w, path.c_str(), "matroska");
     },
     av::kAviErrUnsupported},
    {"folderMissing",
     [](glw_avi_writer* w, const std::string& path) {
         return module().writerOpen(w, (path + ".missing\\video.avi").c_str());
     },
     av::kAviErrFileOpen},
};

class AviFileSteps : public testing::TestWithParam<StepCase> {};

TEST_P(AviFileSteps, AnswerTheWritersCode) {
    const StepCase& c = GetParam();
    TempDir dir;
    glw_avi_writer* w = module().writerCreate();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(c.run(w, dir.file("video.avi")), c.answer);
    module().writerDestroy(w);
}

GLW_TEST_TABLE(AviFileSteps, kStepCases);

TEST(AviFileModule, WhatAviFileCannotServeAnswersUnsupported) {
    const auto& m = module();
    glw_media_reader* r = m.mediaReaderCreate();
    ASSERT_NE(r, nullptr);
    glw_media_info info{};
    EXPECT_EQ(m.mediaReaderOpen(r, linuxFixture("raw-10x6-3frames.avi").c_str(), &info),
              av::kAviErrUnsupported);
    int32_t got = 1;
    uint8_t bgr[3];
    EXPECT_EQ(m.mediaReaderNext(r, bgr, 3, &got), av::kAviErrUnsupported);
    EXPECT_EQ(got, 0);
    m.mediaReaderDestroy(r);
    glw_glyph_set* set = reinterpret_cast<glw_glyph_set*>(1);
    const uint8_t codes[] = {'A'};
    EXPECT_EQ(m.glyphsCreate("Courier New", 12, codes, 1, &set), av::kAviErrUnsupported);
    EXPECT_EQ(set, nullptr);
    set = reinterpret_cast<glw_glyph_set*>(1);
    uint32_t slots[256] = {};
    slots[1] = 0x2588;
    EXPECT_EQ(m.glyphsCreateOf("Courier New", 12, slots, &set), av::kAviErrUnsupported);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(m.writerTakes("avi", "raw"), 1);
    EXPECT_EQ(m.writerTakes("mp4", "raw"), 0);
    EXPECT_EQ(m.writerTakes("avi", "h264"), -1);
    glw_avi_writer* w = m.writerCreate();
    EXPECT_EQ(m.writerAddAudio(w, "sound.wav"), GLW_VIDEO_AUDIO_UNREADABLE);
    EXPECT_EQ(m.writerYuvRange(w), -1);
    m.writerDestroy(w);
    // An engine built with a larger table than the module's is refused.
    EXPECT_EQ(glw_video_module(sizeof(glw_video_module_table) + 8), nullptr);
}

// --- damaged files and sizes no file backs ----------------------------------

std::string rawFixtureBytes() {
    return readFile(linuxFixture("raw-10x6-3frames.avi"));
}

// The 32-bit word at offset into the data of the first chunk of that tag.
std::string patched(std::string bytes, const char* tag, size_t offset, uint32_t value) {
    const size_t at = bytes.find(tag);
    if (at == std::string::npos) return {};
    std::memcpy(&bytes[at + 8 + offset], &value, 4);
    return bytes;
}

struct DamagedCase {
    const char* name;
    std::string (*bytes)();
    int32_t open;    // what open answers
    int32_t decoder; // then what openDecoder answers (when open gave 0)
    size_t frames;   // then how many frames come out
};

const DamagedCase kDamagedCases[] = {
    {"notAnAvi", [] { return std::string("ceci n'est pas une vid\xC3\xA9o\n", 27); },
     av::kAviErrFileOpen, 0, 0},
    {"emptyFile", [] { return std::string(); }, av::kAviErrFileOpen, 0, 0},
    {"aBitmap",
     [] {
         const Bitmap b = patternFrame(4, 4, 0);
         std::string bytes("BM", 2);
         bytes.append(12, '\0');
         bytes.append(b.info.begin(), b.info.end());
         bytes.append(b.pixels.begin(), b.pixels.end());
         return bytes;
     },
     av::kAviErrFileOpen, 0, 0},
    {"riffHeaderOnly", [] { return std::string("RIFF\x04\0\0\0AVI ", 12); }, av::kAviErrFileOpen, 0,
     0},
    {"cutInItsHeaders", [] { return rawFixtureBytes().substr(0, 200); }, av::kAviErrFileOpen, 0, 0},
    // No index left: Wine reads no chunk past the indexed ones.
    {"cutInItsFrames", [] { return rawFixtureBytes().substr(0, rawFixtureBytes().size() - 300); },
     0, 0, 0},
    // Frames the index never had are not looked for one by one.
    {"lengthOfTwoBillionFrames", [] { return patched(rawFixtureBytes(), "strh", 32, 0x7FFFFFFFu); },
     0, 0, 3},
    {"formatChunkOf2GB",
     [] {
         std::string bytes = rawFixtureBytes();
         const uint32_t size = 0x7FFFFFF0u;
         std::memcpy(&bytes[bytes.find("strf") + 4], &size, 4);
         return bytes;
     },
     av::kAviErrFileOpen, 0, 0},
    // A frame within what any file may declare, whose chunks hold far less:
    // each is passed over, none read past its end.
    {"frameOf1000x1000ChunksOf180Bytes",
     [] { return patched(patched(rawFixtureBytes(), "strf", 4, 1000), "strf", 8, 1000); }, 0, 0, 0},
    // 192 MB a frame for a file of 6 KB, below the largest frame of any file.
    {"frameOf8000x8000",
     [] { return patched(patched(rawFixtureBytes(), "strf", 4, 8000), "strf", 8, 8000); }, 0,
     av::kAviErrBadFormat, 0},
    {"frameOf30000x30000",
     [] { return patched(patched(rawFixtureBytes(), "strf", 4, 30000), "strf", 8, 30000); }, 0,
     av::kAviErrBadFormat, 0},
    // A largest chunk of 4 GB in the stream's header: AVIFile sizes its
    // chunk buffer by the chunks the index holds, and the frames come out.
    {"chunkBufferOf4GB", [] { return patched(rawFixtureBytes(), "strh", 36, 0xFFFFFF00u); }, 0, 0,
     3},
};

// The bytes the process has committed at its peak.
size_t peakCommitted() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PeakPagefileUsage
               : 0;
}

class AviFileDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(AviFileDamaged, AnswersAnAviErrorWithoutTakingMemoryForIt) {
    const DamagedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("damaged.avi");
    writeFile(path, c.bytes());
    const size_t before = peakCommitted();
    const ReadBack back = readVideo(path);
    EXPECT_EQ(back.open, c.open);
    if (back.open == 0) {
        EXPECT_EQ(back.decoder, c.decoder);
        EXPECT_EQ(back.next, 0);
        EXPECT_EQ(back.dibs.size(), c.frames);
    }
    // Nothing near the frame or the chunk buffer the header declares.
    EXPECT_LT(peakCommitted() - before, size_t{64} << 20);
}

GLW_TEST_TABLE(AviFileDamaged, kDamagedCases);

} // namespace
