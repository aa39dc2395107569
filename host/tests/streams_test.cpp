// glw on standard streams and over existing files: "-" reads and writes the
// streams, every write to standard output is checked, and an existing file
// is replaced whole or left as it was.
#include "testsupport.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using glw::test::readFile;
using glw::test::TempDir;
using glw::test::writeFile;

struct Spawned {
    int status = -1; // exit status, or 128 + signal
    std::string err;
};

// Runs glw with standard output on outFd, standard input from inFile (or
// /dev/null), TMPDIR and XDG_CONFIG_HOME private; onRunning may read the
// other end of outFd while glw runs.
Spawned spawnGlw(const std::vector<std::string>& args, int outFd, const TempDir& dir,
                 const std::string& inFile = "/dev/null",
                 const std::function<void()>& onRunning = {}) {
    const std::string errFile = dir.file("stderr.txt");
    const std::string program = glw::test::binFolder() + "glw";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inFile.c_str(), O_RDONLY);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(outFd, 1);
        ::dup2(err, 2);
        // Nothing else of the test's: a pipe's other end kept open here would
        // hold it open for glw.
        for (int fd = 3; fd < 256; ++fd)
            ::close(fd);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (onRunning) onRunning();
    int status = 0;
    ::waitpid(pid, &status, 0);
    Spawned out;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    out.err = readFile(errFile);
    return out;
}

class Streams : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.file("tmp"));
        // A picture of 400 x 300 points: its text is far larger than a pipe holds.
        std::string text;
        for (int y = 0; y < 300; ++y)
            text += std::string(400, y % 2 ? 'M' : ':') + "\r\n";
        writeFile(dir.file("art.txt"), text);
        auto r = glw::test::runProgram(glw::test::binFolder() + "glw",
                                       {"txt2img", dir.file("art.txt"), dir.file("art.bmp")},
                                       {{"XDG_CONFIG_HOME", dir.file("config")}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    TempDir dir;
};

TEST_F(Streams, AReaderThatGoesAwayEndsGlwQuietlyLeavingNoFile) {
    for (const char* progress : {"--no-progress", "--ramp=MH:. "}) {
        SCOPED_TRACE(progress);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string firstLine;
        const Spawned r =
            spawnGlw({"img2txt", dir.file("art.bmp"), "-", progress, "--format", "engine"}, fds[1],
                     dir, "/dev/null", [&] {
                         ::close(fds[1]);
                         char c;
                         while (::read(fds[0], &c, 1) == 1 && c != '\n')
                             firstLine += c;
                         ::close(fds[0]); // as "head -1" does
                     });
        EXPECT_EQ(firstLine.size(), 401u);
        // Ended by the closed pipe, as any filter is (141 in a shell).
        EXPECT_EQ(r.status, 128 + SIGPIPE);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    }
}

TEST_F(Streams, AFullDeviceOnStandardOutputIsAFailure) {
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"banner", "Glyphwright"},
        {"convcoul", "200", "3"},
        {"luminosite", "255"},
        {"--help"},
        {"img2txt", "--help"},
        {"img2txt", dir.file("art.bmp"), "-", "--no-progress"},
        {"txt2img", dir.file("art.txt"), "-", "--no-progress"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const Spawned r = spawnGlw(args, full, dir);
        EXPECT_EQ(r.status, args[0] == "txt2img" ? 3 : 1);
        EXPECT_NE(r.err.find("Disque plein"), std::string::npos) << r.err;
    }
    ::close(full);
}

TEST_F(Streams, DashReadsStandardInputAndWritesStandardOutput) {
    // A picture from standard input, read twice by --width.
    const int textOut = ::open(dir.file("from-stdin.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    Spawned r =
        spawnGlw({"img2txt", "-", "-", "--width", "40", "--no-progress", "--format", "engine"},
                 textOut, dir, dir.file("art.bmp"));
    ::close(textOut);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(dir.file("from-stdin.txt"));
    EXPECT_EQ(text.find("\r\n"), 40u);

    // Text from standard input, the bitmap to standard output.
    const int bmpOut = ::open(dir.file("from-stdin.bmp").c_str(), O_WRONLY | O_CREAT, 0644);
    r = spawnGlw({"txt2img", "-", "-", "--no-progress"}, bmpOut, dir, dir.file("art.txt"));
    ::close(bmpOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("from-stdin.bmp")), readFile(dir.file("art.bmp")));
    EXPECT_FALSE(std::filesystem::exists("-"));

    // Standard output opened for appending is appended to, not replaced.
    writeFile(dir.file("log.txt"), "before\n");
    const int log = ::open(dir.file("log.txt").c_str(), O_WRONLY | O_APPEND);
    r = spawnGlw({"banner", "--output", "-", "a"}, log, dir);
    ::close(log);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("log.txt")).rfind("before\n", 0), 0u);
    EXPECT_GT(readFile(dir.file("log.txt")).size(), 10u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

TEST_F(Streams, TheTextOnATerminalIsUtf8WithLf) {
    // A 4 x 2 picture: a dark row, then the white of the empty last line.
    writeFile(dir.file("small.txt"), "MMMM\r\n");
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw",
                                   {"txt2img", dir.file("small.txt"), dir.file("small.bmp")},
                                   {{"XDG_CONFIG_HOME", dir.file("config")}});
    ASSERT_EQ(r.status, 0) << r.err;
    // pty_run.py runs glw on a pseudo-terminal; the terminal itself turns
    // each LF into CR LF on the way out. The zoom is given and colour turned
    // off, so that the text is neither fitted to the terminal nor coloured.
    r = glw::test::runProgram("/usr/bin/python3",
                              {GLW_HOST_TESTS_DIR "/pty_run.py", glw::test::binFolder() + "glw",
                               "img2txt", dir.file("small.bmp"), "-", "--ramp", "é ", "--zoom", "1",
                               "--color=never", "--style", "classique", "--no-progress"},
                              {{"XDG_CONFIG_HOME", dir.file("config")}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r\n    \r\n");
}

// At a terminal, "glw ... | less": the progress line, drawn on the terminal
// the pager shows, would garble its screen; to a file it is drawn once the
// work has run for half a second, at once with --progress, which also
// forces it beside a pipe.
TEST_F(Streams, NoProgressLineBesideAPipe) {
    writeFile(
        dir.file("big.txt"), std::string(300, 'M') + "\r\n" + [] {
            std::string rows;
            for (int i = 0; i < 300; ++i)
                rows += std::string(300, i % 2 ? ':' : 'H') + "\r\n";
            return rows;
        }());
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", dir.file("config")}};
    const std::string glw = glw::test::binFolder() + "glw",
                      pipe = GLW_HOST_TESTS_DIR "/pty_stderr.py";
    auto r = glw::test::runProgram(glw, {"txt2img", dir.file("big.txt"), dir.file("big.bmp")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    struct Run {
        const char* name;
        std::vector<std::string> args;
        bool line;
    };
    for (const Run& run :
         {Run{"img2txtToAPipe",
              {"img2txt", dir.file("big.bmp"), "-", "--style", "classique"},
              false},
          Run{"txt2imgToAPipe", {"txt2img", dir.file("big.txt"), "-"}, false},
          Run{"img2txtToAFileForced",
              {"img2txt", dir.file("big.bmp"), dir.file("out.txt"), "--progress"},
              true},
          Run{"img2txtToAPipeForced",
              {"img2txt", dir.file("big.bmp"), "-", "--style", "classique", "--progress"},
              true},
          Run{"txt2imgToAFileForced",
              {"txt2img", dir.file("big.txt"), dir.file("again.bmp"), "--progress"},
              true}}) {
        std::vector<std::string> args = {pipe, glw};
        args.insert(args.end(), run.args.begin(), run.args.end());
        r = glw::test::runProgram("/usr/bin/python3", args, env);
        EXPECT_EQ(r.status, 0) << run.name << ": " << r.err;
        EXPECT_EQ(r.err.find("[#") != std::string::npos, run.line) << run.name << ": " << r.err;
        if (!run.line) {
            EXPECT_EQ(r.err, "") << run.name;
        } else {
            // Erased once the work is done: the terminal's line is left blank.
            const std::string erase = "\r\x1b[K";
            EXPECT_EQ(r.err.rfind(erase), r.err.size() - erase.size()) << run.name << ": " << r.err;
        }
    }
}

// banner --output over files that exist: replaced whole or not at all.
struct BannerCase {
    const char* name;
    std::function<std::string(const TempDir&)> setUp; // answers the --output path
    int status;
    const char* err;
    std::function<void(const TempDir&)> check;
};

const std::string kOld = "an older file\r\n";

const BannerCase kBannerCases[] = {
    {"symlinkStaysALink",
     [](const TempDir& d) {
         writeFile(d.file("real.txt"), kOld);
         std::filesystem::create_symlink("real.txt", d.file("out.txt"));
         return d.file("out.txt");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_TRUE(std::filesystem::is_symlink(d.file("out.txt")));
         EXPECT_NE(readFile(d.file("real.txt")), kOld);
     }},
    {"hardLinkKept",
     [](const TempDir& d) {
         writeFile(d.file("out.txt"), kOld);
         std::filesystem::create_hard_link(d.file("out.txt"), d.file("twin.txt"));
         return d.file("out.txt");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("twin.txt")), readFile(d.file("out.txt")));
     }},
    {"mode600Kept",
     [](const TempDir& d) {
         writeFile(d.file("out.txt"), kOld);
         ::chmod(d.file("out.txt").c_str(), 0600);
         return d.file("out.txt");
     },
     0, "",
     [](const TempDir& d) {
         struct stat st {};
         ::stat(d.file("out.txt").c_str(), &st);
         EXPECT_EQ(st.st_mode & 07777, 0600u);
     }},
    {"fullDevice", [](const TempDir&) { return std::string("/dev/full"); }, 1,
     "Erreur n°61 : Disque plein : /dev/full",
     [](const TempDir&) { EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")); }},
    {"missingFolder", [](const TempDir& d) { return d.file("none/out.txt"); }, 1,
     "Erreur n°76 : Chemin d'accès introuvable : ", [](const TempDir&) {}},
};

class BannerOutput : public testing::TestWithParam<BannerCase> {};

TEST_P(BannerOutput, ReplacesWholeOrLeavesAsItWas) {
    TempDir dir;
    const std::string target = GetParam().setUp(dir);
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw",
                                   {"banner", "--output", target, "Glyphwright"},
                                   {{"XDG_CONFIG_HOME", dir.file("config")}});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    GetParam().check(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".glw", 0), 0u) << entry.path();
}

GLW_TEST_TABLE(BannerOutput, kBannerCases);

TEST(BannerOutputFullDisk, TheOlderFileIsKept) {
    glw::test::SmallDisk disk("4k");
    if (!disk.available()) GTEST_SKIP() << disk.why();
    TempDir config;
    writeFile(disk.file("out.txt"), kOld);
    auto r =
        glw::test::runProgram(glw::test::binFolder() + "glw",
                              {"banner", "--output", disk.file("out.txt"), std::string(2000, 'w')},
                              {{"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Erreur n°61 : Disque plein : " + disk.file("out.txt")), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(disk.file("out.txt")), kOld);
}

} // namespace
