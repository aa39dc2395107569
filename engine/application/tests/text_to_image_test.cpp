// ConvASCIIVersImg, and the round trip picture -> text -> picture.
#include "application/application.h"
#include "core/bitmap_writer.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

using glw::core::Raster;
using glw::test::grey;

// Each test gets a fresh temp folder, a recorder of message boxes that the tests expect to stay
// empty, and an Application; dir is declared before txt and bmp because their initialisers call
// dir.file.
class TextToImage : public testing::Test {
protected:
    glw::test::TempDir dir;
    glw::test::RecordBoxes boxes;
    glw::Application app;
    std::string txt = dir.file("in.txt");
    std::string bmp = dir.file("out.bmp");

    // Writes the text, runs the conversion with progress on and expects it to succeed, then reads
    // the bitmap back.
    glw::core::Raster convert(const std::string& text, uint8_t mode, double deform = 1,
                              const std::string& ramp = "") {
        glw::test::writeFile(txt, text);
        EXPECT_TRUE(app.ConvASCIIVersImg(txt, bmp, mode, deform, ramp, true));
        return glw::test::loadPictureFile(bmp);
    }
    // Returns the BasicError number of a mode-1 conversion with the default ramp, or 0 when
    // nothing is thrown.
    int errorOf(const std::string& text, bool progress = true, double deform = 1) {
        glw::test::writeFile(txt, text);
        try {
            app.ConvASCIIVersImg(txt, bmp, 1, deform, "", progress);
        } catch (const glw::BasicError& e) {
            return e.number();
        }
        return 0;
    }
};

struct ModeCase {
    const char* name;
    int mode;
    std::vector<int32_t> pixels;
};

// "MH" and ":." with the default ramp: levels 128, 85, 64 and 51.
const ModeCase kModes[] = {
    {"grey", 1, {grey(128), grey(85), grey(64), grey(51), glw::core::kWhite, glw::core::kWhite}},
    {"invertedGrey",
     0,
     {grey(127), grey(170), grey(191), grey(204), glw::core::kWhite, glw::core::kWhite}},
    {"red", 2, {128, 85, 64, 51, glw::core::kWhite, glw::core::kWhite}},
};

class TextToImageModes : public TextToImage, public testing::WithParamInterface<ModeCase> {};

TEST_P(TextToImageModes, TwoLinesGiveTwoByThree) {
    // "MH\r\n:.\r\n" gives the rows "MH" and ":." plus the empty piece after the final line end.
    // Mode 1 stores each level as grey, mode 0 stores grey(255 − level), e.g. 255 − 128 = 127, and
    // mode 2 stores the bare level with the other bytes zero.
    const glw::core::Raster p = convert("MH\r\n:.\r\n", static_cast<uint8_t>(GetParam().mode));
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 3); // the empty piece after the last line end is white
    EXPECT_EQ(p.pixels, GetParam().pixels);
    EXPECT_TRUE(boxes.boxes.empty());
}

GLW_TEST_TABLE(TextToImageModes, kModes);

TEST_F(TextToImage, UnevenLinesStayWhiteButCount) {
    std::vector<float> values;
    // The progress callback receives a float reference.
    app.onProgression([&](float& v) { values.push_back(v); });
    // The width comes from the first line, 2; "M" and "MMM" don't match it and stay white rows,
    // yet each of the four lines moves progress on by 25.
    const glw::core::Raster p = convert("MM\r\nM\r\nMMM\r\nHH", 1);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 4);
    EXPECT_EQ(p.pixels,
              (std::vector<int32_t>{grey(128), grey(128), glw::core::kWhite, glw::core::kWhite,
                                    glw::core::kWhite, glw::core::kWhite, grey(85), grey(85)}));
    EXPECT_EQ(values, (std::vector<float>{25.0f, 50.0f, 75.0f, 100.0f}));
}

TEST_F(TextToImage, CharactersOutsideTheRampHaveLevelZero) {
    // 'x' lies outside the default ramp, so its level is 0: modes 0 and 6 then give white, modes 1
    // to 5 give 0, and modes 8 and 255 give 0 even for M.
    for (int mode : {0, 6})
        EXPECT_EQ(convert("x\r\n", mode).pixels[0], glw::core::kWhite) << mode;
    for (int mode : {1, 2, 3, 4, 5})
        EXPECT_EQ(convert("x\r\n", mode).pixels[0], 0) << mode;
    for (int mode : {8, 255})
        EXPECT_EQ(convert("M\r\n", mode).pixels[0], 0) << mode;
}

TEST_F(TextToImage, OwnRampAndAnyBytes) {
    // b, the second character of "ab", gets level 85, the level H gets with the default ramp; the
    // levels expected here, 128, 85, 64, 51 and 42, all equal 256 / (i + 2) rounded down for i
    // from 0 to 4.
    EXPECT_EQ(convert("ab\r\n", 1, 1, "ab").pixels[1], grey(85));
    // Every byte value on a line converts.
    std::string all;
    // Carriage returns become spaces so that the appended CRLF is the line's only end; a bare '\n'
    // stays inside the line, so the 256 bytes give 256 pixels.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c == '\r' ? ' ' : c);
    const glw::core::Raster p = convert(all + "\r\n", 1);
    EXPECT_EQ(p.width, 256);
}

TEST_F(TextToImage, RandomModeDrawsAModePerCharacter) {
    // Mode 7 picks a mode per character: each colour among the 200 pixels must equal ConvCoul(128,
    // m) for some m from 0 to 5, 128 being M's level, and more than one colour must appear.
    const glw::core::Raster p = convert(std::string(200, 'M') + "\r\n", 7);
    std::set<int32_t> colours(p.pixels.begin(), p.pixels.begin() + 200);
    for (int32_t c : colours) {
        bool known = false;
        for (int mode = 0; mode <= 5; ++mode)
            known |= c == app.ConvCoul(128, static_cast<uint8_t>(mode));
        EXPECT_TRUE(known) << c;
    }
    EXPECT_GT(colours.size(), 1u);
}

struct DeformCase {
    const char* name;
    double deform;
    int height;
};

// There are three pieces: the two lines and the empty tail. A deform of 0.5 makes them 6 rows, its
// sign is ignored, and a value of 1 or more keeps 3.
const DeformCase kDeforms[] = {
    {"half", 0.5, 6},    {"minusHalf", -0.5, 6}, {"one", 1, 3},
    {"minusOne", -1, 3}, {"two", 2, 3},          {"zeroSixNineIsUsedAsIs", 0.69, 4},
};

class TextToImageDeform : public TextToImage, public testing::WithParamInterface<DeformCase> {};

TEST_P(TextToImageDeform, StretchesOnlyBelowOne) {
    const glw::core::Raster p = convert("MH\r\n:.\r\n", 1, GetParam().deform);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, GetParam().height);
}

GLW_TEST_TABLE(TextToImageDeform, kDeforms);

TEST_F(TextToImage, HalfDeformRepeatsEachLine) {
    // Each row, the white tail included, is written twice.
    const glw::core::Raster p = convert("MH\r\n:.\r\n", 1, 0.5);
    EXPECT_EQ(p.pixels,
              (std::vector<int32_t>{grey(128), grey(85), grey(128), grey(85), grey(64), grey(51),
                                    grey(64), grey(51), glw::core::kWhite, glw::core::kWhite,
                                    glw::core::kWhite, glw::core::kWhite}));
}

TEST_F(TextToImage, AnnuleInTheFirstEventWritesNoPicture) {
    glw::test::writeFile(txt, "MH\r\n:.\r\n");
    // Cancelling from the first progress event makes the conversion return false and write no
    // file.
    app.onProgression([&](float&) { app.Annule(); });
    EXPECT_FALSE(app.ConvASCIIVersImg(txt, bmp, 1, 0.5, "", true));
    EXPECT_FALSE(std::filesystem::exists(bmp));
}

// The painting on its own: a new raster replaces whatever the given one
// held; cancelled, it holds nothing.
TEST_F(TextToImage, PaintingReplacesTheRasterAndCancellingEmptiesIt) {
    // Neither the 5 × 5 white content nor the 1 at its start survives: PeindreTexte gives a new 2
    // × 2 raster, and a cancelled run leaves it 0 × 0 with no pixels.
    glw::core::Raster raster = glw::core::Raster::white(5, 5);
    raster.pixels[0] = 1;
    ASSERT_TRUE(app.PeindreTexte(raster, "MH\r\n", 1, 1, "", false));
    EXPECT_EQ(raster.width, 2);
    EXPECT_EQ(raster.height, 2);
    EXPECT_EQ(raster.pixels,
              (std::vector<int32_t>{grey(128), grey(85), glw::core::kWhite, glw::core::kWhite}));
    app.onProgression([&](float&) { app.Annule(); });
    EXPECT_FALSE(app.PeindreTexte(raster, "MH\r\n", 1, 0.5, "", true));
    EXPECT_EQ(raster.width, 0);
    EXPECT_EQ(raster.height, 0);
    EXPECT_TRUE(raster.pixels.empty());
}

TEST_F(TextToImage, ExistingPictureIsReplacedWhateverItsName) {
    // The target ends in .png and holds 5000 bytes of other data; it is overwritten by a bitmap,
    // as the "BM" at its start shows.
    bmp = dir.file("out.png");
    glw::test::writeFile(bmp, std::string(5000, 'x'));
    const glw::core::Raster p = convert("M\r\n", 1);
    EXPECT_EQ(glw::test::readFile(bmp).substr(0, 2), "BM");
    EXPECT_EQ(p.height, 2);
}

struct ErrorCase {
    const char* name;
    std::string text;
    bool progress;
    double deform;
    int error;
};

// "MHMH" and "M\rH\nM" hold no CRLF pair, so they count as having no line end. An empty first line
// fails as a division by zero only when progress is on. In tooLarge a 300000-wide first line and a
// deform of 0.0001 stretch the height about 10000 times, so the raster can't be allocated.
const ErrorCase kErrors[] = {
    {"noLineEnd", "MHMH", true, 1, glw::kInvalidCall},
    {"loneCarriageReturnsAndFeeds", "M\rH\nM", true, 1, glw::kInvalidCall},
    {"empty", "", true, 1, glw::kInvalidCall},
    {"emptyFirstLineWithProgress", "\r\nMM\r\n", true, 1, glw::kDivisionByZero},
    {"emptyFirstLineWithoutProgress", "\r\nMM\r\n", false, 1, glw::kInvalidCall},
    {"deformZero", "M\r\n", true, 0, glw::kDivisionByZero},
    {"tooLarge",
     std::string(300000, 'M') + "\r\n" + std::string(1000, '\n') + "\r\n" +
         std::string(1000, '\r') + "\r\n",
     true, 0.0001, glw::kOutOfMemory},
};

class TextToImageError : public TextToImage, public testing::WithParamInterface<ErrorCase> {};

// Errors reach the caller, with no message box and no picture file.
TEST_P(TextToImageError, RaisedToTheCaller) {
    EXPECT_EQ(errorOf(GetParam().text, GetParam().progress, GetParam().deform), GetParam().error);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(bmp));
}

GLW_TEST_TABLE(TextToImageError, kErrors);

// A missing source text gives kFileNotFound and a target in a missing folder gives kPathNotFound;
// FAIL() catches a conversion that returns instead of throwing.
TEST_F(TextToImage, MissingTextOrPictureFolder) {
    try {
        app.ConvASCIIVersImg(dir.file("absent.txt"), bmp, 1, 1, "", true);
        FAIL();
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kFileNotFound);
    }
    glw::test::writeFile(txt, "M\r\n");
    try {
        app.ConvASCIIVersImg(txt, dir.file("no/out.bmp"), 1, 1, "", true);
        FAIL();
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kPathNotFound);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TextToImage, RoundTripPictureTextPicture) {
    // Four bands, black to white, 8 x 4 pixels.
    std::vector<int32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int level : {0, 0, 80, 80, 130, 130, 255, 255})
            pixels.push_back(grey(level));
    const std::string pic = dir.file("bands.png");
    glw::test::writePicture(pic, 8, 4, pixels);
    // Mode 1 turns the bands 0, 80, 130 and 255 into M, H, colon and space, two characters each,
    // then a CRLF.
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "", true));
    EXPECT_EQ(glw::test::readFile(txt).substr(0, 10), "MMHH::  \r\n");
    // Converted back in mode 0 (inverted grey), the four lines plus the empty tail give a height
    // of 5.
    ASSERT_TRUE(app.ConvASCIIVersImg(txt, bmp, 0, 1, "", true));
    const glw::core::Raster back = glw::test::loadPictureFile(bmp);
    EXPECT_EQ(back.width, 8);
    EXPECT_EQ(back.height, 5);
    const std::vector<int32_t> row(back.pixels.begin(), back.pixels.begin() + 8);
    // M, H, colon and space in inverted grey: 255 - 128, 255 - 85, 255 - 64, 255 - 42.
    EXPECT_EQ(row, (std::vector<int32_t>{grey(127), grey(127), grey(170), grey(170), grey(191),
                                         grey(191), grey(213), grey(213)}));
}

} // namespace

namespace {

// A text file is painted straight into the picture file, a row at a time;
// the picture must be the one the painting in memory gives, byte for byte.
struct StreamCase {
    const char* name;
    std::string text;
    double deform;
    uint8_t mode;
};

std::string linesOf(int width, int count, const std::string& end = "\r\n") {
    std::string text;
    for (int y = 0; y < count; ++y) {
        for (int x = 0; x < width; ++x)
            text += "MH:. #@"[(x * 7 + y * 3) % 7];
        text += end;
    }
    return text;
}

std::vector<StreamCase> streamCases() {
    // The cases cover a last line without CRLF, lone CR and LF inside lines, a CR just before the
    // pair, 1500 rows, and deforms below one, negative and above one.
    std::vector<StreamCase> cases = {
        {"twoLines", "MH\r\n:.\r\n", 1, 1},
        {"noFinalLineEnd", "MH\r\n:.", 1, 2},
        {"unevenLines", "MHM\r\n:\r\n.:.:.\r\nMMM\r\n", 1, 3},
        {"loneCrAndLfInsideLines", "M\rH\r\nM\nH\r\n", 1, 1},
        {"crBeforeThePair", "MH\r\r\n:.\r\n", 1, 1},
        {"manyRowsAcrossBlocks", linesOf(300, 1500), 1, 1},
        {"halfHeight", linesOf(50, 301), 0.5, 1},
        {"thirdHeight", linesOf(17, 100), 0.3, 4},
        {"negativeDeform", linesOf(40, 99), -0.7, 5},
        {"deformAboveOneKeepsTheHeight", linesOf(8, 9), 2.5, 1},
    };
    // Lines of a width past the reader's buffer of a megabyte, and a line
    // longer than it among them, left white.
    std::string wide = linesOf(1 << 20, 3);
    // The wide text is 3 × (2^20 + 2) bytes, so size / 3 + 2 = 2^20 + 4 falls two characters into
    // the second line, which grows to 2^21 + 5 characters and no longer matches the first line's
    // width.
    wide.insert(wide.size() / 3 + 2, std::string((1 << 20) + 5, 'M'));
    cases.push_back({"linesWiderThanTheBuffer", wide, 1, 1});
    std::string longOne = linesOf(20, 4);
    // The first line of linesOf(20, 4) ends at byte 22, so 3 MB of colons and a lone CR, closed by
    // the CRLF, become a new second line.
    longOne.insert(22, std::string(3 << 20, ':') + "\r\r\n");
    cases.push_back({"aLineOfMegabytesLeftWhite", longOne, 1, 1});
    return cases;
}

class StreamedPainting : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamedPainting, GivesThePictureOfThePaintingInMemory) {
    const StreamCase& c = GetParam();
    glw::test::TempDir dir;
    glw::test::writeFile(dir.file("in.txt"), c.text);
    glw::Application app;
    // The same text is converted twice, once streamed to a file and once painted in memory and
    // then saved; the two files must be equal byte for byte.
    ASSERT_TRUE(app.ConvASCIIVersImg(dir.file("in.txt"), dir.file("streamed.bmp"), c.mode, c.deform,
                                     "", false));
    glw::core::Raster raster;
    ASSERT_TRUE(app.PeindreTexte(raster, c.text, c.mode, c.deform, "", false));
    glw::core::saveBitmap(raster, dir.file("memory.bmp"));
    EXPECT_TRUE(glw::test::readFile(dir.file("streamed.bmp")) ==
                glw::test::readFile(dir.file("memory.bmp")));

#ifndef _WIN32
    // A descriptor named as the picture (">> file"), where bytes go in
    // order: the same picture, after what the file held. (Linux names its
    // descriptors as files; Windows does not.)
    glw::test::writeFile(dir.file("appended.bmp"), "before");
    const int fd = ::open(dir.file("appended.bmp").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // The target path names the open descriptor; the file must end up holding "before" followed by
    // the same bitmap bytes.
    ASSERT_TRUE(app.ConvASCIIVersImg(dir.file("in.txt"), "/proc/self/fd/" + std::to_string(fd),
                                     c.mode, c.deform, "", false));
    ::close(fd);
    EXPECT_TRUE(glw::test::readFile(dir.file("appended.bmp")) ==
                "before" + glw::test::readFile(dir.file("memory.bmp")));
#endif
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Table, StreamedPainting, testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
