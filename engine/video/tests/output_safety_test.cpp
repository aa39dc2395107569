// What joining bitmaps into a video and cutting a video into bitmaps do to
// files already at their outputs: replaced whole on success, untouched on
// failure and cancel, never written over an input.
#include "compression.h"
#include "glw/errors.h"
#include "record_boxes.h"
#include "testsupport.h"
#include "video.h"
#include "video_fixtures.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using glw::test::probeVideo;
using glw::test::readFile;
using glw::test::RecordBoxes;
using glw::test::TempDir;
using glw::test::writeFile;
using glw::test::writeFrames;

// Tests compare whole files against these bytes, so a file that still reads back as exactly this
// was neither replaced nor partly written.
const std::string kOld = "an older file, kept unless replaced whole\r\n";

// For one test's lifetime, Bmp2Avi's codec dialog is answered without a window. The installed
// chooser sets the given codec name and returns the given answer. Tables pass 0 for a cancelled
// dialog and 1 otherwise. The destructor removes the chooser so the next test starts with none.
class ScopedChooser {
public:
    ScopedChooser(const std::string& codec, int answer) {
        glw::setCompressionChooser(
            [=](int32_t, const std::vector<glw::VideoCodec>&, glw::CompressionOptions& o) {
                o.codec = codec;
                return answer;
            });
    }
    ~ScopedChooser() { glw::setCompressionChooser(nullptr); }
};

struct Outcome {
    bool ok = false;
    int error = 0; // the method's error, 0 if none
    std::vector<std::string> boxes;
};

// One row of the Bmp2Avi table. It holds how the scene is built, the chooser's codec and answer,
// and when to cancel. It also holds what Bmp2Avi should give: error 0 means it returns `ok`, any
// other number means it throws that number. Last comes a check on the files afterwards.
struct AviCase {
    const char* name;
    // Builds the scene: frames in dir/in, answers {first bitmap, video}.
    std::function<std::pair<std::string, std::string>(const TempDir&)> setUp;
    const char* codec;
    int dialogAnswer;
    // Progress events are counted from 1, so 2 cancels right after the second frame's event, and 0
    // never matches.
    int cancelAtEvent; // 0: never
    bool ok;
    int error;
    std::function<void(const TempDir&, const std::string& video)> check;
};

// The usual scene: the three frames in `in`, with v.avi beside that folder already holding kOld.
std::pair<std::string, std::string> framesAndOldVideo(const TempDir& d) {
    writeFile(d.file("v.avi"), kOld);
    return {d.file("in/00000000.bmp"), d.file("v.avi")};
}

void oldVideoKept(const TempDir& d, const std::string&) {
    EXPECT_EQ(readFile(d.file("v.avi")), kOld);
}

// The first three rows aim the video at one of the inputs: the first bitmap, another bitmap of the
// folder, or a bitmap behind a symlink. Each expects error 55 thrown. Rows with `ok` false and
// error 0 expect a plain false return with the older video left as it was.
const AviCase kAviCases[] = {
    {"outputIsTheFirstBitmap",
     [](const TempDir& d) {
         return std::pair{d.file("in/00000000.bmp"), d.file("in/00000000.bmp")};
     },
     "raw", 1, 0, false, 55, [](const TempDir&, const std::string&) {}},
    {"outputIsAnotherBitmapOfTheFolder",
     [](const TempDir& d) {
         return std::pair{d.file("in/00000000.bmp"), d.file("in/00000002.bmp")};
     },
     "raw", 1, 0, false, 55, [](const TempDir&, const std::string&) {}},
    {"outputIsABitmapThroughASymlink",
     [](const TempDir& d) {
         // The name link.avi does not look like a bitmap, so the output is only recognised as an
         // input by resolving the link.
         std::filesystem::create_symlink(d.file("in/00000001.bmp"), d.file("link.avi"));
         return std::pair{d.file("in/00000000.bmp"), d.file("link.avi")};
     },
     "raw", 1, 0, false, 55, [](const TempDir&, const std::string&) {}},
    {"firstBitmapMissingKeepsTheOldVideo",
     [](const TempDir& d) {
         writeFile(d.file("v.avi"), kOld);
         return std::pair{d.file("in/missing.bmp"), d.file("v.avi")};
     },
     "raw", 1, 0, false, 0, oldVideoKept},
    {"dialogCancelledKeepsTheOldVideo", framesAndOldVideo, "raw", 0, 0, false, 0, oldVideoKept},
    {"codecRefusingKeepsTheOldVideo", framesAndOldVideo, "nosuchcodec", 1, 0, false, 0,
     oldVideoKept},
    {"cancelKeepsTheOldVideo", framesAndOldVideo, "raw", 1, 2, false, 0, oldVideoKept},
    {"dialogCancelledWritesNoNewFile",
     [](const TempDir& d) {
         return std::pair{d.file("in/00000000.bmp"), d.file("v.avi")};
     },
     "raw", 0, 0, false, 0,
     [](const TempDir& d, const std::string&) {
         EXPECT_FALSE(std::filesystem::exists(d.file("v.avi")));
     }},
    {"cancelOfANewVideoKeepsTheFramesWritten",
     [](const TempDir& d) {
         // No older video here, so this row shows what a cancel leaves when nothing is replaced.
         // The two frames written before the cancel stay in a playable file.
         return std::pair{d.file("in/00000000.bmp"), d.file("v.avi")};
     },
     "raw", 1, 2, false, 0,
     [](const TempDir& d, const std::string&) {
         EXPECT_EQ(probeVideo(d.file("v.avi")).frames, 2);
     }},
    {"symlinkedVideoStaysALink",
     [](const TempDir& d) {
         writeFile(d.file("real.avi"), kOld);
         // The link's target is relative, so it resolves inside the same folder. The check wants
         // the link kept and its target holding all three frames.
         std::filesystem::create_symlink("real.avi", d.file("v.avi"));
         return std::pair{d.file("in/00000000.bmp"), d.file("v.avi")};
     },
     "raw", 1, 0, true, 0,
     [](const TempDir& d, const std::string&) {
         EXPECT_TRUE(std::filesystem::is_symlink(d.file("v.avi")));
         EXPECT_EQ(probeVideo(d.file("real.avi")).frames, 3);
     }},
    {"hardLinkedVideoWrittenInPlace",
     [](const TempDir& d) {
         auto scene = framesAndOldVideo(d);
         // twin.avi shares v.avi's bytes. Three frames seen through twin.avi shows the video was
         // written into the shared file, not to a new file renamed over v.avi.
         std::filesystem::create_hard_link(d.file("v.avi"), d.file("twin.avi"));
         return scene;
     },
     "raw", 1, 0, true, 0,
     [](const TempDir& d, const std::string&) {
         EXPECT_EQ(probeVideo(d.file("twin.avi")).frames, 3);
     }},
    {"mode600Kept",
     [](const TempDir& d) {
         auto scene = framesAndOldVideo(d);
         ::chmod(d.file("v.avi").c_str(), 0600);
         return scene;
     },
     "raw", 1, 0, true, 0,
     [](const TempDir& d, const std::string&) {
         // The mode is read back after a successful write: a replaced file must keep its 0600
         // permission bits, not take a default.
         struct stat st {};
         ASSERT_EQ(::stat(d.file("v.avi").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0600u);
         EXPECT_EQ(probeVideo(d.file("v.avi")).frames, 3);
     }},
};

class AviOutputSafety : public testing::TestWithParam<AviCase> {};

TEST_P(AviOutputSafety, LeavesTheExpectedFiles) {
    const auto& c = GetParam();
    TempDir dir;
    // Three 8 x 8 frames go in dir/in, apart from dir's own files, so the last loop only looks at
    // the outputs' folder.
    std::filesystem::create_directory(dir.file("in"));
    writeFrames(dir.file("in"), 3, 8, 8);
    // Kept so the first bitmap can be compared byte for byte after the conversion.
    const std::string firstFrame = readFile(dir.file("in/00000000.bmp"));
    const auto [first, video] = c.setUp(dir);
    // The chooser is installed after setUp, so building the scene never reaches it.
    ScopedChooser chooser(c.codec, c.dialogAnswer);
    RecordBoxes record;
    glw::Video v;
    int events = 0;
    // Cancelling from inside the progress handler tests a cancel that arrives between frames.
    v.onProgressionBMP2AVI([&](int32_t&) {
        if (++events == c.cancelAtEvent) v.AnnuleOperation();
    });
    int32_t window = 0;
    // When Bmp2Avi returns, the case must expect no error. When it throws, the number must match,
    // the message must name the video's path, and no box may have been shown as well.
    try {
        EXPECT_EQ(v.Bmp2Avi(window, first, video), c.ok);
        EXPECT_EQ(c.error, 0);
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), c.error) << e.what();
        EXPECT_NE(std::string(e.what()).find(video), std::string::npos) << e.what();
        EXPECT_TRUE(record.boxes.empty());
    }
    // The bitmaps are never touched.
    EXPECT_EQ(readFile(dir.file("in/00000000.bmp")), firstFrame);
    // The other bitmaps only have their sizes checked, since their pixels differ from the first by
    // seed.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(readFile(dir.file("in/0000000" + std::to_string(i) + ".bmp")).size(),
                  firstFrame.size());
    c.check(dir, video);
    // No name in dir may start with ".glw" (rfind at 0 tests the prefix), so no work file is left
    // beside the video. Only dir itself is listed, not in/.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".glw", 0), 0u) << entry.path();
}

GLW_TEST_TABLE(AviOutputSafety, kAviCases);

TEST(AviOutputSafetyFullDisk, TheOldVideoIsKept) {
    // A 256 KiB file system; the test is skipped where none can be made.
    glw::test::SmallDisk disk("256k");
    if (!disk.available()) GTEST_SKIP() << disk.why();
    TempDir in;
    writeFrames(in.path(), 4, 160, 120); // 57 kB a frame, 230 kB in all
    writeFile(disk.file("v.avi"), kOld);
    // The filler plus kOld plus about 230 kB of raw video exceed 256 KiB. Writing therefore runs
    // out of space partway, after the older video's bytes could already have been at stake.
    writeFile(disk.file("filler"), std::string(100 << 10, 'f'));
    ScopedChooser chooser("raw", 1);
    RecordBoxes record;
    glw::Video v;
    int32_t window = 0;
    // A full disk gives a false return and one box rather than an exception, and v.avi still holds
    // kOld.
    EXPECT_FALSE(v.Bmp2Avi(window, in.file("00000000.bmp"), disk.file("v.avi")));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(readFile(disk.file("v.avi")), kOld);
}

// The video is given the name 00000001.bmp, so cutting it into the same folder would write frame 1
// over the video being read.
TEST(FramesOutputSafety, AFrameNeverReplacesTheVideoItComesFrom) {
    TempDir frames, out;
    writeFrames(frames.path(), 3, 8, 8);
    int32_t window = 0;
    glw::Video v;
    ASSERT_TRUE(v.Bmp2Avi(window, frames.file("00000000.bmp"), out.file("00000001.bmp")));
    const std::string video = readFile(out.file("00000001.bmp"));
    RecordBoxes record;
    try {
        // Reaching the next line means no exception, so the video would already have been
        // overwritten.
        v.Avi2Bmp(out.file("00000001.bmp"), out.path());
        ADD_FAILURE() << "frame 1 written over the video";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 55);
    }
    EXPECT_EQ(readFile(out.file("00000001.bmp")), video);
}

// The frames' names are the conversion's own: an older frame is replaced
// whole, a hard link to it keeps its bytes, and a link or pipe planted at a
// frame's name is refused by name, never written through. The frames go to
// top/out; top/victim.txt lies beside that folder.
struct PlantedCase {
    const char* name;
    // Plants something at frame 1's name (top/out/00000001.bmp).
    std::function<void(const TempDir& top)> plant;
    bool ok;
    // Appended after the frame's path in the expected box text.
    const char* refusal; // what the box says after the frame's name; "" when none
    // Checks top afterwards.
    std::function<void(const TempDir& top)> check;
};

// Relative to the test's top folder.
const char kFrame1[] = "out/00000001.bmp";

bool isFrame(const std::string& path) {
    const std::string bytes = readFile(path);
    // 54 header bytes plus 8 x 8 pixels of 3 bytes. Each row is 24 bytes, a multiple of 4, so
    // there is no padding: 246 bytes in all.
    return bytes.size() == 54u + 8 * 8 * 3 && bytes.substr(0, 2) == "BM";
}

const PlantedCase kPlanted[] = {
    {"olderFrameReplacedWhole", [](const TempDir& top) { writeFile(top.file(kFrame1), kOld); },
     true, "", [](const TempDir& top) { EXPECT_TRUE(isFrame(top.file(kFrame1))); }},
    {"hardLinkedFrameReplacedTheOtherNameKept",
     [](const TempDir& top) {
         writeFile(top.file("victim.txt"), kOld);
         // The frame's name is a second hard link to victim.txt. The check wants a new frame at
         // that name and victim.txt still kOld, so the name was replaced rather than written
         // through.
         std::filesystem::create_hard_link(top.file("victim.txt"), top.file(kFrame1));
     },
     true, "",
     [](const TempDir& top) {
         EXPECT_TRUE(isFrame(top.file(kFrame1)));
         EXPECT_EQ(readFile(top.file("victim.txt")), kOld);
     }},
    {"symlinkOutOfTheFolderRefused",
     [](const TempDir& top) {
         writeFile(top.file("victim.txt"), kOld);
         // Resolved from out/, "../victim.txt" reaches top/victim.txt, outside the frames' folder.
         std::filesystem::create_symlink("../victim.txt", top.file(kFrame1));
     },
     false, " est un lien symbolique, il n'est pas remplacé",
     [](const TempDir& top) {
         EXPECT_EQ(readFile(top.file("victim.txt")), kOld);
         EXPECT_TRUE(std::filesystem::is_symlink(top.file(kFrame1)));
         // Frame 0 was written before the refusal and frame 2 never was, so the cut stops at the
         // refused frame.
         EXPECT_TRUE(isFrame(top.file("out/00000000.bmp")));
         EXPECT_FALSE(std::filesystem::exists(top.file("out/00000002.bmp")));
     }},
    {"danglingSymlinkRefused",
     [](const TempDir& top) { std::filesystem::create_symlink("../made.txt", top.file(kFrame1)); },
     false, " est un lien symbolique, il n'est pas remplacé",
     [](const TempDir& top) { EXPECT_FALSE(std::filesystem::exists(top.file("made.txt"))); }},
    {"namedPipeRefused",
     [](const TempDir& top) { EXPECT_EQ(::mkfifo(top.file(kFrame1).c_str(), 0600), 0); }, false,
     " n'est pas un fichier ordinaire, il n'est pas remplacé",
     [](const TempDir& top) { EXPECT_TRUE(std::filesystem::is_fifo(top.file(kFrame1))); }},
};

class PlantedFrameNames : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedFrameNames, AreNeverFollowed) {
    const PlantedCase& c = GetParam();
    TempDir frames, top;
    writeFrames(frames.path(), 3, 8, 8);
    int32_t window = 0;
    glw::Video v;
    // The video sits in the frames folder, so the only thing in top/out before the cut is what
    // plant left.
    ASSERT_TRUE(v.Bmp2Avi(window, frames.file("00000000.bmp"), frames.file("v.avi")));
    std::filesystem::create_directory(top.file("out"));
    c.plant(top);
    // Recording starts after Bmp2Avi, so only boxes from Avi2Bmp are counted.
    RecordBoxes record;
    EXPECT_EQ(v.Avi2Bmp(frames.file("v.avi"), top.file("out")), c.ok);
    if (c.ok) {
        EXPECT_TRUE(record.boxes.empty());
    } else {
        ASSERT_EQ(record.boxes.size(), 1u);
        // The text is a fixed French prefix, the frame's full path, then the case's refusal.
        EXPECT_EQ(record.boxes[0].text, "Impossible d'écrire l'image :\r\n"
                                        "Erreur d'accès au chemin/fichier : " +
                                            top.file(kFrame1) + c.refusal);
    }
    c.check(top);
}

GLW_TEST_TABLE(PlantedFrameNames, kPlanted);

// Frames whose files would not all fit in the folder's free space are
// refused before the first is written, naming the folder and the sizes;
// older files of their names stay whole.
struct RoomCase {
    const char* name;
    // 12342 = 54 + 64 × 64 × 3. A 192-byte row needs no padding.
    int frames; // of 64 x 64 pixels: 12342 bytes a file
    bool ok;
};

// Ten frames need 123420 bytes, more than the 65536 of the disk. Three need 37026, which fit.
const RoomCase kRoom[] = {
    {"tenFramesOnSixtyFourKilobytesRefused", 10, false},
    {"threeFramesOnSixtyFourKilobytesWritten", 3, true},
};

class FramesRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(FramesRoom, IsCheckedBeforeTheFirstFrame) {
    const RoomCase& c = GetParam();
    glw::test::SmallDisk disk("64k");
    if (!disk.available()) GTEST_SKIP() << disk.why();
    TempDir frames;
    // The frames and the video go in a TempDir, so only the output files use the small disk.
    writeFrames(frames.path(), c.frames, 64, 64);
    int32_t window = 0;
    glw::Video v;
    ASSERT_TRUE(v.Bmp2Avi(window, frames.file("00000000.bmp"), frames.file("v.avi")));
    // An older file sits at each frame's name. The "0000000" prefix gives eight digits only for
    // single-digit indices, enough for counts up to 10.
    for (int i = 0; i < c.frames; ++i)
        writeFile(disk.file("0000000" + std::to_string(i) + ".bmp"), kOld);
    RecordBoxes record;
    EXPECT_EQ(v.Avi2Bmp(frames.file("v.avi"), disk.path()), c.ok);
    int written = 0;
    for (int i = 0; i < c.frames; ++i) {
        // A file still equal to kOld was left alone. Any other must be a whole 64 x 64 frame,
        // never a partial one.
        const std::string bytes = readFile(disk.file("0000000" + std::to_string(i) + ".bmp"));
        if (bytes == kOld) continue;
        EXPECT_EQ(bytes.size(), 54u + 64 * 64 * 3) << i;
        ++written;
    }
    if (c.ok) {
        EXPECT_TRUE(record.boxes.empty());
        EXPECT_EQ(written, c.frames);
        return;
    }
    // When refused, no frame may be written at all, because the room is checked before the first
    // one.
    EXPECT_EQ(written, 0);
    ASSERT_EQ(record.boxes.size(), 1u);
    const std::string& text = record.boxes[0].text;
    // Only the start of the message is fixed: rfind at 0 tests the prefix, and the free space that
    // follows depends on the file system.
    EXPECT_EQ(text.rfind("Pas assez de place pour les images dans le dossier « " + disk.path() +
                             "/ » : 10 images de 12342 octets demandent 123420 octets, il n'y en "
                             "a que ",
                         0),
              0u)
        << text;
}

GLW_TEST_TABLE(FramesRoom, kRoom);

} // namespace
