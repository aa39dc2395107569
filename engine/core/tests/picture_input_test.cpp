// Pictures read from their file and from their bytes in memory: the same
// sizes and rows, or the same refusal, for every format and every reader
// (libjpeg, libpng, giflib, the BMP reader, Qt's readers), for hostile
// files whose declared sizes their bytes cannot back and for files cut
// short; and the table of signatures that picks the reader. Whole pictures
// from their file: each format's pixels, transparency over white, 16-bit
// samples, a large JPEG decoded smaller, and bad files with their numbers.
#include "core/picture_formats.h"
#include "core/picture_reader.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#ifndef _WIN32
#include <QCoreApplication>
#include <QImage>
#endif

namespace {

const std::string kData = GLW_TEST_DATA "/";
const std::string kCoreData = GLW_CORE_TEST_DATA "/";

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// What reading a picture whole gives: its sizes and rows, or the error it
// raised (with the sizes known by then).
struct Outcome {
    int error = 0;
    std::string what;
    int pictureWidth = 0, pictureHeight = 0, width = 0, height = 0;
    std::vector<uint8_t> rows;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "error " << o.error << " \"" << o.what << "\", picture " << o.pictureWidth << " x "
         << o.pictureHeight << ", rows " << o.width << " x " << o.height << ", " << o.rows.size()
         << " bytes";
}

Outcome readWhole(const glw::core::PictureInput& input, int fitWidth = 0, int fitHeight = 0) {
    Outcome o;
    try {
        auto source = glw::core::openPicture(input);
        o.pictureWidth = source->pictureWidth();
        o.pictureHeight = source->pictureHeight();
        source->begin(fitWidth, fitHeight);
        o.width = source->width();
        o.height = source->height();
        const size_t rowBytes = static_cast<size_t>(o.width) * 3;
        o.rows.resize(rowBytes * static_cast<size_t>(o.height));
        for (int y = 0; y < o.height; ++y)
            source->readRow(o.rows.data() + rowBytes * y);
    } catch (const glw::BasicError& e) {
        o.error = e.number();
        o.what = e.what();
    }
    return o;
}

Outcome readFile(const std::string& path, int fitWidth = 0, int fitHeight = 0) {
    return readWhole(glw::core::PictureInput(path), fitWidth, fitHeight);
}

// The bytes stay alive, unchanged, for as long as the source reads them.
Outcome readBytes(const std::vector<uint8_t>& bytes, int fitWidth = 0, int fitHeight = 0) {
    return readWhole(glw::core::PictureInput(std::span<const uint8_t>(bytes), "octets"), fitWidth,
                     fitHeight);
}

// ---- Every reader, from a file and from memory ----

struct PictureCase {
    const char* name;
    std::string file;
    int fitWidth, fitHeight; // what begin() is asked for
    int width, height;       // the rows it gives
    // Cut halfway, still a picture: Qt's JPEG reader fills what is missing
    // with grey.
    bool readCutHalfway = false;
};

const PictureCase kPictures[] = {
    {"bmpOneBit", kData + "bmp/bilevel-1bit.bmp", 0, 0, 5, 3},
    {"bmpTwoBits", kData + "bmp/bilevel-2bit.bmp", 0, 0, 5, 3},
    {"bmpFourBits", kData + "bmp/palette-4bit.bmp", 0, 0, 5, 3},
    {"bmpEightBits", kData + "bmp/palette-8bit.bmp", 0, 0, 5, 3},
    {"bmpRle8", kData + "bmp/rle8.bmp", 0, 0, 5, 3},
    {"bmpRle8Delta", kData + "bmp/rle8-delta.bmp", 0, 0, 5, 3},
    {"bmpRle4Delta", kData + "bmp/rle4-delta.bmp", 0, 0, 5, 3},
    {"bmpSixteenBits", kData + "bmp/rgb-16bit.bmp", 0, 0, 5, 3},
    {"bmpBitfields555", kData + "bmp/bitfields-555.bmp", 0, 0, 5, 3},
    {"bmpBitfields565", kData + "bmp/bitfields-565.bmp", 0, 0, 5, 3},
    {"bmpBitfields8888", kData + "bmp/bitfields-8888-alpha0.bmp", 0, 0, 5, 3},
    {"bmpTwentyFourBits", kData + "bmp/rgb-24bit.bmp", 0, 0, 5, 3},
    {"bmpTopDown", kData + "bmp/topdown-24bit.bmp", 0, 0, 5, 3},
    {"bmpOs2TwentyFourBits", kData + "bmp/os2-24bit.bmp", 0, 0, 5, 3},
    {"bmpOs2EightBits", kData + "bmp/os2-8bit.bmp", 0, 0, 5, 3},
    {"gif", kData + "quarters.gif", 0, 0, 16, 16},
    {"gifTransparent", kData + "transparent.gif", 0, 0, 3, 2},
    {"jpegBaseline", kCoreData + "baseline.jpg", 0, 0, 32, 24},
    // Decoded at a quarter of its size, still twice what is asked.
    {"jpegBaselineShrunk", kCoreData + "baseline.jpg", 4, 3, 8, 6},
    {"jpegProgressive", kCoreData + "progressive.jpg", 0, 0, 32, 24},
    {"jpegProgressiveShrunk", kCoreData + "progressive.jpg", 8, 6, 16, 12},
    {"jpegGrey", kCoreData + "grey.jpg", 0, 0, 32, 24},
    // CMYK: the JPEG reader hands it to Qt's, which decodes at full size.
    {"jpegCmyk", kCoreData + "cmyk.jpg", 4, 3, 32, 24, true},
    {"png", kCoreData + "rgb.png", 0, 0, 32, 24},
    {"pngInterlacedWithAlpha", kCoreData + "interlaced-rgba.png", 0, 0, 32, 24},
    {"pngPaletteWithTransparency", kCoreData + "palette-transparent.png", 0, 0, 32, 24},
    {"pngSixteenBitGrey", kCoreData + "grey16.png", 0, 0, 32, 24},
    // No reader of the engine's own: Qt's.
    {"ppm", kData + "bmp/reference.ppm", 0, 0, 5, 3},
};

class FromBytes : public testing::TestWithParam<PictureCase> {};

TEST_P(FromBytes, GivesTheRowsOfTheFile) {
    const PictureCase& c = GetParam();
    const Outcome fromFile = readFile(c.file, c.fitWidth, c.fitHeight);
    ASSERT_EQ(fromFile.error, 0) << fromFile.what;
    EXPECT_EQ(fromFile.width, c.width);
    EXPECT_EQ(fromFile.height, c.height);
    const std::vector<uint8_t> bytes = bytesOf(glw::test::readFile(c.file));
    EXPECT_EQ(readBytes(bytes, c.fitWidth, c.fitHeight), fromFile);
}

GLW_TEST_TABLE(FromBytes, kPictures);

// The PNG is lossless: its rows are those make_fixtures.sh drew, from the
// file and from memory.
TEST(FromBytesPng, GivesThePixelsDrawn) {
    const std::string file = kCoreData + "rgb.png";
    for (const Outcome& o : {readFile(file), readBytes(bytesOf(glw::test::readFile(file)))}) {
        ASSERT_EQ(o.error, 0) << o.what;
        ASSERT_EQ(o.rows.size(), size_t{32} * 24 * 3);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t* p = &o.rows[(static_cast<size_t>(y) * 32 + x) * 3];
                EXPECT_EQ(p[0], x * 8);
                EXPECT_EQ(p[1], y * 10);
                EXPECT_EQ(p[2], (x * y) % 256);
            }
    }
}

// ---- Hostile pictures: the same refusal from memory ----

struct HostileCase {
    const char* name;
    const char* file;
    const char* reason;
    size_t padTo = 0; // zeros after the file's own bytes, up to this size
};

const HostileCase kHostile[] = {
    {"interlacedPng", "interlaced-png-of-400-megapixels.png",
     "image trop grande : 20000 x 20000 pixels"},
    {"progressiveJpeg", "progressive-jpeg-of-400-megapixels.jpg",
     "image trop grande : 20000 x 20000 pixels"},
    {"gif", "gif-of-400-megapixels.gif", "image trop grande : 20000 x 20000 pixels"},
    {"rle8OverItsStream", "rle8-of-100-megapixels-in-662-bytes.bmp",
     "image trop grande pour son fichier : 10000 x 10000 pixels en 600 octets"},
    {"gifScreenOf256Megapixels", "gif-screen-of-256-megapixels-in-35-bytes.gif",
     "image trop grande pour son fichier : 16000 x 16000 pixels en 35 octets"},
    {"progressiveJpegOverItsFile", "progressive-jpeg-of-196-megapixels-in-518-bytes.jpg",
     "image trop grande pour son fichier : 14000 x 14000 pixels en 10 octets de données d'image"},
    // Zeros after the end back no pixel, in memory as in a file.
    {"progressiveJpegPaddedAfterItsEnd", "progressive-jpeg-of-268-megapixels-with-no-scan-data.jpg",
     "image trop grande pour son fichier : 16384 x 16384 pixels en 0 octets de données d'image",
     257 << 10},
    {"interlacedRgbaPngPaddedAfterItsEnd", "interlaced-rgba-png-of-268-megapixels-in-few-bytes.png",
     "image trop grande pour son fichier : 16384 x 16384 pixels en", 33 << 10},
    {"interlacedBilevelPngOverItsBuffer",
     "interlaced-bilevel-png-of-268-megapixels-in-33-kilobytes.png",
     "image entrelacée trop grande pour ses données : 16384 x 16384 pixels en 32652 octets"},
    {"gifScreenOverItsFile", "gif-screen-of-59-megapixels-in-69-bytes.gif",
     "image trop grande pour son fichier : 57862 x 1025 pixels en 69 octets"},
};

class HostileFromBytes : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFromBytes, IsRefusedAsFromItsFile) {
    const HostileCase& c = GetParam();
    glw::test::TempDir dir;
    std::string bytes = glw::test::readFile(kData + "bad/" + c.file);
    if (c.padTo) bytes.resize(c.padTo, '\0');
    const std::string file = dir.file(c.file);
    glw::test::writeFile(file, bytes);

    const Outcome fromFile = readFile(file);
    EXPECT_EQ(fromFile.error, glw::kInvalidPicture);
    EXPECT_NE(fromFile.what.find(c.reason), std::string::npos) << fromFile.what;
    EXPECT_TRUE(fromFile.rows.empty());
    EXPECT_EQ(readBytes(bytesOf(bytes)), fromFile);
}

GLW_TEST_TABLE(HostileFromBytes, kHostile);

// ---- Cut short: the same outcome wherever the bytes end ----

class CutFromBytes : public testing::TestWithParam<PictureCase> {};

TEST_P(CutFromBytes, EndsAsTheFileCutThere) {
    const std::string whole = glw::test::readFile(GetParam().file);
    glw::test::TempDir dir;
    const std::string file = dir.file("cut");
    // Inside the headers and halfway the picture is lost; one byte short,
    // some readers never needed that byte.
    for (size_t length : {size_t{20}, whole.size() / 2, whole.size() - 1}) {
        const std::string cut = whole.substr(0, length);
        glw::test::writeFile(file, cut);
        const Outcome fromFile = readFile(file);
        if (length == 20 || (length == whole.size() / 2 && !GetParam().readCutHalfway)) {
            EXPECT_EQ(fromFile.error, glw::kInvalidPicture) << length;
        }
        EXPECT_EQ(readBytes(bytesOf(cut)), fromFile) << "cut at " << length << " bytes";
    }
}

GLW_TEST_TABLE(CutFromBytes, kPictures);

// ---- The table of signatures ----

struct SniffCase {
    const char* name;
    std::string head;
    const char* format; // nullptr: Qt's readers
};

const SniffCase kSniff[] = {
    {"jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JF", 8), "JPEG"},
    {"jpegShortestSignature", "\xFF\xD8\xFF", "JPEG"},
    {"png", "\x89PNG\r\n\x1a\n", "PNG"},
    {"bmp", "BM", "BMP"},
    {"gif87a", "GIF87a", "GIF"},
    {"gif89a", "GIF89a\x10\0", "GIF"},
    {"jpegCutInItsSignature", "\xFF\xD8", nullptr},
    {"pngCutInItsSignature", "\x89PNG\r\n\x1a", nullptr},
    {"gifOfAnotherVersion", "GIF88a", nullptr},
    {"oneByte", "B", nullptr},
    {"empty", "", nullptr},
    {"ppm", "P6 5 3 2", nullptr},
    {"ico", std::string("\0\0\1\0\1\0\x10\x10", 8), nullptr},
};

class Sniff : public testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, PicksTheReader) {
    const SniffCase& c = GetParam();
    const std::vector<uint8_t> head = bytesOf(c.head);
    const glw::core::PictureFormat* format = glw::core::sniffPicture(head);
    if (!c.format) {
        EXPECT_EQ(format, nullptr) << format->name;
        return;
    }
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->name, c.format);
}

GLW_TEST_TABLE(Sniff, kSniff);

// A few bytes, each read by the reader its signature picks, which refuses
// them in its own words: from memory as from a file.
struct RouteCase {
    const char* name;
    std::string bytes;
    const char* what;
};

const RouteCase kRoutes[] = {
    {"empty", "", "Image incorrecte (fichier vide)"},
    {"oneByte", "B", "Image incorrecte (format d'image non reconnu)"},
    {"jpegSignatureAlone", "\xFF\xD8\xFF", "Image incorrecte (fichier tronqué)"},
    // A frame of no pixels and no components.
    {"jpegOfAnEmptyFrame", std::string("\xFF\xD8\xFF\xC0\0\x08\x08\0\0\0\0\0\xFF\xD9", 14),
     "Image incorrecte (données JPEG incorrectes)"},
    {"pngSignatureAlone", "\x89PNG\r\n\x1a\n", "Image incorrecte (fichier tronqué)"},
    {"pngOfNoHeader", std::string("\x89PNG\r\n\x1a\n\0\0\0\0IDAT\0\0\0\0", 20),
     "Image incorrecte (données PNG incorrectes)"},
    {"bmpSignatureAlone", "BM", "Image incorrecte (fichier tronqué)"},
    {"gifSignatureAlone", "GIF89a", "Image incorrecte (fichier tronqué)"},
    {"gifOfAnotherVersion", "GIF88a\1\0\1\0\0\0\0",
     "Image incorrecte (format d'image non reconnu)"},
};

class Route : public testing::TestWithParam<RouteCase> {};

TEST_P(Route, IsRefusedByItsReader) {
    const RouteCase& c = GetParam();
    glw::test::TempDir dir;
    const std::string file = dir.file("picture");
    glw::test::writeFile(file, c.bytes);
    const Outcome fromFile = readFile(file);
    EXPECT_EQ(fromFile.error, glw::kInvalidPicture);
    EXPECT_EQ(fromFile.what, c.what);
    EXPECT_EQ(readBytes(bytesOf(c.bytes)), fromFile);
}

GLW_TEST_TABLE(Route, kRoutes);

// Bytes in memory are no file: nothing is opened, whatever their name.
TEST(FromBytesName, OpensNoFile) {
    const std::vector<uint8_t> bytes = bytesOf(glw::test::readFile(kData + "transparent.gif"));
    const glw::core::PictureInput input(std::span<const uint8_t>(bytes), "/no/such/file.gif");
    EXPECT_TRUE(input.inMemory());
    EXPECT_EQ(input.name(), "/no/such/file.gif");
    const Outcome o = readWhole(input);
    EXPECT_EQ(o.error, 0) << o.what;
    EXPECT_EQ(o.width, 3);
}

// ---- Whole pictures read from their file ----

using glw::test::grey;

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
#ifndef _WIN32
    // No QGuiApplication exists in this program: Qt's readers work without one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
#endif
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
    const glw::core::Raster p = glw::test::loadPictureFile(file);
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 16);
    for (int i : {0, 15, 255, 17 * 4, 16 * 12 + 3, 16 * 12 + 12}) {
        const int want = pixels[i] & 0xFF, got = p.pixels[i] & 0xFF;
        if (GetParam().exact)
            EXPECT_EQ(p.pixels[i], pixels[i]) << i;
        else
            EXPECT_NEAR(got, want, 3) << i;
    }
}

GLW_TEST_TABLE(Formats, kFormats);

// Pictures Qt writes with an alpha channel and in 16-bit grey: the Windows
// build has no Qt to write them (its readers' transparency and 16-bit
// samples are checked on the fixtures of wic_picture_test.cpp).
#ifndef _WIN32

TEST(Readers, TransparencyBlendsOverWhite) {
    glw::test::TempDir dir;
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));   // transparent
    image.setPixel(1, 0, qRgba(0, 0, 0, 128)); // half black
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("t.png"))));
    const glw::core::Raster p = glw::test::loadPictureFile(dir.file("t.png"));
    EXPECT_EQ(p.pixels[0], glw::core::kWhite);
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
    const glw::core::Raster p = glw::test::loadPictureFile(dir.file("g16.png"));
    EXPECT_EQ(p.pixels, (std::vector<int32_t>{grey(1), grey(128), grey(255)}));
}

#endif

TEST(Readers, LargeJpegDecodesSmallerForASmallTarget) {
    glw::test::TempDir dir;
    const std::string file = dir.file("big.jpg");
    glw::test::writeFlat(file, 800, 640, grey(90));
    auto source = glw::core::openPicture(file);
    EXPECT_EQ(source->pictureWidth(), 800);
    source->begin(50, 40); // 1/8 keeps 100 x 80, twice the target
    EXPECT_EQ(source->width(), 100);
    EXPECT_EQ(source->height(), 80);
    auto full = glw::core::openPicture(file);
    full->begin(0, 0);
    EXPECT_EQ(full->width(), 800);
    auto half = glw::core::openPicture(file);
    half->begin(300, 100); // even 1/2 (400) is less than twice 300: full size
    EXPECT_EQ(half->width(), 800);
}

struct BadFileCase {
    const char* name;
    int error;
};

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
    EXPECT_EQ(glw::test::errorNumberOf([&] { glw::test::loadPictureFile(file); }),
              GetParam().error);
}

GLW_TEST_TABLE(BadFiles, kBadFiles);

} // namespace
