// tallix run as the installer runs it, against a census server on 127.0.0.1.
// The program is copied into a temporary folder with a census.ini naming the
// server; HOME and XDG_CONFIG_HOME are temporary too. Under the offscreen Qt
// platform the information box cannot be seen, so it is written to standard
// error as "title: text", which the tests read. census.ini gives a 2-second
// time-out, so that the cases of a slow or silent server stay short.
#include "census_server.h"
#include "glw/settings.h"
#include "testsupport.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using glw::test::CensusServer;
using glw::test::httpReply;
using glw::test::Reply;

// What the program writes to standard error for the number 42 under the offscreen platform: title,
// colon, text.
const char kBox42[] = "Service d'installation: Votre ID d'installation est 42.\n";

class Tallix : public testing::Test {
protected:
    // Each test copies the program into its own folder, so census.ini beside it can differ from
    // test to test. The runtime folder gets owner-only permissions, the mode Qt expects of
    // XDG_RUNTIME_DIR; under any other mode Qt prints a warning to standard error, and the checks
    // that expect an empty standard error would fail.
    void SetUp() override {
        fs::create_directories(folder());
        fs::create_directories(config());
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(glw::test::binFolder() + "tallix", program());
    }

    std::string folder() const { return root_.file("prog"); }
    std::string program() const { return folder() + "/tallix"; }
    std::string home() const { return root_.file("home"); }
    std::string config() const { return root_.file("home/.config"); }
    std::string runtime() const { return root_.file("run"); }

    void writeIni(const std::string& text) const {
        glw::test::writeFile(folder() + "/census.ini", text);
    }
    // The default extra text sets Timeout=2, the whole-request bound that the slow-server cases
    // rely on.
    void pointAt(const CensusServer& server, const std::string& more = "Timeout=2\n") const {
        writeIni("[Census]\nBaseUrl=" + server.baseUrl() + "\n" + more);
    }

    // Runs the copy with the computer name "PC-Bureau" unless env says otherwise.
    glw::test::RunResult run(const std::vector<std::string>& args = {"ZZPJPIAA"},
                             const std::map<std::string, std::string>& env = {}) const {
        std::map<std::string, std::string> all{
            {"HOME", home()},
            {"XDG_CONFIG_HOME", config()},
            {"XDG_RUNTIME_DIR", runtime()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"NO_PROXY", "*"},
            {"no_proxy", "*"},
            {"LD_PRELOAD", glw::test::binFolder() + "libfakehostname.so"},
            {"GLW_FAKE_HOSTNAME", "PC-Bureau"},
        };
        // Entries in env replace these defaults, so an empty LD_PRELOAD switches the fake name
        // off.
        for (const auto& [k, v] : env)
            all[k] = v;
        return glw::test::runProgram(program(), args, all, {}, 30);
    }

    std::optional<std::string> stored() const {
        // readUserSetting finds the store through XDG_CONFIG_HOME, so this process points it at
        // the test's folder for the read.
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config()}});
        return glw::readUserSetting("LogTallix");
    }
    void store(const std::string& value) const {
        glw::test::ScopedEnv env({{"XDG_CONFIG_HOME", config()}});
        ASSERT_TRUE(glw::writeUserSetting("LogTallix", value));
    }

    // The computer name the request carried.
    static std::string idpcOf(const std::string& target) {
        std::smatch m;
        // The whole target must be the path, then idpc, then t as a number without leading zeros;
        // any other target comes back in angle brackets, so a failing check shows what was sent.
        static const std::regex form("^/glw/logid\\.php\\?idpc=([^&]*)&t=(0|[1-9][0-9]*)$");
        return std::regex_match(target, m, form) ? m[1].str() : "<" + target + ">";
    }

    glw::test::TempDir root_;
};

void expectSilent(const glw::test::RunResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// The command line: the keyword alone, exactly, or nothing happens at all.

struct KeywordCase {
    const char* name;
    std::vector<std::string> args;
};
void PrintTo(const KeywordCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row misses the keyword by case, extra text, a second argument, a blank, a longer word or an
// empty argument, and each one must leave the server unasked.
const KeywordCase kWrongCommandLines[] = {
    {"noArgument", {}},
    {"lowerCase", {"zzpjpiaa"}},
    {"moreTextInTheArgument", {"ZZPJPIAA x"}},
    {"secondArgument", {"ZZPJPIAA", "x"}},
    {"longerWord", {"ZZPJPIAAA"}},
    {"leadingBlank", {" ZZPJPIAA"}},
    {"emptyArgument", {""}},
    {"help", {"--help"}},
};

class TallixCommandLine : public Tallix, public testing::WithParamInterface<KeywordCase> {};

TEST_P(TallixCommandLine, NoRequestNoSettingNoMessage) {
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    expectSilent(run(GetParam().args));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(stored());
}

GLW_TEST_TABLE(TallixCommandLine, kWrongCommandLines);

// The answers: what is stored and shown, and what ends silently.

std::string pngBytes() {
    // A binary body sent with status 200; it does not begin with "OK:" and must be refused.
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                                        0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 1,
                                        0,    0,   0,   1,   8,    2,    0xFF, 0};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

Reply rawReply(const std::string& head, const std::string& drip = {}, int dripMs = 0,
               int holdMs = 0) {
    return Reply{head, drip, dripMs, holdMs};
}

struct AnswerCase {
    const char* name;
    Reply reply;
    const char* stored; // nullptr: nothing stored and nothing shown
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// 200 KiB of padding, far past the 64 KiB answer bound.
const std::string kPadding(200 * 1024, 'x');
// With no Content-Length, the body ends when the server closes the connection.
const std::string kHeadNoLength = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

// Half to even: 12.5 gives 12 and 13.5 gives 14; -2147483648.5 gives -2147483648, which fits,
// while 2147483647.5 gives 2147483648, which does not; -0.5 gives 0, refused like "OK:0". At the
// bound, 5 + (65536 - 5) = 65536 bytes are accepted and 5 + (65536 - 4) = 65537 are one too many.
const AnswerCase kAnswers[] = {
    {"plainNumber", httpReply(200, "OK:42"), "42"},
    {"blankAndLineEnd", httpReply(200, "OK: 17\r\n"), "17"},
    {"negative", httpReply(200, "OK:-5"), "-5"},
    {"halfDownToEven", httpReply(200, "OK:12.5"), "12"},
    {"halfUpToEven", httpReply(200, "OK:13.5"), "14"},
    {"textAfterTheNumber", httpReply(200, "OK:42 merci\r\n"), "42"},
    {"hexadecimal", httpReply(200, "OK:&H2A"), "42"},
    {"largest", httpReply(200, "OK:2147483647"), "2147483647"},
    {"smallest", httpReply(200, "OK:-2147483648"), "-2147483648"},
    {"halfBelowSmallestToEven", httpReply(200, "OK:-2147483648.5"), "-2147483648"},
    {"noLengthGiven", rawReply(kHeadNoLength + "OK:42"), "42"},
    {"paddedToTheBound", httpReply(200, "OK:42" + std::string(64 * 1024 - 5, ' ')), "42"},
    {"letters", httpReply(200, "OK:abc"), nullptr},
    {"zero", httpReply(200, "OK:0"), nullptr},
    {"roundsToZero", httpReply(200, "OK:-0.5"), nullptr},
    {"nothingAfterOk", httpReply(200, "OK:"), nullptr},
    {"lowerCaseOk", httpReply(200, "ok:42"), nullptr},
    {"blankBeforeOk", httpReply(200, " OK:42"), nullptr},
    {"refusal", httpReply(200, "NON"), nullptr},
    {"emptyBody", httpReply(200, ""), nullptr},
    {"beyond32Bits", httpReply(200, "OK:2147483648"), nullptr},
    {"roundsBeyond32Bits", httpReply(200, "OK:2147483647.5"), nullptr},
    {"below32Bits", httpReply(200, "OK:-2147483649"), nullptr},
    {"beyondDouble", httpReply(200, "OK:1e999"), nullptr},
    {"notFound", httpReply(404, "OK:42"), nullptr},
    {"serverError", httpReply(500, "<html><body><h1>500 Internal Server Error</h1></body></html>"),
     nullptr},
    {"htmlPage", httpReply(200, "<!DOCTYPE html><html><body>OK:42</body></html>"), nullptr},
    {"binary", httpReply(200, pngBytes()), nullptr},
    {"huge", httpReply(200, "OK:42" + kPadding), nullptr},
    {"hugeWithoutLength", rawReply(kHeadNoLength + "OK:42" + kPadding), nullptr},
    {"oneByteOverTheBound", httpReply(200, "OK:42" + std::string(64 * 1024 - 4, ' ')), nullptr},
    {"cutOff", rawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nOK:42"),
     nullptr},
    {"notHttp", rawReply("OK:42\r\n"), nullptr},
    {"closedWithoutReply", rawReply(""), nullptr},
    {"noReplyInTime", rawReply("", "", 0, 6000), nullptr},
    {"bodyStalls", rawReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nOK:", "", 0, 6000),
     nullptr},
    {"bodyTooSlow", rawReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "OK:42", 700),
     nullptr},
};

// The slow cases exceed the 2-second Timeout: noReplyInTime sends nothing for 6 s, bodyStalls
// sends 3 of 5 promised bytes and then waits, and bodyTooSlow drips 5 bytes 700 ms apart, 3.5 s in
// all; cutOff promises 100 bytes but closes after 5.
class TallixAnswer : public Tallix, public testing::WithParamInterface<AnswerCase> {};

TEST_P(TallixAnswer, StoredAndShownOrSilent) {
    const AnswerCase& c = GetParam();
    CensusServer server(c.reply);
    pointAt(server);
    const auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(server.requests().size(), 1u); // one request, no retry
    if (c.stored) {
        // What is stored is the number as the program writes it, not the answer's text: "OK:&H2A"
        // stores "42".
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(r.err, std::string("Service d'installation: Votre ID d'installation est ") +
                             c.stored + ".\n");
    } else {
        EXPECT_FALSE(stored());
        EXPECT_EQ(r.err, "");
    }
}

GLW_TEST_TABLE(TallixAnswer, kAnswers);

// An endpoint that moved: its redirections are followed, five at the most,
// to the web only (never from https back to http), each one a new request.
struct RedirectCase {
    const char* name;
    std::vector<Reply> replies; // one a connection, the last for all after
    const char* stored;         // nullptr: nothing stored and nothing shown
    size_t requests;
};
void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

// Every redirection carries the body "OK:13", so a client that read a 3xx body instead of
// following it would store 13 and fail the check.
Reply movedTo(const std::string& location, int status = 302) {
    return httpReply(status, "OK:13", "Location: " + location + "\r\n");
}

// loopToItself answers each request with the same 302: the first request and five followed
// redirections make six before the program gives up, as in sixAreTooMany, whose seventh reply is
// never asked for. file: and ftp: locations are refused at once, so the 200 behind them is never
// requested.
const RedirectCase kRedirects[] = {
    {"followedOnce", {movedTo("/ailleurs/logid.php?t=1"), httpReply(200, "OK:77")}, "77", 2},
    {"permanent", {movedTo("/ailleurs", 301), httpReply(200, "OK:77")}, "77", 2},
    {"fiveFollowed",
     {movedTo("/1"), movedTo("/2"), movedTo("/3"), movedTo("/4"), movedTo("/5"),
      httpReply(200, "OK:5")},
     "5",
     6},
    {"sixAreTooMany",
     {movedTo("/1"), movedTo("/2"), movedTo("/3"), movedTo("/4"), movedTo("/5"), movedTo("/6"),
      httpReply(200, "OK:6")},
     nullptr,
     6},
    {"loopToItself", {movedTo("/glw/logid.php?idpc=x&t=1")}, nullptr, 6},
    {"toAFile", {movedTo("file:///etc/passwd"), httpReply(200, "OK:77")}, nullptr, 1},
    {"toAnotherProtocol", {movedTo("ftp://127.0.0.1/x"), httpReply(200, "OK:77")}, nullptr, 1},
};

class TallixRedirect : public Tallix, public testing::WithParamInterface<RedirectCase> {};

TEST_P(TallixRedirect, FollowedWithinItsBounds) {
    const RedirectCase& c = GetParam();
    CensusServer server(c.replies);
    pointAt(server);
    const auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    // The count shows where following stops: nothing after the sixth request, and nothing after a
    // refused location.
    EXPECT_EQ(server.requests().size(), c.requests);
    if (c.stored) {
        EXPECT_EQ(stored(), c.stored);
    } else {
        EXPECT_FALSE(stored());
        EXPECT_EQ(r.err, "");
    }
}

GLW_TEST_TABLE(TallixRedirect, kRedirects);

// The request itself.

TEST_F(Tallix, OneGetWithThePathAndKeysExactly) {
    CensusServer server(httpReply(200, "NON"));
    pointAt(server);
    expectSilent(run());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    // The request line must start with GET and name HTTP/1.1, and the Host header must give the
    // address and port from census.ini.
    EXPECT_EQ(head.substr(0, head.find("\r\n")).substr(0, 4), "GET ");
    EXPECT_NE(head.find(" HTTP/1.1\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(idpcOf(server.targets()[0]), "pc-bureau");
}

struct NameCase {
    const char* name;
    const char* computerName;
    const char* idpc;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// The 41-character name is cut to its first 32 characters, A to Z then 012345, before
// lower-casing; with "!fail" gethostname fails and the name becomes 32 "X", sent as 32 "x".
const NameCase kNames[] = {
    {"mixedCase", "PC-Bureau", "pc-bureau"},
    {"unreservedKept", "Poste.Lan_1~B", "poste.lan_1~b"},
    {"ampersandCannotAddAKey", "a&t=1", "a%26t%3D1"},
    {"blankAndSlash", "Poste 1/2", "poste%201%2F2"},
    {"accentedBytes",
     "\xC3\x89"
     "cran",
     "%C3%89cran"},
    {"cutTo32Characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-long",
     "abcdefghijklmnopqrstuvwxyz012345"},
    {"systemGivesNoName", "!fail", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
};

class TallixName : public Tallix, public testing::WithParamInterface<NameCase> {};

TEST_P(TallixName, ReportedInLowerCaseAndEscaped) {
    CensusServer server(httpReply(200, "NON"));
    pointAt(server);
    expectSilent(run({"ZZPJPIAA"}, {{"GLW_FAKE_HOSTNAME", GetParam().computerName}}));
    const auto targets = server.targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(idpcOf(targets[0]), GetParam().idpc);
}

GLW_TEST_TABLE(TallixName, kNames);

TEST_F(Tallix, TheRealComputerName) {
    // The buffer is zero-filled and gethostname gets one byte fewer than its size, so a NUL always
    // ends the text.
    char buffer[256] = {};
    ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
    std::string expected(buffer);
    // The expected name follows the program's rule: first 32 characters, in lower case, without
    // escaping.
    expected.resize(std::min<std::size_t>(expected.size(), 32));
    for (char& c : expected)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CensusServer server(httpReply(200, "NON"));
    pointAt(server);
    // An empty LD_PRELOAD replaces the fixture's, so the program calls the real gethostname.
    expectSilent(run({"ZZPJPIAA"}, {{"LD_PRELOAD", ""}}));
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(idpcOf(server.targets()[0]), expected); // host names hold no character to escape
}

// "t" counts the seconds since local midnight: the same moment gives tags
// five hours apart in two time zones five hours apart.
TEST_F(Tallix, TimeTagCountsFromLocalMidnight) {
    CensusServer server(httpReply(200, "NON"));
    pointAt(server);
    // In POSIX TZ syntax the sign is reversed, so "<+05>-5" is five hours east of UTC.
    for (const auto& [zone, offset] : {std::pair{"UTC0", 0}, std::pair{"<+05>-5", 5 * 3600}}) {
        const long before = static_cast<long>(std::time(nullptr));
        expectSilent(run({"ZZPJPIAA"}, {{"TZ", zone}}));
        const long after = static_cast<long>(std::time(nullptr));
        const std::string target = server.targets().back();
        const long tag = std::stol(target.substr(target.find("&t=") + 3));
        EXPECT_GE(tag, 0);
        EXPECT_LE(tag, 86399);
        // Between the two readings, counted modulo a day (the run may cross midnight).
        const long span = after - before;
        // (before + offset) % 86400 is the local second of the day when the run started, and since
        // is how many seconds later the tag falls, wrapped into 0 to 86399. With before at local
        // second 86398 and a tag of 1: ((1 - 86398) % 86400 + 86400) % 86400 = 3.
        const long since = ((tag - (before + offset) % 86400) % 86400 + 86400) % 86400;
        EXPECT_LE(since, span) << zone << " tag " << tag;
    }
}

// The stored setting.

TEST_F(Tallix, ANewNumberReplacesTheOldOne) {
    store("7");
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    const auto r = run();
    EXPECT_EQ(r.err, kBox42);
    EXPECT_EQ(stored(), "42");
    // Reads the file itself, so the check also fixes where the store lives:
    // Glyphwright/Glyphwright.ini under XDG_CONFIG_HOME, with the key in [General].
    const std::string file = glw::test::readFile(config() + "/Glyphwright/Glyphwright.ini");
    EXPECT_NE(file.find("[General]"), std::string::npos) << file;
    EXPECT_NE(file.find("LogTallix=42"), std::string::npos) << file;
}

TEST_F(Tallix, AFailedCensusKeepsTheOldNumber) {
    store("7");
    CensusServer server(httpReply(200, "NON"));
    pointAt(server);
    expectSilent(run());
    // A "NON" answer writes nothing, so the earlier value stays.
    EXPECT_EQ(stored(), "7");
}

TEST_F(Tallix, SettingsThatCannotBeWrittenShowNothing) {
    // The settings folder is taken by a file: the store cannot be written,
    // whoever runs the test (root writes into read-only folders).
    glw::test::writeFile(config() + "/Glyphwright", "");
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    expectSilent(run());
    // The request still went out; only the store and the box are missing.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The program's folder is only read: a read-only one changes nothing.
TEST_F(Tallix, ReadOnlyProgramFolderIsLeftAsItWas) {
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    // The folder becomes read and execute only for its owner. Its permissions are restored before
    // any check, so the temporary folder can still be removed if a check fails.
    fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    const auto r = run();
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kBox42);
    EXPECT_EQ(stored(), "42");
    std::vector<std::string> names;
    // Only the two files placed there are found: the run wrote nothing beside the program.
    for (const auto& entry : fs::directory_iterator(folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"census.ini", "tallix"}));
}

// Where the request goes.

TEST_F(Tallix, ServerDownEndsSilently) {
    // No listener on this port, so the connection is refused at once instead of waiting out the
    // time-out.
    writeIni("BaseUrl=http://127.0.0.1:" + std::to_string(glw::test::closedPort()) + "\n");
    expectSilent(run());
    EXPECT_FALSE(stored());
}

TEST_F(Tallix, CensusIniWithoutSectionAndWithFinalSlash) {
    CensusServer server(httpReply(200, "OK:42"));
    // No section, a final slash and CRLF line ends together; idpcOf needs the target to begin
    // "/glw/", so a doubled slash would fail the check.
    writeIni("BaseUrl=" + server.baseUrl() + "/\r\nTimeout=2\r\n");
    const auto r = run();
    EXPECT_EQ(r.err, kBox42);
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(idpcOf(server.targets()[0]), "pc-bureau");
}

// Another scheme would make the request something else (a file read, an FTP
// login): such a census.ini sends nothing at all.
TEST_F(Tallix, BaseUrlOtherThanTheWebSendsNothing) {
    CensusServer server(httpReply(200, "OK:42"));
    // Two of the rejected bases point at the live server, so a request sent despite the rejection
    // would be counted.
    for (const std::string& base :
         {"ftp://127.0.0.1:" + std::to_string(server.port()), std::string("file:///etc/hostname"),
          "127.0.0.1:" + std::to_string(server.port()), std::string("http://")}) {
        writeIni("BaseUrl=" + base + "\nTimeout=2\n");
        expectSilent(run());
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(stored());
}

// Without any window system the number is still stored, and the message
// goes to standard error instead of a dialog that could not open.
TEST_F(Tallix, WithoutWindowSystemTheMessageGoesToStandardError) {
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    // The display variables are removed from the test process as well, and run() is given an empty
    // QT_QPA_PLATFORM, so no window system is named.
    glw::test::ScopedEnv noDisplay({{"QT_QPA_PLATFORM", std::nullopt},
                                    {"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt}});
    const auto r = run({"ZZPJPIAA"}, {{"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kBox42);
    EXPECT_EQ(stored(), "42");
}

// A display that cannot be reached: Qt falls back to offscreen instead of
// aborting, and the message goes to standard error.
TEST_F(Tallix, UnreachableDisplayDoesNotCrash) {
    CensusServer server(httpReply(200, "OK:42"));
    pointAt(server);
    glw::test::ScopedEnv noWayland({{"WAYLAND_DISPLAY", std::nullopt}});
    // Display :4711 is one that nothing serves; the box line is searched for rather than compared,
    // so other output on standard error does not fail the check.
    const auto r = run({"ZZPJPIAA"}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":4711"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(kBox42), std::string::npos) << r.err;
    EXPECT_EQ(stored(), "42");
}

} // namespace
