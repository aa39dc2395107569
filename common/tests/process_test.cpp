/*
 * Checks three groups of helpers: splitting a command line by Windows quoting rules, starting a
 * child process whose arguments must arrive unchanged, and cutting a path into folder and name.
 * Each table of cases feeds one parameterized fixture through GLW_TEST_TABLE.
 */
#include "glw/paths.h"
#include "glw/process.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> args;
};

// Quotes only group text and never end a word, so "ab\"c d\"e f" yields "abc de" then "f". In
// "backslashesBeforeQuote" the line reads "a\\" b: the two backslashes before the quote become one
// and the quote closes the group, giving "a\" and "b".
const SplitCase kSplits[] = {
    {"empty", "", {}},
    {"blanksOnly", "   \t ", {}},
    {"twoWords", "C:\\a b.txt", {"C:\\a", "b.txt"}},
    {"quotedGroup", "\"C:\\a b.txt\"", {"C:\\a b.txt"}},
    {"quoteInsideWord", "ab\"c d\"e f", {"abc de", "f"}},
    {"doubledQuoteInsideQuotes", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
    {"escapedQuote", "a\\\"b", {"a\"b"}},
    {"backslashesBeforeQuote", "\"a\\\\\" b", {"a\\", "b"}},
    {"plainBackslashes", "\\\\srv\\x", {"\\\\srv\\x"}},
    {"emptyQuoted", "\"\" x", {"", "x"}},
    {"shellCharactersStayText", "$(id);`x` | y", {"$(id);`x`", "|", "y"}},
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, ByWindowsRules) {
    EXPECT_EQ(glw::splitWindowsCommandLine(GetParam().line), GetParam().args);
}

GLW_TEST_TABLE(SplitCommandLine, kSplits);

// Polls up to 200 times, 25 ms apart (about five seconds). Once the file appears, it waits 20 ms
// more so the child can finish writing. A file that never comes back yields a marker string that
// no expected record can match.
std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (glw::fileExists(path)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return glw::test::readFile(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "<never written>";
}

TEST(StartProcess, PassesArgumentsUntouchedAndReturnsPid) {
    glw::test::TempDir dir;
    const std::string record = dir.file("args.txt");
    glw::test::ScopedEnv env({{"GLW_ARGS_FILE", record}});
    const std::string program = glw::test::binFolder() + "recordargs";
    // The expected record is the program path, then each argument on its own line. "$(touch x)"
    // and "*" must arrive literally, and no file "x" may appear, so no shell expanded them.
    const pid_t pid = glw::startProcess(program, {"a b", "$(touch x)", "*"});
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitForFile(record), program + "\na b\n$(touch x)\n*\n");
    EXPECT_FALSE(glw::fileExists(dir.file("x")));
}

TEST(StartProcess, MissingProgramGivesZero) {
    std::string why;
    // On failure the pid is 0 and the reason text holds the program path.
    EXPECT_EQ(glw::startProcess("/nonexistent/program", {}, &why), 0);
    EXPECT_NE(why.find("/nonexistent/program"), std::string::npos);
}

// The folder part of a path keeps its final "/"; a bare name has none.
struct FolderCase {
    const char* name;
    const char* path;
    const char* folder;
};

const FolderCase kFolders[] = {
    {"fileInFolder", "/images/a.bmp", "/images/"},
    {"fileAtRoot", "/a.bmp", "/"},
    {"bareName", "a.bmp", ""},
    {"relative", "clips/day1/a.bmp", "clips/day1/"},
    {"folderWithSlash", "/images/", "/images/"},
    {"empty", "", ""},
};

class FolderOfPath : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPath, KeepsTheFinalSlash) {
    EXPECT_EQ(glw::folderOfPath(GetParam().path), GetParam().folder);
}

GLW_TEST_TABLE(FolderOfPath, kFolders);

// withFinalSlash leaves an empty path empty rather than turning it into "/".
TEST(Paths, FolderAndName) {
    EXPECT_EQ(glw::folderOfPath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(glw::folderOfPath("c.txt"), "");
    EXPECT_EQ(glw::fileNameOfPath("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(glw::withFinalSlash("/a"), "/a/");
    EXPECT_EQ(glw::withFinalSlash("/a/"), "/a/");
    EXPECT_EQ(glw::withFinalSlash(""), "");
}

} // namespace
