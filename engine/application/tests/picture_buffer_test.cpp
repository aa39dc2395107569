// The picture buffer, the row scaler, the picture readers and the bitmap
// writer.
#include "application/picture_buffer.h"
#include "core/picture_reader.h"
#include "core/picture_scaler.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

using glw::Picture;
using glw::PictureBuffer;
using glw::test::grey;

// Runs f and returns the number of the first glw::BasicError it throws, or 0 when it returns
// normally; any other exception passes through to the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const glw::BasicError& e) {
        return e.number();
    }
    return 0;
}

// ---- Row scaler: one channel shown, all three carry the same value ----

struct ScaleCase {
    // Each case feeds one grey value per pixel, with all three channels equal, and reads back one
    // channel after checking that the three still agree.
    const char* name;
    int srcW, srcH;
    std::vector<int> src;
    int dstW, dstH;
    glw::ScaleFilter filter;
    std::vector<int> expected;
};

// Worked numbers: areaHalves averages {0, 255, 255, 0} to 127.5, rounded up to 128, and {10, 20,
// 30, 40} to 25; areaThreeToTwo gives (0 + 0.5 × 90) / 1.5 = 30 and (0.5 × 90 + 180) / 1.5 = 150;
// bilinearDoubles samples source positions -0.25, 0.25, 0.75 and 1.25, so the edges clamp to 0 and
// 255 and the middle gives 63.75 → 64 and 191.25 → 191; in areaStraddles target row 1 covers
// source [2/3, 4/3), half of each line, so it gets 100.
const ScaleCase kScaleCases[] = {
    // Shrinking averages the covered area: 2 x 2 blocks.
    {"areaHalves",
     4,
     2,
     {0, 255, 10, 20, 255, 0, 30, 40},
     2,
     1,
     glw::ScaleFilter::Smooth,
     {128, 25}},
    // 3 -> 2: each target pixel covers one and a half source pixels.
    {"areaThreeToTwo", 3, 1, {0, 90, 180}, 2, 1, glw::ScaleFilter::Smooth, {30, 150}},
    // Growing smoothly: bilinear with pixel centres aligned, edges held.
    {"bilinearDoubles", 2, 1, {0, 255}, 4, 1, glw::ScaleFilter::Smooth, {0, 64, 191, 255}},
    {"bilinearDown", 1, 2, {0, 200}, 1, 4, glw::ScaleFilter::Smooth, {0, 50, 150, 200}},
    // Growing by area repeats rows; a row straddling two lines blends them.
    {"areaRepeats", 1, 2, {0, 200}, 1, 4, glw::ScaleFilter::Area, {0, 0, 200, 200}},
    {"areaStraddles", 1, 2, {0, 200}, 1, 3, glw::ScaleFilter::Area, {0, 100, 200}},
    {"identity", 2, 2, {1, 2, 3, 4}, 2, 2, glw::ScaleFilter::Smooth, {1, 2, 3, 4}},
    {"toNothing", 2, 2, {1, 2, 3, 4}, 0, 0, glw::ScaleFilter::Smooth, {}},
};

class Scale : public testing::TestWithParam<ScaleCase> {};

// The callback must come once per target row, in order from 0, carrying dstW RGB triples; the rows
// counter checks the order and, after the last push, that every target row was emitted.
TEST_P(Scale, GivesTheExpectedPixels) {
    const ScaleCase& c = GetParam();
    std::vector<int> got;
    int rows = 0;
    glw::RowScaler scaler(c.srcW, c.srcH, c.dstW, c.dstH, c.filter, [&](int y, const uint8_t* rgb) {
        EXPECT_EQ(y, rows++);
        for (int x = 0; x < c.dstW; ++x) {
            EXPECT_EQ(rgb[3 * x], rgb[3 * x + 1]);
            EXPECT_EQ(rgb[3 * x], rgb[3 * x + 2]);
            got.push_back(rgb[3 * x]);
        }
    });
    // One source row is refilled and pushed per y. No separate finish call follows, so the last
    // target rows must be emitted from within the final push.
    std::vector<uint8_t> row(static_cast<size_t>(c.srcW) * 3);
    for (int y = 0; y < c.srcH; ++y) {
        for (int x = 0; x < c.srcW; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] =
                static_cast<uint8_t>(c.src[static_cast<size_t>(y) * c.srcW + x]);
        scaler.push(row.data());
    }
    EXPECT_EQ(rows, c.dstH);
    EXPECT_EQ(got, c.expected);
}

GLW_TEST_TABLE(Scale, kScaleCases);

// Shrinking: every target pixel is the exact mean of the area it covers,
// rounded half up, whatever the ratios (a direct sum over the covered area,
// in whole numbers, is the reference).
TEST(ScaleRows, ShrinkingGivesTheExactMeanOfTheCoveredArea) {
    struct Sizes {
        int srcW, srcH, dstW, dstH;
    };
    // The fixed seed gives the same pixels on every run.
    std::mt19937 random(11);
    // The sizes mix uneven ratios on each axis, an unchanged axis (40 → 40, 50 → 50) and shrinks
    // to a single pixel; 4097 × 4097 = 16785409 is just past 2^24 = 16777216.
    for (const Sizes& z : {Sizes{37, 23, 7, 5}, Sizes{6, 4, 4, 3}, Sizes{101, 9, 100, 2},
                           Sizes{40, 40, 40, 13}, Sizes{19, 50, 3, 50}, Sizes{5, 5, 1, 1},
                           // A target pixel of more than 2^24 source pixels.
                           Sizes{4097, 4097, 1, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << z.srcW << "x" << z.srcH << " -> " << z.dstW << "x" << z.dstH);
        std::vector<uint8_t> src(static_cast<size_t>(z.srcW) * z.srcH * 3);
        // About a quarter of the bytes are forced to 255 so the sums run high; the rest take a
        // second random draw, cut to its low byte.
        for (auto& v : src)
            v = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random());
        std::vector<uint8_t> got;
        glw::RowScaler scaler(
            z.srcW, z.srcH, z.dstW, z.dstH, glw::ScaleFilter::Smooth,
            [&](int, const uint8_t* rgb) { got.insert(got.end(), rgb, rgb + 3 * z.dstW); });
        for (int y = 0; y < z.srcH; ++y)
            scaler.push(src.data() + static_cast<size_t>(y) * z.srcW * 3);
        // Unit boundaries scaled by dst: source unit s spans [s dst, (s + 1) dst).
        auto overlap = [](int64_t s, int64_t t, int64_t n, int64_t d) {
            // Returns the length shared by source unit s, spanning [s d, (s + 1) d), and target
            // unit t, spanning [t n, (t + 1) n), in steps of 1/(n d); for 3 → 2 (n 3, d 2), source
            // 1 spans [2, 4) and target 0 spans [0, 3), so they share 1, half a source pixel.
            return std::max<int64_t>(0,
                                     std::min((s + 1) * d, (t + 1) * n) - std::max(s * d, t * n));
        };
        std::vector<uint8_t> expected;
        for (int y = 0; y < z.dstH; ++y)
            for (int x = 0; x < z.dstW; ++x)
                for (int c = 0; c < 3; ++c) {
                    int64_t sum = 0;
                    for (int sy = 0; sy < z.srcH; ++sy)
                        for (int sx = 0; sx < z.srcW; ++sx)
                            sum += overlap(sy, y, z.srcH, z.dstH) * overlap(sx, x, z.srcW, z.dstW) *
                                   src[(static_cast<size_t>(sy) * z.srcW + sx) * 3 + c];
                    // A target pixel's weights add up to srcW × srcH in these units, so sum /
                    // total is the area mean, and (2 sum + total) / (2 total) rounds it half up: a
                    // mean of 127.5 gives (255 t + t) / (2 t) = 128.
                    const int64_t total = int64_t{z.srcW} * z.srcH;
                    expected.push_back(static_cast<uint8_t>((2 * sum + total) / (2 * total)));
                }
        EXPECT_EQ(got, expected);
    }
}

// With a target width of 0 each callback carries no pixels, yet both target rows must still be
// announced across the 4 pushes.
TEST(ScaleRows, ZeroWidthStillGivesEveryRow) {
    int rows = 0;
    glw::RowScaler scaler(4, 4, 0, 2, glw::ScaleFilter::Smooth,
                          [&](int, const uint8_t*) { ++rows; });
    const uint8_t row[12] = {};
    for (int i = 0; i < 4; ++i)
        scaler.push(row);
    EXPECT_EQ(rows, 2);
}

// ---- The buffer ----

Picture picture(int w, int h, std::vector<int32_t> pixels) {
    return Picture{w, h, std::move(pixels)};
}

TEST(Buffer, AssignClearAndRemoveThePicture) {
    PictureBuffer b;
    EXPECT_EQ(b.width(), 0);
    b.assignPicture(picture(2, 1, {0x000000, 0x0000FF}));
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.height(), 1);
    EXPECT_EQ(b.pixel(1, 0), 0x0000FF);
    // The green pixel goes only into the raster; clear repaints white and then the assigned
    // picture, so (0, 0) is black again.
    b.setPixel(0, 0, 0x00FF00);
    b.clear(); // white, then the picture again
    EXPECT_EQ(b.pixel(0, 0), 0x000000);
    b.assignPicture(std::nullopt); // keeps the size, all white
    EXPECT_FALSE(b.hasPicture());
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.pixel(0, 0), glw::kWhite);
    EXPECT_EQ(b.pixel(1, 0), glw::kWhite);
}

TEST(Buffer, SetSizeKeepsWhatLiesInsideAndUncoversWhite) {
    PictureBuffer b;
    b.setSize(2, 2);
    b.setPixel(0, 0, 1);
    b.setPixel(1, 1, 2);
    b.setPixel(5, 5, 3); // outside: ignored
    b.setPixel(-1, 0, 3);
    // Shrinking to 3 × 1 keeps the top row's overlap and drops (1, 1); growing back to 3 × 2
    // afterwards does not bring it back.
    b.setSize(3, 1);
    EXPECT_EQ(b.pixel(0, 0), 1);
    EXPECT_EQ(b.pixel(2, 0), glw::kWhite);
    b.setSize(3, 2);
    EXPECT_EQ(b.pixel(1, 1), glw::kWhite); // cut off before, white now
    EXPECT_EQ(errorOf([&] { b.setSize(-1, 2); }), glw::kInvalidPropertyValue);
    // 1 << 20 squared is 2^40 pixels, reported as kOutOfMemory; after both failures the buffer
    // keeps its earlier 3-pixel width.
    EXPECT_EQ(errorOf([&] { b.setSize(1 << 20, 1 << 20); }), glw::kOutOfMemory);
    EXPECT_EQ(b.width(), 3); // still usable
}

TEST(Buffer, StretchDrawScalesThePictureIntoTheRaster) {
    PictureBuffer b;
    b.assignPicture(picture(2, 2, {grey(0), grey(100), grey(200), grey(50)}));
    b.setSize(4, 4);
    // With Area and twice the size each source pixel fills a 2 × 2 block: source (1, 0) covers
    // target x 2 to 3 of rows 0 to 1, hence grey(100) at (3, 0).
    b.stretchDraw(0, 0, 4, 4, 0, 0, 2, 2, glw::ScaleFilter::Area);
    EXPECT_EQ(b.pixel(0, 0), grey(0));
    EXPECT_EQ(b.pixel(3, 0), grey(100));
    EXPECT_EQ(b.pixel(1, 3), grey(200));
    EXPECT_EQ(b.pixel(3, 3), grey(50));
    // Into a part of the raster; what falls outside is dropped.
    b.stretchDraw(3, 3, 2, 2, 0, 0, 2, 2);
    // Only target (3, 3) of the 2 × 2 destination placed at (3, 3) lies inside the 4 × 4 raster,
    // and it takes source (0, 0), grey(0); this call uses the default filter, and raster (0, 0)
    // stays as it was.
    EXPECT_EQ(b.pixel(3, 3), grey(0));
    EXPECT_EQ(b.pixel(0, 0), grey(0));
}

TEST(Buffer, SnapshotNoLongerDependsOnTheBuffer) {
    PictureBuffer b;
    b.setSize(1, 1);
    b.setPixel(0, 0, 7);
    // The snapshot is a separate copy: it still holds 7 after the buffer's pixel becomes 8.
    const Picture shot = b.snapshot();
    b.setPixel(0, 0, 8);
    EXPECT_EQ(shot.pixels, std::vector<int32_t>{7});
}

TEST(Buffer, OnePerThread) {
    // pictureBuffer() gives each thread its own buffer: another thread gets a different address,
    // while repeated calls on one thread return the same one.
    PictureBuffer* mine = &glw::pictureBuffer();
    PictureBuffer* other = nullptr;
    std::thread([&] { other = &glw::pictureBuffer(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &glw::pictureBuffer());
}

// ---- Bitmap writer ----

uint32_t le32(const std::string& s, size_t at) {
    // Reads four bytes at `at` as a little-endian unsigned value; the top byte is widened to
    // uint32_t before the shift by 24, because an int holding 0x80 or more shifted that far would
    // overflow.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(Bitmap, TwentyFourBitsBottomRowFirstRowsPadded) {
    glw::test::TempDir dir;
    const std::string file = dir.file("a.bmp");
    // Red, green / blue, white: rows of 2 pixels are 6 bytes, padded to 8.
    glw::saveBitmap(picture(2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}), file);
    const std::string bytes = glw::test::readFile(file);
    // BMP puts a 14-byte file header and a 40-byte info header first, 54 bytes, followed here by
    // two rows of 8 bytes. Offset 2 holds the file size, 70; offset 10 holds the pixel data
    // offset; offsets 18 and 22 hold width and height; offset 28 holds the bits per pixel.
    ASSERT_EQ(bytes.size(), 54u + 16u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 2), 70u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 18), 2u);
    EXPECT_EQ(le32(bytes, 22), 2u);
    EXPECT_EQ(bytes[28], 24);
    // The picture's bottom row comes first in the file: three bytes per pixel, then two zero bytes
    // that pad the 6 up to 8.
    EXPECT_EQ(bytes.substr(54, 8),
              std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8)); // blue, white
    EXPECT_EQ(bytes.substr(62, 8),
              std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8)); // red, green
}

TEST(Bitmap, ReplacesAFileAndReadsBackPixelForPixel) {
    glw::test::TempDir dir;
    const std::string file = dir.file("b.bmp");
    // The old file's 10000 bytes exceed the new 78-byte bitmap (54 + 2 rows of 9 bytes padded to
    // 12), so the save has to replace it; loading must give back all six values unchanged.
    glw::test::writeFile(file, std::string(10000, 'x'));
    const Picture p = picture(3, 2, {1, 0x123456, 0xFFFFFF, 0, 0xABCDEF, 0x7F7F7F});
    glw::saveBitmap(p, file);
    const Picture back = glw::loadPictureFile(file);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, p.pixels);
}

TEST(Bitmap, MissingFolderIsPathNotFoundAndLeavesNothing) {
    glw::test::TempDir dir;
    // Saving into a subfolder that doesn't exist fails with kPathNotFound, and the subfolder must
    // not have been created.
    EXPECT_EQ(errorOf([&] { glw::saveBitmap(picture(1, 1, {0}), dir.file("no/a.bmp")); }),
              glw::kPathNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// ---- Readers ----

struct FormatCase {
    const char* name;
    const char* file;
    bool exact; // lossless format
};

const FormatCase kFormats[] = {{"png", "p.png", true},
                               {"jpeg", "p.jpg", false},
                               {"gif", "p.gif", true},
                               {"bmp", "p.bmp", true}};

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, DecodesTheFixture) {
    // No QGuiApplication exists in this program: Qt's readers work without one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    glw::test::TempDir dir;
    std::string file = dir.file(GetParam().file);
    // Quarters black, white, grey 128, grey 64, 8 x 8 pixels each.
    std::vector<int32_t> pixels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = grey(y < 8 ? (x < 8 ? 0 : 255) : (x < 8 ? 128 : 64));
    // Qt writes no GIF: that one is checked in.
    if (std::string(GetParam().name) == "gif")
        file = GLW_TEST_DATA "/quarters.gif";
    else
        glw::test::writePicture(file, 16, 16, pixels);
    const Picture p = glw::loadPictureFile(file);
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 16);
    // The sampled indices fall in every quarter: 0 and 68, which is (4, 4), are black; 15 is
    // white; 195, which is (3, 12), is grey 128; 204 and 255 are grey 64.
    for (int i : {0, 15, 255, 17 * 4, 16 * 12 + 3, 16 * 12 + 12}) {
        // A lossy format is compared on the low byte only, within 3 levels; lossless formats must
        // match the whole pixel.
        const int want = pixels[i] & 0xFF, got = p.pixels[i] & 0xFF;
        if (GetParam().exact)
            EXPECT_EQ(p.pixels[i], pixels[i]) << i;
        else
            EXPECT_NEAR(got, want, 3) << i;
    }
}

GLW_TEST_TABLE(Formats, kFormats);

TEST(Readers, TransparencyBlendsOverWhite) {
    glw::test::TempDir dir;
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));   // transparent
    image.setPixel(1, 0, qRgba(0, 0, 0, 128)); // half black
    // Half black over white gives 255 × (1 − 128/255) = 127, so grey(127); the fully transparent
    // pixel shows the white under it.
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("t.png"))));
    const Picture p = glw::loadPictureFile(dir.file("t.png"));
    EXPECT_EQ(p.pixels[0], glw::kWhite);
    EXPECT_EQ(p.pixels[1], grey(127));
}

TEST(Readers, SixteenBitSamplesRoundToEightBits) {
    glw::test::TempDir dir;
    QImage image(3, 1, QImage::Format_Grayscale16);
    auto* line = reinterpret_cast<quint16*>(image.scanLine(0));
    line[0] = 0x00FF; // 0.99 of a level: 1, not 0 as cutting the low byte would give
    line[1] = 0x8080; // exactly 128
    line[2] = 0xFFFF;
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("g16.png"))));
    const Picture p = glw::loadPictureFile(dir.file("g16.png"));
    EXPECT_EQ(p.pixels, (std::vector<int32_t>{grey(1), grey(128), grey(255)}));
}

TEST(Readers, LargeJpegDecodesSmallerForASmallTarget) {
    glw::test::TempDir dir;
    const std::string file = dir.file("big.jpg");
    glw::test::writeFlat(file, 800, 640, grey(90));
    auto source = glw::openPicture(file);
    // pictureWidth reports the stored size before begin; width and height report the decoded size
    // after it.
    EXPECT_EQ(source->pictureWidth(), 800);
    source->begin(50, 40); // 1/8 keeps 100 x 80, twice the target
    EXPECT_EQ(source->width(), 100);
    EXPECT_EQ(source->height(), 80);
    auto full = glw::openPicture(file);
    // A 0 × 0 target keeps the full size.
    full->begin(0, 0);
    EXPECT_EQ(full->width(), 800);
    auto half = glw::openPicture(file);
    half->begin(300, 100); // even 1/2 (400) is less than twice 300: full size
    EXPECT_EQ(half->width(), 800);
}

struct BadFileCase {
    const char* name;
    int error;
};

// The first two cases need no content: "missing" is never created, and "folder" becomes a
// directory of that name.
const BadFileCase kBadFiles[] = {
    {"missing", glw::kFileNotFound},        {"folder", glw::kPathFileAccess},
    {"empty", glw::kInvalidPicture},        {"text", glw::kInvalidPicture},
    {"truncatedPng", glw::kInvalidPicture}, {"truncatedJpeg", glw::kInvalidPicture},
    {"truncatedBmp", glw::kInvalidPicture},
};

class BadFiles : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadFiles, AreReportedWithTheirNumber) {
    glw::test::TempDir dir;
    const std::string name = GetParam().name;
    std::string file = dir.file(name);
    // Writes the first half of a valid 64 × 64 file in the given format, so the file starts like a
    // good one but ends early.
    auto truncated = [&](const char* ending) {
        const std::string whole = dir.file(std::string("whole.") + ending);
        glw::test::writeFlat(whole, 64, 64, grey(10));
        const std::string bytes = glw::test::readFile(whole);
        glw::test::writeFile(file, bytes.substr(0, bytes.size() / 2));
    };
    if (name == "folder") std::filesystem::create_directory(file);
    if (name == "empty") glw::test::writeFile(file, "");
    if (name == "text") glw::test::writeFile(file, "ceci n'est pas une image\r\n");
    if (name == "truncatedPng") truncated("png");
    if (name == "truncatedJpeg") truncated("jpg");
    if (name == "truncatedBmp") truncated("bmp");
    EXPECT_EQ(errorOf([&] { glw::loadPictureFile(file); }), GetParam().error);
}

GLW_TEST_TABLE(BadFiles, kBadFiles);

} // namespace
