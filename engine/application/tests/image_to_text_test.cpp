// ConvImgVersASCII and its ramp table.
#include "application/application.h"
#include "glw/cp1252.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::grey;

// ---- PreparerTableCaracteres ----

// A ramp of n distinct characters: the Windows-1252 bytes 0, 1, 2, ... (a
// 257th repeats "A"), so that a table entry tells its ramp position.
std::string distinctRamp(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(i < 256 ? i : 'A');
    return glw::cp1252ToUtf8(bytes);
}

struct RampCase {
    const char* name;
    int length;
    int lastPosition; // the last ramp position that gets a level
    int firstLevelOfLast;
};

const RampCase kRamps[] = {
    {"n1", 1, 1, 0},        {"n2", 2, 2, 129},       {"n3", 3, 3, 172},       {"n5", 5, 5, 208},
    {"n10", 10, 10, 234},   {"n16", 16, 16, 255},    {"n30", 30, 29, 252},    {"n50", 50, 43, 252},
    {"n100", 100, 86, 255}, {"n129", 129, 128, 254}, {"n257", 257, 256, 255},
};

class CharacterRamp : public testing::TestWithParam<RampCase> {};

TEST_P(CharacterRamp, BucketsAndLastPosition) {
    glw::Application app;
    app.PreparerTableCaracteres(distinctRamp(GetParam().length));
    const auto& table = app.tableCaracteres();
    auto position = [&](int level) { return static_cast<unsigned char>(table[level]) + 1; };
    EXPECT_EQ(position(0), 1);
    EXPECT_EQ(position(255), GetParam().lastPosition);
    int first = 255;
    while (first > 0 && position(first - 1) == GetParam().lastPosition)
        --first;
    EXPECT_EQ(first, GetParam().firstLevelOfLast);
    for (int level = 1; level < 256; ++level)
        EXPECT_GE(position(level), position(level - 1));
}

GLW_TEST_TABLE(CharacterRamp, kRamps);

TEST(CharacterRampFixed, DefaultRampBuckets) {
    glw::Application app;
    app.PreparerTableCaracteres(glw::kDefaultRamp);
    std::string levels;
    for (int level : {0, 51, 52, 103, 104, 155, 156, 207, 208, 255})
        levels += app.tableCaracteres()[level];
    EXPECT_EQ(levels, "MMHH::..  ");
}

TEST(CharacterRampFixed, LengthIsASixteenBitCount) {
    glw::Application app;
    EXPECT_NO_THROW(app.PreparerTableCaracteres(std::string(32767, 'x')));
    try {
        app.PreparerTableCaracteres(std::string(32768, 'x'));
        FAIL() << "no overflow";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kOverflow);
    }
}

// ---- ConvImgVersASCII ----

class ImageToText : public testing::Test {
protected:
    glw::test::TempDir dir;
    glw::test::RecordBoxes boxes;
    glw::Application app;
    std::string txt = dir.file("out.txt");

    std::string picture(int w, int h, const std::vector<int32_t>& pixels,
                        const char* name = "p.png") {
        const std::string file = dir.file(name);
        glw::test::writePicture(file, w, h, pixels);
        return file;
    }
    std::string flat(int w, int h, int32_t colour) {
        return picture(w, h, std::vector<int32_t>(static_cast<size_t>(w) * h, colour));
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string text = glw::test::readFile(txt);
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(text.substr(start, at - start));
        EXPECT_EQ(start, text.size()) << "text after the last line end";
        return out;
    }
};

TEST_F(ImageToText, FourByThreeGivesEighteenBytes) {
    const std::string pic = flat(4, 3, 0);
    for (double deform : {-1.0, 1.0}) {
        ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, deform, "", false));
        EXPECT_EQ(glw::test::readFile(txt), "MMMM\r\nMMMM\r\nMMMM\r\n");
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ImageToText, BrightnessPicksTheCharacter) {
    // Black, white, and the rounding of the brightness near 0, read with a
    // ramp long enough (257) that every level has its own character.
    const std::string pic = picture(5, 1, {0, 0xFFFFFF, 0x020101, 0x020000, 0x010000});
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, distinctRamp(257), false));
    EXPECT_EQ(glw::test::readFile(txt), std::string("\x00\xFF\x01\x01\x00\r\n", 7));
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "", false));
    EXPECT_EQ(glw::test::readFile(txt), "M MMM\r\n");
}

TEST_F(ImageToText, EmptyRampIsTheDefaultAndOneCharacterFillsAll) {
    const std::string pic = picture(3, 1, {0, grey(128), 0xFFFFFF});
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "", false));
    const std::string byDefault = glw::test::readFile(txt);
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "MH:. ", false));
    EXPECT_EQ(glw::test::readFile(txt), byDefault);
    EXPECT_EQ(byDefault, "M: \r\n");
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "#", false));
    EXPECT_EQ(glw::test::readFile(txt), "###\r\n");
}

TEST_F(ImageToText, RampIsWrittenInWindows1252) {
    const std::string pic = picture(3, 1, {0, grey(128), 0xFFFFFF});
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 1, 1, "é€→", false));
    EXPECT_EQ(glw::test::readFile(txt), "\xE9\x80?\r\n");
}

struct SizeCase {
    const char* name;
    int w, h;
    double zoom, deform;
    size_t lines, length;
};

const SizeCase kSizes[] = {
    {"identity", 4, 4, 1, 1, 4, 4},
    {"squashHalvesLines", 4, 4, 1, 0.5, 2, 4},
    {"zoomTwoDoublesBoth", 4, 4, 2, 1, 8, 8},
    {"zoomHalf", 8, 6, 0.5, 1, 3, 4},
    {"minusOneIsOne", 4, 4, 1, -1, 4, 4},
    // 0.69 stands for 16/23: 100 rows give 69.57, so 70 lines, where 0.69
    // itself would give 69.
    {"zeroSixNineIsSixteenTwentyThirds", 2, 100, 1, 0.69, 70, 2},
    {"zeroSixNineOne", 2, 100, 1, 0.691, 69, 2},
    {"tallerThanWide", 4, 4, 0.5, 4, 8, 2},
};

class ImageToTextSize : public ImageToText, public testing::WithParamInterface<SizeCase> {};

TEST_P(ImageToTextSize, LinesAndLength) {
    const SizeCase& c = GetParam();
    ASSERT_TRUE(app.ConvImgVersASCII(flat(c.w, c.h, grey(100)), txt, c.zoom, c.deform, "", false));
    const auto got = lines();
    ASSERT_EQ(got.size(), c.lines);
    for (const auto& line : got)
        EXPECT_EQ(line, std::string(c.length, 'H'));
}

GLW_TEST_TABLE(ImageToTextSize, kSizes);

TEST_F(ImageToText, ShrinkingAveragesTheCoveredPixels) {
    // A black and white checkerboard shrunk to one character is mid-grey
    // (level 128, a colon); picking one pixel would give M or a space.
    const std::string pic = picture(2, 2, {0, 0xFFFFFF, 0xFFFFFF, 0});
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 0.5, 1, "", false));
    EXPECT_EQ(glw::test::readFile(txt), ":\r\n");
}

TEST_F(ImageToText, ReducedJpegDecodeKeepsTheArt) {
    // Large enough that the JPEG is decoded at 1/8: left half black, right
    // half white, 8 columns.
    std::vector<int32_t> pixels(1024 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 512; x < 1024; ++x)
            pixels[static_cast<size_t>(y) * 1024 + x] = 0xFFFFFF;
    const std::string pic = picture(1024, 512, pixels, "big.jpg");
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 8.0 / 1024, 1, "", false));
    EXPECT_EQ(lines(), std::vector<std::string>(4, "MMMM    "));
}

// A picture's size is checked against the bytes of its scans alone: a
// segment before them that holds an end marker of its own (a thumbnail)
// and bytes after the end count for nothing, and do not hide the scans.
TEST_F(ImageToText, JpegScansAreFoundPastAThumbnail) {
    std::vector<int32_t> pixels(1024 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 512; x < 1024; ++x)
            pixels[static_cast<size_t>(y) * 1024 + x] = 0xFFFFFF;
    const std::string plain = glw::test::readFile(picture(1024, 512, pixels, "plain.jpg"));
    const std::string thumbnail("\xFF\xE1\x00\x0A\xFF\xD9\xFF\xD8\x00\x00\x00\x00", 12);
    const std::string pic = dir.file("thumbnail.jpg");
    glw::test::writeFile(pic, plain.substr(0, 2) + thumbnail + plain.substr(2) +
                                  std::string(4096, '\0'));
    ASSERT_TRUE(app.ConvImgVersASCII(pic, txt, 8.0 / 1024, 1, "", false));
    EXPECT_EQ(lines(), std::vector<std::string>(4, "MMMM    "));
}

TEST_F(ImageToText, ProgressAfterEveryRowFromZero) {
    std::vector<float> values;
    app.onProgression([&](float& v) { values.push_back(v); });
    ASSERT_TRUE(app.ConvImgVersASCII(flat(3, 4, 0), txt, 1, 1, "", true));
    EXPECT_EQ(values, (std::vector<float>{0.0f, 25.0f, 50.0f, 75.0f}));
    values.clear();
    ASSERT_TRUE(app.ConvImgVersASCII(flat(3, 4, 0), txt, 1, 1, "", false));
    EXPECT_TRUE(values.empty());
}

TEST_F(ImageToText, AnnuleInTheFirstEventLeavesOneLine) {
    app.onProgression([&](float&) { app.Annule(); });
    EXPECT_FALSE(app.ConvImgVersASCII(flat(3, 4, 0), txt, 1, 1, "", true));
    EXPECT_EQ(glw::test::readFile(txt), "MMM\r\n");
    EXPECT_TRUE(boxes.boxes.empty()); // cancelling is no failure
    // An Annule before the call is forgotten.
    app.onProgression(nullptr);
    app.Annule();
    EXPECT_TRUE(app.ConvImgVersASCII(flat(3, 4, 0), txt, 1, 1, "", true));
    EXPECT_EQ(lines().size(), 4u);
}

TEST_F(ImageToText, ExistingTextIsReplaced) {
    glw::test::writeFile(txt, std::string(1000, 'z'));
    ASSERT_TRUE(app.ConvImgVersASCII(flat(2, 1, 0), txt, 1, 1, "", false));
    EXPECT_EQ(glw::test::readFile(txt), "MM\r\n");
}

struct FailureCase {
    const char* name;
    int error;
};

const FailureCase kFailures[] = {
    {"missingPicture", glw::kFileNotFound},
    {"notAPicture", glw::kInvalidPicture},
    {"truncatedPng", glw::kInvalidPicture},
    {"zoomZero", glw::kInvalidPropertyValue},
    {"zoomNegative", glw::kInvalidPropertyValue},
    {"deformNegative", glw::kInvalidPropertyValue},
    // No line at all was an empty text reported as done.
    {"deformZero", glw::kInvalidPropertyValue},
    {"textFolderMissing", glw::kPathNotFound},
    {"rampTooLong", glw::kOverflow},
    {"tooLarge", glw::kOutOfMemory},
};

class ImageToTextFailure : public ImageToText, public testing::WithParamInterface<FailureCase> {};

// Every failure shows the error box and returns false; none leaves a text
// file behind, and none touches an existing one.
TEST_P(ImageToTextFailure, ShowsTheErrorBoxAndWritesNoText) {
    const std::string name = GetParam().name;
    std::string pic = flat(8, 8, grey(30));
    double zoom = 1, deform = 1;
    std::string ramp, target = txt;
    if (name == "missingPicture") pic = dir.file("absent.png");
    if (name == "notAPicture") {
        pic = dir.file("notes.png");
        glw::test::writeFile(pic, "pas une image");
    }
    if (name == "truncatedPng") {
        std::vector<int32_t> noise(256 * 256);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<int32_t>(i * 2654435761u) & 0xFFFFFF;
        pic = picture(256, 256, noise, "noise.png");
        const std::string bytes = glw::test::readFile(pic);
        glw::test::writeFile(pic, bytes.substr(0, bytes.size() * 3 / 4));
        glw::test::writeFile(txt, "ancien\r\n");
    }
    if (name == "zoomZero") zoom = 0;
    if (name == "zoomNegative") zoom = -2;
    if (name == "deformNegative") deform = -0.5;
    if (name == "deformZero") deform = 0;
    if (name == "textFolderMissing") target = dir.file("nowhere/out.txt");
    if (name == "rampTooLong") ramp = std::string(40000, 'x');
    if (name == "tooLarge") zoom = 1e7;

    EXPECT_FALSE(app.ConvImgVersASCII(pic, target, zoom, deform, ramp, true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const glw::test::Box& box = boxes.boxes[0];
    EXPECT_EQ(box.icon, glw::kIconCritical);
    EXPECT_EQ(box.title, "Erreur n°" + std::to_string(GetParam().error));
    EXPECT_EQ(box.text.rfind(glw::errorDescription(GetParam().error), 0), 0u) << box.text;
    // The reason is told in French, whichever reader gave up, and the
    // picture it gave up on is named, whether refused at once or halfway.
    if (name == "notAPicture") {
        EXPECT_NE(box.text.find("(format d'image non reconnu)"), std::string::npos) << box.text;
    }
    if (GetParam().error == glw::kInvalidPicture) {
        EXPECT_TRUE(box.text.ends_with(" : " + pic)) << box.text;
    }
    if (name == "truncatedPng") {
        EXPECT_EQ(glw::test::readFile(txt), "ancien\r\n");
    } else {
        EXPECT_FALSE(std::filesystem::exists(txt));
    }
    // No unfinished text is left beside the target either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".glw"), std::string::npos) << entry.path();
}

GLW_TEST_TABLE(ImageToTextFailure, kFailures);

TEST_F(ImageToText, NoWidthWithProgressDividesByZeroAfterTheFirstRow) {
    // 0.01 of 8 columns rounds to none; 8 rows times 0.01 times 100 are 8.
    const std::string pic = flat(8, 8, 0);
    EXPECT_FALSE(app.ConvImgVersASCII(pic, txt, 0.01, 100, "", true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur n°11");
    EXPECT_EQ(glw::test::readFile(txt), "\r\n"); // the rows written so far
    boxes.boxes.clear();
    EXPECT_TRUE(app.ConvImgVersASCII(pic, txt, 0.01, 100, "", false));
    EXPECT_EQ(glw::test::readFile(txt).size(), 16u); // 8 empty lines
}

} // namespace
