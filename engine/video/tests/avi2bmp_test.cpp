// Video to bitmaps: names, sizes, progress and cancel, and files that are not
// what they claim to be.
#include "compression.h"
#include "glw/output_file.h"
#include "record_boxes.h"
#include "testsupport.h"
#include "video.h"
#include "video_fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::readFile;
using glw::test::RecordBoxes;
using glw::test::TempDir;
using glw::test::writeFile;
using glw::test::writeFrames;

// First line of every message box for a file that cannot be read. It ends in CRLF, so the path the
// tests append goes on a line of its own, and any reason follows after a further CRLF.
const char kUnreadable[] = "Le fichier a provoquer une erreur:\r\n";
const char kNoDecoder[] = "Aucun decompresseur video trouvé pour ce fichier AVI!";

// Counts every entry of the folder, not only regular files and not recursively, as the distance
// from a directory_iterator to the end iterator. A folder that does not exist makes the iterator
// throw, so callers pass folders that already exist.
size_t filesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

// A small uncompressed video made by Bmp2Avi, shared by the tests below.
class Avi2BmpTest : public testing::Test {
protected:
    // Writes count bitmaps into frames and builds v.avi from them, starting at the first frame's
    // name. The ASSERT ends the test at once if the video cannot be built, so no test runs against
    // a missing file.
    void SetUp() override {
        writeFrames(frames.path(), count, width, height);
        int32_t window = 0;
        glw::Video maker;
        ASSERT_TRUE(maker.Bmp2Avi(window, frames.file("00000000.bmp"), avi(), 24));
    }
    // The video lives in its own folder so that out starts empty and filesIn(out) counts only the
    // frames that Avi2Bmp writes.
    std::string avi() const { return videos.file("v.avi"); }

    // Every size in the tests below follows from these: with 320 x 240 at 24 bits, a frame is
    // 230400 bytes of pixels.
    static constexpr int count = 10, width = 320, height = 240;
    // frames keeps the source bitmaps to compare against, videos the input files, and out the
    // bitmaps that are cut.
    TempDir frames, videos, out;
    glw::Video video;
};

// Both spellings of the folder must give the same ten names. out is removed and made again on each
// pass, so the second count does not include the first pass's files.
TEST_F(Avi2BmpTest, FolderWithOrWithoutItsSlashGivesTheSameNames) {
    for (const std::string& folder : {out.path(), out.path() + "/"}) {
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        // record collects the message boxes shown while it exists; an empty list means the run
        // showed no message.
        RecordBoxes record;
        ASSERT_TRUE(video.Avi2Bmp(avi(), folder));
        EXPECT_TRUE(record.boxes.empty());
        // Ten files are expected. 230454 below is the 54-byte header plus 240 rows of 960 bytes.
        EXPECT_EQ(filesIn(out.path()), 10u);
        // 320 x 240 at 24 bits: rows of 960 bytes.
        EXPECT_EQ(std::filesystem::file_size(out.file("00000000.bmp")), 230454u);
        // The last frame comes out byte for byte as it went in, since the video is uncompressed.
        EXPECT_EQ(readFile(out.file("00000009.bmp")), readFile(frames.file("00000009.bmp")));
    }
}

// The first progress event arrives only after 00000000.bmp is written, so cancelling there leaves
// exactly that one file. The run returns false and shows no box.
TEST_F(Avi2BmpTest, CancelFromTheFirstEventLeavesTheFirstFile) {
    RecordBoxes record;
    int events = 0;
    video.onProgressionAVI2BMP([&](float& p) {
        ++events;
        p = 0; // never read back
        video.AnnuleOperation();
    });
    EXPECT_FALSE(video.Avi2Bmp(avi(), out.path()));
    // A single event shows that no further frame is cut once the cancel is seen.
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_EQ(filesIn(out.path()), 1u);
    EXPECT_TRUE(std::filesystem::exists(out.file("00000000.bmp")));
}

TEST_F(Avi2BmpTest, OldLongerFilesAreWrittenOverWhole) {
    // 400000 bytes is longer than the 230454-byte frame. If the old file were written into rather
    // than replaced, its tail would survive and the comparison would fail.
    writeFile(out.file("00000003.bmp"), std::string(400000, 'x'));
    ASSERT_TRUE(video.Avi2Bmp(avi(), out.path()));
    EXPECT_EQ(readFile(out.file("00000003.bmp")), readFile(frames.file("00000003.bmp")));
}

// Ten frames: one sync of the file system for their bytes, one of the
// folder for their names; two for each frame before.
TEST_F(Avi2BmpTest, TheFramesAreSyncedOnceForTheRun) {
    // An existing file at frame 4 checks that replacing a file adds no sync of its own.
    writeFile(out.file("00000004.bmp"), "an older frame");
    // outputSyncs is a running count, so only the difference over this one run is checked.
    const uint64_t before = glw::outputSyncs();
    ASSERT_TRUE(video.Avi2Bmp(avi(), out.path()));
    EXPECT_EQ(glw::outputSyncs() - before, 2u);
    // Exactly ten entries means that no temporary name is left behind next to the frames.
    EXPECT_EQ(filesIn(out.path()), 10u); // and no file waiting under another name
    EXPECT_EQ(readFile(out.file("00000004.bmp")), readFile(frames.file("00000004.bmp")));
}

// The first frame cannot be written, so no progress event fires. The box names that frame's full
// path, and Avi2Bmp does not create the folder.
TEST_F(Avi2BmpTest, AMissingFolderStopsAtTheFirstFrameWithAMessage) {
    RecordBoxes record;
    int events = 0;
    video.onProgressionAVI2BMP([&](float&) { ++events; });
    const std::string missing = out.file("missing");
    EXPECT_FALSE(video.Avi2Bmp(avi(), missing));
    EXPECT_EQ(events, 0);
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].title, "GLW");
    EXPECT_EQ(record.boxes[0].text,
              "Impossible d'écrire l'image :\r\nChemin d'accès introuvable : " + missing +
                  "/00000000.bmp");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The codec is renamed in both places where an AVI records it, so neither can lead to a decoder.
TEST_F(Avi2BmpTest, ACodecWithoutDecoderIsNamedOnce) {
    // The same file with a four-character code no decoder knows.
    std::string bytes = readFile(avi());
    // After the 8 bytes of chunk id and size, the strf chunk holds a BITMAPINFOHEADER whose
    // biCompression field is at offset 16.
    const auto strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    bytes.replace(strf + 8 + 16, 4, "ZQ9X");
    // In the stream header after its 8-byte chunk head, fccType takes offset 0 and fccHandler
    // offset 4.
    const auto strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    bytes.replace(strh + 8 + 4, 4, "ZQ9X");
    writeFile(videos.file("unknown.avi"), bytes);
    RecordBoxes record;
    EXPECT_FALSE(video.Avi2Bmp(videos.file("unknown.avi"), out.path()));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text, kNoDecoder);
    // The missing decoder is reported with the information icon, and no frame is written.
    EXPECT_EQ(record.boxes[0].icon, glw::kIconInformation);
    EXPECT_EQ(filesIn(out.path()), 0u);
}

TEST_F(Avi2BmpTest, AStreamWhoseLengthCannotBeReadIsAnError) {
    // The stream header's length (dwLength) says 0 while the index lists frames.
    std::string bytes = readFile(avi());
    const auto strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // dwLength sits at offset 32 of the stream header. Reading 10, the frame count, confirms that
    // offset before it is set to 0.
    ASSERT_EQ(glw::test::le32At(bytes, strh + 8 + 32), 10u);
    glw::test::putLe32(bytes, strh + 8 + 32, 0);
    writeFile(videos.file("nolength.avi"), bytes);
    RecordBoxes record;
    EXPECT_FALSE(video.Avi2Bmp(videos.file("nolength.avi"), out.path()));
    ASSERT_EQ(record.boxes.size(), 1u);
    // This box has no reason line: only the first line and the path.
    EXPECT_EQ(record.boxes[0].text, kUnreadable + videos.file("nolength.avi"));
    EXPECT_EQ(filesIn(out.path()), 0u);
}

TEST_F(Avi2BmpTest, ATruncatedFileGivesTheFramesItHolds) {
    const std::string bytes = readFile(avi());
    // Each frame chunk takes about a tenth of the file, so the first half cannot hold more than
    // five whole frames.
    writeFile(videos.file("cut.avi"), bytes.substr(0, bytes.size() / 2));
    RecordBoxes record;
    // The return value is not checked, since either a refusal or a partial cut is accepted.
    video.Avi2Bmp(videos.file("cut.avi"), out.path());
    // What comes out is whole frames only, never more than the video had.
    EXPECT_LE(filesIn(out.path()), 5u);
    // Every file written must equal the source frame of the same name, so a half-written frame
    // would fail here.
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        EXPECT_EQ(readFile(entry.path()),
                  readFile(frames.path() + "/" + entry.path().filename().string()));
}

struct BadFileCase {
    const char* name;
    std::string bytes; // written as the file; empty name-only cases leave no file
    // When false, no file is written, so the path does not exist at all.
    bool exists;
    std::string why; // the reason's line after the path; none for an AVI file
};

// Begins with CRLF because each why is appended straight after the path.
const char kNotAVideo[] =
    "\r\nCe n'est pas une vidéo que Glyphwright sait lire (AVI, MP4, MKV, WebM, MOV...).";

// The 16 in the riffWave and aviHeaderOnly strings is a length given to the constructor. It keeps
// the embedded zero bytes, which a plain C string would stop at. aviHeaderOnly is just RIFF, a
// size, "AVI " and "LIST", with nothing after.
const BadFileCase kBadFiles[] = {
    {"missing", "", false, "\r\nLe fichier n'existe pas."},
    {"empty", "", true, "\r\nLe fichier est vide."},
    {"text", "Ceci n'est pas une vidéo.\n", true, kNotAVideo},
    {"bitmap", std::string("BM") + std::string(100, '\0'), true,
     "\r\nC'est une image fixe, pas une vidéo."},
    {"riffWave", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\0'), true,
     kNotAVideo},
    {"aviHeaderOnly",
     std::string("RIFF\xff\xff\0\0"
                 "AVI LIST",
                 16),
     true, ""},
};

class NotAnAvi : public testing::TestWithParam<BadFileCase> {};

// The output folder is the input's own folder, and it exists, so only the input can be at fault.
TEST_P(NotAnAvi, GivesTheErrorMessageWithItsPath) {
    TempDir dir;
    const std::string path = dir.file("in.avi");
    if (GetParam().exists) writeFile(path, GetParam().bytes);
    RecordBoxes record;
    glw::Video video;
    // A new Video per case, so no state carries over between parameters.
    EXPECT_FALSE(video.Avi2Bmp(path, dir.path()));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].text, kUnreadable + path + GetParam().why);
    EXPECT_EQ(record.boxes[0].icon, glw::kIconInformation);
    EXPECT_EQ(record.boxes[0].title, "GLW");
}

GLW_TEST_TABLE(NotAnAvi, kBadFiles);

// The colon must be taken as part of a file name on disk, not as a prefix that picks a protocol,
// both when writing and when reading.
TEST(Avi2Bmp, AFileNameWithAColonIsAFileNotAProtocol) {
    TempDir dir;
    writeFrames(dir.path(), 2, 8, 8);
    int32_t window = 0;
    glw::Video video;
    // Two 8 x 8 frames; this call uses Bmp2Avi's three-argument form.
    ASSERT_TRUE(video.Bmp2Avi(window, dir.file("00000000.bmp"), dir.file("a:b.avi")));
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_TRUE(video.Avi2Bmp(dir.file("a:b.avi"), dir.file("out")));
    EXPECT_EQ(filesIn(dir.file("out")), 2u);
}

// Seven 48 x 32 Motion JPEG frames made by ffmpeg test that a compressed video is decoded.
TEST(Avi2Bmp, AVideoMadeByFfmpegIsCut) {
    TempDir dir;
    auto made = glw::test::runProgram("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                          "testsrc=size=48x32:rate=5", "-frames:v",
                                                          "7", "-c:v", "mjpeg", dir.file("t.avi")});
    ASSERT_EQ(made.status, 0) << made.err;
    RecordBoxes record;
    glw::Video video;
    std::vector<float> percents;
    video.onProgressionAVI2BMP([&](float& p) { percents.push_back(p); });
    ASSERT_TRUE(video.Avi2Bmp(dir.file("t.avi"), dir.path()));
    // One event per frame, with the last at 100.
    EXPECT_EQ(percents.size(), 7u);
    EXPECT_EQ(percents.back(), 100.0f);
    // 54 + 48 * 3 * 32 = 4662. A 144-byte row is already a multiple of 4, so there is no padding.
    EXPECT_EQ(std::filesystem::file_size(dir.file("00000006.bmp")), 54u + 48 * 3 * 32);
}

} // namespace

namespace {

// Every byte of a small video (its header padding aside) set to 0xFF or 0x00
// in turn: each damaged file is refused or cut, never read out of bounds.
TEST(Avi2BmpDamage, NoHeaderByteCrashesTheReader) {
    TempDir dir;
    // Three 4 x 2 frames: each row is 12 bytes, a multiple of 4, so each bitmap is 54 + 24 = 78
    // bytes.
    writeFrames(dir.path(), 3, 4, 2);
    int32_t window = 0;
    glw::Video video;
    ASSERT_TRUE(video.Bmp2Avi(window, dir.file("00000000.bmp"), dir.file("v.avi")));
    const std::string good = readFile(dir.file("v.avi"));
    // Everything before movi is header; frame data comes after it.
    const size_t movi = good.find("movi");
    ASSERT_NE(movi, std::string::npos);
    std::filesystem::create_directory(dir.file("out"));
    RecordBoxes record;
    size_t refused = 0;
    size_t tried = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        // The header's padding (long runs of zeros) is left alone.
        if (good[at] == '\0' && at % 64 != 0 && at < movi) continue;
        ++tried;
        // Each position gives two damaged files, one with 0xFF and one with 0x00.
        for (char value : {'\xFF', '\0'}) {
            std::string bad = good;
            bad[at] = value;
            writeFile(dir.file("bad.avi"), bad);
            // The same out folder takes every run, so a later run writes over an earlier run's
            // frames.
            if (!video.Avi2Bmp(dir.file("bad.avi"), dir.file("out"))) ++refused;
        }
    }
    // At least some damage must be refused, and more than 200 positions must have been tried, so
    // the loop did real work.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(tried, 200u);
    // Whatever was written is a whole 4 x 2 frame.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out")))
        EXPECT_EQ(std::filesystem::file_size(entry.path()), 54u + 12 * 2) << entry.path();
}

} // namespace

namespace {

// Videos as common encoders make them, cut and compared with FFmpeg's own
// decode of the same file, picture by picture in display order.
struct RealVideoCase {
    const char* name;
    std::vector<std::string> encode; // ffmpeg's output options
    int width, height, frames;
    // Offset 28 of the stream header, after its 8-byte chunk head.
    uint32_t start;                 // written into the stream header's dwStart
    // Picture k goes to file start + positions[k].
    std::vector<int64_t> positions; // display positions holding a picture, from 0
};

// Returns 0 to n - 1, or an empty list when n is 0 or less.
std::vector<int64_t> upTo(int64_t n) {
    std::vector<int64_t> v;
    for (int64_t i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

const RealVideoCase kRealVideos[] = {
    {"mpeg4WithBFrames", {"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, 50, 36, 10, 0, upTo(10)},
    {"h264WithBFrames",
     {"-c:v", "libx264", "-bf", "3", "-preset", "veryfast"},
     50,
     36,
     10,
     0,
     upTo(10)},
    {"mpeg4StartingAt5", {"-c:v", "mpeg4", "-bf", "2"}, 50, 36, 10, 5, upTo(10)},
    // The fourth picture is left out: the muxer writes an empty chunk in
    // its place, and the tenth picture shown is the eleventh position.
    {"mjpegWithADroppedFrame",
     {"-vf", "select=not(eq(n\\,3))", "-fps_mode", "passthrough", "-c:v", "mjpeg"},
     50,
     36,
     10,
     0,
     {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}},
    {"dv", {"-c:v", "dvvideo", "-pix_fmt", "yuv420p"}, 720, 576, 3, 0, upTo(3)},
};

// A clip of FFmpeg's test pattern, encoded with the given output options.
glw::test::RunResult makeTestVideo(const std::string& path, int width, int height, int frames,
                                   const std::vector<std::string>& encode) {
    // testsrc at 25 pictures a second, cut to frames pictures. The caller's options follow, and
    // the path comes last as ffmpeg's output.
    std::vector<std::string> args = {
        "-v",
        "error",
        "-f",
        "lavfi",
        "-i",
        "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
        "-frames:v",
        std::to_string(frames)};
    args.insert(args.end(), encode.begin(), encode.end());
    args.push_back(path);
    return glw::test::runProgram("/usr/bin/ffmpeg", args);
}

// FFmpeg's pictures of a video, in the order it shows them, top row first,
// 24-bit blue, green, red.
glw::test::RunResult ffmpegPictures(const std::string& path) {
    // Raw bgr24 to standard output, so out holds the pictures end to end with no header.
    // passthrough keeps each picture once, without duplicates or drops.
    return glw::test::runProgram("/usr/bin/ffmpeg",
                                 {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f",
                                  "rawvideo", "-pix_fmt", "bgr24", "-"});
}

// A bottom-up bitmap's rows of whole words against picture k of FFmpeg's
// top-down pictures.
void expectRowsOf(const std::string& bmp, const std::string& pictures, size_t k, int width,
                  int height, const std::string& name) {
    // For a width of 50, row is 150 bytes and stride rounds it up to a multiple of 4, giving 152.
    // For 36 rows the bitmap must be 54 + 152 * 36 = 5526 bytes.
    const size_t row = size_t(width) * 3, picture = row * height;
    const size_t stride = (row + 3) & ~size_t{3};
    ASSERT_EQ(bmp.size(), 54 + stride * height) << name;
    // Bitmap rows run bottom-up, so picture row y is at bitmap row height - 1 - y. Only row bytes
    // are compared, and the padding is skipped.
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(bmp.substr(54 + (height - 1 - y) * stride, row),
                  pictures.substr(k * picture + y * row, row))
            << name << " row " << y;
}

class RealVideo : public testing::TestWithParam<RealVideoCase> {};

TEST_P(RealVideo, EveryPictureInDisplayOrderAsFfmpegDecodesIt) {
    const RealVideoCase& c = GetParam();
    TempDir dir;
    auto made = makeTestVideo(dir.file("in.avi"), c.width, c.height, c.frames, c.encode);
    ASSERT_EQ(made.status, 0) << made.err;
    // With dwStart patched in, ffmpeg decodes the same pictures, but the file numbers shift by
    // start.
    if (c.start != 0) {
        std::string bytes = readFile(dir.file("in.avi"));
        const auto strh = bytes.find("strh");
        ASSERT_NE(strh, std::string::npos);
        glw::test::putLe32(bytes, strh + 8 + 28, c.start);
        writeFile(dir.file("in.avi"), bytes);
    }
    auto decoded = ffmpegPictures(dir.file("in.avi"));
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const size_t row = size_t(c.width) * 3, picture = row * c.height;
    // ffmpeg must give exactly one picture per expected position.
    ASSERT_EQ(decoded.out.size(), picture * c.positions.size());

    std::filesystem::create_directory(dir.file("out"));
    RecordBoxes record;
    glw::Video video;
    std::vector<float> percents;
    video.onProgressionAVI2BMP([&](float& p) { percents.push_back(p); });
    ASSERT_TRUE(video.Avi2Bmp(dir.file("in.avi"), dir.file("out")));
    EXPECT_TRUE(record.boxes.empty());
    ASSERT_EQ(filesIn(dir.file("out")), c.positions.size());
    ASSERT_EQ(percents.size(), c.positions.size());
    // For mjpegWithADroppedFrame, length is 11, so position 0 expects 100 / 11 and position 10
    // expects 100. HasFatalFailure is needed because an ASSERT inside expectRowsOf returns only
    // from that helper.
    for (size_t k = 0; k < c.positions.size(); ++k) {
        const int64_t index = c.start + c.positions[k];
        const std::string name = dir.file("out/" + glw::frameFileName(index));
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        expectRowsOf(readFile(name), decoded.out, k, c.width, c.height, name);
        if (HasFatalFailure()) return;
        // The header's length counts the dropped frames too.
        const double length = double(c.positions.back() + 1);
        EXPECT_EQ(percents[k], float(double(index + 1) * 100.0 / length)) << name;
    }
}

GLW_TEST_TABLE(RealVideo, kRealVideos);

} // namespace

namespace {

// Videos of other containers than AVI, made by FFmpeg: every picture, in
// display order from 00000000.bmp, equals FFmpeg's own decode of the file.
struct OtherContainerCase {
    const char* name;
    const char* file;
    std::vector<std::string> encode; // ffmpeg's output options
    int width, height, frames;
};

// 33 x 17 gives 99-byte rows padded to 100, so padding is also tested outside AVI.
const OtherContainerCase kOtherContainers[] = {
    {"mp4H264WithBFrames",
     "in.mp4",
     {"-c:v", "libx264", "-bf", "3", "-preset", "veryfast", "-pix_fmt", "yuv420p"},
     50,
     36,
     12},
    {"mkvMpeg4WithBFrames", "in.mkv", {"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, 48, 32, 11},
    {"webmVp9", "in.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}, 40, 30, 9},
    {"movMotionJpeg", "in.mov", {"-c:v", "mjpeg"}, 33, 17, 6},
};

class OtherContainer : public testing::TestWithParam<OtherContainerCase> {};

TEST_P(OtherContainer, EveryPictureInDisplayOrderAsFfmpegDecodesIt) {
    const OtherContainerCase& c = GetParam();
    TempDir dir;
    auto made = makeTestVideo(dir.file(c.file), c.width, c.height, c.frames, c.encode);
    ASSERT_EQ(made.status, 0) << made.err;
    auto decoded = ffmpegPictures(dir.file(c.file));
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const size_t row = size_t(c.width) * 3, picture = row * c.height;
    // ffmpeg must give exactly frames pictures.
    ASSERT_EQ(decoded.out.size(), picture * c.frames);

    std::filesystem::create_directory(dir.file("out"));
    RecordBoxes record;
    glw::Video video;
    std::vector<float> percents;
    video.onProgressionAVI2BMP([&](float& p) { percents.push_back(p); });
    ASSERT_TRUE(video.Avi2Bmp(dir.file(c.file), dir.file("out")));
    EXPECT_TRUE(record.boxes.empty());
    ASSERT_EQ(filesIn(dir.file("out")), size_t(c.frames));
    ASSERT_EQ(percents.size(), size_t(c.frames));
    EXPECT_EQ(percents.back(), 100.0f);
    for (int k = 0; k < c.frames; ++k) {
        const std::string name = dir.file("out/" + glw::frameFileName(k));
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        const std::string bmp = readFile(name);
        // A 24-bit bottom-up bitmap: the header says so.
        EXPECT_EQ(glw::test::le32At(bmp, 18), uint32_t(c.width)) << name;
        EXPECT_EQ(glw::test::le32At(bmp, 22), uint32_t(c.height)) << name;
        EXPECT_EQ(bmp[28], 24) << name;
        expectRowsOf(bmp, decoded.out, size_t(k), c.width, c.height, name);
        if (HasFatalFailure()) return;
        // Progress may repeat a value but never goes down.
        EXPECT_GE(percents[k], k == 0 ? 0.0f : percents[k - 1]) << name;
    }
}

GLW_TEST_TABLE(OtherContainer, kOtherContainers);

// Cancelling at the third event leaves three whole frames and no box.
TEST(Avi2BmpOtherContainer, ACancelKeepsTheFramesWritten) {
    TempDir dir;
    auto made = glw::test::runProgram(
        "/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25",
                            "-frames:v", "10", "-c:v", "libx264", "-bf", "2", dir.file("in.mp4")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::create_directory(dir.file("out"));
    RecordBoxes record;
    glw::Video video;
    int events = 0;
    video.onProgressionAVI2BMP([&](float&) {
        if (++events == 3) video.AnnuleOperation();
    });
    EXPECT_FALSE(video.Avi2Bmp(dir.file("in.mp4"), dir.file("out")));
    EXPECT_EQ(events, 3);
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_EQ(filesIn(dir.file("out")), 3u);
    // 54 + 32 * 3 * 24 = 2358. A 96-byte row needs no padding.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::filesystem::file_size(dir.file("out/" + glw::frameFileName(k))),
                  54u + 32 * 3 * 24);
}

// Files FFmpeg reads but that hold no picture to cut: the box keeps its
// first line and says why on a line of its own.
struct NoPictureCase {
    const char* name;
    const char* file;
    // Empty means the file is written as plain text instead of by ffmpeg.
    std::vector<std::string> make; // ffmpeg's arguments before the file; none: text
    const char* why;
};

const NoPictureCase kNoPictures[] = {
    {"soundOnly",
     "sound.mka",
     {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "flac"},
     "Il ne contient aucune piste vidéo."},
    {"aPngPicture",
     "still.png",
     {"-f", "lavfi", "-i", "testsrc2=size=32x24", "-frames:v", "1"},
     "C'est une image fixe, pas une vidéo."},
    {"aJpegPicture",
     "still.jpg",
     {"-f", "lavfi", "-i", "testsrc2=size=32x24", "-frames:v", "1"},
     "C'est une image fixe, pas une vidéo."},
    {"textNamedMp4",
     "notes.mp4",
     {},
     "Ce n'est pas une vidéo que Glyphwright sait lire "
     "(AVI, MP4, MKV, WebM, MOV...)."},
};

class NoPicture : public testing::TestWithParam<NoPictureCase> {};

TEST_P(NoPicture, TheBoxSaysWhyOnALineOfItsOwn) {
    const NoPictureCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    // A text file named .mp4 checks that the name alone does not make it a video.
    if (c.make.empty()) {
        writeFile(path, "Une liste de courses, pas une vidéo.\n");
    } else {
        std::vector<std::string> args = {"-v", "error"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back(path);
        auto made = glw::test::runProgram("/usr/bin/ffmpeg", args);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::filesystem::create_directory(dir.file("out"));
    RecordBoxes record;
    glw::Video video;
    EXPECT_FALSE(video.Avi2Bmp(path, dir.file("out")));
    ASSERT_EQ(record.boxes.size(), 1u);
    // Unlike kBadFiles, why carries no CRLF, so the line break is added here.
    EXPECT_EQ(record.boxes[0].text, kUnreadable + path + "\r\n" + c.why);
    EXPECT_EQ(record.boxes[0].title, "GLW");
    // A refusal writes nothing into out.
    EXPECT_EQ(filesIn(dir.file("out")), 0u);
}

GLW_TEST_TABLE(NoPicture, kNoPictures);

} // namespace
