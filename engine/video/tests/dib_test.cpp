// The bitmap model: loading BMP files field by field, taking over packed
// DIBs, writing them back, and refusing files that lie about their size.
#include "dib.h"
#include "record_boxes.h"
#include "testsupport.h"
#include "video_fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::bmpBytes;
using glw::test::putLe32;
using glw::test::readFile;
using glw::test::RecordBoxes;
using glw::test::TempDir;
using glw::test::writeFile;

// With bmpBytes(3, 2, 24, 1), each 9-byte row of pixels is padded to 12 bytes, giving 24 bytes in
// all. Offset 34 is the image-size field of the information header, which this test zeroes.
TEST(CreateFromFile, SizeImageZeroIsComputedButTheInfoBlockKeepsIt) {
    TempDir dir;
    std::string b = bmpBytes(3, 2, 24, 1);
    putLe32(b, 34, 0);
    writeFile(dir.file("a.bmp"), b);
    glw::cDIB dib;
    ASSERT_TRUE(dib.CreateFromFile(dir.file("a.bmp")));
    EXPECT_EQ(dib.SizeImage(), 24); // rows of 12 bytes
    EXPECT_EQ(dib.PixelBytes().size(), 24u);
    // A 24-bit bitmap has no colour table, so the information block is only the 40-byte header. At
    // offset 20 within it, the image size is still the 0 read from the file.
    ASSERT_EQ(dib.SizeBitmapInfo(), 40);
    EXPECT_EQ(glw::test::le32At(
                  std::string(dib.BitmapInfoBytes().begin(), dib.BitmapInfoBytes().end()), 20),
              0u);
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.BitCount(), 24);
    EXPECT_EQ(dib.Planes(), 1);
    // 0x4D42 is the two bytes "BM" read little-endian.
    EXPECT_EQ(dib.FileType(), 0x4D42);
    EXPECT_EQ(dib.BitOffset(), 54);
    // The file size counts the 54 bytes of headers plus the 24 computed bytes of pixels, which is
    // 78.
    EXPECT_EQ(dib.SizeFileHeader(), 54 + 24);
    EXPECT_EQ(dib.SizeInfoHeader(), 40);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dib.PointerToBits()), 24), b.substr(54));
}

TEST(CreateFromFile, TheInfoBlockRunsUpToThePixels) {
    TempDir dir;
    // 8 bits with a full colour table: 1078 - 14 = 1064 bytes of information.
    const int width = 5, height = 3, stride = 8;
    std::string b(1078 + stride * height, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // Offsets 2, 10, 14, 18 and 22 hold, in order, the file size, the offset of the pixels, the
    // header size, the width and the height. Byte 26 holds the planes and byte 28 the bit count.
    putLe32(b, 2, uint32_t(b.size()));
    putLe32(b, 10, 1078);
    putLe32(b, 14, 40);
    putLe32(b, 18, width);
    putLe32(b, 22, height);
    b[26] = 1;
    b[28] = 8;
    putLe32(b, 34, stride * height);
    // This writes a grey ramp of 256 entries, so every byte of the colour table is distinct and
    // must survive the round trip.
    for (int i = 0; i < 256; ++i)
        putLe32(b, 54 + 4 * i, uint32_t(i * 0x010101));
    writeFile(dir.file("p.bmp"), b);
    glw::cDIB dib;
    ASSERT_TRUE(dib.CreateFromFile(dir.file("p.bmp")));
    EXPECT_EQ(dib.SizeBitmapInfo(), 1064);
    EXPECT_EQ(dib.BitCount(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dib.PointerToBitmapInfo()), 1064),
              b.substr(14, 1064));
    // Written back, it is the same file.
    ASSERT_TRUE(dib.WriteToFile(dir.file("copy.bmp")));
    // The round trip is byte for byte, so the colour table and all header fields come back
    // unchanged.
    EXPECT_EQ(readFile(dir.file("copy.bmp")), b);
}

TEST(CreateFromFile, MissingFileIsReportedWithItsPath) {
    TempDir dir;
    RecordBoxes record;
    glw::cDIB dib;
    EXPECT_FALSE(dib.CreateFromFile(dir.file("none.bmp")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].icon, glw::kIconCritical);
    EXPECT_EQ(record.boxes[0].title, "GLW");
    // The message is the text, then "\r\n", then the full path. A missing file gets the critical
    // icon, while a damaged one gets the information icon.
    EXPECT_EQ(record.boxes[0].text, "File does not exist:\r\n" + dir.file("none.bmp"));
}

TEST(CreateFromFile, AFolderIsNotAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("d.bmp"));
    RecordBoxes record;
    glw::cDIB dib;
    EXPECT_FALSE(dib.CreateFromFile(dir.file("d.bmp")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text, "File does not exist:\r\n" + dir.file("d.bmp"));
}

// Each bad file is refused with one message and the image held before stays.
struct BadBitmapCase {
    const char* name;
    std::string bytes;
    const char* message;
};

// The bytes are taken by value, so each table entry patches its own copy of kGood. Calls can be
// nested to change several fields at once.
std::string withField(std::string b, size_t offset, uint32_t value) {
    putLe32(b, offset, value);
    return b;
}

// A file whose first bytes are not "BM" gets the not-bitmap message, even an empty one. A file
// that starts with "BM" but has inconsistent headers gets the damaged message.
const char kNotBitmap[] = "File is not a supported bitmap format:";
const char kDamaged[] = "Le fichier bitmap est tronqué ou ses en-têtes sont incohérents :";

// This is a 4 × 4 24-bit image: 12-byte rows, 48 bytes of pixels and 102 bytes in all.
const std::string kGood = bmpBytes(4, 4, 24, 3);

const BadBitmapCase kBadBitmaps[] = {
    {"empty", "", kNotBitmap},
    {"text", "Hello, world! This is not a picture at all, whatever its name says.", kNotBitmap},
    {"pngSignature", "\x89PNG\r\n\x1a\n" + std::string(60, '\0'), kNotBitmap},
    {"onlyBM", "BM", kDamaged},
    {"headersCut", kGood.substr(0, 30), kDamaged},
    {"pixelsCut", kGood.substr(0, kGood.size() - 1), kDamaged},
    {"offBitsPastEnd", withField(kGood, 10, 1u << 30), kDamaged},
    {"offBitsInsideHeaders", withField(kGood, 10, 20), kDamaged},
    {"hugeSizeImage", withField(kGood, 34, 0x7FFFFFF0u), kDamaged},
    {"negativeSizeImage", withField(kGood, 34, 0x80000000u), kDamaged},
    {"negativeWidthComputed", withField(withField(kGood, 34, 0), 18, uint32_t(-4)), kDamaged},
    {"hugeDimensionsComputed",
     withField(withField(withField(kGood, 34, 0), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), kDamaged},
    {"zeroWidthComputed", withField(withField(kGood, 34, 0), 18, 0), kDamaged},
};

class BadBitmap : public testing::TestWithParam<BadBitmapCase> {};

TEST_P(BadBitmap, IsRefusedWithAMessageAndTheOldImageStays) {
    TempDir dir;
    writeFile(dir.file("good.bmp"), bmpBytes(7, 5, 24, 9));
    writeFile(dir.file("bad.bmp"), GetParam().bytes);
    glw::cDIB dib;
    // A valid 7 × 5 image is loaded first, so the test can show that a refused file leaves the
    // earlier width and pixels in place.
    ASSERT_TRUE(dib.CreateFromFile(dir.file("good.bmp")));
    const auto pixels = dib.PixelBytes();
    RecordBoxes record;
    EXPECT_FALSE(dib.CreateFromFile(dir.file("bad.bmp")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].icon, glw::kIconInformation);
    EXPECT_EQ(record.boxes[0].title, "GLW");
    EXPECT_EQ(record.boxes[0].text, std::string(GetParam().message) + "\r\n" + dir.file("bad.bmp"));
    EXPECT_EQ(dib.Width(), 7);
    EXPECT_EQ(dib.PixelBytes(), pixels);
}

GLW_TEST_TABLE(BadBitmap, kBadBitmaps);

TEST(CreateFromFile, NotABitmapKeepsTheFileHeaderJustRead) {
    TempDir dir;
    writeFile(dir.file("good.bmp"), kGood);
    writeFile(dir.file("x.bmp"), "XY" + std::string(60, '\x01'));
    RecordBoxes record;
    glw::cDIB dib;
    ASSERT_TRUE(dib.CreateFromFile(dir.file("good.bmp")));
    EXPECT_FALSE(dib.CreateFromFile(dir.file("x.bmp")));
    // The 14-byte file header is read into the object before the signature is checked. The type
    // "XY" and an offset made of four 0x01 bytes remain, while the information header is still the
    // one loaded before.
    EXPECT_EQ(dib.FileType(), 'X' | ('Y' << 8));
    EXPECT_EQ(dib.BitOffset(), 0x01010101);
    EXPECT_EQ(dib.Width(), 4); // the information header is the old one
}

// A packed DIB as a decoder delivers it: the 40-byte header, then pixels.
std::string packedDib(int width, int height, int bitCount, uint32_t sizeImage) {
    // Dropping the first 14 bytes leaves the 40-byte information header followed by the pixels.
    // Offset 20 within it is the image size.
    std::string b = bmpBytes(width, height, bitCount, 5).substr(14);
    putLe32(b, 20, sizeImage);
    return b;
}

TEST(CreateFromPackedDIBPointer, TakesOverA24BitFrameAndWritesA54ByteHeader) {
    TempDir dir;
    const std::string packed = packedDib(320, 240, 24, 230400);
    glw::FDIBPointer dib;
    ASSERT_TRUE(dib.CreateFromPackedDIBPointer(packed.data(), packed.size()));
    ASSERT_TRUE(dib.WriteToFile(dir.file("f.bmp")));
    const std::string file = readFile(dir.file("f.bmp"));
    // 320 × 240 × 3 is 230400 bytes of pixels, and the 54 bytes of headers bring the file to
    // 230454.
    ASSERT_EQ(file.size(), 230454u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(glw::test::le32At(file, 2), 230454u);
    EXPECT_EQ(glw::test::le32At(file, 6), 0u);
    EXPECT_EQ(glw::test::le32At(file, 10), 54u);
    EXPECT_EQ(file.substr(14), packed);
}

TEST(CreateFromPackedDIBPointer, TurnsDownPalettesEmptyImagesAndShortBuffers) {
    glw::FDIBPointer dib;
    const std::string good = packedDib(4, 2, 24, 24);
    ASSERT_TRUE(dib.CreateFromPackedDIBPointer(good.data(), good.size()));
    const std::string eightBits = packedDib(4, 2, 8, 8);
    EXPECT_FALSE(dib.CreateFromPackedDIBPointer(eightBits.data(), eightBits.size()));
    // Refusing an 8-bit image leaves its copied header in place, but the pixel block from the
    // earlier 24-byte load is kept.
    EXPECT_EQ(dib.infoHeader().biBitCount, 8); // the header was copied, the blocks stay
    EXPECT_EQ(dib.PixelBytes().size(), 24u);
    const std::string noImage = packedDib(4, 2, 24, 0);
    // Unlike CreateFromFile, an image size of 0 is not computed here; the call is refused.
    EXPECT_FALSE(dib.CreateFromPackedDIBPointer(noImage.data(), noImage.size()));
    const std::string negative = packedDib(4, 2, 24, 0x80000000u);
    EXPECT_FALSE(dib.CreateFromPackedDIBPointer(negative.data(), negative.size()));
    // An image size past the end of what the caller holds is not read.
    const std::string lying = packedDib(4, 2, 24, 1000);
    EXPECT_FALSE(dib.CreateFromPackedDIBPointer(lying.data(), lying.size()));
    // Thirty-nine bytes are fewer than the 40-byte header, so the call is refused. The file size
    // still reflects the last accepted frame, which is 24 + 54.
    EXPECT_FALSE(dib.CreateFromPackedDIBPointer(good.data(), 39));
    EXPECT_EQ(dib.fileHeader().bfSize, 24u + 54u);
}

TEST(WriteToFile, AnswersFalseWhenTheFileCannotBeWritten) {
    TempDir dir;
    const std::string packed = packedDib(4, 2, 24, 24);
    glw::FDIBPointer dib;
    ASSERT_TRUE(dib.CreateFromPackedDIBPointer(packed.data(), packed.size()));
    EXPECT_FALSE(dib.WriteToFile(dir.file("missing/f.bmp")));
    // The write does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(dib.WriteToFile("/dev/full"));
    }
}

TEST(WriteToFile, ReplacesALongerFileWhole) {
    TempDir dir;
    writeFile(dir.file("f.bmp"), std::string(5000, 'z'));
    const std::string packed = packedDib(4, 2, 24, 24);
    glw::FDIBPointer dib;
    ASSERT_TRUE(dib.CreateFromPackedDIBPointer(packed.data(), packed.size()));
    ASSERT_TRUE(dib.WriteToFile(dir.file("f.bmp")));
    // The result is 54 + 24 bytes, so the 5000-byte file that was there before is truncated rather
    // than overwritten in place.
    EXPECT_EQ(readFile(dir.file("f.bmp")).size(), 78u);
}

} // namespace

namespace {

// Every header byte of a small bitmap set to a few hostile values in turn:
// each file is loaded or refused, and a loaded one never holds more pixels
// than the file had.
TEST(CreateFromFileDamage, NoHeaderByteReadsPastTheFile) {
    TempDir dir;
    const std::string good = bmpBytes(5, 3, 24, 2);
    RecordBoxes record;
    glw::cDIB dib;
    // All 54 header bytes are tried with each of the four values, 216 files in all, and each is
    // written over the same path.
    for (size_t at = 0; at < 54; ++at) {
        for (char value : {'\xFF', '\0', '\x80', '\x7F'}) {
            std::string bad = good;
            bad[at] = value;
            writeFile(dir.file("bad.bmp"), bad);
            if (dib.CreateFromFile(dir.file("bad.bmp"))) {
                // Any file that is accepted must account for its pixels, its information block and
                // the 14-byte file header within the bytes on disk. A failure reports the offset
                // that was changed.
                EXPECT_LE(dib.PixelBytes().size() + static_cast<size_t>(dib.SizeBitmapInfo()) + 14,
                          bad.size())
                    << at;
            }
        }
    }
}

} // namespace
