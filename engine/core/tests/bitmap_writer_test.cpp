// The bitmap writer: the layout of a 24-bit bitmap, replacing a file, and
// a failure that leaves nothing behind.
#include "core/bitmap_writer.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using glw::core::Raster;

// Builds a Raster of w × h from pixels listed row by row from the top. Each pixel holds red in its
// low byte and blue in its third byte, so 0x0000FF is red.
glw::core::Raster picture(int w, int h, std::vector<int32_t> pixels) {
    return glw::core::Raster{w, h, std::move(pixels)};
}

// Reads four bytes at the given offset as a little-endian number. Each char is cast to uint8_t
// first, so a byte above 0x7F is not sign-extended. The top byte is widened to 32 bits before the
// shift by 24, so the shift cannot overflow an int. For example, 46 00 00 00 reads as 70.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(Bitmap, TwentyFourBitsBottomRowFirstRowsPadded) {
    glw::test::TempDir dir;
    const std::string file = dir.file("a.bmp");
    // Red, green / blue, white: rows of 2 pixels are 6 bytes, padded to 8.
    glw::core::saveBitmap(picture(2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}), file);
    const std::string bytes = glw::test::readFile(file);
    // The 54-byte header, plus 2 rows of 6 pixel bytes each padded to 8.
    ASSERT_EQ(bytes.size(), 54u + 16u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 2), 70u);
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 18), 2u);
    EXPECT_EQ(le32(bytes, 22), 2u);
    EXPECT_EQ(bytes[28], 24);
    // The bottom row is stored first, each pixel as blue, green, red, followed by two zero bytes
    // of padding.
    EXPECT_EQ(bytes.substr(54, 8),
              std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8)); // blue, white
    EXPECT_EQ(bytes.substr(62, 8),
              std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8)); // red, green
}

// The old file of 10000 bytes is far longer than the new one of 54 + 2 × 12 bytes (9 bytes a row,
// padded to 12). The pixels, including values 0 and 1, must come back unchanged.
TEST(Bitmap, ReplacesAFileAndReadsBackPixelForPixel) {
    glw::test::TempDir dir;
    const std::string file = dir.file("b.bmp");
    glw::test::writeFile(file, std::string(10000, 'x'));
    const glw::core::Raster p = picture(3, 2, {1, 0x123456, 0xFFFFFF, 0, 0xABCDEF, 0x7F7F7F});
    glw::core::saveBitmap(p, file);
    const glw::core::Raster back = glw::test::loadPictureFile(file);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, p.pixels);
}

// The error must be kPathNotFound, and the missing folder must not be created on the way.
TEST(Bitmap, MissingFolderIsPathNotFoundAndLeavesNothing) {
    glw::test::TempDir dir;
    EXPECT_EQ(glw::test::errorNumberOf(
                  [&] { glw::core::saveBitmap(picture(1, 1, {0}), dir.file("no/a.bmp")); }),
              glw::kPathNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

} // namespace
