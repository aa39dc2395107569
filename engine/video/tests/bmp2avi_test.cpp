// Bitmaps to video: the folder rule, the listing, the rate table, the codecs
// through real FFmpeg encoders, progress, cancel and every outcome's message.
#include "compression.h"
#include "record_boxes.h"
#include "testsupport.h"
#include "video.h"
#include "video_fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::probeVideo;
using glw::test::readFile;
using glw::test::RecordBoxes;
using glw::test::TempDir;
using glw::test::writeFile;
using glw::test::writeFrames;

const char kFormatRefused[] =
    "Une erreur s'est produite lors de l'ecriture du fichier.\r\n"
    "La compression ne supporte pas ce format d'image ou l'image est corrompue";
const char kCreationFailed[] = "Une erreur s'est produite pendant la création de l'AVI.";

// Answers the compression choice with fixed options while it lives.
class ScopedChooser {
public:
    explicit ScopedChooser(glw::CompressionOptions options, int answer = 1) {
        glw::setCompressionChooser([=, this](int32_t owner, const std::vector<glw::VideoCodec>&,
                                             glw::CompressionOptions& o) {
            owners.push_back(owner);
            o = options;
            return answer;
        });
    }
    ~ScopedChooser() { glw::setCompressionChooser(nullptr); }
    std::vector<int32_t> owners;
};

glw::CompressionOptions codec(const std::string& name, int quality = -1) {
    glw::CompressionOptions o;
    o.codec = name;
    o.quality = quality;
    return o;
}

TEST(FrameRate, KeepsOneToThirtyClampsToFiftyElseTwentyFour) {
    const std::pair<int, int> table[] = {{24, 24}, {1, 1},   {30, 30}, {31, 30},  {50, 30},
                                         {0, 24},  {-5, 24}, {51, 24}, {100, 24}, {-32768, 24}};
    for (auto [wished, rate] : table)
        EXPECT_EQ(glw::videoFrameRate(wished), rate) << wished;
}

TEST(Listing, BitmapsSortedByNameWithoutRegardToCase) {
    TempDir dir;
    for (const char* name :
         {"b.bmp", "A.BMP", "c.Bmp", "a2.bmp", ".hidden.bmp", "notes.txt", "x.bmp.bak", "bmp"})
        writeFile(dir.file(name), "x");
    std::filesystem::create_directory(dir.file("folder.bmp"));
    EXPECT_EQ(glw::listBitmapFiles(dir.path() + "/"),
              (std::vector<std::string>{"A.BMP", "a2.bmp", "b.bmp", "c.Bmp"}));
    EXPECT_TRUE(glw::listBitmapFiles(dir.file("missing/")).empty());
}

TEST(FrameNames, EightDigits) {
    EXPECT_EQ(glw::frameFileName(0), "00000000.bmp");
    EXPECT_EQ(glw::frameFileName(125), "00000125.bmp");
}

// Ten frames written out of order on disk still join in name order, and
// cut again give back the same files, byte for byte.
struct LosslessCase {
    const char* name;
    const char* codec;
    const char* probed;
    int width, height;
};

const LosslessCase kLossless[] = {
    {"raw", "raw", "rawvideo", 13, 7},
    {"rawEvenRows", "raw", "rawvideo", 16, 8},
    {"ffv1", "ffv1", "ffv1", 13, 7},
    {"huffyuv", "huffyuv", "huffyuv", 14, 8},
};

class Lossless : public testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, JoinedAndCutGivesTheSameFiles) {
    if (!glw::findVideoCodec(GetParam().codec)) GTEST_SKIP() << "no encoder " << GetParam().codec;
    TempDir in, out;
    for (int i = 9; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.bmp", i);
        writeFile(in.path() + name,
                  glw::test::bmpBytes(GetParam().width, GetParam().height, 24, uint32_t(i)));
    }
    ScopedChooser chooser(codec(GetParam().codec));
    RecordBoxes record;
    glw::Video video;
    std::vector<int32_t> counters;
    video.onProgressionBMP2AVI([&](int32_t& n) { counters.push_back(n); });
    int32_t window = 77;
    const std::string avi = out.file("v.avi");
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("00000004.bmp"), avi, 24));
    EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(chooser.owners, std::vector<int32_t>{77});
    EXPECT_EQ(window, 77);
    EXPECT_TRUE(record.boxes.empty());

    const auto probed = probeVideo(avi);
    EXPECT_EQ(probed.codec, GetParam().probed) << probed.raw;
    EXPECT_EQ(probed.frames, 10) << probed.raw;
    EXPECT_EQ(probed.rate, "24/1");
    EXPECT_EQ(probed.width, GetParam().width);
    EXPECT_EQ(probed.height, GetParam().height);

    std::filesystem::create_directory(out.file("frames"));
    std::vector<float> percents;
    video.onProgressionAVI2BMP([&](float& p) { percents.push_back(p); });
    ASSERT_TRUE(video.Avi2Bmp(avi, out.file("frames")));
    EXPECT_EQ(percents, (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.bmp", i);
        EXPECT_EQ(readFile(out.path() + "/frames" + name), readFile(in.path() + name)) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.file("frames")),
                            std::filesystem::directory_iterator()),
              10);
}

GLW_TEST_TABLE(Lossless, kLossless);

struct LossyCase {
    const char* name;
    const char* codec;
    const char* probed;
};

const LossyCase kLossy[] = {
    {"mjpeg", "mjpeg", "mjpeg"},
    {"mpeg4", "mpeg4", "mpeg4"},
    {"cinepak", "cinepak", "cinepak"},
    {"msvideo1", "msvideo1", "msvideo1"},
};

class Lossy : public testing::TestWithParam<LossyCase> {};

TEST_P(Lossy, WritesEveryFrameAtTheRate) {
    if (!glw::findVideoCodec(GetParam().codec)) GTEST_SKIP() << "no encoder " << GetParam().codec;
    TempDir in, out;
    writeFrames(in.path(), 6, 32, 16);
    ScopedChooser chooser(codec(GetParam().codec, 90));
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi"), 12));
    EXPECT_TRUE(record.boxes.empty());
    const auto probed = probeVideo(out.file("v.avi"));
    EXPECT_EQ(probed.codec, GetParam().probed) << probed.raw;
    EXPECT_EQ(probed.frames, 6) << probed.raw;
    EXPECT_EQ(probed.rate, "12/1");
    ASSERT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
    EXPECT_EQ(readFile(out.file("00000005.bmp")).size(), 54u + 32 * 3 * 16);
}

GLW_TEST_TABLE(Lossy, kLossy);

TEST(Bmp2Avi, QualityAndDataRateChangeTheSize) {
    TempDir in, out;
    writeFrames(in.path(), 4, 64, 48);
    glw::Video video;
    int32_t window = 0;
    auto sizeWith = [&](glw::CompressionOptions o, const char* name) {
        ScopedChooser chooser(o);
        EXPECT_TRUE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file(name), 24));
        return std::filesystem::file_size(out.file(name));
    };
    const auto best = sizeWith(codec("mjpeg", 100), "best.avi");
    const auto worst = sizeWith(codec("mjpeg", 0), "worst.avi");
    EXPECT_GT(best, worst);
    auto rated = codec("mpeg4");
    rated.dataRate = 50;
    rated.keyFrameEvery = 2;
    const auto low = sizeWith(rated, "low.avi");
    EXPECT_EQ(probeVideo(out.file("low.avi")).frames, 4);
    EXPECT_GT(low, 0u);
}

TEST(Bmp2Avi, CancelFromTheThirdEventLeavesThreeFrames) {
    TempDir in, out;
    writeFrames(in.path(), 10, 8, 8);
    ScopedChooser chooser(codec("raw"));
    RecordBoxes record;
    glw::Video video;
    int events = 0;
    video.onProgressionBMP2AVI([&](int32_t&) {
        if (++events == 3) video.AnnuleOperation();
    });
    int32_t window = 0;
    EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
    EXPECT_EQ(events, 3);
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_EQ(probeVideo(out.file("v.avi")).frames, 3);
    // The next call clears the flag.
    video.onProgressionBMP2AVI(nullptr);
    EXPECT_TRUE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
    EXPECT_EQ(probeVideo(out.file("v.avi")).frames, 10);
}

TEST(Bmp2Avi, AFolderWithoutBitmapsGivesAnEmptyVideo) {
    TempDir in, out;
    writeFile(in.file("first.dib"), glw::test::bmpBytes(8, 6, 24, 1));
    ScopedChooser chooser(codec("raw"));
    RecordBoxes record;
    glw::Video video;
    int events = 0;
    video.onProgressionBMP2AVI([&](int32_t&) { ++events; });
    int32_t window = 0;
    EXPECT_TRUE(video.Bmp2Avi(window, in.file("first.dib"), out.file("v.avi")));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(record.boxes.empty());
    const auto probed = probeVideo(out.file("v.avi"));
    EXPECT_EQ(probed.frames, 0) << probed.raw;
    EXPECT_EQ(probed.width, 8);
    EXPECT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
}

struct RefusedCase {
    const char* name;
    const char* codec;
    int width, height;
    uint32_t compression; // 0: a 24-bit picture; else the first bitmap's compression code
};

// Microsoft Video 1 takes only sizes in multiples of 4; no codec here reads
// a JPEG stored inside a bitmap.
const RefusedCase kRefused[] = {
    {"msvideo1OddSize", "msvideo1", 13, 7, 0},
    {"jpegInBitmapForMjpeg", "mjpeg", 16, 16, 4},
    {"jpegInBitmapForFullFrames", "raw", 16, 16, 4},
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, TheCodecRefusingTheFormatGivesTheTwoLineMessage) {
    TempDir in, out;
    const auto& c = GetParam();
    std::string b = glw::test::bmpBytes(c.width, c.height, 24, 1);
    if (c.compression != 0) {
        glw::test::putLe32(b, 30, c.compression);
        b[28] = 0; // BI_JPEG bitmaps give no depth
    }
    writeFile(in.file("00000000.bmp"), b);
    ScopedChooser chooser(codec(c.codec));
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text, kFormatRefused);
    EXPECT_EQ(record.boxes[0].icon, glw::kIconInformation);
    EXPECT_EQ(record.boxes[0].title, "GLW");
}

GLW_TEST_TABLE(Refused, kRefused);

TEST(Bmp2Avi, DialogCancelledWritesNothingAndAnswersFalse) {
    TempDir in, out;
    writeFrames(in.path(), 3, 8, 8);
    ScopedChooser chooser(codec("raw"), 0);
    RecordBoxes record;
    glw::Video video;
    int events = 0;
    video.onProgressionBMP2AVI([&](int32_t&) { ++events; });
    int32_t window = 0;
    EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_EQ(events, 0);
}

TEST(Bmp2Avi, ChooserErrorAndUnknownCodecGiveTheGeneralMessage) {
    TempDir in, out;
    writeFrames(in.path(), 2, 8, 8);
    glw::Video video;
    int32_t window = 0;
    for (auto [options, answer] :
         {std::pair{codec("raw"), int(0x80044071u)}, std::pair{codec("nosuchcodec"), 1}}) {
        ScopedChooser chooser(options, answer);
        RecordBoxes record;
        EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
        ASSERT_EQ(record.boxes.size(), 1u);
        EXPECT_EQ(record.boxes[0].text, kCreationFailed);
    }
}

TEST(Bmp2Avi, FirstBitmapThatCannotBeLoaded) {
    TempDir in, out;
    writeFrames(in.path(), 2, 8, 8);
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    EXPECT_FALSE(video.Bmp2Avi(window, in.file("missing.bmp"), out.file("v.avi")));
    ASSERT_EQ(record.boxes.size(), 2u);
    EXPECT_EQ(record.boxes[0].text, "File does not exist:\r\n" + in.file("missing.bmp"));
    EXPECT_EQ(record.boxes[1].text, "Impossible de charger l'image!");
    EXPECT_EQ(record.boxes[1].icon, glw::kIconExclamation);
}

TEST(Bmp2Avi, AVideoThatCannotBeCreated) {
    TempDir in;
    writeFrames(in.path(), 2, 8, 8);
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), in.file("missing/v.avi")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text,
              std::string(kCreationFailed) +
                  "\r\nChemin d'accès introuvable : " + in.file("missing/v.avi"));
}

TEST(Bmp2Avi, ABadFrameInTheFolderRepeatsTheImageBefore) {
    TempDir in, out;
    writeFrames(in.path(), 3, 8, 8);
    writeFile(in.file("00000001.bmp"), "not a bitmap");
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    EXPECT_TRUE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text,
              "File is not a supported bitmap format:\r\n" + in.file("00000001.bmp"));
    ASSERT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
    EXPECT_EQ(readFile(out.file("00000001.bmp")), readFile(in.file("00000000.bmp")));
    EXPECT_EQ(readFile(out.file("00000002.bmp")), readFile(in.file("00000002.bmp")));
}

TEST(Bmp2Avi, CounterMovedForwardLeavesEmptyFramesMovedBackIsAnError) {
    TempDir in, out;
    writeFrames(in.path(), 3, 8, 8);
    glw::Video video;
    int32_t window = 0;
    {
        // After the first frame the host moves the counter to 5: the next
        // frames go to positions 6 and 7, positions 2 to 5 stay empty.
        video.onProgressionBMP2AVI([](int32_t& n) {
            if (n == 1) n = 5;
        });
        RecordBoxes record;
        ASSERT_TRUE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("f.avi")));
        EXPECT_TRUE(record.boxes.empty());
        std::filesystem::create_directory(out.file("f"));
        std::vector<float> percents;
        video.onProgressionAVI2BMP([&](float& p) { percents.push_back(p); });
        ASSERT_TRUE(video.Avi2Bmp(out.file("f.avi"), out.file("f")));
        EXPECT_EQ(percents, (std::vector<float>{static_cast<float>(100.0 / 7),
                                                static_cast<float>(600.0 / 7), 100.0f}));
        EXPECT_EQ(readFile(out.file("f/00000005.bmp")), readFile(in.file("00000001.bmp")));
        EXPECT_EQ(readFile(out.file("f/00000006.bmp")), readFile(in.file("00000002.bmp")));
        EXPECT_FALSE(std::filesystem::exists(out.file("f/00000003.bmp")));
    }
    {
        video.onProgressionBMP2AVI([](int32_t& n) {
            if (n == 2) n = 0;
        });
        RecordBoxes record;
        EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("b.avi")));
        ASSERT_EQ(record.boxes.size(), 1u);
        EXPECT_EQ(record.boxes[0].text, kCreationFailed);
        EXPECT_EQ(probeVideo(out.file("b.avi")).frames, 2);
    }
}

TEST(Bmp2Avi, OtherDepthsAndTopDownBitmapsAreStoredBottomUp) {
    TempDir in, out;
    writeFile(in.file("a.bmp"), glw::test::bmpBytes(6, 4, 32, 1));
    writeFile(in.file("b.bmp"), glw::test::bmpBytes(6, 4, 32, 2, /*topDown=*/true));
    writeFile(in.file("c.bmp"), glw::test::bmpBytes(6, 4, 24, 3));
    RecordBoxes record;
    glw::Video video;
    int32_t window = 0;
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")));
    EXPECT_TRUE(record.boxes.empty());
    ASSERT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
    // 32-bit B, G, R, X pixels come back as 24-bit B, G, R.
    auto bgrRows = [](const std::string& bmp, int bytesPerPixel, bool topDown) {
        const int stride = (6 * bytesPerPixel * 8 + 31) / 32 * 4;
        std::vector<std::string> rows;
        for (int y = 0; y < 4; ++y) {
            const int row = topDown ? 3 - y : y;
            std::string r;
            for (int x = 0; x < 6; ++x)
                r += bmp.substr(54 + row * stride + x * bytesPerPixel, 3);
            rows.push_back(r);
        }
        return rows;
    };
    EXPECT_EQ(bgrRows(readFile(out.file("00000000.bmp")), 3, false),
              bgrRows(readFile(in.file("a.bmp")), 4, false));
    EXPECT_EQ(bgrRows(readFile(out.file("00000001.bmp")), 3, false),
              bgrRows(readFile(in.file("b.bmp")), 4, true));
    EXPECT_EQ(bgrRows(readFile(out.file("00000002.bmp")), 3, false),
              bgrRows(readFile(in.file("c.bmp")), 3, false));
}

TEST(Bmp2Avi, ThreeByTwoUncompressedHasWordAlignedRows) {
    TempDir in, out;
    writeFile(in.file("a.bmp"), glw::test::bmpBytes(3, 2, 24, 1));
    glw::Video video;
    int32_t window = 0;
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")));
    // The stream format is a bottom-up BI_RGB DIB: height positive.
    const std::string avi = readFile(out.file("v.avi"));
    const auto strf = avi.find("strf");
    ASSERT_NE(strf, std::string::npos);
    EXPECT_EQ(glw::test::le32At(avi, strf + 8 + 4), 3u);
    EXPECT_EQ(glw::test::le32At(avi, strf + 8 + 8), 2u);
    EXPECT_EQ(glw::test::le32At(avi, strf + 8 + 16), 0u);
    // The frame chunk holds the 24 bytes of the bitmap's pixel block.
    const auto chunk = avi.find("00dc", avi.find("movi"));
    ASSERT_NE(chunk, std::string::npos);
    EXPECT_EQ(glw::test::le32At(avi, chunk + 4), 24u);
    EXPECT_EQ(avi.substr(chunk + 8, 24), readFile(in.file("a.bmp")).substr(54));
}

} // namespace

namespace {

TEST(Bmp2AviSizes, FramesOfAnotherSizeAreScaledToTheFirst) {
    TempDir in, out;
    writeFile(in.file("a.bmp"), glw::test::bmpBytes(8, 6, 24, 1));
    writeFile(in.file("b.bmp"), glw::test::bmpBytes(20, 30, 24, 2));
    glw::Video video;
    int32_t window = 0;
    RecordBoxes record;
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")));
    EXPECT_TRUE(record.boxes.empty());
    const auto probed = probeVideo(out.file("v.avi"));
    EXPECT_EQ(probed.frames, 2);
    EXPECT_EQ(probed.width, 8);
    ASSERT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
    EXPECT_EQ(readFile(out.file("00000001.bmp")).size(), 54u + 24 * 6);
}

} // namespace

namespace {

// A header that claims a huge picture over a small pixel block is loaded
// (nothing in it reads past the file) but no codec is handed it: its size
// is more than its bytes can back.
TEST(Bmp2AviHostile, HugeWidthOverASmallPixelBlockIsRefused) {
    TempDir in, out;
    for (const char* codecName : {"raw", "mjpeg"}) {
        std::string b = glw::test::bmpBytes(4, 2, 24, 1);
        glw::test::putLe32(b, 18, 0x7FFFFFFF);
        writeFile(in.file("00000000.bmp"), b);
        ScopedChooser chooser(codec(codecName));
        RecordBoxes record;
        glw::Video video;
        int32_t window = 0;
        EXPECT_FALSE(video.Bmp2Avi(window, in.file("00000000.bmp"), out.file("v.avi")));
        ASSERT_EQ(record.boxes.size(), 1u) << codecName;
        EXPECT_EQ(record.boxes[0].text,
                  "Les images de cette vidéo sont trop grandes : 2147483647 x 2 pixels pour un "
                  "fichier de 78 octets\r\n" +
                      in.file("00000000.bmp"));
        EXPECT_FALSE(std::filesystem::exists(out.file("v.avi")));
    }
}

} // namespace

namespace {

// A 4 x 2 picture with a colour table, in each stored form a folder may hold.
// Colours are B, G, R, unused.
const std::string kTable =
    std::string("\x0A\x14\x1E\0\xC8\x64\x32\0\x05\xFA\x7D\0\xF0\xF0\x01\0", 16);

struct IndexedCase {
    const char* name;
    int bitCount;
    uint32_t compression;
    bool topDown;
    std::string pixels; // the pixel block as stored
    std::string shown;  // the colour indexes shown, top row then bottom row
};

const IndexedCase kIndexed[] = {
    // Rows of whole words, bottom row first, the leftmost pixel in the top bit.
    {"oneBit", 1, 0, false, std::string("\x90\0\0\0\x60\0\0\0", 8), "01101001"},
    {"fourBitTopDown", 4, 0, true, std::string("\x01\x23\0\0\x32\x10\0\0", 8), "01233210"},
    // Runs (count, colour), then 0 0 at each line's end and 0 1 at the end.
    {"rle8", 8, 1, false,
     std::string("\x01\x03\x01\x02\x01\x01\x01\x00\0\0"
                 "\0\x04\x00\x01\x02\x03\0\x01",
                 18),
     "01233210"},
    // A move (0 2 dx dy) skips pixels, which take colour 0.
    {"rle8WithAMove", 8, 1, false,
     std::string("\x01\x03\0\x02\x02\0\x01\x02\0\0\0\x04\x00\x01\x02\x03\0\x01", 18), "01233002"},
    // RLE4 runs alternate the two halves of their colour byte.
    {"rle4", 4, 2, false, std::string("\x02\x32\x02\x10\0\0\0\x04\x01\x23\0\x01", 12), "01233210"},
    // A stream that stops early: what it reaches, then colour 0.
    {"rle8CutShort", 8, 1, false, std::string("\x02\x01\x01\x02", 4), "00001120"},
};

class IndexedFrames : public testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedFrames, AreJoinedInTheirColours) {
    const IndexedCase& c = GetParam();
    TempDir in, out;
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b += kTable + c.pixels;
    glw::test::putLe32(b, 2, uint32_t(b.size()));
    glw::test::putLe32(b, 10, 54 + 16);
    glw::test::putLe32(b, 14, 40);
    glw::test::putLe32(b, 18, 4);
    glw::test::putLe32(b, 22, c.topDown ? uint32_t(-2) : 2);
    b[26] = 1;
    b[28] = static_cast<char>(c.bitCount);
    glw::test::putLe32(b, 30, c.compression);
    glw::test::putLe32(b, 34, uint32_t(c.pixels.size()));
    glw::test::putLe32(b, 46, 4); // colours used
    writeFile(in.file("a.bmp"), b);
    writeFile(in.file("b.bmp"), b);
    for (const char* name : {"raw", "ffv1"}) {
        if (!glw::findVideoCodec(name)) continue;
        SCOPED_TRACE(name);
        ScopedChooser chooser(codec(name));
        RecordBoxes record;
        glw::Video video;
        int32_t window = 0;
        ASSERT_TRUE(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")));
        EXPECT_TRUE(record.boxes.empty());
        ASSERT_TRUE(video.Avi2Bmp(out.file("v.avi"), out.path()));
        for (const char* frame : {"00000000.bmp", "00000001.bmp"}) {
            const std::string bmp = readFile(out.file(frame));
            ASSERT_EQ(bmp.size(), 54u + 12 * 2);
            std::string expected;
            for (int row = 1; row >= 0; --row) // bottom row first
                for (int x = 0; x < 4; ++x)
                    expected += kTable.substr(size_t(c.shown[row * 4 + x] - '0') * 4, 3);
            EXPECT_EQ(bmp.substr(54), expected) << frame;
        }
    }
}

GLW_TEST_TABLE(IndexedFrames, kIndexed);

// A player that reads 32-bit frames as B, G, R and alpha sees every pixel
// of a joined 32-bit bitmap opaque.
TEST(Bmp2Avi, ThirtyTwoBitFramesAreOpaque) {
    TempDir in, out;
    writeFile(in.file("a.bmp"), glw::test::bmpBytes(6, 4, 32, 1));
    glw::Video video;
    int32_t window = 0;
    ASSERT_TRUE(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")));
    auto decoded =
        glw::test::runProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", out.file("v.avi"), "-f",
                                                  "rawvideo", "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    ASSERT_EQ(decoded.out.size(), 6u * 4 * 4);
    for (size_t i = 3; i < decoded.out.size(); i += 4)
        EXPECT_EQ(uint8_t(decoded.out[i]), 0xFF) << "pixel " << i / 4;
}

} // namespace

namespace {

// Frames whose header declares 8192 x 8192 pixels over a pixel block of a
// few bytes: each would be a frame of 201 MB once expanded to 24 bits.
// Refused with the writer's format message before anything of that size
// exists; no video is written, and an older one of that name stays.
struct BombCase {
    const char* name;
    int bitCount;
    uint32_t compression;
    std::string pixels;
    int bombs;       // how many of the folder's three frames are bombs (the last ones)
    bool olderVideo; // a video of that name is there before
    bool videoLeft;  // a new video of the frames before the first bomb is left
};

const BombCase kBombs[] = {
    {"fourBitsOfTwoBytes", 4, 0, std::string("\x12\x34", 2), 3, false, false},
    {"fourBitsOfTwoBytesOverAnOlderVideo", 4, 0, std::string("\x12\x34", 2), 3, true, false},
    {"oneBitOfTwoBytes", 1, 0, std::string("\xF0\x0F", 2), 3, false, false},
    {"rle8EndOfPictureAlone", 8, 1, std::string("\0\x01", 2), 3, false, false},
    {"rle4OneRunThenEnd", 4, 2, std::string("\xFF\x12\0\x01", 4), 3, false, false},
    {"twentyFourBitsOfTwoBytes", 24, 0, std::string("\x12\x34", 2), 3, false, false},
    // After a good first frame: an older video is kept as it was; a free
    // name keeps the frames written before the failure, as for any failure.
    {"secondFrameOverAnOlderVideo", 4, 0, std::string("\x12\x34", 2), 2, true, false},
    {"secondFrameUnderAFreeName", 4, 0, std::string("\x12\x34", 2), 2, false, true},
};

class BombFrames : public testing::TestWithParam<BombCase> {};

TEST_P(BombFrames, AreRefusedWithoutTheirMemoryOrAVideo) {
    const BombCase& c = GetParam();
    TempDir in, out;
    const std::string bomb =
        glw::test::indexedBmpBytes(8192, 8192, c.bitCount, c.compression, c.pixels);
    ASSERT_LT(bomb.size(), 200u);
    for (int i = 0; i < 3; ++i)
        writeFile(in.file(std::string(1, char('a' + i)) + ".bmp"),
                  i >= 3 - c.bombs ? bomb : glw::test::bmpBytes(8, 8, 24, uint32_t(i)));
    const std::string older = "an older video, kept";
    if (c.olderVideo) writeFile(out.file("v.avi"), older);
    auto run = [&] {
        ScopedChooser chooser(codec("raw"));
        RecordBoxes record;
        glw::Video video;
        int32_t window = 0;
        const bool done = video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi"));
        return std::make_pair(done, record.boxes);
    };
    // A frame of the declared size alone would take 192 MiB.
    const int64_t peak = glw::test::peakKibOfChild([&] { run(); });
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 96 * glw::test::kMiB);

    const auto [done, boxes] = run();
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.size(), 1u);
    // A first frame is refused by its size for its bytes, before the video
    // is opened; a later one by the writer.
    if (c.bombs == 3) {
        EXPECT_EQ(boxes[0].text.rfind("Les images de cette vidéo sont trop grandes : 8192 x 8192 "
                                      "pixels pour un fichier de ",
                                      0),
                  0u)
            << boxes[0].text;
    } else {
        EXPECT_EQ(boxes[0].text, kFormatRefused);
    }
    const bool exists = std::filesystem::exists(out.file("v.avi"));
    if (c.olderVideo) {
        EXPECT_EQ(readFile(out.file("v.avi")), older);
    } else if (c.videoLeft) {
        ASSERT_TRUE(exists);
        EXPECT_LT(std::filesystem::file_size(out.file("v.avi")), 64u * 1024);
    } else {
        EXPECT_FALSE(exists);
    }
}

GLW_TEST_TABLE(BombFrames, kBombs);

// An RLE picture fully drawn by its runs, 118 pixels a byte: 16 megapixels
// in 136 KB, which an encoder would take gigabytes for. Refused by its size
// for its bytes, as a video of that kind is, before anything is opened.
TEST(Bmp2AviHostile, RunLengthPictureOverItsBytesIsRefused) {
    TempDir in, out;
    std::string runs;
    for (int y = 0; y < 4000; ++y) {
        for (int x = 0; x < 15; ++x)
            runs += std::string("\xFF\x01", 2);
        runs += std::string("\xAF\x01", 2);
        runs += std::string("\0\0", 2); // end of line
    }
    runs += std::string("\0\x01", 2); // end of picture
    writeFile(in.file("a.bmp"), glw::test::indexedBmpBytes(4000, 4000, 8, 1, runs));
    auto run = [&] {
        ScopedChooser chooser(codec("mjpeg"));
        RecordBoxes record;
        glw::Video video;
        int32_t window = 0;
        return std::make_pair(video.Bmp2Avi(window, in.file("a.bmp"), out.file("v.avi")),
                              record.boxes);
    };
    const int64_t peak = glw::test::peakKibOfChild([&] { run(); });
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 96 * glw::test::kMiB);
    const auto [done, boxes] = run();
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("4000 x 4000 pixels pour un fichier de"), std::string::npos)
        << boxes[0].text;
    EXPECT_FALSE(std::filesystem::exists(out.file("v.avi")));
}

} // namespace
