// glw driven as a user drives it: arguments in, exit status and text out.
#include "glw/paths.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One row of the table below: the words given to glw after its own name, the exit status it must
// return, and what it must print; err is matched as a substring, so only a distinctive piece of
// each message is listed.
struct HostCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out; // exact standard output, or nullptr to skip
    const char* err; // a piece of standard error, or "" for none at all
};

// In this table, status 2 goes with command-line mistakes and 3 with messages of the form "Erreur
// n°N". Worked numbers: convcoul 200 3 gives 51200, which is 200×256; luminosite 255 gives 85,
// which is 255/3; -16777216 is 0xFF000000 and gives 0.
const HostCase kCases[] = {
    {"convcoulGreen", {"convcoul", "200", "3"}, 0, "51200\n", ""},
    {"convcoulInvertedZero", {"convcoul", "0", "0"}, 0, "16777215\n", ""},
    {"convcoulBlackMode", {"convcoul", "9", "255"}, 0, "0\n", ""},
    {"luminositeRed", {"luminosite", "255"}, 0, "85\n", ""},
    {"luminositeMinusOne", {"luminosite", "-1"}, 0, "255\n", ""},
    {"luminositeHex", {"luminosite", "0xFFFFFF"}, 0, "255\n", ""},
    {"luminositeTopByte", {"luminosite", "-16777216"}, 0, "0\n", ""},
    // Hexadecimal Longs are 32-bit patterns, as in Basic: FFFFFFFF is -1.
    {"luminositeHexAllBits", {"luminosite", "0xFFFFFFFF"}, 0, "255\n", ""},
    {"luminositeBasicHexAllBits", {"luminosite", "&HFFFFFFFF"}, 0, "255\n", ""},
    {"luminositeBasicHexRed", {"luminosite", "&hFF"}, 0, "85\n", ""},
    {"luminositeHexTopBitOnly", {"luminosite", "0x80000000"}, 0, "0\n", ""},
    {"luminositeHexNegative", {"luminosite", "-0x1"}, 0, "255\n", ""},
    {"luminositeHexBeyond32Bits",
     {"luminosite", "0x100000000"},
     2,
     "",
     "la couleur doit être un entier 32 bits"},
    {"luminositeDecimalAllBitsIsOutOfRange",
     {"luminosite", "4294967295"},
     2,
     "",
     "de -2147483648 à 2147483647 ou de 0x0 à 0xFFFFFFFF"},
    {"levelTooLarge",
     {"convcoul", "300", "1"},
     2,
     "",
     "le niveau doit être un nombre entier de 0 à 255"},
    {"modeNegative",
     {"convcoul", "1", "-1"},
     2,
     "",
     "le mode doit être un nombre entier de 0 à 255"},
    {"textForNumber", {"convcoul", "abc", "1"}, 2, "", "le niveau doit être un nombre entier"},
    {"missingArgument", {"convcoul", "1"}, 2, "", "argument manquant"},
    {"extraArgument", {"luminosite", "1", "2"}, 2, "", "argument en trop"},
    {"colourOutOfLong", {"luminosite", "4294967296"}, 2, "", "la couleur doit être un entier"},
    {"unknownOption", {"luminosite", "--x", "1"}, 2, "", "option inconnue : --x"},
    {"unknownCommand", {"frobnicate"}, 2, "", "commande inconnue"},
    {"noCommand", {}, 2, nullptr, ""},
    {"about", {"about"}, 0, "", "A propos...: "},
    {"version", {"--version"}, 0, "glw 0.1.0\n", ""},
    {"commandVersion", {"img2txt", "--version"}, 0, "glw img2txt 0.1.0\n", ""},
    {"helpOfACommand", {"help", "convcoul"}, 0, nullptr, ""},
    {"helpOfAnUnknownCommand", {"help", "frobnicate"}, 2, "", "commande inconnue « frobnicate »"},
    {"helpOfTwoCommands", {"help", "banner", "convcoul"}, 2, "", "une seule commande"},
    // glw banner: the lettering in UTF-8 with LF line ends, the method's errors.
    {"bannerDefaultFontIsOne",
     {"banner", "Ok"},
     0,
     "          \n"
     " __  |__, \n"
     "(__) |  \\ \n"
     "          \n",
     ""},
    {"bannerFontThreeInUtf8",
     {"banner", "--font", "3", "Ok"},
     0,
     "|\xC2\xAF| |/  \n"
     "|_| |\xC2\xAF\\ \n"
     "        \n",
     ""},
    {"bannerWordsJoinedByOneSpace",
     {"banner", "--font=3", "i", "i"},
     0,
     "|   | \n|   | \n      \n",
     ""},
    // "Été" is lettered "Ete".
    {"bannerAccentedLettersAreTheirBaseLetters",
     {"banner", "--font", "3", "\xC3\x89t\xC3\xA9"},
     0,
     "|\xC2\xAF \xC2\xAF|\xC2\xAF |\xC2\xAF \n"
     "|\xC2\xAF  |  |\xC2\xAF \n"
     " \xC2\xAF      \xC2\xAF \n",
     ""},
    {"bannerEmptyTextGivesEmptyLines", {"banner", "--font", "2", ""}, 0, "\n\n\n\n\n\n", ""},
    // The dash has no drawing: a blank cell, and named.
    {"bannerTextAfterDoubleDash",
     {"banner", "--font", "3", "--", "-1"},
     0,
     "  '| \n   | \n     \n",
     "la police 3 n'a pas de dessin pour « - » (case vide)"},
    {"bannerFontZero",
     {"banner", "--font", "0", "Ok"},
     3,
     "",
     "Erreur n°9 : L'indice n'appartient pas à la sélection"},
    {"bannerFontFour", {"banner", "--font", "4", "Ok"}, 3, "", "Erreur n°9 : "},
    {"bannerTextTooLong",
     {"banner", std::string(32767, 'a')},
     3,
     "",
     "Erreur n°6 : Dépassement de capacité"},
    {"bannerFontNotAByte",
     {"banner", "--font", "256", "Ok"},
     2,
     "",
     "la police doit être un nombre entier de 0 à 255"},
    {"bannerFontNotANumber",
     {"banner", "--font", "deux", "Ok"},
     2,
     "",
     "la police doit être un nombre entier"},
    {"bannerNoText", {"banner", "--font", "1"}, 2, "", "argument manquant"},
    {"bannerEmptyOutputName", {"banner", "--output=", "Ok"}, 2, "", "nom de fichier vide"},
    {"bannerUnknownOption", {"banner", "--size", "2", "Ok"}, 2, "", "option inconnue : --size"},
};

// Empty fixture whose only role is to carry one HostCase into each run of the parameterised test.
class Host : public testing::TestWithParam<HostCase> {};

// Each case gets a fresh empty folder as both XDG_CONFIG_HOME and XDG_CONFIG_DIRS, so no
// configuration or registration outside the test can change the result.
TEST_P(Host, ExitStatusAndOutput) {
    glw::test::TempDir config;
    auto r = glw::test::runProgram(
        glw::test::binFolder() + "glw", GetParam().args,
        {{"XDG_CONFIG_HOME", config.path()}, {"XDG_CONFIG_DIRS", config.path()}});
    // Standard error is attached to a status mismatch because it usually explains the unexpected
    // exit.
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    // A null out skips the check, for cases such as help text whose exact wording is not pinned
    // down here.
    if (GetParam().out) {
        EXPECT_EQ(r.out, GetParam().out);
    }
    // Testing only the first character tells the two meanings of err apart: an empty string
    // requires standard error to be exactly empty, and anything else must appear somewhere in it.
    if (*GetParam().err) {
        EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
}

GLW_TEST_TABLE(Host, kCases);

// Runs without a temporary config folder. For each listed command it checks three things: the
// general help names it, its own --help prints a French usage line, and "glw help COMMAND" prints
// exactly the same text.
TEST(HostHelp, GeneralAndPerCommandHelpInFrench) {
    const std::string glw = glw::test::binFolder() + "glw";
    auto general = glw::test::runProgram(glw, {"--help"});
    EXPECT_EQ(general.status, 0);
    EXPECT_NE(general.out.find("Utilisation : glw COMMANDE"), std::string::npos);
    for (const char* command : {"convcoul", "luminosite", "about", "open", "banner"}) {
        EXPECT_NE(general.out.find(command), std::string::npos) << command;
        auto help = glw::test::runProgram(glw, {command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(std::string("Utilisation : glw ") + command), std::string::npos);
        // glw help COMMAND is the same help.
        auto viaHelp = glw::test::runProgram(glw, {"help", command});
        EXPECT_EQ(viaHelp.status, 0);
        EXPECT_EQ(viaHelp.out, help.out) << command;
    }
}

// Walks the engine lookup through three stages in one shared config folder: a stale registration,
// no registration at all, and a registration made by regsvr32. The copied binary lets the test
// remove the library that normally sits beside glw.
TEST(HostEngine, FoundThroughTheRegistryBeforeTheFolder) {
    glw::test::TempDir config, elsewhere;
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()},
                                                 {"XDG_CONFIG_DIRS", config.path()}};
    // A registered library that is not there falls back to the one beside glw.
    std::filesystem::create_directories(config.file("Glyphwright"));
    // The registered library path does not exist, so success below can only come from the library
    // in glw's own folder.
    glw::test::writeFile(config.file("Glyphwright/components.ini"),
                         "[GLW.Application]\nLibrary=/nonexistent/libglw.so\n");
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw", {"convcoul", "200", "3"}, env);
    EXPECT_EQ(r.status, 0) << r.err;

    // A copy of glw alone in a folder finds nothing until the engine is registered.
    const std::string lonelyHost = elsewhere.file("glw");
    // The copy lives in a folder with no library beside it.
    std::filesystem::copy_file(glw::test::binFolder() + "glw", lonelyHost);
    // Removing the registration leaves the copy with no way to find the engine, which must give
    // status 4.
    std::filesystem::remove(config.file("Glyphwright/components.ini"));
    r = glw::test::runProgram(lonelyHost, {"convcoul", "200", "3"}, env);
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("moteur introuvable"), std::string::npos);
    // The engine is opened at its first use: a wrong command line is told first.
    r = glw::test::runProgram(lonelyHost, {"convcoul", "300", "3"}, env);
    EXPECT_EQ(r.status, 2) << r.err;

    // regsvr32 gets the same environment, so its registration lands in the temporary config folder
    // that glw reads.
    auto reg = glw::test::runProgram(glw::test::binFolder() + "regsvr32",
                                     {"/s", glw::test::binFolder() + "libglw.so"}, env);
    // ASSERT stops the test here, since the final run means nothing if registration failed.
    ASSERT_EQ(reg.status, 0);
    r = glw::test::runProgram(lonelyHost, {"convcoul", "200", "3"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "51200\n");
}

// Glyphwright.ini names the recordargs helper, found next to glw, as the main program, and
// GLW_ARGS_FILE tells it where to write. The expected record holds the helper's path and then
// "/tmp/a b.txt" on lines of their own, which proves the name with a space arrived as one
// argument.
TEST(HostOpen, StartsTheMainProgramWithTheFileAsOneArgument) {
    glw::test::TempDir config, work;
    const std::string record = work.file("args.txt");
    std::filesystem::create_directories(config.file("Glyphwright"));
    glw::test::writeFile(config.file("Glyphwright/Glyphwright.ini"),
                         "[General]\nChemin=" + glw::test::binFolder() + "\nNomEXE=recordargs\n");
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()},
                                                 {"XDG_CONFIG_DIRS", config.path()},
                                                 {"GLW_ARGS_FILE", record}};
    auto r = glw::test::runProgram(glw::test::binFolder() + "glw", {"open", "/tmp/a b.txt"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // glw must print a positive number on success; the failing case below prints 0 instead.
    EXPECT_GT(std::stoi(r.out), 0);
    // The started program runs on its own, so the test polls for the record for up to 200 × 25 ms,
    // which is 5 seconds.
    for (int i = 0; i < 200 && !glw::fileExists(record); ++i)
        usleep(25000);
    // The file can appear before its contents are fully written, so the test waits a little longer
    // before reading it.
    usleep(20000);
    EXPECT_EQ(glw::test::readFile(record), glw::test::binFolder() + "recordargs\n/tmp/a b.txt\n");
}

// Chemin points to a folder that does not exist, so starting fails. glw then exits with 1, prints
// 0 on standard output and gives the French message on standard error. "open" is given no file at
// all here.
TEST(HostOpen, MissingProgramIsExitOneWithTheMessage) {
    glw::test::TempDir config;
    std::filesystem::create_directories(config.file("Glyphwright"));
    glw::test::writeFile(config.file("Glyphwright/Glyphwright.ini"),
                         "[General]\nChemin=/nonexistent/\nNomEXE=glw\n");
    auto r = glw::test::runProgram(
        glw::test::binFolder() + "glw", {"open"},
        {{"XDG_CONFIG_HOME", config.path()}, {"XDG_CONFIG_DIRS", config.path()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_NE(r.err.find("Erreur: Impossible de démarrer GLW !"), std::string::npos);
}

} // namespace
