// Hostile command lines and inputs, run as a user would run them: glw must
// refuse in French, never write over one of its own inputs, never hang on a
// file that cannot be read and never turn a small input into a large
// allocation. Each row checks the files left on disk; memory rows check the
// child's peak resident memory.
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using glw::test::readFile;
using glw::test::RunResult;
using glw::test::TempDir;
using glw::test::writeFile;

const std::string kGlw = glw::test::binFolder() + "glw";
const std::string kBad = std::string(GLW_SOURCE_DIR) + "/engine/application/tests/data/bad/";

// The test's folder with a small picture, a text and a preset in it.
class Bounded : public testing::Test {
protected:
    TempDir dir, config;

    void SetUp() override {
        writeFile(dir.file("src.txt"), "MM  \r\nMM  \r\n");
        ASSERT_EQ(
            glw({"txt2img", dir.file("src.txt"), dir.file("src.bmp"), "--no-progress"}).status, 0);
        writeFile(dir.file("preset.avi"), "[Reglage]\r\nNom=Petit\r\n[Conversion]\r\nZoom=0.5\r\n");
    }
    RunResult glw(std::vector<std::string> args, const std::string& input = {},
                  int timeoutSeconds = 60) {
        for (auto& a : args)
            if (!a.empty() && a[0] == '@') a = dir.path() + "/" + a.substr(1);
        return glw::test::runProgram(kGlw, args, {{"XDG_CONFIG_HOME", config.path()}}, input,
                                     timeoutSeconds);
    }
    std::string in(const std::string& name) const { return dir.file(name); }
};

// ---- Every output checked against every input ----

struct SameFileCase {
    const char* name;
    std::vector<std::string> args; // "@" starts a name in the test's folder
    const char* link;              // made first as link -> its target, or nullptr
    const char* linkTarget;
    int status;
    const char* err;
    const char* kept; // the input that must keep its bytes
};

const SameFileCase kSameFile[] = {
    // The page replaced the picture and glw said 0.
    {"htmlOverThePicture",
     {"img2txt", "@src.bmp", "--html", "@src.bmp", "--no-progress"},
     nullptr,
     nullptr,
     1,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire",
     "src.bmp"},
    {"htmlThroughALinkToThePicture",
     {"img2txt", "@src.bmp", "--html", "@page.html", "--no-progress"},
     "page.html",
     "src.bmp",
     1,
     "Erreur n°55",
     "src.bmp"},
    {"htmlOverTheText",
     {"img2txt", "@src.bmp", "@src.txt", "--html", "@src.txt", "--no-progress"},
     nullptr,
     nullptr,
     2,
     "--html et TEXTE nomment le même fichier",
     "src.txt"},
    {"bannerOutputAndHtmlAlike",
     {"banner", "--output", "@src.txt", "--html", "@src.txt", "Glyphwright"},
     nullptr,
     nullptr,
     2,
     "--output et --html nomment le même fichier",
     "src.txt"},
    {"asciivideoOverItsPreset",
     {"asciivideo", "@src.bmp", "@preset.avi", "--config", "@preset.avi", "--no-progress"},
     nullptr,
     nullptr,
     3,
     "Erreur n°55 : Fichier déjà ouvert : le fichier à écrire",
     "preset.avi"},
};

class SameFile : public Bounded, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedAndTheInputKept) {
    const SameFileCase& c = GetParam();
    if (c.link) fs::create_symlink(in(c.linkTarget), in(c.link));
    const std::string before = readFile(in(c.kept));
    const RunResult r = glw(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(readFile(in(c.kept)), before);
    if (c.link) {
        EXPECT_TRUE(fs::is_symlink(in(c.link)));
    }
}

GLW_TEST_TABLE(SameFile, kSameFile);

// ---- Bombs: small inputs that declare gigabytes ----

// The ceiling of every row: a quarter of a gigabyte.
constexpr long kCeilingKiB = 256 * 1024;

struct BombCase {
    const char* name;
    const char* fixture;  // from the engine's hostile pictures, or nullptr
    uintmax_t padTo;      // zeros after the fixture's bytes, up to this size
    uintmax_t stdinBytes; // random bytes on standard input (the picture is "-")
    const char* command;  // img2txt or txt2img
    int status;
    const char* err;
};

const BombCase kBombs[] = {
    // 1.58 GB and a grey text, exit 0, before.
    {"progressiveJpegPaddedAfterItsEnd", "progressive-jpeg-of-268-megapixels-with-no-scan-data.jpg",
     257 << 10, 0, "img2txt", 1,
     "image trop grande pour son fichier : 16384 x 16384 pixels en 0 octets de données d'image"},
    // 1.05 GB zero-filled before the refusal, which did not name the file.
    {"interlacedPngPaddedAfterItsEnd", "interlaced-rgba-png-of-268-megapixels-in-few-bytes.png",
     33 << 10, 0, "img2txt", 1, "image trop grande pour son fichier : 16384 x 16384 pixels"},
    {"interlacedBilevelPng", "interlaced-bilevel-png-of-268-megapixels-in-33-kilobytes.png", 0, 0,
     "img2txt", 1, "image entrelacée trop grande pour ses données"},
    // Standard input was copied whole, with no bound, where no limit saw it.
    {"noiseOnStandardInputOverItsBound", nullptr, 0, (uintmax_t{256} << 20) + 1, "img2txt", 3,
     "Erreur n°7 : Mémoire insuffisante : l'entrée standard dépasse 256 Mio"},
    // 2.2 GB of input held in 4.2 GB before.
    {"textOnStandardInputOverItsBound", nullptr, 0, (uintmax_t{256} << 20) + 1, "txt2img", 3,
     "Erreur n°7 : Mémoire insuffisante : l'entrée standard dépasse 256 Mio"},
    // A refusal names standard input, not the descriptor glw read it from.
    {"noiseOnStandardInputIsNamed", nullptr, 0, 1 << 20, "img2txt", 1, "Image incorrecte"},
};

class Bomb : public Bounded, public testing::WithParamInterface<BombCase> {};

TEST_P(Bomb, IsRefusedWithinTheCeiling) {
    const BombCase& c = GetParam();
    std::string source = "-";
    if (c.stdinBytes) {
        // Written in pieces and given through the shell: a child forked
        // from a test that holds the noise would count it as its own.
        std::ofstream noise(in("noise"), std::ios::binary);
        std::mt19937_64 random(42);
        std::string piece(1 << 20, '\0');
        for (uintmax_t done = 0; done < c.stdinBytes; done += piece.size()) {
            for (size_t i = 0; i + 8 <= piece.size(); i += 8) {
                const uint64_t v = random();
                std::memcpy(&piece[i], &v, 8);
            }
            if (done == 0) piece[0] = 'Z'; // no picture's signature
            noise.write(piece.data(), static_cast<std::streamsize>(
                                          std::min<uintmax_t>(piece.size(), c.stdinBytes - done)));
        }
    } else {
        source = in(c.fixture);
        fs::copy_file(kBad + c.fixture, source);
        if (c.padTo) fs::resize_file(source, c.padTo);
    }
    const std::string out = in(std::string(c.command) == "img2txt" ? "out.txt" : "out.bmp");
    const RunResult r =
        c.stdinBytes
            ? glw::test::runProgram("/bin/sh",
                                    {"-c", "exec \"$0\" \"$1\" - \"$2\" --no-progress < \"$3\"",
                                     kGlw, c.command, out, in("noise")},
                                    {{"XDG_CONFIG_HOME", config.path()}})
            : glw({c.command, source, out, "--no-progress"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.stdinBytes) {
        EXPECT_EQ(r.err.find("/proc/self/fd"), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find(source), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
    if (const long ceiling = glw::test::memoryCeilingKiB(kCeilingKiB)) {
        EXPECT_LT(r.peakKiB, ceiling);
    }
}

GLW_TEST_TABLE(Bomb, kBombs);

// Videos of a few kilobytes whose blank frames declare what their decoders
// would hold gigabytes for (2.38 GB for asciivideo, 3.8 GB of bitmaps from
// avi2bmp before): refused before any frame is decoded.
struct VideoBombCase {
    const char* name;
    const char* command;           // asciivideo or avi2bmp
    std::vector<std::string> make; // ffmpeg's arguments before the file name, or {} for a GIF
    const char* file;
    int status;
    const char* err;
};

const VideoBombCase kVideoBombs[] = {
    {"blankVp9Of4096Square",
     "asciivideo",
     {"-f", "lavfi", "-i", "color=black:s=4096x4096", "-frames:v", "3", "-c:v", "libvpx-vp9",
      "-deadline", "realtime", "-cpu-used", "8"},
     "blank.webm",
     3,
     "sont trop grandes pour leur fichier : 4096 x 4096 pixels en"},
    {"blankH264AviOf4096Square",
     "avi2bmp",
     {"-f", "lavfi", "-i", "color=black:s=4096x4096", "-frames:v", "3", "-c:v", "libx264",
      "-preset", "ultrafast"},
     "blank.avi",
     1,
     "Les images de cette vidéo sont trop grandes : 4096 x 4096 pixels pour un fichier de"},
    {"blankVp9WebmOf4096SquareCut",
     "avi2bmp",
     {"-f", "lavfi", "-i", "color=black:s=4096x4096", "-frames:v", "3", "-c:v", "libvpx-vp9",
      "-deadline", "realtime", "-cpu-used", "8"},
     "blank.webm",
     1,
     "Ses images sont trop grandes : 4096 x 4096 pixels pour un fichier de"},
    // A GIF screen of 8192 x 8192 with one pixel drawn, in 40 bytes.
    {"gifScreenOf8192Square",
     "asciivideo",
     {},
     "screen.gif",
     3,
     "sont trop grandes pour leur fichier : 8192 x 8192 pixels en 34 octets"},
};

class VideoBomb : public Bounded, public testing::WithParamInterface<VideoBombCase> {};

TEST_P(VideoBomb, IsRefusedWithinTheCeiling) {
    const VideoBombCase& c = GetParam();
    const std::string video = in(c.file);
    if (c.make.empty()) {
        writeFile(video, std::string("GIF89a\x00\x20\x00\x20\x80\x00\x00"
                                     "\x00\x00\x00\xff\xff\xff"
                                     "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                                     "\x02\x02\x44\x01\x00\x3b",
                                     34));
    } else {
        std::vector<std::string> args = {"-v", "error", "-y"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back(video);
        const RunResult made = glw::test::runProgram("/usr/bin/ffmpeg", args);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    fs::create_directory(in("frames"));
    const RunResult r = std::string(c.command) == "avi2bmp"
                            ? glw({"avi2bmp", video, "@frames", "--no-progress"})
                            : glw({"asciivideo", video, "@out.avi", "--no-progress"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(in("out.avi")));
    EXPECT_TRUE(fs::is_empty(in("frames")));
    if (const long ceiling = glw::test::memoryCeilingKiB(kCeilingKiB)) {
        EXPECT_LT(r.peakKiB, ceiling);
    }
}

GLW_TEST_TABLE(VideoBomb, kVideoBombs);

// A preset of a few bytes decides how large the drawn frames are: beyond
// 4 megapixels (half a megapixel in FFV1) they are refused at once; the largest it may ask for is
// drawn and encoded (Motion JPEG, whose worst-case packet is 12 bytes a pixel) within the ceiling.
struct DrawingCase {
    const char* name;
    const char* zoom;
    const char* codec;
    int status;
    const char* err; // a piece of standard error, or "" for none
};

const DrawingCase kDrawings[] = {
    // 6720 x 3780 pixels: 1 GB with Motion JPEG, 2.4 GB with FFV1 before.
    {"giantFramesRefused", "0.5", "MJPG", 3, "baissez Zoom ou Taille dans le préréglage"},
    {"largestFramesWithinTheCeiling", "0.2", "MJPG", 0, ""},
    // FFV1 sets aside 160 bytes a pixel for each frame (783 MB here before).
    {"ffv1FramesKeptSmaller", "0.1", "FFV1", 3, "ou choisissez un autre codec"},
    {"largestFfv1FramesWithinTheCeiling", "0.07", "FFV1", 0, ""},
};

class Drawing : public Bounded, public testing::WithParamInterface<DrawingCase> {};

TEST_P(Drawing, StaysWithinTheCeiling) {
    const RunResult made = glw::test::runProgram(
        "/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=10",
                            "-frames:v", "3", "-c:v", "mpeg4", in("clip.avi")});
    ASSERT_EQ(made.status, 0) << made.err;
    writeFile(in("big.glwcfg"),
              std::string("[Reglage]\r\nNom=Grand\r\n[Conversion]\r\nZoom=") + GetParam().zoom +
                  "\r\nDeformeHauteur=0.5\r\nTaille=8\r\n[Video]\r\nCodec=" + GetParam().codec +
                  "\r\n");
    const RunResult r =
        glw({"asciivideo", "@clip.avi", "@out.avi", "--config", "@big.glwcfg", "--no-progress"});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(in("out.avi")), GetParam().status == 0);
    if (const long ceiling = glw::test::memoryCeilingKiB(kCeilingKiB)) {
        EXPECT_LT(r.peakKiB, ceiling);
    }
}

GLW_TEST_TABLE(Drawing, kDrawings);

// Coloured text and pages hold the whole text with its colours: a picture
// that would give more characters than a browser or terminal can show is
// refused before the conversion (637 MB and 76 s for 12 megapixels before).
TEST_F(Bounded, HtmlOfTooManyCharactersIsRefusedBeforeAnyWork) {
    // A 4000 x 3000 bitmap that txt2img paints from 3000 lines of 4000 characters.
    std::string text;
    for (int y = 0; y < 3000; ++y)
        text += std::string(4000, y % 2 ? 'M' : ' ') + "\r\n";
    writeFile(in("big.txt"), text);
    ASSERT_EQ(glw({"txt2img", "@big.txt", "@big.bmp", "--no-progress"}).status, 0);
    RunResult r = glw({"img2txt", "@big.bmp", "--html", "@big.html", "--no-progress"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("8388608 caractères au plus, et ce texte en aurait 120"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(in("big.html")));
    // A width that fits makes the page, within the ceiling.
    r = glw({"img2txt", "@big.bmp", "--html", "@big.html", "--width", "2000", "--no-progress"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(in("big.html")).find("</pre>"), std::string::npos);
    if (const long ceiling = glw::test::memoryCeilingKiB(kCeilingKiB)) {
        EXPECT_LT(r.peakKiB, ceiling);
    }
}

// ---- Named pipes: refused at once, never waited on ----

struct FifoCase {
    const char* name;
    std::vector<std::string> args; // "@fifo" is a named pipe no one writes to
    int status;
    const char* err;
};

const FifoCase kFifos[] = {
    {"pictureFromAPipe",
     {"img2txt", "@fifo", "@out.txt", "--no-progress"},
     1,
     "Erreur n°75 : Erreur d'accès au chemin/fichier : "},
    {"pictureFromAPipeToColour",
     {"img2txt", "@fifo", "--html", "@out.html", "--no-progress"},
     1,
     "Erreur n°75"},
    {"videoFromAPipe",
     {"asciivideo", "@fifo", "@out.avi", "--no-progress"},
     3,
     "n'est pas un fichier ordinaire"},
    {"presetFromAPipe",
     {"asciivideo", "@src.bmp", "@out.avi", "--config", "@fifo", "--no-progress"},
     3,
     "réglage vidéo"},
    {"framesFromAPipe", {"avi2bmp", "@fifo", "@.", "--no-progress"}, 1, "@fifo"},
    {"printFromAPipe", {"print", "@fifo"}, 1, "fichier introuvable ou illisible"},
    // A text from a pipe with no writer reads as empty.
    {"textFromAPipe", {"txt2img", "@fifo", "@out.bmp", "--no-progress"}, 3, "Erreur n°"},
};

class Fifo : public Bounded, public testing::WithParamInterface<FifoCase> {};

TEST_P(Fifo, IsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);
    const RunResult r = glw(GetParam().args, {}, 20);
    EXPECT_NE(r.status, 137) << "glw waited on the pipe";
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    std::string expected = GetParam().err;
    if (expected[0] == '@') expected = in(expected.substr(1));
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    for (const char* out : {"out.txt", "out.html", "out.avi", "out.bmp", "00000000.bmp"})
        EXPECT_FALSE(fs::exists(in(out))) << out;
}

GLW_TEST_TABLE(Fifo, kFifos);

// ---- Ctrl-C ----

// A conversion blocked where no progress event comes (here writing to a
// pipe no one reads) used to swallow the first Ctrl-C: it now ends glw
// within a few seconds.
TEST_F(Bounded, FirstCtrlCEndsAConversionThatIsBlocked) {
    std::string text;
    for (int y = 0; y < 400; ++y)
        text += std::string(400, y % 2 ? 'M' : ' ') + "\r\n";
    writeFile(in("big.txt"), text);
    ASSERT_EQ(glw({"txt2img", "@big.txt", "@big.bmp", "--no-progress"}).status, 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(out[0]);
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::execl(kGlw.c_str(), kGlw.c_str(), "img2txt", in("big.bmp").c_str(), "-", "--format",
                "engine", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // The text is larger than the pipe holds: once the pipe is full, glw is
    // blocked writing, where no event comes.
    // (Full: more than half of it queued, and no more coming for a while.)
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    int queued = 0, steady = 0;
    for (int i = 0; i < 600 && steady < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int now = 0;
        ::ioctl(out[0], FIONREAD, &now);
        steady = now == queued && now > capacity / 2 ? steady + 1 : 0;
        queued = now;
    }
    ASSERT_EQ(steady, 6) << "glw never filled the pipe";
    ::kill(pid, SIGINT);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = ::waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    ASSERT_NE(done, 0) << "glw still ran 10 s after Ctrl-C";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
}

// ---- What glw reports, by its exit status ----

struct ExitCase {
    const char* name;
    std::vector<std::string> args;          // "@" starts a name in the test's folder
    std::map<std::string, std::string> env; // values starting with "@" too
    int status;
    const char* err; // a piece of standard error, "@" as above
};

// 1: glw could not write a file it writes itself, and says which (a missing
// engine was what every failure inside glw said once); a temporary folder
// matters only where something goes through it; 4 only when the engine
// cannot be loaded.
const ExitCase kExits[] = {
    {"pageInAMissingFolder",
     {"img2txt", "@src.bmp", "--html", "@no/such/folder/page.html", "--no-progress"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @no/such/folder/page.html\n"},
    {"pageBesideATextInAMissingFolder",
     {"img2txt", "@src.bmp", "@out.txt", "--html", "@none/page.html", "--no-progress"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @none/page.html\n"},
    {"pageUnderAFile",
     {"img2txt", "@src.bmp", "--html", "@src.txt/page.html", "--no-progress"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @src.txt/page.html\n"},
    {"styledTextInAMissingFolder",
     {"img2txt", "@src.bmp", "@none/out.txt", "--style", "ramp", "--no-progress"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @none/out.txt\n"},
    // The engine's own conversion says the same through its error box.
    {"engineTextInAMissingFolder",
     {"img2txt", "@src.bmp", "@none/out.txt", "--no-progress"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @none/out.txt\n"},
    {"bannerPageInAMissingFolder",
     {"banner", "--html", "@none/page.html", "Ok"},
     {},
     1,
     "Erreur n°76 : Chemin d'accès introuvable : @none/page.html\n"},
    {"printJobInAMissingTemporaryFolder",
     {"print", "@src.txt"},
     {{"TMPDIR", "@none"}, {"QT_QPA_PLATFORM", "offscreen"}},
     1,
     "glw print : impossible de créer le fichier d'impression dans le dossier temporaire "
     "« @none » : Chemin d'accès introuvable\n"},
    {"printJobInATemporaryFolderThatIsAFile",
     {"print", "@src.txt"},
     {{"TMPDIR", "@src.txt"}, {"QT_QPA_PLATFORM", "offscreen"}},
     1,
     "« @src.txt » : Chemin d'accès introuvable\n"},
    // Text, pages and standard input never go through the temporary folder.
    {"textWithoutATemporaryFolder",
     {"img2txt", "@src.bmp", "@out.txt", "--style", "ramp", "--html", "@page.html",
      "--no-progress"},
     {{"TMPDIR", "@none"}},
     0,
     ""},
    {"standardInputWithoutATemporaryFolder",
     {"img2txt", "-", "-", "--no-progress"},
     {{"TMPDIR", "@none"}},
     0,
     ""},
    {"engineNamedButMissing",
     {"convcoul", "200", "3"},
     {{"GLW_LIBRARY", "@none/libglw.so"}},
     4,
     "glw : moteur introuvable : Bibliothèque introuvable : @none/libglw.so\n"},
    {"engineNamedIsNoLibrary",
     {"convcoul", "200", "3"},
     {{"GLW_LIBRARY", "@src.txt"}},
     4,
     "glw : moteur introuvable : "},
};

class ExitStatus : public Bounded, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatus, SaysWhatFailed) {
    auto named = [this](std::string text) {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
            text.replace(at, 1, dir.path() + "/");
        return text;
    };
    std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()}};
    for (const auto& [key, value] : GetParam().env)
        env[key] = named(value);
    std::vector<std::string> args;
    for (const auto& a : GetParam().args)
        args.push_back(named(a));
    const std::string input = GetParam().args[1] == "-" ? readFile(in("src.bmp")) : "";
    const RunResult r = glw::test::runProgram(kGlw, args, env, input);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    if (*GetParam().err) {
        EXPECT_NE(r.err.find(named(GetParam().err)), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    if (GetParam().status != 4) EXPECT_EQ(r.err.find("moteur"), std::string::npos) << r.err;
    // Nothing is left half-written where the failed file was to go.
    EXPECT_FALSE(fs::exists(in("none")));
}

GLW_TEST_TABLE(ExitStatus, kExits);

// Coloured text for a pipe goes through memory: nothing is left in the
// temporary folder when the reader goes away early.
TEST_F(Bounded, ColourForAClosedPipeLeavesNoTemporaryFile) {
    TempDir tmp;
    const std::string command = "'" + kGlw + "' img2txt '" + in("src.bmp") +
                                "' - --color=always --zoom 40 --no-progress | head -c 10 "
                                ">/dev/null";
    const RunResult r = glw::test::runProgram(
        "/bin/sh", {"-c", command}, {{"TMPDIR", tmp.path()}, {"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

} // namespace
