// glw asciivideo driven as a user drives it.
#include "testsupport.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The process environment, passed whole to posix_spawn in the Ctrl-C test.
extern char** environ;

namespace {

using glw::test::readFile;
using glw::test::runProgram;
using glw::test::TempDir;

const std::string kGlw = glw::test::binFolder() + "glw";
const std::string kPresets = std::string(GLW_SOURCE_DIR) + "/setup/product/video_cfg/";

// The source clip: ffmpeg's testsrc2 pattern at 25 frames a second, the given number of frames,
// encoded as MPEG-4 Part 2.
void makeClip(const std::string& path, int frames, const char* size = "160x120") {
    auto r =
        runProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                       std::string("testsrc2=size=") + size + ":rate=25",
                                       "-frames:v", std::to_string(frames), "-c:v", "mpeg4", path});
    ASSERT_EQ(r.status, 0) << r.err;
}

// "codec x width x height x rate x frames" of the first video stream.
std::string probe(const std::string& path) {
    auto r = runProgram("/usr/bin/ffprobe",
                        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                         "csv=p=0:s=x", path});
    return r.out.substr(0, r.out.find('\n'));
}

struct Case {
    const char* name;
    std::vector<std::string> args; // "@" starts a path in the test's folder
    int status;
    // On success this is the probe line of out.avi; on failure it is a piece that must appear in
    // standard error.
    const char* expected; // what ffprobe says of @out.avi, or a piece of standard error
};

const Case kCases[] = {
    // The built-in default: grey on white, the source's rate, MJPG.
    {"defaultPreset", {"@clip.avi", "@out.avi"}, 0, "mjpegx182x140x25/1x3"},
    {"matrix",
     {"@clip.avi", "@out.avi", "--config", kPresets + "Matrix effect.glwcfg"},
     0,
     // 0.12 s of video at 15 frames a second: frames at 0 and 1/15 s.
     "mjpegx160x120x15/1x2"},
    {"codecFpsFit",
     {"@clip.avi", "@out.avi", "--codec", "FFV1", "--fps", "12.5", "--fit-source"},
     0,
     // 0.12 s at 12.5 frames a second: frames at 0 and 0.08 s.
     "ffv1x160x120x25/2x2"},
    {"notAVideo",
     {"@notes.txt", "@out.avi"},
     3,
     "Erreur n°321 : Le fichier « @notes.txt » n'est pas une vidéo ni une image"},
    {"missingPreset",
     {"@clip.avi", "@out.avi", "--config", "@absent.glwcfg"},
     3,
     "Erreur n°53 : Fichier introuvable : réglage vidéo « @absent.glwcfg »"},
    {"brokenPreset",
     {"@clip.avi", "@out.avi", "--config", "@bad.glwcfg"},
     3,
     "Erreur n°380 : Réglage vidéo « @bad.glwcfg » : Rendu=9 n'est pas valable (un nombre entier "
     "de 0 à 7 est attendu)"},
    {"sameFile",
     {"@clip.avi", "@clip.avi"},
     3,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire"},
    {"unwritableFolder",
     {"@clip.avi", "@none/out.avi"},
     3,
     "Erreur n°76 : Chemin d'accès introuvable"},
    {"badFps",
     {"@clip.avi", "@out.avi", "--fps", "0"},
     2,
     "la cadence doit aller de 1 à 1000 images par seconde"},
    {"noAudioOnASilentClip", {"@clip.avi", "@out.avi", "--no-audio"}, 0, "mjpegx182x140x25/1x3"},
    {"codecNotInTheContainer",
     {"@clip.avi", "@out.webm"},
     3,
     "Erreur n°321 : Le codec « MJPG » ne va pas dans un fichier WebM"},
    {"oneArgument", {"@clip.avi"}, 2, "argument manquant"},
    {"unknownOption", {"@clip.avi", "@out.avi", "--zoom", "2"}, 2, "option inconnue : --zoom"},
};

// Replaces every "@" with the test folder and a slash, so "@none/out.avi" becomes
// "<folder>/none/out.avi". Expected messages go through it too, so paths quoted in errors match.
std::string resolve(const TempDir& dir, std::string text) {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, dir.path() + "/");
    return text;
}

class AsciiVideoHost : public testing::TestWithParam<Case> {};

TEST_P(AsciiVideoHost, ExitStatusAndResult) {
    TempDir dir;
    // Each run gets a fresh three-frame clip, a text that is not a video, and a preset whose Rendu
    // is out of range, written with CRLF line ends.
    makeClip(dir.file("clip.avi"), 3);
    glw::test::writeFile(dir.file("notes.txt"), "des notes\n");
    glw::test::writeFile(dir.file("bad.glwcfg"), "[Conversion]\r\nRendu=9\r\n");
    // --no-progress keeps standard error free of the progress line, so a success can demand that
    // it be empty.
    std::vector<std::string> args = {"asciivideo", "--no-progress"};
    for (const auto& a : GetParam().args)
        args.push_back(resolve(dir, a));
    // XDG_CONFIG_HOME points into the test folder, so the user's own settings and installation
    // cannot change the result.
    const auto r = runProgram(kGlw, args, {{"XDG_CONFIG_HOME", dir.file("config")}});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    if (GetParam().status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(probe(dir.file("out.avi")), GetParam().expected);
    } else {
        EXPECT_NE(r.err.find(resolve(dir, GetParam().expected)), std::string::npos) << r.err;
        // For rows whose second argument is not the source itself, a failed run must leave no
        // out.avi behind. The sameFile row and the one-argument row skip this check.
        if (GetParam().args.size() > 1 && GetParam().args[1] != "@clip.avi") {
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.avi")));
        }
    }
}

GLW_TEST_TABLE(AsciiVideoHost, kCases);

// ---- The source's sound, kept in the container of the output's name, or
// left out with --no-audio ----

struct SoundCase {
    const char* name;
    std::vector<std::string> args;
    // The first field of the probe line, before its first "x".
    const char* video; // codec of the video stream
    // Each audio stream's codec name followed by a newline, as ffprobe lists them; empty when the
    // output has no sound.
    const char* audio; // codecs of the audio streams, one a line
};

const SoundCase kSoundCases[] = {
    {"keptInMkv", {"@tone.mkv", "@out.mkv"}, "mjpeg", "pcm_s16le\n"},
    {"encodedInMp4", {"@tone.mkv", "@out.mp4", "--codec", "H264"}, "h264", "aac\n"},
    {"noAudio", {"@tone.mkv", "@out.mkv", "--no-audio"}, "mjpeg", ""},
};

class AsciiVideoHostSound : public testing::TestWithParam<SoundCase> {};

TEST_P(AsciiVideoHostSound, StreamsOfTheVideoWritten) {
    TempDir dir;
    // A one-second source with a 440 Hz tone stored as 16-bit PCM in Matroska.
    auto made =
        runProgram("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                                       "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                                       "-c:v", "mpeg4", "-c:a", "pcm_s16le", dir.file("tone.mkv")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> args = {"asciivideo", "--no-progress"};
    for (const auto& a : GetParam().args)
        args.push_back(resolve(dir, a));
    const auto r = runProgram(kGlw, args, {{"XDG_CONFIG_HOME", dir.file("config")}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = resolve(dir, GetParam().args[1]);
    EXPECT_EQ(probe(out).substr(0, probe(out).find('x')), GetParam().video);
    // Lists only the audio streams: PCM kept in Matroska, AAC in MP4 beside H264, and none with
    // --no-audio.
    const auto audio =
        runProgram("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                        "stream=codec_name", "-of", "csv=p=0", out});
    EXPECT_EQ(audio.out, GetParam().audio);
}

GLW_TEST_TABLE(AsciiVideoHostSound, kSoundCases);

// The default preset is the installation's video_cfg/Defaut.glwcfg when
// there is one: here the main program's folder (setting Chemin) holds one
// that asks for another codec.
TEST(AsciiVideoHostPreset, TheInstalledDefaultPresetComesFirst) {
    TempDir dir;
    makeClip(dir.file("clip.avi"), 2);
    // Chemin in the ini names the install folder with a trailing slash; its
    // video_cfg/Defaut.glwcfg asks for FFV1, and the probe's first five characters show that it
    // won over the built-in MJPG.
    std::filesystem::create_directories(dir.file("install/video_cfg"));
    std::filesystem::create_directories(dir.file("config/Glyphwright"));
    glw::test::writeFile(dir.file("install/video_cfg/Defaut.glwcfg"), "[Video]\r\nCodec=FFV1\r\n");
    glw::test::writeFile(dir.file("config/Glyphwright/Glyphwright.ini"),
                         "[General]\nChemin=" + dir.file("install") + "/\n");
    const auto r = runProgram(kGlw, {"asciivideo", dir.file("clip.avi"), dir.file("out.avi")},
                              {{"XDG_CONFIG_HOME", dir.file("config")}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe(dir.file("out.avi")).substr(0, 5), "ffv1x");
}

// On a terminal: the progress line; Ctrl-C stops after the frame under way,
// writes nothing and leaves an older file of that name as it was.
TEST(AsciiVideoHostProgress, ProgressOnATerminalAndCtrlCCancels) {
    TempDir dir;
    makeClip(dir.file("clip.avi"), 4);
    // The script runs glw on a pseudo-terminal, so --progress draws a line, and what glw wrote
    // there comes back in r.out.
    const std::string pty = std::string(GLW_HOST_TESTS_DIR) + "/pty_run.py";
    auto r = runProgram("/usr/bin/python3", {pty, kGlw, "asciivideo", dir.file("clip.avi"),
                                             dir.file("a.avi"), "--progress"});
    EXPECT_EQ(r.status, 0) << r.out;
    // After four frames the bar is full: 30 "#" signs and "4/4 images".
    EXPECT_NE(r.out.find("asciivideo [##############################] 4/4 images"),
              std::string::npos)
        << r.out;

    // The long clip has 1500 frames of 640 by 480, so the conversion is still running when Ctrl-C
    // comes 700 ms later.
    makeClip(dir.file("long.avi"), 1500, "640x480");
    glw::test::writeFile(dir.file("old.avi"), "la vidéo d'avant");
    const std::string err = dir.file("err.txt");
    // Standard error goes to err.txt through a spawn file action on descriptor 2, so it can be
    // read after the child ends.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {kGlw, "asciivideo", dir.file("long.avi"), dir.file("old.avi"),
                                     "--no-progress"};
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kGlw.c_str(), &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Stopping at an event ends with status 1 and "interrompu", not the 130 of a forced end;
    // old.avi must still hold its earlier bytes.
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(err);
    EXPECT_NE(readFile(err).find("glw asciivideo : interrompu"), std::string::npos)
        << readFile(err);
    EXPECT_EQ(readFile(dir.file("old.avi")), "la vidéo d'avant");
}

} // namespace
