// glw print: the print job file it writes and the program it starts.
#include "glw/paths.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using glw::test::TempDir;

// glw and its engine in a folder of their own, with recordargs standing in
// for folion: it writes the arguments it gets to $GLW_ARGS_FILE.
class PrintCommand : public testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"glw", "libglw.so"})
            fs::copy_file(glw::test::binFolder() + file, bin.file(file));
        fs::copy_file(glw::test::binFolder() + "recordargs", bin.file("folion"));
        glw::test::writeFile(work.file("art.txt"), "@@:.\r\n:. @\r\n");
    }

    // Run as on a desktop: the offscreen platform stands for the display.
    glw::test::RunResult run(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env = {}) {
        env.emplace("XDG_CONFIG_HOME", config.path());
        env.emplace("TMPDIR", tmp.path());
        env.emplace("GLW_ARGS_FILE", record);
        env.emplace("QT_QPA_PLATFORM", "offscreen");
        return glw::test::runProgram(bin.file("glw"), args, env, {}, 20);
    }

    // The arguments the stand-in got, once it has written them.
    std::vector<std::string> recorded() {
        for (int i = 0; i < 200 && !glw::fileExists(record); ++i)
            usleep(25000);
        usleep(20000);
        std::vector<std::string> lines;
        std::string all = glw::fileExists(record) ? glw::test::readFile(record) : "";
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(all.substr(at, end - at));
        return lines;
    }

    std::vector<fs::path> jobFiles() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            files.push_back(e.path());
        return files;
    }

    TempDir bin, config, tmp, work;
    std::string record = work.file("args.txt");
};

struct HeaderCase {
    const char* name;
    std::vector<std::string> options;
    const char* header;
};

const HeaderCase kHeaders[] = {
    {"noOptionsDefaultHeader", {}, "[Courier New:8]"},
    {"fontAndSize", {"--font", "Lucida Console", "--size", "10"}, "[Lucida Console:10]"},
    {"commaSize", {"--size", "10,5"}, "[Courier New:10.5]"},
    {"fontAlone", {"--font=Arial"}, "[Arial:8]"},
    {"fontIn1252", {"--font", "Police é"}, "[Police \xE9:8]"},
};

class PrintHeader : public PrintCommand, public testing::WithParamInterface<HeaderCase> {};

TEST_P(PrintHeader, JobFileForFolion) {
    std::vector<std::string> args{"print", work.file("art.txt")};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(std::stoi(r.out), 0);
    const auto argv = recorded();
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], bin.file("folion"));
    const std::string job = argv[1];
    EXPECT_EQ(glw::folderOfPath(job), glw::withFinalSlash(tmp.path()));
    EXPECT_EQ(glw::test::readFile(job), std::string(GetParam().header) + "@@:.\r\n:. @\r\n");
    struct stat st {};
    ASSERT_EQ(stat(job.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

GLW_TEST_TABLE(PrintHeader, kHeaders);

struct BadPrint {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err;
};

const BadPrint kBad[] = {
    {"noFile", {"print"}, 2, "argument manquant"},
    {"twoFiles", {"print", "a", "b"}, 2, "argument en trop"},
    {"sizeZero", {"print", "x", "--size", "0"}, 2, "la taille doit être plus grande que 0"},
    {"size73", {"print", "x", "--size", "73"}, 2, "la taille doit être plus grande que 0"},
    {"sizeLetters", {"print", "x", "--size", "abc"}, 2, "la taille doit être un nombre"},
    {"fontWithColon", {"print", "x", "--font", "a:b"}, 2, "ni « : » ni « ] »"},
    {"fontWithBracket", {"print", "x", "--font", "a]"}, 2, "ni « : » ni « ] »"},
    {"emptyFont", {"print", "x", "--font", ""}, 2, "le nom de la police est vide"},
    {"fontOutside1252", {"print", "x", "--font", "字体"}, 2, "hors de Windows-1252"},
    {"missingFile", {"print", "/nonexistent/art.txt"}, 1, "fichier introuvable ou illisible"},
};

class PrintRefused : public PrintCommand, public testing::WithParamInterface<BadPrint> {};

TEST_P(PrintRefused, NothingWrittenNothingStarted) {
    const auto r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    EXPECT_TRUE(jobFiles().empty());
    EXPECT_FALSE(glw::fileExists(record));
}

GLW_TEST_TABLE(PrintRefused, kBad);

TEST_F(PrintCommand, FolionMissingLeavesNoJobBehind) {
    fs::remove(bin.file("folion"));
    const auto r = run({"print", work.file("art.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("folion"), std::string::npos) << r.err;
    EXPECT_TRUE(jobFiles().empty());
}

// The process ids of a program, found by the file it runs.
std::vector<pid_t> processesRunning(const std::string& program) {
    std::vector<pid_t> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) == program) pids.push_back(std::stoi(name));
    }
    return pids;
}

struct TextCase {
    const char* name;
    std::string file; // the text file's bytes
    std::string job;  // the job file's bytes after the header
    bool warned;      // a character outside Windows-1252 is reported
};

const TextCase kTexts[] = {
    // Left as it is, the first "]" would end a header and "Heure [12" name
    // the font.
    {"brackets", "Heure [12:30] fin\r\n", "Heure [12:30] fin\r\n", false},
    {"linuxLineEnds", "ab\ncd\n\nef", "ab\r\ncd\r\n\r\nef", false},
    {"loneCarriageReturns", "ab\rcd\r\nef\r", "ab\r\ncd\r\nef\r\n", false},
    {"utf8", "Été à 12 € ; 1/2 = ½\n", "\xC9t\xE9 \xE0 12 \x80 ; 1/2 = \xBD\r\n", false},
    {"utf8WithByteOrderMark",
     "\xEF\xBB\xBF"
     "café\r\n",
     "caf\xE9\r\n", false},
    {"utf8Outside1252", "日本 é\n", "?? \xE9\r\n", true},
    // Not UTF-8: bytes already in Windows-1252 stay as they are.
    {"windows1252", "caf\xE9 \x80\r\n", "caf\xE9 \x80\r\n", false},
    {"empty", "", "", false},
};

class PrintText : public PrintCommand, public testing::WithParamInterface<TextCase> {};

TEST_P(PrintText, JobFileBytes) {
    glw::test::writeFile(work.file("in.txt"), GetParam().file);
    const auto r = run({"print", work.file("in.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto argv = recorded();
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(glw::test::readFile(argv[1]), "[Courier New:8]" + GetParam().job);
    EXPECT_EQ(r.err.find("remplacé(s) par « ? »") != std::string::npos, GetParam().warned) << r.err;
}

GLW_TEST_TABLE(PrintText, kTexts);

TEST_F(PrintCommand, NoDisplaySaysSoAndStartsNothing) {
    const auto r = run({"print", work.file("art.txt")},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("aucun affichage graphique"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(jobFiles().empty());
    EXPECT_FALSE(glw::fileExists(record));
}

// `pid=$(glw print f)` reads glw's output to its end: folion, which runs
// until its window closes, must not hold it. The stand-in keeps running
// until released; were glw's output its own, glw would seem to hang until
// the run's time limit.
TEST_F(PrintCommand, ReturnsWhileThePreviewIsOpen) {
    const std::string release = work.file("release");
    const auto r = run({"print", work.file("art.txt")}, {{"GLW_ARGS_HOLD", release}});
    const auto argv = recorded();
    // The process id glw prints is the stand-in's, still running.
    const auto running = processesRunning(bin.file("folion"));
    glw::test::writeFile(release, "");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(std::stoi(r.out), running[0]);
    ASSERT_EQ(argv.size(), 5u);
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_EQ(argv[2 + fd], "fd" + std::to_string(fd) + "=/dev/null");
}

// True when something listens on X display number n (its socket, on the
// file system or abstract): a test that needs no display there skips.
bool xDisplayListening(int n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (glw::fileExists(name) || fs::exists(name)) return true;
    const std::string sockets = glw::test::readFile("/proc/net/unix");
    for (size_t at = 0; (at = sockets.find(name, at)) != std::string::npos; at += name.size())
        if (at + name.size() == sockets.size() || sockets[at + name.size()] == '\n') return true;
    return false;
}

// folion that cannot reach the display: glw says so and fails, and no job
// file stays in the (private) temporary folder.
struct UnreachableCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool realFolion;   // else a program that ends at once, saying nothing
    const char* shown; // how the message names the display
};

const UnreachableCase kUnreachable[] = {
    {"staleDisplay",
     {{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
     true,
     "DISPLAY=« :99 »"},
    {"platformThatCannotLoad",
     {{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "inexistante"}},
     true,
     "QT_QPA_PLATFORM=« inexistante »"},
    {"previewEndingAtOnce",
     {{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", ""}},
     false,
     "DISPLAY=« :99 »"},
};

class PrintUnreachable : public PrintCommand,
                         public testing::WithParamInterface<UnreachableCase> {};

TEST_P(PrintUnreachable, FailsAndLeavesNoJob) {
    if (xDisplayListening(99)) GTEST_SKIP() << "an X server listens on :99";
    const UnreachableCase& c = GetParam();
    fs::remove(bin.file("folion"));
    fs::copy_file(c.realFolion ? glw::test::binFolder() + "folion" : std::string("/bin/true"),
                  bin.file("folion"));
    TempDir runtime;
    auto env = c.env;
    env.emplace("XDG_RUNTIME_DIR", runtime.path());
    const auto r = run({"print", work.file("art.txt")}, env);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("glw print : l'aperçu (folion) n'a pas pu s'ouvrir : il s'est arrêté "
                         "avant d'atteindre l'affichage graphique"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_TRUE(jobFiles().empty());
    EXPECT_EQ(glw::test::readFile(work.file("art.txt")), "@@:.\r\n:. @\r\n");
}

GLW_TEST_TABLE(PrintUnreachable, kUnreachable);

// The real folion reads the job file and deletes it before it reaches the
// display, and glw answers only once it has: when glw returns, the job is
// gone, whether folion still shows its preview or has already ended (with no
// printer installed, its warning ends it).
TEST_F(PrintCommand, RealFolionTakesTheJob) {
    fs::remove(bin.file("folion"));
    fs::copy_file(glw::test::binFolder() + "folion", bin.file("folion"));
    TempDir runtime;
    const auto r = glw::test::runProgram(bin.file("glw"), {"print", work.file("art.txt")},
                                         {{"XDG_CONFIG_HOME", config.path()},
                                          {"TMPDIR", tmp.path()},
                                          {"XDG_RUNTIME_DIR", runtime.path()},
                                          {"QT_QPA_PLATFORM", "offscreen"}});
    const auto remaining = jobFiles();
    // A preview still open would wait for a user.
    for (pid_t pid : processesRunning(bin.file("folion")))
        kill(pid, SIGTERM);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(std::stoi(r.out), 0);
    EXPECT_TRUE(remaining.empty()) << "folion did not take the job file: " << remaining.front();
}

} // namespace
