// Hostile input to the picture <-> text conversions: the files in data/bad/
// (each named after the fault it once showed) and pictures or texts whose
// declared sizes no real file needs.
#include "application/application.h"
#include "glw/errors.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::string kBad = GLW_TEST_DATA "/bad/";

class HostileText : public testing::Test {
protected:
    glw::test::TempDir dir;
    glw::test::RecordBoxes boxes;
    glw::Application app;
    std::string bmp = dir.file("out.bmp");

    // The error a text-to-picture conversion raises (number 0 for none).
    glw::BasicError convert(const std::string& txt, double deform = 1) {
        try {
            app.ConvASCIIVersImg(txt, bmp, 1, deform, "", false);
        } catch (const glw::BasicError& e) {
            return e;
        }
        return glw::BasicError(0, "");
    }
    void expectEmptyFirstLine(const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kInvalidCall);
        EXPECT_NE(std::string(e.what()).find("la première ligne du texte est vide"),
                  std::string::npos)
            << e.what();
        EXPECT_FALSE(std::filesystem::exists(bmp));
    }
};

// A text whose first line is empty, converted after a wider one: the raster
// went to no width while rows of the older one were still copied.
TEST_F(HostileText, EmptyFirstLineAfterAWiderText) {
    const std::string good = dir.file("good.txt");
    glw::test::writeFile(good, "MH:\r\nMH:\r\n");
    ASSERT_EQ(convert(good).number(), 0);
    std::filesystem::remove(bmp);
    expectEmptyFirstLine(convert(kBad + "empty-first-line-after-wider-text.txt"));
}

// The same text squeezed in height: a picture of no width was drawn into
// the raster row by row.
TEST_F(HostileText, EmptyFirstLineSqueezed) {
    expectEmptyFirstLine(convert(kBad + "empty-first-line-squeezed.txt", 0.01));
}

// Texts whose size no real picture needs: refused with out of memory (7)
// and a French reason, before the raster or the text is allocated.
struct TooLargeCase {
    const char* name;
    const char* reason;
};

const TooLargeCase kTooLarge[] = {
    // A first line of 2^20 characters and 300 more lines: 2^28 pixels and more.
    {"manyLinesOfALongFirstLine", "301 lignes de 1048576 caractères"},
    // A 5 GiB file (sparse: it takes no room on the disk).
    {"fiveGigabytes", "5368709120 octets"},
};

class HostileTextTooLarge : public HostileText, public testing::WithParamInterface<TooLargeCase> {};

TEST_P(HostileTextTooLarge, IsRefusedWithItsReason) {
    const std::string txt = dir.file("large.txt");
    if (std::string(GetParam().name) == "fiveGigabytes") {
        glw::test::writeFile(txt, "MM\r\nMM\r\n");
        std::filesystem::resize_file(txt, uintmax_t{5} << 30);
    } else {
        std::string text(size_t{1} << 20, 'M');
        for (int i = 0; i < 300; ++i)
            text += "\r\n";
        glw::test::writeFile(txt, text);
    }
    const glw::BasicError e = convert(txt);
    EXPECT_EQ(e.number(), glw::kOutOfMemory);
    EXPECT_EQ(std::string(e.what()),
              std::string("Mémoire insuffisante : texte trop grand (") + GetParam().reason + ")");
    EXPECT_FALSE(std::filesystem::exists(bmp));
}

GLW_TEST_TABLE(HostileTextTooLarge, kTooLarge);

// Pictures of a few hundred bytes declaring gigabytes of pixels: refused by
// their size before anything is allocated, with the error box of an invalid
// picture (481) and a French reason.
struct HugePictureCase {
    const char* name;
    const char* file;
    const char* reason;
    uintmax_t padTo = 0; // zeros after the file's own bytes, up to this size
};

const HugePictureCase kHugePictures[] = {
    {"interlacedPng", "interlaced-png-of-400-megapixels.png",
     "image trop grande : 20000 x 20000 pixels"},
    {"progressiveJpeg", "progressive-jpeg-of-400-megapixels.jpg",
     "image trop grande : 20000 x 20000 pixels"},
    {"gif", "gif-of-400-megapixels.gif", "image trop grande : 20000 x 20000 pixels"},
    // Declared sizes under the pixel cap that the file's bytes cannot hold:
    // 1.85 GB, 2.77 GB and 755 MB once taken by the readers of before.
    {"rle8OverItsStream", "rle8-of-100-megapixels-in-662-bytes.bmp",
     "image trop grande pour son fichier : 10000 x 10000 pixels en 600 octets"},
    {"gifScreenOf256Megapixels", "gif-screen-of-256-megapixels-in-35-bytes.gif",
     "image trop grande pour son fichier : 16000 x 16000 pixels en 35 octets"},
    {"progressiveJpegOverItsFile", "progressive-jpeg-of-196-megapixels-in-518-bytes.jpg",
     "image trop grande pour son fichier : 14000 x 14000 pixels en 10 octets de données d'image"},
    // Padding after the end marker backs no pixel: the size is checked
    // against the scans (1.58 GB and a grey text before), and against the
    // image data chunks, at the file's own depth (1.05 GB zero-filled).
    {"progressiveJpegPaddedAfterItsEnd", "progressive-jpeg-of-268-megapixels-with-no-scan-data.jpg",
     "image trop grande pour son fichier : 16384 x 16384 pixels en 0 octets de données d'image",
     257 << 10},
    {"interlacedRgbaPngPaddedAfterItsEnd", "interlaced-rgba-png-of-268-megapixels-in-few-bytes.png",
     "image trop grande pour son fichier : 16384 x 16384 pixels en", 33 << 10},
    // Rows that its data does back, but held whole at 3 bytes a pixel.
    {"interlacedBilevelPngOverItsBuffer",
     "interlaced-bilevel-png-of-268-megapixels-in-33-kilobytes.png",
     "image entrelacée trop grande pour ses données : 16384 x 16384 pixels en 32652 octets"},
    // Found by fuzzing: half a minute of scaling a blank screen.
    {"gifScreenOverItsFile", "gif-screen-of-59-megapixels-in-69-bytes.gif",
     "image trop grande pour son fichier : 57862 x 1025 pixels en 69 octets"},
};

class HostilePicture : public testing::TestWithParam<HugePictureCase> {};

TEST_P(HostilePicture, IsRefusedByItsDeclaredSize) {
    glw::test::TempDir dir;
    glw::test::RecordBoxes boxes;
    glw::Application app;
    const std::string txt = dir.file("out.txt");
    std::string picture = kBad + GetParam().file;
    if (GetParam().padTo) {
        picture = dir.file(GetParam().file);
        std::filesystem::copy_file(kBad + GetParam().file, picture);
        std::filesystem::resize_file(picture, GetParam().padTo);
    }
    EXPECT_FALSE(app.ConvImgVersASCII(picture, txt, 0.01, 1, "", false));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur n°" + std::to_string(glw::kInvalidPicture));
    EXPECT_NE(boxes.boxes[0].text.find(GetParam().reason), std::string::npos)
        << boxes.boxes[0].text;
    // The refusal names the file it is about.
    EXPECT_NE(boxes.boxes[0].text.find(picture), std::string::npos) << boxes.boxes[0].text;
    EXPECT_FALSE(std::filesystem::exists(txt));
}

GLW_TEST_TABLE(HostilePicture, kHugePictures);

} // namespace
