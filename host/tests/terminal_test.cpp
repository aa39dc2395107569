// glw's terminal output as a user at a terminal sees it: fitting the window,
// colour and its depths, NO_COLOR, the inverted ramp, and the HTML page.
#include "testsupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

using glw::test::readFile;
using glw::test::runProgram;
using glw::test::RunResult;

const std::string kGlw = glw::test::binFolder() + "glw";
const std::string kPty = std::string(GLW_HOST_TESTS_DIR) + "/pty_run.py";
const std::string kHtmlText = std::string(GLW_HOST_TESTS_DIR) + "/html_text.py";

// Red, green over blue, white: with the default ramp "H", "H" over "H", " ".
const std::vector<int32_t> kFourColours{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};

class Terminal : public testing::Test {
protected:
    glw::test::TempDir dir, config;
    std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()},
                                           {"NO_COLOR", ""},
                                           {"COLORTERM", ""},
                                           {"TERM", "xterm-256color"}};

    std::string picture(const std::string& name, int width, int height,
                        const std::vector<int32_t>& colours) {
        glw::test::writeFile(dir.file(name), glw::test::bitmap24(width, height, colours));
        return dir.file(name);
    }
    // A 300 x 200 picture: a horizontal grey ramp.
    std::string widePicture() {
        std::vector<int32_t> colours;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                colours.push_back((x * 255 / 299) * 0x010101);
        return picture("wide.bmp", 300, 200, colours);
    }
    RunResult glw(const std::vector<std::string>& args) { return runProgram(kGlw, args, env); }
    // glw on a pseudo-terminal of columns x rows.
    RunResult onTerminal(int columns, int rows, std::vector<std::string> args) {
        args.insert(args.begin(),
                    {kPty, "--size", std::to_string(columns) + "x" + std::to_string(rows), kGlw});
        return runProgram("/usr/bin/python3", args, env);
    }
};

// The lines a terminal shows: escapes and the terminal's CR taken out.
std::vector<std::string> shownLines(const std::string& out) {
    const std::string plain = std::regex_replace(out, std::regex("\x1b\\[[0-9;]*m|\r"), "");
    std::vector<std::string> lines;
    std::istringstream in(plain);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(Terminal, FitsTheWidthOfTheTerminal) {
    const std::string pic = widePicture();
    // 100 columns: zoom 1/3, and half as many lines for characters twice as high.
    auto r = onTerminal(100, 30, {"img2txt", pic, "-", "--no-progress"});
    ASSERT_EQ(r.status, 0) << r.out;
    auto lines = shownLines(r.out);
    EXPECT_EQ(lines.size(), 33u); // 200 / 3 / 2
    for (const auto& line : lines)
        EXPECT_EQ(line.size(), 100u) << line;

    // --fit: also the height, one line kept for the prompt.
    r = onTerminal(100, 30, {"img2txt", pic, "-", "--fit"});
    ASSERT_EQ(r.status, 0) << r.out;
    lines = shownLines(r.out);
    EXPECT_EQ(lines.size(), 29u);
    for (const auto& line : lines)
        EXPECT_LE(line.size(), 100u);
    EXPECT_EQ(lines[0].size(), 87u); // 29 / (200 * 0.5) * 300

    // An explicit size or height factor wins over the terminal.
    r = onTerminal(100, 30, {"img2txt", pic, "-", "--width", "40"});
    EXPECT_EQ(shownLines(r.out), std::vector<std::string>(27, shownLines(r.out).at(0)));
    EXPECT_EQ(shownLines(r.out)[0].size(), 40u);
    r = onTerminal(100, 30, {"img2txt", pic, "-", "--deform", "1"});
    EXPECT_EQ(shownLines(r.out).size(), 67u);

    // A pipe gets 80 columns ($COLUMNS when set) in UTF-8 with LF, no colour.
    r = glw({"img2txt", pic, "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shownLines(r.out), std::vector<std::string>(27, shownLines(r.out).at(0)));
    EXPECT_EQ(shownLines(r.out)[0].size(), 80u);
    EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos);
    env["COLUMNS"] = "50";
    r = glw({"img2txt", pic, "-"});
    EXPECT_EQ(shownLines(r.out).at(0).size(), 50u);
    // The engine's format keeps the default zoom 1 and the file's own bytes.
    r = glw({"img2txt", pic, "-", "--format", "engine"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 200u * 302u);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(Terminal, ColourOnATerminalUnlessNoColor) {
    const std::string pic = picture("four.bmp", 2, 2, kFourColours);
    auto r = onTerminal(
        100, 30, {"img2txt", pic, "-", "--style", "classique", "--zoom", "1", "--deform", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    // TERM=xterm-256color: the 256-colour palette.
    EXPECT_NE(r.out.find("\x1b[38;5;196mH"), std::string::npos) << r.out;

    env["NO_COLOR"] = "1";
    r = onTerminal(100, 30,
                   {"img2txt", pic, "-", "--style", "classique", "--zoom", "1", "--deform", "1"});
    EXPECT_EQ(r.out, "HH\r\nH \r\n");
    // Asked for on the command line, colour wins over NO_COLOR.
    r = onTerminal(100, 30,
                   {"img2txt", pic, "-", "--style", "classique", "--zoom", "1", "--color"});
    EXPECT_NE(r.out.find("\x1b["), std::string::npos);
    env["NO_COLOR"] = "";
    r = onTerminal(100, 30,
                   {"img2txt", pic, "-", "--style", "classique", "--zoom", "1", "--color=never"});
    EXPECT_EQ(r.out, "HH\r\nH \r\n");
    env["TERM"] = "dumb";
    r = onTerminal(100, 30,
                   {"img2txt", pic, "-", "--style", "classique", "--zoom", "1", "--deform", "1"});
    EXPECT_EQ(r.out, "HH\r\nH \r\n");
}

// On a terminal the text is drawn for likeness (the shape style) unless
// another style is asked for; a pipe keeps the engine's own text.
TEST_F(Terminal, TheShapeStyleByDefaultOnATerminal) {
    const std::string pic = picture("four.bmp", 2, 2, kFourColours);
    const auto shown =
        onTerminal(100, 30, {"img2txt", pic, "-", "--zoom", "1", "--deform", "1", "--color=never"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    auto shape = glw({"img2txt", pic, "-", "--zoom", "1", "--style", "shape"});
    ASSERT_EQ(shape.status, 0) << shape.err;
    // The terminal turns each LF into CR LF.
    std::string expected;
    for (char c : shape.out)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(shown.out, expected);
    EXPECT_EQ(glw({"img2txt", pic, "-", "--zoom", "1", "--format", "engine"}).out, "HH\r\nH \r\n");
}

struct DepthCase {
    const char* name;
    std::vector<std::string> options;
    std::map<std::string, std::string> env;
    const char* out;
};

const DepthCase kDepths[] = {
    {"sixteen", {"--colors", "16"}, {}, "\x1b[91mH\x1b[92mH\x1b[0m\n\x1b[34mH\x1b[97m \x1b[0m\n"},
    {"twoHundredFiftySix",
     {"--colors=256"},
     {},
     "\x1b[38;5;196mH\x1b[38;5;46mH\x1b[0m\n\x1b[38;5;21mH\x1b[38;5;231m \x1b[0m\n"},
    {"trueColour",
     {"--colors", "truecolor"},
     {},
     "\x1b[38;2;255;0;0mH\x1b[38;2;0;255;0mH\x1b[0m\n"
     "\x1b[38;2;0;0;255mH\x1b[38;2;255;255;255m \x1b[0m\n"},
    {"trueColourFromColorterm",
     {},
     {{"COLORTERM", "truecolor"}},
     "\x1b[38;2;255;0;0mH\x1b[38;2;0;255;0mH\x1b[0m\n"
     "\x1b[38;2;0;0;255mH\x1b[38;2;255;255;255m \x1b[0m\n"},
    {"sixteenFromAPlainTerm",
     {},
     {{"TERM", "xterm"}},
     "\x1b[91mH\x1b[92mH\x1b[0m\n\x1b[34mH\x1b[97m \x1b[0m\n"},
};

class TerminalDepth : public Terminal, public testing::WithParamInterface<DepthCase> {};

// A compiled terminfo entry of name with max_colors colours, in the legacy
// 16-bit format or the extended 32-bit one.
std::string terminfoEntry(const std::string& name, int colours, bool wide) {
    std::string out;
    const auto put16 = [&out](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    const std::string names = name + "|test terminal";
    put16(wide ? 01036 : 0432);
    put16(int(names.size()) + 1);
    put16(3);  // Booleans
    put16(15); // numbers, max_colors the 14th
    put16(0);  // strings
    put16(0);
    out += names + '\0';
    out += std::string(3, '\1');
    if (out.size() % 2) out += '\0';
    for (int i = 0; i < 15; ++i) {
        const int v = i == 13 ? colours : -1;
        put16(v);
        if (wide) put16(v >> 16);
    }
    return out;
}

// A terminal whose name says nothing of its colours: its terminfo entry
// does, in either format, under its first letter or its code.
TEST_F(Terminal, DepthFromTheTerminfoDatabase) {
    struct Entry {
        const char* name;
        int colours;
        bool wide;
        const char* folder;
        bool deep;
    };
    for (const Entry& e :
         {Entry{"glwtest-a", 256, false, "g", true}, Entry{"glwtest-b", 16777216, true, "g", true},
          Entry{"glwtest-c", 8, false, "g", false}, Entry{"glwtest-d", 256, false, "67", true},
          Entry{"glwtest-e", -1, false, "g", false}}) {
        std::filesystem::create_directories(dir.file(std::string("terminfo/") + e.folder));
        glw::test::writeFile(dir.file(std::string("terminfo/") + e.folder + "/" + e.name),
                             terminfoEntry(e.name, e.colours, e.wide));
        env["TERM"] = e.name;
        env["TERMINFO"] = dir.file("terminfo");
        auto r = glw({"img2txt", picture("four.bmp", 2, 2, kFourColours), "-", "--color=always"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("\x1b[38;5;196m") != std::string::npos, e.deep) << e.name << r.out;
    }
}

// --color=always through a pipe: each character in its cell's colour.
TEST_P(TerminalDepth, EscapesOfAPictureOfKnownColours) {
    for (const auto& [k, v] : GetParam().env)
        env[k] = v;
    std::vector<std::string> args{"img2txt", picture("four.bmp", 2, 2, kFourColours),
                                  "-",       "--color=always",
                                  "--style", "classique",
                                  "--zoom",  "1"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    auto r = glw(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
}

GLW_TEST_TABLE(TerminalDepth, kDepths);

TEST_F(Terminal, InvertReversesTheRamp) {
    const std::string pic = picture("four.bmp", 2, 2, kFourColours);
    // " .:HM": red, green and blue (level 85) are ".", white is "M".
    auto r = glw({"img2txt", pic, "-", "--invert", "--format", "engine"});
    EXPECT_EQ(r.out, "..\r\n.M\r\n");
    r = glw({"img2txt", pic, "-", "--invert", "--format", "engine", "--ramp", "ab"});
    EXPECT_EQ(r.out, "bb\r\nba\r\n");
    r = glw({"img2txt", pic, "-", "--invert", "--format", "engine", "--ramp", "éa"});
    EXPECT_EQ(r.out, "aa\r\na\xE9\r\n");
}

// The page's text, as Python's HTML parser reads it, is the plain output.
TEST_F(Terminal, HtmlPageHoldsThePlainText) {
    // Red, black, grey 150 over white, black, red; the ramp has HTML's own signs.
    const std::string pic =
        picture("six.bmp", 3, 2, {0x0000FF, 0, 0x969696, 0xFFFFFF, 0, 0x0000FF});
    const std::vector<std::string> options{"--ramp", "<&>\""};
    std::vector<std::string> args{"img2txt", pic, "--html", dir.file("page.html")};
    args.insert(args.end(), options.begin(), options.end());
    auto r = glw(args);
    ASSERT_EQ(r.status, 0) << r.err;
    args = {"img2txt", pic, "-", "--format", "engine"};
    args.insert(args.end(), options.begin(), options.end());
    const std::string plain = std::regex_replace(glw(args).out, std::regex("\r\n"), "\n");
    EXPECT_EQ(plain, "&<>\n\"<&\n");

    auto parsed = runProgram("/usr/bin/python3", {kHtmlText, dir.file("page.html")});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out, plain);
    const std::string page = readFile(dir.file("page.html"));
    EXPECT_NE(page.find("<pre><span style=\"color:#ff0000\">&amp;</span><span "
                        "style=\"color:#000000\">&lt;</span>"),
              std::string::npos);
    EXPECT_NE(page.find("<title>six.bmp</title>"), std::string::npos);

    // --color=never: the same text, no colour; with a text file beside it.
    args = {"img2txt", pic, dir.file("t.txt"), "--html", dir.file("grey.html"), "--color=never"};
    args.insert(args.end(), options.begin(), options.end());
    r = glw(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("grey.html")).find("<span"), std::string::npos);
    parsed = runProgram("/usr/bin/python3", {kHtmlText, dir.file("grey.html")});
    EXPECT_EQ(parsed.out, plain);
    EXPECT_EQ(std::regex_replace(readFile(dir.file("t.txt")), std::regex("\r\n"), "\n"), plain);
}

TEST_F(Terminal, HtmlOfAnUnreadablePictureIsNotWritten) {
    glw::test::writeFile(dir.file("page.html"), "ancienne page");
    auto r = glw({"img2txt", dir.file("absent.png"), "--html", dir.file("page.html")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Erreur n°53"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("page.html")), "ancienne page");
    r = glw({"img2txt", widePicture(), "--html", dir.file("absent/page.html")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("page.html"), std::string::npos) << r.err;
}

TEST_F(Terminal, BannerInkAndGradient) {
    auto plain = glw({"banner", "--font", "3", "Ok"});
    ASSERT_EQ(plain.status, 0);
    // One ink: every line starts with it and is reset at its end.
    auto r = glw({"banner", "--font", "3", "--fg", "#ff0000", "--color", "--colors", "256", "Ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\x1b[38;5;196m|\xC2\xAF| |/  \x1b[0m\n", 0), 0u) << r.out;
    EXPECT_EQ(std::regex_replace(r.out, std::regex("\x1b\\[[0-9;]*m"), ""), plain.out);
    // The Colour form of glw luminosite: 0x0000FF is red too.
    EXPECT_EQ(
        glw({"banner", "--font", "3", "--fg", "0x0000FF", "--color", "--colors", "256", "Ok"}).out,
        r.out);
    // A gradient from red at the left edge to blue at the right edge.
    r = glw({"banner", "--font", "3", "--gradient", "#ff0000,#0000ff", "--color", "--colors",
             "truecolor", "Ok"});
    EXPECT_EQ(r.out.rfind("\x1b[38;2;255;0;0m|", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\x1b[38;2;0;0;255m \x1b[0m\n"), std::string::npos) << r.out;
    // Not on a terminal and not asked for: no colour.
    EXPECT_EQ(glw({"banner", "--font", "3", "--fg", "#ff0000", "Ok"}).out, plain.out);

    r = glw({"banner", "--font", "3", "--gradient", "#ff0000,#00ff00", "--html", dir.file("b.html"),
             "Ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto parsed = runProgram("/usr/bin/python3", {kHtmlText, dir.file("b.html")});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out, plain.out);
    EXPECT_NE(readFile(dir.file("b.html")).find("color:#00ff00"), std::string::npos);
}

struct BannerError {
    const char* name;
    std::vector<std::string> args;
    const char* err;
};

const BannerError kBannerErrors[] = {
    {"shortWebColour", {"--fg", "#fff"}, "la couleur doit s'écrire #RRVVBB"},
    {"wordForColour", {"--fg", "rouge"}, "la couleur doit être un nombre entier"},
    {"oneStopGradient", {"--gradient", "#ff0000"}, "au moins deux couleurs"},
    {"inkTwice", {"--fg", "1", "--gradient", "1,2"}, "s'excluent"},
    {"colourIntoAFile", {"--fg", "1", "--color", "--output", "@/x.txt"}, "reste du texte brut"},
};

class TerminalBannerError : public Terminal, public testing::WithParamInterface<BannerError> {};

TEST_P(TerminalBannerError, IsAUsageError) {
    std::vector<std::string> args{"banner"};
    for (std::string a : GetParam().args)
        args.push_back(a[0] == '@' ? dir.path() + a.substr(1) : a);
    args.push_back("Ok");
    auto r = glw(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
}

GLW_TEST_TABLE(TerminalBannerError, kBannerErrors);

} // namespace
