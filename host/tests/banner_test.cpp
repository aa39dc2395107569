// glw banner driven as a user drives it.
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct BannerCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out; // exact standard output
    const char* err; // a piece of standard error, or "" for none at all
};

const BannerCase kCases[] = {
    {"defaultFontIsOne",
     {"banner", "Ok"},
     0,
     "          \n"
     " __  |__, \n"
     "(__) |  \\ \n"
     "          \n",
     ""},
    {"fontThreeInUtf8",
     {"banner", "--font", "3", "Ok"},
     0,
     "|\xC2\xAF| |/  \n"
     "|_| |\xC2\xAF\\ \n"
     "        \n",
     ""},
    {"wordsJoinedByOneSpace", {"banner", "--font=3", "i", "i"}, 0, "|   | \n|   | \n      \n", ""},
    {"accentedLetterIsBlank",
     {"banner", "--font", "3", "\xC3\x89t\xC3\xA9"},
     0,
     "  \xC2\xAF|\xC2\xAF   \n"
     "   |    \n"
     "        \n",
     ""},
    {"emptyTextGivesEmptyLines", {"banner", "--font", "2", ""}, 0, "\n\n\n\n\n\n", ""},
    {"textAfterDoubleDash", {"banner", "--font", "3", "--", "-1"}, 0, "  '| \n   | \n     \n", ""},
    {"fontZero",
     {"banner", "--font", "0", "Ok"},
     3,
     "",
     "Erreur n°9 : L'indice n'appartient pas à la sélection"},
    {"fontFour", {"banner", "--font", "4", "Ok"}, 3, "", "Erreur n°9 : "},
    {"textTooLong",
     {"banner", std::string(32767, 'a')},
     3,
     "",
     "Erreur n°6 : Dépassement de capacité"},
    {"fontNotAByte",
     {"banner", "--font", "256", "Ok"},
     2,
     "",
     "la police doit être compris entre 0 et 255"},
    {"fontNotANumber",
     {"banner", "--font", "deux", "Ok"},
     2,
     "",
     "la police doit être un nombre entier"},
    {"noText", {"banner", "--font", "1"}, 2, "", "argument manquant"},
    {"emptyOutputName", {"banner", "--output=", "Ok"}, 2, "", "nom de fichier vide"},
    {"unknownOption", {"banner", "--size", "2", "Ok"}, 2, "", "option inconnue : --size"},
};

class Banner : public testing::TestWithParam<BannerCase> {};

TEST_P(Banner, ExitStatusAndOutput) {
    glw::test::TempDir config;
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw", GetParam().args,
                                   {{"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    if (*GetParam().err) {
        EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
}

GLW_TEST_TABLE(Banner, kCases);

class BannerFile : public testing::Test {
protected:
    glw::test::RunResult run(const std::vector<std::string>& args) {
        return glw::test::runProgram(glw::test::binFolder() + "glw", args,
                                     {{"XDG_CONFIG_HOME", config.path()}});
    }
    glw::test::TempDir config, work;
};

TEST_F(BannerFile, OutputIsWindows1252WithCrLf) {
    const std::string file = work.file("ok.txt");
    auto r = run({"banner", "--font", "3", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(glw::test::readFile(file), "|\xAF| |/  \r\n"
                                         "|_| |\xAF\\ \r\n"
                                         "        \r\n");
}

TEST_F(BannerFile, NotSignOfFontThreeIsOneByte) {
    const std::string file = work.file("q.txt");
    ASSERT_EQ(run({"banner", "--font", "3", "--output", file, "q"}).status, 0);
    EXPECT_EQ(glw::test::readFile(file), "|\xAF|  \r\n|_|\xAC \r\n     \r\n");
}

TEST_F(BannerFile, UnwritableFileIsExitOneWithTheReason) {
    const std::string file = work.file("missing/folder/ok.txt");
    auto r = run({"banner", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("impossible d'écrire « " + file + " »"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(BannerFile, MethodErrorWritesNoFile) {
    const std::string file = work.file("none.txt");
    auto r = run({"banner", "--font", "7", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(BannerHelp, TeachesInFrench) {
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw", {"banner", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* piece : {"Utilisation : glw banner [--font N] [--output FICHIER] TEXTE...",
                              "minuscules", "Windows-1252", "32 766", "Erreur n°9"})
        EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
    auto general = glw::test::runProgram(glw::test::binFolder() + "glw", {"--help"});
    EXPECT_NE(general.out.find("banner"), std::string::npos);
}

} // namespace
