// The Windows build's picture readers (the Windows Imaging Component for
// all but BMP): each fixture gives the pixels the Linux readers give, from
// its file and from memory alike. PNG, GIF, TIFF, ICO and BMP are lossless
// and must match exactly; a JPEG is compared with libjpeg's own decoding
// (checked in as a BMP by make_fixtures.sh) within a few levels on average,
// as two JPEG decoders may round their transforms and smooth their colour
// planes differently.
#include "core/picture_reader.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kData = GLW_TEST_DATA "/";
const std::string kCoreData = GLW_CORE_TEST_DATA "/";

// The colours make_fixtures.sh draws (0x00BBGGRR).
glw::core::Raster drawnPicture() {
    glw::core::Raster p = glw::core::Raster::white(32, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            p.row(y)[x] = (x * 8) | (y * 10) << 8 | ((x * y) % 256) << 16;
    return p;
}

// The 16 x 16 quarters of quarters.gif: black, white / grey 128, grey 64.
glw::core::Raster quarters() {
    glw::core::Raster p = glw::core::Raster::white(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p.row(y)[x] = glw::test::grey(y < 8 ? (x < 8 ? 0 : 255) : (x < 8 ? 128 : 64));
    return p;
}

// transparent.gif: black, transparent (white), blue / three transparent.
glw::core::Raster transparentGif() {
    glw::core::Raster p = glw::core::Raster::white(3, 2);
    p.row(0)[0] = 0;
    p.row(0)[2] = 0xFF0000;
    return p;
}

// The picture read whole from bytes in memory.
glw::core::Raster loadFromMemory(const std::string& file) {
    const std::string bytes = glw::test::readFile(file);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    auto source = glw::core::openPicture(
        glw::core::PictureInput(std::span<const uint8_t>(data, bytes.size()), "-"));
    source->begin(0, 0);
    glw::core::Raster picture = glw::core::Raster::white(source->width(), source->height());
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        source->readRow(row.data());
        for (int x = 0; x < picture.width; ++x)
            picture.row(y)[x] = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    }
    return picture;
}

// The mean difference of a channel between two pictures of one size: two
// JPEG decoders smooth the halved colour planes differently, by up to a
// hundred levels where a colour wraps from 255 to 0 as in the fixtures,
// while a channel swapped or a row shifted moves the mean by tens.
double meanDifference(const glw::core::Raster& a, const glw::core::Raster& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(((a.pixels[i] >> shift) & 0xFF) - ((b.pixels[i] >> shift) & 0xFF));
    return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

struct WicCase {
    const char* name;
    std::string file;
    glw::core::Raster (*expected)(); // nullptr: the reference file below
    std::string reference;           // a BMP of the pixels expected
    double tolerance;                // the mean difference allowed; 0: every pixel equal
};

const std::vector<WicCase> kWicCases = {
    {"png", kCoreData + "rgb.png", drawnPicture, "", 0},
    {"pngPaletteWithTransparency", kCoreData + "palette-transparent.png", nullptr,
     kCoreData + "palette-transparent-flat.bmp", 0},
    {"gif", kData + "quarters.gif", quarters, "", 0},
    {"gifTransparent", kData + "transparent.gif", transparentGif, "", 0},
    {"tiff", kCoreData + "rgb.tiff", drawnPicture, "", 0},
    {"ico", kCoreData + "rgb.ico", drawnPicture, "", 0},
    {"bmp", kCoreData + "palette-transparent-flat.bmp", nullptr,
     kCoreData + "palette-transparent-flat.bmp", 0},
    {"jpegBaseline", kCoreData + "baseline.jpg", nullptr, kCoreData + "baseline-libjpeg.bmp", 4},
    {"jpegProgressive", kCoreData + "progressive.jpg", nullptr,
     kCoreData + "progressive-libjpeg.bmp", 4},
    {"jpegGrey", kCoreData + "grey.jpg", nullptr, kCoreData + "grey-libjpeg.bmp", 4},
};

class WicPicture : public testing::TestWithParam<WicCase> {};

TEST_P(WicPicture, GivesThePixelsOfTheLinuxReaders) {
    const WicCase& c = GetParam();
    const glw::core::Raster want =
        c.expected ? c.expected() : glw::test::loadPictureFile(c.reference);
    for (const glw::core::Raster& got :
         {glw::test::loadPictureFile(c.file), loadFromMemory(c.file)}) {
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        if (c.tolerance == 0)
            EXPECT_EQ(got.pixels, want.pixels);
        else
            EXPECT_LE(meanDifference(got, want), c.tolerance);
    }
}

GLW_TEST_TABLE(WicPicture, kWicCases);

// What WIC refuses is refused as the Linux readers refuse it.
struct WicRefusalCase {
    const char* name;
    std::string bytes;
    const char* what;
};

std::string cutFile(const std::string& file, size_t keep) {
    return glw::test::readFile(file).substr(0, keep);
}

const std::vector<WicRefusalCase> kRefusals = {
    {"pngCutShort", cutFile(kCoreData + "rgb.png", 120), "Image incorrecte (fichier tronqué)"},
    {"jpegCutInItsHeader", cutFile(kCoreData + "baseline.jpg", 40),
     "Image incorrecte (fichier tronqué)"},
    {"gifWithoutItsTrailer", cutFile(kData + "quarters.gif", 88),
     "Image incorrecte (fichier tronqué)"},
    // Starts as a PNG, then nothing of one.
    {"pngOfNothing",
     std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x') + "IEND\xAE\x42\x60\x82",
     "Image incorrecte (données PNG incorrectes)"},
    {"unknownFormat", "not a picture at all", "Image incorrecte (format d'image non reconnu)"},
};

class WicRefusal : public testing::TestWithParam<WicRefusalCase> {};

TEST_P(WicRefusal, IsAnInvalidPictureWithItsReason) {
    const WicRefusalCase& c = GetParam();
    glw::test::TempDir dir;
    const std::string file = dir.file("picture");
    glw::test::writeFile(file, c.bytes);
    try {
        glw::test::loadPictureFile(file);
        ADD_FAILURE() << "read as a picture";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kInvalidPicture);
        EXPECT_STREQ(e.what(), c.what);
    }
}

GLW_TEST_TABLE(WicRefusal, kRefusals);

// A name is UTF-8, whatever the code page of Windows: each opens its file.
struct NameCase {
    const char* name;
    const char* file; // UTF-8
};

const NameCase kNames[] = {
    {"plain", "picture.png"},
    {"accents", "\xC3\xA9t\xC3\xA9 \xC3\xA0 No\xC3\xABl.png"},
    {"japanese", "\xE7\x94\xBB\xE5\x83\x8F.png"},
};

class Utf8Name : public testing::TestWithParam<NameCase> {};

TEST_P(Utf8Name, OpensItsFile) {
    glw::test::TempDir dir;
    const std::string file = dir.file(GetParam().file);
    const std::string bytes = glw::test::readFile(kCoreData + "rgb.png");
    {
        const std::u8string name(file.begin(), file.end());
        std::ofstream out(std::filesystem::path(name), std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    EXPECT_EQ(glw::test::loadPictureFile(file).pixels, drawnPicture().pixels);
    // The same name with another last letter names no file.
    EXPECT_EQ(glw::test::errorNumberOf([&] { glw::test::loadPictureFile(file + "x"); }),
              glw::kFileNotFound);
}

GLW_TEST_TABLE(Utf8Name, kNames);

} // namespace
