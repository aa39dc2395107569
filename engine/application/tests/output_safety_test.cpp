// What picture to text and text to picture do to a file already at their
// output: replaced whole on success, untouched on failure and cancel.
#include "application/application.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using glw::test::readFile;
using glw::test::writeFile;

const std::string kOld = "old contents, not a picture nor its text\r\n";

enum class Conversion { ImageToText, TextToImage };

// The paths handed to one conversion; output may be a link, a device or the input itself.
struct Scene {
    std::string input;
    std::string output;
};

struct SafetyCase {
    const char* name;
    // Builds the scene in dir around the input file.
    std::function<Scene(const std::string& dir, const std::string& input)> setUp;
    // True installs a progression handler that calls Annule at the first event, and progress
    // reporting is then turned on.
    bool cancel;
    int error; // 0: the conversion succeeds (or is cancelled)
    // Checks what is left, given the conversion's usual output bytes.
    std::function<void(const std::string& dir, const Scene&, const std::string& fresh)> check;
};

// Permission bits, setuid, setgid and sticky included (07777); the stat call itself must succeed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// lstat does not follow a link, so this fails if the node was replaced by a regular file or a
// link.
bool isCharDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Writes kOld at dir/name, so the conversion must overwrite a file that already holds other bytes.
Scene existing(const std::string& dir, const std::string& input, const std::string& name) {
    writeFile(dir + "/" + name, kOld);
    return {input, dir + "/" + name};
}

const SafetyCase kCases[] = {
    {"symlinkedOutputStaysALink",
     [](const std::string& d, const std::string& in) {
         writeFile(d + "/real", kOld);
         // The relative target "real" resolves against the link's own directory.
         std::filesystem::create_symlink("real", d + "/link");
         return Scene{in, d + "/link"};
     },
     false, 0,
     [](const std::string& d, const Scene&, const std::string& fresh) {
         // The new bytes must go through the link into its target, with the link left a link.
         EXPECT_TRUE(std::filesystem::is_symlink(d + "/link"));
         EXPECT_EQ(readFile(d + "/real"), fresh);
     }},
    {"hardLinkedOutputWrittenInPlace",
     [](const std::string& d, const std::string& in) {
         Scene s = existing(d, in, "a");
         // b shares a's inode: it sees the new bytes only if a is rewritten in place, not replaced
         // by a new file under its name.
         std::filesystem::create_hard_link(d + "/a", d + "/b");
         return s;
     },
     false, 0,
     [](const std::string& d, const Scene&, const std::string& fresh) {
         EXPECT_EQ(readFile(d + "/b"), fresh);
     }},
    {"mode600Kept",
     [](const std::string& d, const std::string& in) {
         Scene s = existing(d, in, "a");
         ::chmod(s.output.c_str(), 0600);
         return s;
     },
     false, 0,
     [](const std::string&, const Scene& s, const std::string& fresh) {
         EXPECT_EQ(readFile(s.output), fresh);
         EXPECT_EQ(modeOf(s.output), 0600u);
     }},
    {"name255Bytes",
     [](const std::string& d, const std::string& in) {
         // 251 'n' plus ".out" make a 255-byte name, the longest many Linux file systems allow.
         return existing(d, in, std::string(251, 'n') + ".out");
     },
     false, 0,
     [](const std::string&, const Scene& s, const std::string& fresh) {
         EXPECT_EQ(readFile(s.output), fresh);
     }},
    {"deviceNodeWrittenNotDeleted",
     [](const std::string&, const std::string& in) {
         return Scene{in, "/dev/null"};
     },
     false, 0,
     [](const std::string&, const Scene&, const std::string&) {
         EXPECT_TRUE(isCharDevice("/dev/null"));
     }},
    {"fullDeviceFailsAndStays",
     [](const std::string&, const std::string& in) {
         // Every write to /dev/full fails with no space left, which must surface as kDiskFull and
         // leave the device node as it was.
         return Scene{in, "/dev/full"};
     },
     false, glw::kDiskFull,
     [](const std::string&, const Scene&, const std::string&) {
         EXPECT_TRUE(isCharDevice("/dev/full"));
     }},
    {"outputIsTheInput",
     [](const std::string&, const std::string& in) {
         // Error 55 is expected whether the same file is named directly, through a link or through
         // "..", so the check compares the files the paths reach, not their spellings.
         return Scene{in, in};
     },
     false, 55, [](const std::string&, const Scene&, const std::string&) {}},
    {"outputIsTheInputThroughASymlink",
     [](const std::string& d, const std::string& in) {
         std::filesystem::create_symlink(in, d + "/link");
         return Scene{in, d + "/link"};
     },
     false, 55, [](const std::string&, const Scene&, const std::string&) {}},
    {"outputIsTheInputThroughDotDot",
     [](const std::string& d, const std::string& in) {
         std::filesystem::create_directory(d + "/sub");
         return Scene{in, d + "/sub/../" + std::filesystem::path(in).filename().string()};
     },
     false, 55, [](const std::string&, const Scene&, const std::string&) {}},
    {"cancelKeepsAnOlderFile",
     [](const std::string& d, const std::string& in) { return existing(d, in, "a"); }, true, 0,
     [](const std::string&, const Scene& s, const std::string&) {
         EXPECT_EQ(readFile(s.output), kOld);
     }},
};

class OutputSafety : public testing::TestWithParam<SafetyCase> {
protected:
    // Runs one conversion; answers the error number (box or raised), 0 if none.
    int convert(Conversion kind, const Scene& s, bool cancel) {
        glw::Application app;
        glw::test::RecordBoxes boxes;
        if (cancel) app.onProgression([&](float&) { app.Annule(); });
        try {
            // The text-to-picture call passes 0 as its third argument. ok must be true exactly
            // when nothing was cancelled and no box was shown.
            const bool ok = kind == Conversion::ImageToText
                                ? app.ConvImgVersASCII(s.input, s.output, 1, 1, "", cancel)
                                : app.ConvASCIIVersImg(s.input, s.output, 0, 1, "", cancel);
            EXPECT_EQ(ok, !cancel && boxes.boxes.empty());
        } catch (const glw::BasicError& e) {
            // Only text to picture may raise; picture to text reports through a box. Either way
            // the message names the output.
            EXPECT_EQ(kind, Conversion::TextToImage) << "picture to text raised " << e.what();
            EXPECT_NE(std::string(e.what()).find(s.output), std::string::npos) << e.what();
            return e.number();
        }
        if (boxes.boxes.empty()) return 0;
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(s.output), std::string::npos) << boxes.boxes[0].text;
        // The number follows "Erreur n°" in the title; taking the size of the same UTF-8 literal
        // skips the degree sign's two bytes.
        return std::stoi(boxes.boxes[0].title.substr(std::string("Erreur n°").size()));
    }

    // The input is read before and after the conversion and must be unchanged. Afterwards no entry
    // whose name starts with ".glw" may remain in the directory; rfind from 0 tests that prefix.
    void run(Conversion kind, const std::string& input, const std::string& fresh) {
        const auto& c = GetParam();
        const std::string before = readFile(input);
        const Scene s = c.setUp(dir.path(), input);
        EXPECT_EQ(convert(kind, s, c.cancel), c.error);
        EXPECT_EQ(readFile(input), before);
        c.check(dir.path(), s, fresh);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".glw", 0), 0u) << entry.path();
    }

    glw::test::TempDir dir;
};

TEST_P(OutputSafety, PictureToText) {
    const std::string picture = dir.file("in.png");
    // A 2 x 2 black picture gives two lines of "MM", the fresh bytes every successful case must
    // leave.
    glw::test::writePicture(picture, 2, 2, {0, 0, 0, 0});
    run(Conversion::ImageToText, picture, "MM\r\nMM\r\n");
}

TEST_P(OutputSafety, TextToPicture) {
    const std::string text = dir.file("in.txt");
    writeFile(text, "MM\r\n");
    glw::Application app;
    // The expected picture is made by one plain conversion and then removed, so the directory
    // holds only the input and the scene's files when the case runs.
    ASSERT_TRUE(app.ConvASCIIVersImg(text, dir.file("expected.bmp"), 0, 1, "", false));
    const std::string fresh = readFile(dir.file("expected.bmp"));
    std::filesystem::remove(dir.file("expected.bmp"));
    run(Conversion::TextToImage, text, fresh);
}

GLW_TEST_TABLE(OutputSafety, kCases);

// Picture to text reaches its first progression event after one row, so "MM\r\n" stays. Text to
// picture, cancelled the same way, must leave no file.
TEST(OutputSafetyCancel, ANewTextKeepsTheRowsWrittenANewPictureIsNotWritten) {
    glw::test::TempDir dir;
    glw::test::writePicture(dir.file("in.png"), 2, 3, std::vector<int32_t>(6, 0));
    glw::Application app;
    app.onProgression([&](float&) { app.Annule(); });
    EXPECT_FALSE(app.ConvImgVersASCII(dir.file("in.png"), dir.file("out.txt"), 1, 1, "", true));
    EXPECT_EQ(readFile(dir.file("out.txt")), "MM\r\n");
    EXPECT_FALSE(app.ConvASCIIVersImg(dir.file("out.txt"), dir.file("out.bmp"), 0, 1, "", true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

TEST(OutputSafetyFullDisk, OlderTextAndPictureKept) {
    glw::test::SmallDisk disk("256k");
    // The test is skipped where no small disk can be provided.
    if (!disk.available()) GTEST_SKIP() << disk.why();
    glw::test::TempDir dir;
    // 600 x 600 characters: 361 kB of text and a picture of 1 MB.
    glw::test::writePicture(dir.file("in.png"), 600, 600, std::vector<int32_t>(360000, 0));
    writeFile(disk.file("out.txt"), kOld);
    writeFile(disk.file("out.bmp"), kOld);
    glw::Application app;
    glw::test::RecordBoxes boxes;
    EXPECT_FALSE(app.ConvImgVersASCII(dir.file("in.png"), disk.file("out.txt"), 1, 1, "", false));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Erreur n°61");
    EXPECT_EQ(boxes.boxes[0].text, "Disque plein : " + disk.file("out.txt"));
    EXPECT_EQ(readFile(disk.file("out.txt")), kOld);

    // The text is written to the ordinary directory, so only the picture faces the full disk.
    ASSERT_TRUE(app.ConvImgVersASCII(dir.file("in.png"), dir.file("in.txt"), 1, 1, "", false));
    try {
        // Text to picture raises its disk-full error instead of showing a box.
        app.ConvASCIIVersImg(dir.file("in.txt"), disk.file("out.bmp"), 0, 1, "", false);
        ADD_FAILURE() << "a picture of 1 MB written into 256 kB";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(std::string(e.what()), "Disque plein : " + disk.file("out.bmp"));
    }
    EXPECT_EQ(readFile(disk.file("out.bmp")), kOld);
    // A half-written file under a ".glw" name would fill the small disk; none may be left there.
    for (const auto& entry : std::filesystem::directory_iterator(disk.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".glw", 0), 0u) << entry.path();
}

} // namespace
