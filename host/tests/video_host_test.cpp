// glw bmp2avi and glw avi2bmp driven as a user drives them.
#include "glw/paths.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::readFile;
using glw::test::runProgram;
using glw::test::TempDir;

// Resolved once, when the program starts, from the build folder that the support code reports;
// every test below runs this binary unless it makes its own copy.
const std::string kGlw = glw::test::binFolder() + "glw";

// A folder of frames made by ffmpeg, as a user would have one.
void makeFrames(const std::string& folder, int count) {
    // The lavfi test source draws 40 x 30 frames at 10 per second, numbered from 0 with eight
    // digits: a count of 4 gives 00000000.bmp to 00000003.bmp. An ASSERT in this void helper ends
    // only the helper, so a failed ffmpeg run shows up as this failure and then as later ones in
    // the caller.
    auto r =
        runProgram("/usr/bin/ffmpeg",
                   {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=40x30:rate=10", "-frames:v",
                    std::to_string(count), "-start_number", "0", folder + "/%08d.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
}

struct VideoHostCase {
    const char* name;
    // Only a leading placeholder is replaced, so "@in/../missing.avi" names a file beside the
    // frames folder, outside it.
    std::vector<std::string> args; // "@in" the frames folder, "@out" an empty folder
    int status;
    // Tested through its first character: an empty string means standard error must be exactly
    // empty, anything else must appear somewhere in it.
    const char* err; // a piece of standard error, or "" for none at all
};

// In these rows, mistakes in the command line end with status 2 before any file is touched, and
// failures on a file end with 1.
const VideoHostCase kCases[] = {
    {"joinUncompressed", {"bmp2avi", "@in/00000000.bmp", "@out/v.avi"}, 0, ""},
    {"joinMjpegWithOptions",
     {"bmp2avi", "@in/00000000.bmp", "@out/v.avi", "--codec", "mjpeg", "--quality", "90", "--fps",
      "12", "--datarate", "500", "--keyframes", "5"},
     0,
     ""},
    {"missingFirstBitmap",
     {"bmp2avi", "@in/none.bmp", "@out/v.avi"},
     1,
     "GLW: File does not exist:\n"},
    {"unknownCodec",
     {"bmp2avi", "@in/00000000.bmp", "@out/v.avi", "--codec", "h266"},
     2,
     "codec inconnu ou absent de cette machine : « h266 »"},
    {"qualityTooHigh",
     {"bmp2avi", "@in/00000000.bmp", "@out/v.avi", "--quality", "101"},
     2,
     "la qualité doit être un nombre entier de 0 à 100"},
    {"fpsNotANumber",
     {"bmp2avi", "@in/00000000.bmp", "@out/v.avi", "--fps", "vite"},
     2,
     "la cadence doit être un nombre entier"},
    {"bmp2aviOneArgument", {"bmp2avi", "@in/00000000.bmp"}, 2, "argument manquant"},
    {"cutNotAVideo",
     {"avi2bmp", "@in/00000000.bmp", "@out"},
     1,
     "GLW: Le fichier a provoquer une erreur:\n"},
    {"cutMissingVideo",
     {"avi2bmp", "@in/../missing.avi", "@out"},
     1,
     "GLW: Le fichier a provoquer une erreur:\n"},
    {"avi2bmpExtraArgument", {"avi2bmp", "a.avi", "b", "c"}, 2, "argument en trop : c"},
};

class VideoHost : public testing::TestWithParam<VideoHostCase> {};

// Every case gets fresh folders and four frames, even those such as avi2bmpExtraArgument whose
// arguments never use them.
TEST_P(VideoHost, ExitStatusAndMessages) {
    TempDir in, out;
    makeFrames(in.path(), 4);
    std::vector<std::string> args;
    // Taken by value, so the replacement changes this run's copy and never the shared table.
    for (std::string a : GetParam().args) {
        if (a.rfind("@in", 0) == 0) a.replace(0, 3, in.path());
        if (a.rfind("@out", 0) == 0) a.replace(0, 4, out.path());
        args.push_back(a);
    }
    auto r = runProgram(kGlw, args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    // Standard output stays empty in every case, success included: messages go to standard error
    // only.
    EXPECT_EQ(r.out, "");
    if (*GetParam().err)
        EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err, "");
}

GLW_TEST_TABLE(VideoHost, kCases);

TEST(VideoHostRoundTrip, JoinedAndCutGivesTheSameFiles) {
    TempDir in, out;
    makeFrames(in.path(), 10);
    // The join is given frame 3, yet the loop below expects all ten frames, 0 to 9, back byte for
    // byte from the cut.
    auto joined = runProgram(kGlw, {"bmp2avi", in.file("00000003.bmp"), out.file("v.avi")});
    ASSERT_EQ(joined.status, 0) << joined.err;
    std::filesystem::create_directory(out.file("frames"));
    auto cut = runProgram(kGlw, {"avi2bmp", out.file("v.avi"), out.file("frames")});
    ASSERT_EQ(cut.status, 0) << cut.err;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        // For i = 7 this writes "/00000007.bmp", 13 characters plus the terminator, well within
        // the buffer.
        std::snprintf(name, sizeof name, "/%08d.bmp", i);
        EXPECT_EQ(readFile(out.path() + "/frames" + name), readFile(in.path() + name)) << name;
    }
}

TEST(VideoHostCodecs, ListStartsWithFullFrames) {
    auto r = runProgram(kGlw, {"bmp2avi", "--codec", "list"});
    EXPECT_EQ(r.status, 0);
    // A prefix check: the raw entry must be the very first line. The newline before "mjpeg" makes
    // that entry start a line of its own further down.
    EXPECT_EQ(r.out.rfind("raw        Images pleines (non compressées)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nmjpeg "), std::string::npos);
}

TEST(VideoHostHelp, InFrench) {
    for (const char* command : {"bmp2avi", "avi2bmp"}) {
        auto r = runProgram(kGlw, {command, "--help"});
        EXPECT_EQ(r.status, 0);
        // Each command's help must begin with its own usage line.
        EXPECT_EQ(r.out.rfind(std::string("Utilisation : glw ") + command, 0), 0u);
        EXPECT_NE(r.out.find("--no-progress"), std::string::npos);
    }
    auto general = runProgram(kGlw, {"--help"});
    EXPECT_NE(general.out.find("bmp2avi"), std::string::npos);
    EXPECT_NE(general.out.find("avi2bmp"), std::string::npos);
}

// On a terminal the progress line shows; --no-progress hides it.
TEST(VideoHostProgress, ShownOnATerminalOnly) {
    TempDir in, out;
    makeFrames(in.path(), 5);
    const std::string pty = std::string(GLW_HOST_TESTS_DIR) + "/pty_run.py";
    // pty_run.py runs glw on a pseudo-terminal and hands back everything the terminal shows in
    // out, so the progress line is looked for there. Five frames fill the bar and count 5/5.
    auto r = runProgram("/usr/bin/python3", {pty, kGlw, "bmp2avi", in.file("00000000.bmp"),
                                             out.file("v.avi"), "--progress"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("bmp2avi [##############################] 5/5 images"), std::string::npos)
        << r.out;
    std::filesystem::create_directory(out.file("f"));
    r = runProgram("/usr/bin/python3",
                   {pty, kGlw, "avi2bmp", out.file("v.avi"), out.file("f"), "--progress"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("avi2bmp [######"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("100.0 %"), std::string::npos) << r.out;
    r = runProgram("/usr/bin/python3",
                   {pty, kGlw, "avi2bmp", out.file("v.avi"), out.file("f"), "--no-progress"});
    EXPECT_EQ(r.status, 0);
    // With the line hidden, avi2bmp writes nothing at all to the terminal.
    EXPECT_EQ(r.out, "");
}

// The video module (FFmpeg) loads with the first video call only: picture
// commands never pay for it. The loader's own list of the files it maps
// (LD_DEBUG=files) shows which were loaded.
TEST(VideoHostModule, LoadedForVideoCommandsOnly) {
    TempDir in, out, config;
    makeFrames(in.path(), 2);
    // LD_DEBUG=files makes the dynamic loader list each library it maps on standard error, which
    // is why err is searched for library names.
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()},
                                                 {"LD_DEBUG", "files"}};
    auto picture = runProgram(kGlw, {"img2txt", in.file("00000000.bmp"), "-"}, env);
    ASSERT_EQ(picture.status, 0) << picture.err;
    // A picture command must map neither the video module nor FFmpeg's codec library.
    EXPECT_EQ(picture.err.find("libglwvideo.so"), std::string::npos);
    EXPECT_EQ(picture.err.find("libavcodec"), std::string::npos);
    auto video = runProgram(kGlw, {"bmp2avi", in.file("00000000.bmp"), out.file("v.avi")}, env);
    ASSERT_EQ(video.status, 0) << video.err;
    EXPECT_NE(video.err.find("libglwvideo.so"), std::string::npos);
    EXPECT_NE(video.err.find("libavcodec"), std::string::npos);
}

// A copy of glw and its engine in a folder without the video module, the
// Qt picture readers beside them as an installation has them: video
// commands say why they cannot run, pictures still convert.
TEST(VideoHostModule, MissingModuleIsReportedPicturesStillConvert) {
    TempDir in, out, installed, config;
    makeFrames(in.path(), 2);
    // libglwvideo.so is left out on purpose; the expected reason names the path where glw looks
    // for it, beside the copied binary.
    for (const char* f : {"glw", "libglw.so", "libglwqtpicture.so"})
        std::filesystem::copy_file(glw::test::binFolder() + f, installed.file(f));
    const std::string glw = installed.file("glw");
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()}};
    const std::string reason = "Erreur n°48 : Erreur de chargement de la DLL : module vidéo "
                               "introuvable ou impossible à charger : " +
                               installed.file("libglwvideo.so");

    auto join = runProgram(glw, {"bmp2avi", in.file("00000000.bmp"), out.file("v.avi")}, env);
    // Status 3 and a message that opens standard error: rfind at 0 checks the prefix.
    EXPECT_EQ(join.status, 3);
    EXPECT_EQ(join.err.rfind(reason, 0), 0u) << join.err;
    EXPECT_FALSE(std::filesystem::exists(out.file("v.avi")));
    // v.avi was never made, yet the missing module is still the error reported, with the same
    // status.
    auto cut = runProgram(glw, {"avi2bmp", out.file("v.avi"), out.path()}, env);
    EXPECT_EQ(cut.status, 3);
    EXPECT_EQ(cut.err.rfind(reason, 0), 0u) << cut.err;
    auto list = runProgram(glw, {"bmp2avi", "--codec", "list"}, env);
    EXPECT_EQ(list.status, 3);
    // Even the codec list needs the module, so nothing reaches standard output.
    EXPECT_EQ(list.out, "");
    EXPECT_NE(list.err.find("son module vidéo (libglwvideo.so) est absent ou illisible"),
              std::string::npos)
        << list.err;

    auto picture = runProgram(
        glw, {"img2txt", in.file("00000000.bmp"), "-", "--width", "4", "--format", "engine"}, env);
    EXPECT_EQ(picture.status, 0) << picture.err;
    EXPECT_EQ(picture.out.size(), 3u * 6); // 4 columns and CR LF, 3 lines (40 x 30 at 0.1)
}

} // namespace
