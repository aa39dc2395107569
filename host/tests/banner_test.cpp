// glw banner driven as a user drives it.
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class BannerFile : public testing::Test {
protected:
    // Runs glw with XDG_CONFIG_HOME set to this test's own config folder.
    glw::test::RunResult run(const std::vector<std::string>& args) {
        return glw::test::runProgram(glw::test::binFolder() + "glw", args,
                                     {{"XDG_CONFIG_HOME", config.path()}});
    }
    glw::test::TempDir config, work;
};

// With --output, nothing goes to standard output. The file holds three rows, each padded with
// spaces and ended by CRLF, in single-byte Windows-1252.
TEST_F(BannerFile, OutputIsWindows1252WithCrLf) {
    const std::string file = work.file("ok.txt");
    auto r = run({"banner", "--font", "3", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(glw::test::readFile(file), "|\xAF| |/  \r\n"
                                         "|_| |\xAF\\ \r\n"
                                         "        \r\n");
}

// The sign in the lowercase q's second row must be written as one byte, not as a multibyte
// sequence.
TEST_F(BannerFile, NotSignOfFontThreeIsOneByte) {
    const std::string file = work.file("q.txt");
    ASSERT_EQ(run({"banner", "--font", "3", "--output", file, "q"}).status, 0);
    EXPECT_EQ(glw::test::readFile(file), "|\xAF|  \r\n|_|\xAC \r\n     \r\n");
}

// A missing folder gives exit status 1 with error 76 and the full path, and no file is created
// there.
TEST_F(BannerFile, UnwritableFileIsExitOneWithTheReason) {
    const std::string file = work.file("missing/folder/ok.txt");
    auto r = run({"banner", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Erreur n°76 : Chemin d'accès introuvable : " + file), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

// --font 7 fails inside the engine's method, which exits with status 3, and no output file is
// written.
TEST_F(BannerFile, MethodErrorWritesNoFile) {
    const std::string file = work.file("none.txt");
    auto r = run({"banner", "--font", "7", "--output", file, "Ok"});
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Help goes to standard output with status 0; each piece checks one topic of the French text.
TEST(BannerHelp, TeachesInFrench) {
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw", {"banner", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* piece :
         {"Utilisation : glw banner [--font N] [--output FICHIER]", "TEXTE...", "--gradient",
          "NO_COLOR", "minuscules", "Windows-1252", "32 766", "Erreur n°9"})
        EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
}

} // namespace
