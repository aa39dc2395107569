// The BMP reader on every variant it reads, pictures cut short of every
// kind, GIF transparency, and the memory a large BMP costs. The BMP
// fixtures in data/bmp/ are written by make_fixtures.py there (ImageMagick
// for what it writes, byte by byte for the rest) from one reference raster.
#include "core/bitmap_reader.h"
#include "core/picture_reader.h"
#include "core/render_text.h"
#include "glw/default_ramp.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>

// Every operator new of this program counts its bytes while `counting` is
// set: the reader's allocations are measured, not guessed.
namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> liveBytes{0}, peakBytes{0};
} // namespace

void* operator new(size_t size) {
    // A header in front of each block remembers its size for delete.
    auto* block = static_cast<size_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    *block = size;
    if (counting) {
        const int64_t now = liveBytes += static_cast<int64_t>(size);
        int64_t peak = peakBytes;
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return reinterpret_cast<char*>(block) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* block = reinterpret_cast<size_t*>(static_cast<char*>(p) - 16);
    if (counting) liveBytes -= static_cast<int64_t>(*block);
    std::free(block);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

const std::string kBmp = GLW_TEST_DATA "/bmp/";

int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

const int32_t K = rgb(0, 0, 0), W = rgb(255, 255, 255);

// The rasters are written as rows.
// clang-format off

// The reference raster of make_fixtures.py, 5 x 3, with its text in the
// default ramp "MH:. " (levels 0, 78, 130, 182, 255).
const std::vector<int32_t> kReference = {
    K, rgb(200, 30, 4), W, rgb(60, 130, 200), rgb(182, 182, 182),
    rgb(4, 30, 200), K, rgb(130, 130, 130), W, K,
    W, rgb(240, 200, 106), K, rgb(78, 78, 78), W,
};
const char* const kReferenceText = "MH :.\r\nHM: M\r\n .MH \r\n";

// The RLE fixtures skip pixels with delta and end-of-line codes: those take
// colour 0 of the table, white.
const std::vector<int32_t> kRleDelta = {
    W, W, W, W, rgb(182, 182, 182),
    rgb(4, 30, 200), K, rgb(130, 130, 130), W, W,
    W, rgb(240, 200, 106), K, rgb(78, 78, 78), W,
};
const char* const kRleDeltaText = "    .\r\nHM:  \r\n .MH \r\n";

const std::vector<int32_t> kBilevel = {K, W, K, W, W, W, K, K, W, K, K, K, W, W, K};
const char* const kBilevelText = "M M  \r\n MM M\r\nMM  M\r\n";

// clang-format on

struct VariantCase {
    const char* name;
    const char* file;
    const std::vector<int32_t>* raster;
    const char* text;
    int tolerance; // per channel: 16-bit pixels keep 5 or 6 bits
};

const VariantCase kVariants[] = {
    {"oneBit", "bilevel-1bit.bmp", &kBilevel, kBilevelText, 0},
    {"twoBits", "bilevel-2bit.bmp", &kBilevel, kBilevelText, 0},
    {"fourBits", "palette-4bit.bmp", &kReference, kReferenceText, 0},
    {"eightBits", "palette-8bit.bmp", &kReference, kReferenceText, 0},
    {"rle8", "rle8.bmp", &kReference, kReferenceText, 0},
    {"rle8DeltaAndEndOfLine", "rle8-delta.bmp", &kRleDelta, kRleDeltaText, 0},
    {"rle4DeltaAndEndOfLine", "rle4-delta.bmp", &kRleDelta, kRleDeltaText, 0},
    {"sixteenBits555", "rgb-16bit.bmp", &kReference, kReferenceText, 8},
    {"bitfields555", "bitfields-555.bmp", &kReference, kReferenceText, 8},
    {"bitfields565", "bitfields-565.bmp", &kReference, kReferenceText, 8},
    {"twentyFourBits", "rgb-24bit.bmp", &kReference, kReferenceText, 0},
    {"topDown", "topdown-24bit.bmp", &kReference, kReferenceText, 0},
    // Alpha 0 everywhere: the colours as stored, not a white picture.
    {"bitfields8888Alpha0", "bitfields-8888-alpha0.bmp", &kReference, kReferenceText, 0},
    {"os2TwentyFourBits", "os2-24bit.bmp", &kReference, kReferenceText, 0},
    {"os2EightBits", "os2-8bit.bmp", &kReference, kReferenceText, 0},
};

class BmpVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(BmpVariant, ReadsTheReferenceRaster) {
    const VariantCase& c = GetParam();
    const glw::core::Raster p = glw::test::loadPictureFile(kBmp + c.file);
    ASSERT_EQ(p.width, 5);
    ASSERT_EQ(p.height, 3);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR((p.pixels[i] >> shift) & 0xFF, ((*c.raster)[i] >> shift) & 0xFF,
                        c.tolerance)
                << "pixel " << i << ", channel at bit " << shift;

    // The text the picture to text conversion writes for it.
    auto source = glw::core::openPicture(kBmp + c.file);
    glw::core::RenderOptions options;
    options.grid = {5, 3};
    options.characterOfSum = glw::core::charactersBySum(glw::core::rampTable(glw::kDefaultRamp));
    std::string text;
    glw::core::renderText(*source, c.file, options, [&](const glw::core::TextRow& row) {
        text.append(row.characters, static_cast<size_t>(row.columns)) += "\r\n";
        return true;
    });
    EXPECT_EQ(text, c.text);
}

GLW_TEST_TABLE(BmpVariant, kVariants);

// ---- Files cut short: the same error for every kind ----

struct CutCase {
    const char* name;
    std::string file;
};

std::vector<CutCase> cutCases() {
    std::vector<CutCase> cases;
    for (const VariantCase& v : kVariants)
        cases.push_back({v.name, kBmp + v.file});
    cases.push_back({"gif", GLW_TEST_DATA "/quarters.gif"});
    cases.push_back({"gifTransparent", GLW_TEST_DATA "/transparent.gif"});
    return cases;
}
const std::vector<CutCase> kCuts = cutCases();

class CutShort : public testing::TestWithParam<CutCase> {};

TEST_P(CutShort, IsAnInvalidPictureWhereverItIsCut) {
    const std::string whole = glw::test::readFile(GetParam().file);
    glw::test::TempDir dir;
    const std::string file = dir.file("cut");
    // Inside the headers, halfway, one byte short.
    for (size_t length : {size_t{20}, whole.size() / 2, whole.size() - 1}) {
        glw::test::writeFile(file, whole.substr(0, length));
        try {
            glw::test::loadPictureFile(file);
            ADD_FAILURE() << "cut at " << length << " bytes: read as a picture";
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kInvalidPicture) << length;
            EXPECT_STREQ(e.what(), "Image incorrecte (fichier tronqué)") << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CutShort, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// A progressive JPEG is decoded whole by jpeg_start_decompress: libjpeg
// warns of its missing end there, and the warning is a failure.
TEST(CutShortJpeg, ProgressiveIsAnInvalidPicture) {
    glw::test::TempDir dir;
    const std::string ppm = dir.file("p.ppm"), jpg = dir.file("p.jpg");
    std::string pixels = "P6 64 64 255\n";
    for (int i = 0; i < 64 * 64 * 3; ++i)
        pixels += static_cast<char>((i * 7) & 0xFF);
    glw::test::writeFile(ppm, pixels);
    ASSERT_EQ(std::system(("cjpeg -progressive -outfile " + jpg + " " + ppm).c_str()), 0);
    const std::string whole = glw::test::readFile(jpg);
    glw::test::writeFile(jpg, whole.substr(0, whole.size() * 2 / 3));
    try {
        glw::test::loadPictureFile(jpg);
        ADD_FAILURE() << "read as a picture";
    } catch (const glw::BasicError& e) {
        EXPECT_STREQ(e.what(), "Image incorrecte (fichier tronqué)");
    }
}

// ---- GIF ----

// Index 3 (red) is transparent: those pixels take the raster's white.
TEST(Gif, TransparentPixelsAreWhite) {
    const glw::core::Raster p = glw::test::loadPictureFile(GLW_TEST_DATA "/transparent.gif");
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.pixels, (std::vector<int32_t>{K, W, rgb(0, 0, 255), W, W, W}));
}

// ---- Memory ----

// A 24-bit BMP of 3000 x 4000 pixels (36 MB, bottom-up) and one of 3000 x
// 40: the reader allocates the same few hundred KiB for both, never a
// share of the picture.
// ---- A pixel block holding less than its picture ----

// An information block of 40 bytes and four colours: 1 red, 2 green, 3 blue
// (0 black), for a width x height picture.
std::string infoBlock(int width, int height, int bitCount, uint32_t compression) {
    std::string info(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            info[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    info[12] = 1;
    info[14] = static_cast<char>(bitCount);
    put32(16, compression);
    put32(32, 4);
    return info + std::string("\0\0\0\0\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 16);
}

struct ShortCase {
    const char* name;
    int width, height, bitCount;
    uint32_t compression;
    std::string pixels;
    std::string shown; // colour indexes, top row first, read as far as the block goes
};

const ShortCase kShort[] = {
    // Bottom row 1 1 2, then the stream stops without an end of line.
    {"rle8CutInItsFirstRow", 4, 2, 8, glw::core::kBiRle8, std::string("\x02\x01\x01\x02", 4),
     "00001120"},
    // An absolute run that the block ends in the middle of.
    {"rle4CutInAnAbsoluteRun", 4, 2, 4, glw::core::kBiRle4,
     std::string("\x04\x12\0\0\0\x04\x33", 7), "00001212"},
    // Rows of whole words, bottom first: the top row has two of its pixels.
    {"eightBitsCutInTheTopRow", 4, 2, 8, glw::core::kBiRgb,
     std::string("\x01\x02\x03\x01\x03\x03", 6), "33001231"},
};

class ShortPixels : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortPixels, RefusedAsAPictureReadAsFarAsItGoesAsAFrame) {
    const ShortCase& c = GetParam();
    const std::string info = infoBlock(c.width, c.height, c.bitCount, c.compression);
    auto layout = [&] {
        return glw::core::readBitmapLayout(reinterpret_cast<const uint8_t*>(info.data()),
                                           info.size());
    };
    glw::core::BitmapMemory pixels(reinterpret_cast<const uint8_t*>(c.pixels.data()),
                                   c.pixels.size());
    try {
        glw::core::BitmapRowReader refused(layout(), pixels);
        ADD_FAILURE() << "a short pixel block read as a picture";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kInvalidPicture);
    }

    glw::core::BitmapRowReader frame(layout(), pixels,
                                     glw::core::BitmapRowReader::ShortPixels::ColourZero);
    const std::array<uint8_t, 12> colours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::string shown;
    std::vector<uint8_t> row(static_cast<size_t>(c.width) * 3);
    for (int y = 0; y < c.height; ++y) {
        frame.readRow(row.data());
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* p = row.data() + 3 * x;
            int index = 0;
            while (index < 4 && !std::equal(p, p + 3, colours.begin() + 3 * index))
                ++index;
            shown += static_cast<char>('0' + index);
        }
    }
    if (!c.shown.empty())
        EXPECT_EQ(shown, c.shown);
    else
        EXPECT_EQ(shown, std::string(static_cast<size_t>(c.width) * c.height, '0'));
}

GLW_TEST_TABLE(ShortPixels, kShort);

// A declared size far beyond what the block's bytes can draw is refused
// whichever way a short block is read: as a frame it would otherwise be
// blown up from a few bytes to as many megabytes as the header likes.
struct OversizedCase {
    const char* name;
    int width, height, bitCount;
    uint32_t compression;
    std::string pixels;
};

const OversizedCase kOversized[] = {
    // Only the end-of-picture code: a blank picture of 60000 pixels.
    {"rle8BlankPicture", 300, 200, 8, glw::core::kBiRle8, std::string("\0\x01", 2)},
    {"rle4OneRunOf8192Squared", 8192, 8192, 4, glw::core::kBiRle4,
     std::string("\xFF\x12\0\x01", 4)},
    {"fourBitsTwoBytesOf8192Squared", 8192, 8192, 4, glw::core::kBiRgb, std::string("\x12\x34", 2)},
    {"oneBitAHundredBytesOf300By300", 300, 300, 1, glw::core::kBiRgb, std::string(100, '\x55')},
};

class OversizedForTheirBytes : public testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedForTheirBytes, RefusedAsAPictureAndAsAFrame) {
    const OversizedCase& c = GetParam();
    const std::string info = infoBlock(c.width, c.height, c.bitCount, c.compression);
    glw::core::BitmapMemory pixels(reinterpret_cast<const uint8_t*>(c.pixels.data()),
                                   c.pixels.size());
    for (auto mode : {glw::core::BitmapRowReader::ShortPixels::Refuse,
                      glw::core::BitmapRowReader::ShortPixels::ColourZero}) {
        try {
            glw::core::BitmapRowReader reader(
                glw::core::readBitmapLayout(reinterpret_cast<const uint8_t*>(info.data()),
                                            info.size()),
                pixels, mode);
            ADD_FAILURE() << "read in mode " << int(mode);
        } catch (const glw::BasicError& e) {
            EXPECT_EQ(e.number(), glw::kInvalidPicture);
            EXPECT_NE(std::string(e.what()).find("trop grande pour son fichier"), std::string::npos)
                << e.what();
        }
    }
}

GLW_TEST_TABLE(OversizedForTheirBytes, kOversized);

TEST(BmpMemory, StaysFlatWithThePicturesHeight) {
    glw::test::TempDir dir;
    auto peakFor = [&](int height) {
        const std::string file = dir.file("large" + std::to_string(height) + ".bmp");
        const int width = 3000;
        const uint32_t rowBytes = width * 3, size = 54 + rowBytes * height;
        std::string head(54, '\0');
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                head[at + i] = static_cast<char>(v >> (8 * i));
        };
        head[0] = 'B';
        head[1] = 'M';
        put32(2, size);
        put32(10, 54);
        put32(14, 40);
        put32(18, width);
        put32(22, static_cast<uint32_t>(height));
        head[26] = 1;
        head[28] = 24;
        glw::test::writeFile(file, head);
        // The rows read as zeros: black, and no disk taken.
        std::filesystem::resize_file(file, size);

        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        liveBytes = 0;
        peakBytes = 0;
        counting = true;
        {
            auto source = glw::core::openPicture(file);
            source->begin(0, 0);
            for (int y = 0; y < source->height(); ++y)
                source->readRow(row.data());
        }
        counting = false;
        EXPECT_EQ(row[0], 0);
        return peakBytes.load();
    };
    const int64_t small = peakFor(40), large = peakFor(4000);
    EXPECT_GT(small, 0); // the counting works: the reader's window is seen
    EXPECT_EQ(large, small);
    EXPECT_LT(large, int64_t{1} << 20);
}

// The same BMP of 36 MB in memory: its rows are read where they lie, never
// copied, whatever the picture's height.
TEST(BmpMemory, FromBytesReadsThemWhereTheyLie) {
    auto peakFor = [](int height) {
        const int width = 3000;
        const uint32_t rowBytes = width * 3, size = 54 + rowBytes * height;
        std::vector<uint8_t> bytes(size, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(2, size);
        put32(10, 54);
        put32(14, 40);
        put32(18, width);
        put32(22, static_cast<uint32_t>(height));
        bytes[26] = 1;
        bytes[28] = 24;
        // The last row (the top one) in white.
        std::fill(bytes.end() - rowBytes, bytes.end(), uint8_t{255});

        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        uint8_t top = 0;
        liveBytes = 0;
        peakBytes = 0;
        counting = true;
        {
            auto source =
                glw::core::openPicture(glw::core::PictureInput(std::span<const uint8_t>(bytes)));
            source->begin(0, 0);
            for (int y = 0; y < source->height(); ++y) {
                source->readRow(row.data());
                if (y == 0) top = row[0];
            }
        }
        counting = false;
        EXPECT_EQ(top, 255);
        EXPECT_EQ(row[0], 0);
        return peakBytes.load();
    };
    const int64_t small = peakFor(40), large = peakFor(4000);
    EXPECT_GT(small, 0);
    EXPECT_EQ(large, small);
    EXPECT_LT(large, int64_t{64} << 10);
}

} // namespace

// ---- Large pictures: what they read, and what they give ----

namespace {

// Bytes this thread has read through any read call, pread included.
int64_t bytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// The colour index of pixel x of stored row y in the palette pictures:
// blocks of 13 pixels, a run of 7 of one index then 6 that change at every
// pixel, so that RLE takes runs and literal spans in turn.
int colourIndex(int x, int y) {
    const int inBlock = x % 13;
    return inBlock < 7 ? ((x - inBlock) / 7 + y) % 16 : (x + y) % 16;
}

// The red, green, blue of pixel x of stored row y.
std::array<uint8_t, 3> pixelColour(int bits, int x, int y) {
    if (bits == 24)
        return {static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(x * 2 + y),
                static_cast<uint8_t>(x + y)};
    const auto grey = static_cast<uint8_t>(colourIndex(x, y) * 255 / ((1 << bits) - 1));
    return {grey, grey, grey};
}

// A BMP file of a 40-byte header, a table of grey levels (for 8 bits or
// fewer a pixel: 0 to 255 evenly over its colours) and the pixel block.
std::string bitmapFile(int bits, uint32_t compression, int width, int height,
                       const std::string& pixels) {
    const uint32_t colours = bits <= 8 ? 1u << bits : 0;
    const uint32_t offBits = 54 + 4 * colours;
    std::string file(offBits, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(offBits + pixels.size()));
    put32(10, offBits);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<char>(bits);
    put32(30, compression);
    put32(34, static_cast<uint32_t>(pixels.size()));
    put32(46, colours);
    for (uint32_t i = 0; i < colours; ++i)
        put32(54 + 4 * i, 0x010101u * (i * 255 / (colours - 1)));
    return file + pixels;
}

// A BMP of width x height pixels, bottom-up, in the given form.
std::string largeBitmap(int bits, uint32_t compression, int width, int height) {
    std::string pixels;
    if (compression == 0) {
        const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        for (int y = 0; y < height; ++y) {
            std::string row(rowBytes, '\0');
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<size_t>(x);
                if (bits == 24) {
                    const auto c = pixelColour(24, x, y);
                    row[3 * i] = static_cast<char>(c[2]);
                    row[3 * i + 1] = static_cast<char>(c[1]);
                    row[3 * i + 2] = static_cast<char>(c[0]);
                } else if (bits == 8) {
                    row[i] = static_cast<char>(colourIndex(x, y));
                } else { // 4
                    row[i / 2] |=
                        static_cast<char>(x % 2 == 0 ? colourIndex(x, y) << 4 : colourIndex(x, y));
                }
            }
            pixels += row;
        }
    } else {
        // Each block: a run of 7, then a literal span of 6 (3 at least),
        // then the end of the line.
        const bool rle8 = compression == 1;
        for (int y = 0; y < height; ++y) {
            int x = 0;
            while (x < width) {
                const int run = std::min(7, width - x);
                pixels += static_cast<char>(run);
                pixels += static_cast<char>(rle8 ? colourIndex(x, y) : colourIndex(x, y) * 17);
                x += run;
                const int span = std::min(6, width - x);
                if (span == 0) continue;
                EXPECT_GE(span, 3) << "the width leaves a span too short for a literal";
                pixels += '\0';
                pixels += static_cast<char>(span);
                std::string literal;
                for (int i = 0; i < span; ++i)
                    if (rle8)
                        literal += static_cast<char>(colourIndex(x + i, y));
                    else if (i % 2 == 0)
                        literal += static_cast<char>(colourIndex(x + i, y) << 4);
                    else
                        literal.back() |= static_cast<char>(colourIndex(x + i, y));
                if (literal.size() % 2) literal += '\0';
                pixels += literal;
                x += span;
            }
            pixels += std::string("\0\0", 2);
        }
        pixels += std::string("\0\1", 2);
    }
    return bitmapFile(bits, compression, width, height, pixels);
}

struct LargeCase {
    const char* name;
    int bits;
    uint32_t compression;
    bool topDown;
};

const LargeCase kLarge[] = {
    {"twentyFourBitsBottomUp", 24, 0, false},
    {"twentyFourBitsTopDown", 24, 0, true},
    {"eightBits", 8, 0, false},
    {"fourBits", 4, 0, false},
    {"rle8", 8, 1, false},
    {"rle4", 4, 2, false},
};

class LargePicture : public testing::TestWithParam<LargeCase> {};

// Every pixel comes out where it belongs, and the file is read at most
// twice over whatever its form: RLE rows walked bottom-up used to slide
// the reading window back and forth once a row, 131 reads of the file.
TEST_P(LargePicture, EveryPixelAndTheFileReadAtMostTwice) {
    const LargeCase& c = GetParam();
    const int width = 2002, height = 1200; // 2002 = 154 blocks of 13
    glw::test::TempDir dir;
    const std::string file = dir.file(std::string(c.name) + ".bmp");
    std::string bytes = largeBitmap(c.bits, c.compression, width, height);
    if (c.topDown) { // the same rows, stored top row first
        const uint32_t negative = ~static_cast<uint32_t>(height) + 1;
        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = static_cast<char>(negative >> (8 * i));
    }
    glw::test::writeFile(file, bytes);
    ASSERT_GT(bytes.size(), size_t{1} << 20); // past the reader's window

    const int64_t before = bytesReadByThisThread();
    ASSERT_GE(before, 0) << "no /proc/thread-self/io";
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    int wrong = 0;
    {
        auto source = glw::core::openPicture(file);
        source->begin(0, 0);
        ASSERT_EQ(source->width(), width);
        ASSERT_EQ(source->height(), height);
        for (int y = 0; y < height; ++y) {
            source->readRow(row.data());
            const int stored = c.topDown ? y : height - 1 - y;
            for (int x = 0; x < width; ++x) {
                const auto want = pixelColour(c.bits, x, stored);
                if (!std::equal(want.begin(), want.end(), row.begin() + 3 * x) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << " of row " << y;
            }
        }
    }
    const int64_t read = bytesReadByThisThread() - before;
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(read, 2 * static_cast<int64_t>(bytes.size()))
        << "read " << read << " bytes of a file of " << bytes.size();
}

GLW_TEST_TABLE(LargePicture, kLarge);

} // namespace

namespace {

// Random RLE8 codes (runs, literal spans, deltas within a row and across
// rows, early ends of line), with what they draw worked out beside them:
// escape codes fall at every place among the runs the reader passes over
// in blocks.
TEST(RleStream, DrawsWhatItsCodesSay) {
    const int width = 3000, height = 800;
    std::vector<uint8_t> want(static_cast<size_t>(width) * height, 0); // stored rows
    std::string stream;
    uint32_t seed = 12345;
    auto random = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    int y = 0, x = 0;
    while (y < height) {
        const int kind = random(1000);
        const int room = width - x;
        if (kind < 750 && room > 0) { // a run
            const int n = 1 + random(std::min(room, 20));
            const int value = 1 + random(255);
            stream += static_cast<char>(n);
            stream += static_cast<char>(value);
            std::fill_n(want.begin() + static_cast<ptrdiff_t>(y) * width + x, n,
                        static_cast<uint8_t>(value));
            x += n;
        } else if (kind < 900 && room >= 3) { // a literal span
            const int n = 3 + random(std::min(room, 12) - 2);
            stream += '\0';
            stream += static_cast<char>(n);
            for (int i = 0; i < n; ++i) {
                const int value = 1 + random(255);
                stream += static_cast<char>(value);
                want[static_cast<size_t>(y) * width + x + i] = static_cast<uint8_t>(value);
            }
            if (n % 2) stream += '\0';
            x += n;
        } else if (kind < 950 && room > 0) { // a delta right, and down or not
            const int dx = random(std::min(room, 10) + 1);
            const int dy = random(50) == 0 ? 1 + random(2) : 0;
            stream += std::string("\0\2", 2);
            stream += static_cast<char>(dx);
            stream += static_cast<char>(dy);
            x += dx;
            y += dy;
        } else if (kind >= 998 || room == 0) { // the end of the line
            stream += std::string("\0\0", 2);
            x = 0;
            ++y;
        }
    }
    stream += std::string("\0\1", 2);

    const std::string file = bitmapFile(8, 1, width, height, stream); // RLE8
    glw::test::TempDir dir;
    glw::test::writeFile(dir.file("random.bmp"), file);
    ASSERT_GT(file.size(), size_t{256} << 10); // past one reading window

    const std::vector<uint8_t> bytes(file.begin(), file.end());
    const struct {
        const char* name;
        glw::core::PictureInput input;
    } sources[] = {
        {"file", glw::core::PictureInput(dir.file("random.bmp"))},
        {"memory", glw::core::PictureInput(std::span<const uint8_t>(bytes))},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        auto source = glw::core::openPicture(s.input);
        source->begin(0, 0);
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        int wrong = 0;
        for (int top = 0; top < height; ++top) {
            source->readRow(row.data());
            const int stored = height - 1 - top;
            for (int i = 0; i < width; ++i)
                if (row[3 * static_cast<size_t>(i)] !=
                        want[static_cast<size_t>(stored) * width + i] &&
                    wrong++ < 3)
                    ADD_FAILURE() << "pixel " << i << " of stored row " << stored;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
