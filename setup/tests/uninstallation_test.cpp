// The uninstallation: the real "uninstall" left by an installation, and the
// uninstall list read whatever state it is in.
#include "setup_fixture.h"
#include "wizard_window.h"

#include "glw/messages.h"
#include "glw/registry.h"

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using UninstallTest = SetupTest;

TEST_F(UninstallTest, AfterAFullInstallationOnlyTheUninstallerStays) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/Glyphwright") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, true, true, true, false);
        ASSERT_EQ(form->etape(), 4);
    }
    ASSERT_FALSE(waitForRegisteredEngine().empty());
    fs::create_directories(dest + "tmp_video");
    writeFile(dest + "tmp_video/00000000.bmp", "BM");
    fs::create_directories(dest + "mes_textes");
    writeFile(dest + "mes_textes/a.txt", "garde");

    const RunResult r = runUninstaller(dest + "uninstall");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kUninstallDialogue), std::string::npos) << r.err;
    // Sub-folders the installation did not make stay with what they hold.
    EXPECT_EQ(namesIn(dest), (std::set<std::string>{"uninstall", "mes_textes"}));
    EXPECT_TRUE(fs::exists(dest + "mes_textes/a.txt"));
    EXPECT_FALSE(fs::exists(menu()));
    EXPECT_TRUE(fs::exists(home() + ".local/share/applications"));
    EXPECT_FALSE(fs::exists(desktop() + "Glyphwright.desktop"));
    // The library and its registration are left alone.
    EXPECT_TRUE(fs::exists(libraryFolder() + "libglw.so"));
    EXPECT_EQ(registeredLibrary(kClassApplication), libraryFolder() + "libglw.so");
}

// A folder laid out as an installation would leave it, with its list.
struct Installed {
    std::string dest, aide, menu, bureau;
};

Installed layOutInstalled(const std::string& testDir, const std::string& home) {
    Installed in{testDir + "/inst/", testDir + "/inst/aide/",
                 home + ".local/share/applications/Glyphwright/",
                 home + "Desktop/Glyphwright.desktop"};
    fs::create_directories(in.dest + "video_cfg");
    fs::create_directories(in.aide);
    fs::create_directories(in.menu);
    for (const std::string f : {"glw", "uninstall", "video_cfg/Defaut.glwcfg", "aide/index.html"})
        writeFile(in.dest + f, "x");
    writeFile(in.menu + "Glyphwright.desktop", "x");
    writeFile(in.bureau, "x");
    return in;
}

TEST_F(UninstallTest, AnsweredNoDeletesNothing) {
    const Installed in = layOutInstalled(dir_.path(), home());
    const std::string list =
        in.dest + "\r\n" + in.aide + "\r\n" + in.menu + "\r\n" + in.bureau + "\r\n";
    writeFile(in.dest + "uninstall.ini", list);
    WizardWindow form;
    answers = {kAnswerNo};
    EXPECT_FALSE(form.Form_Load(in.dest));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconQuestion);
    EXPECT_EQ(messages[0].buttons, kButtonsYesNo);
    EXPECT_EQ(readFile(in.dest + "uninstall.ini"), list);
    for (const std::string f : {"glw", "uninstall", "video_cfg/Defaut.glwcfg", "aide/index.html"})
        EXPECT_TRUE(fs::exists(in.dest + f)) << f;
    EXPECT_TRUE(fs::exists(in.menu + "Glyphwright.desktop"));
    EXPECT_TRUE(fs::exists(in.bureau));
}

// Lists in every state: what each line names is removed, a missing or empty
// line removes nothing, folders already gone pass silently.
struct ListCase {
    const char* name;
    const char* lines; // D dest, A help, M menu, B desktop entry, X a folder that is gone
    bool destEmptied, helpGone, menuGone, desktopGone;
};

class UninstallListTest : public SetupTest, public testing::WithParamInterface<ListCase> {};

TEST_P(UninstallListTest, RemovesWhatTheLinesNameAndSaysOk) {
    const ListCase& c = GetParam();
    const Installed in = layOutInstalled(dir_.path(), home());
    std::string list;
    for (const char* p = c.lines; *p; ++p) {
        switch (*p) {
        case 'D':
            list += in.dest;
            break;
        case 'A':
            list += in.aide;
            break;
        case 'M':
            list += in.menu;
            break;
        case 'B':
            list += in.bureau;
            break;
        case 'X':
            list += tmp("deja-parti/");
            break;
        case '|':
            list += "\r\n";
            break;
        }
    }
    writeFile(in.dest + "uninstall.ini", list);
    WizardWindow form;
    EXPECT_FALSE(form.Form_Load(in.dest));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].icon, kIconInformation);
    EXPECT_EQ(messages[1].title, "Désintallation");
    EXPECT_EQ(messages[1].text, "Désintallation OK !");
    EXPECT_FALSE(fs::exists(in.dest + "uninstall.ini"));
    EXPECT_EQ(!fs::exists(in.dest + "glw"), c.destEmptied);
    EXPECT_EQ(!fs::exists(in.dest + "video_cfg"), c.destEmptied);
    EXPECT_EQ(!fs::exists(in.aide), c.helpGone);
    EXPECT_EQ(!fs::exists(in.menu), c.menuGone);
    EXPECT_EQ(!fs::exists(in.bureau), c.desktopGone);
}

const ListCase kLists[] = {
    {"FourLines", "D|A|M|B|", true, true, true, true},
    {"OptionsOff", "D||||", true, false, false, false},
    {"HelpFolderAlreadyGone", "D|X|M|B|", true, false, true, true},
    {"ShortListOfOneLine", "D|", true, false, false, false},
    {"LastLineWithoutLineEnd", "D|A|M|B", true, true, true, true},
    {"EmptyFirstLine", "|A||", false, true, false, false},
    {"EmptyFile", "", false, false, false, false},
};
GLW_TEST_TABLE(UninstallListTest, kLists);

TEST_F(UninstallTest, AListThatVanishedBeforeItIsReadDeletesNothing) {
    const Installed in = layOutInstalled(dir_.path(), home());
    sCheminSource = in.dest;
    WizardWindow form;
    form.UninstallProg();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Désintallation OK !");
    EXPECT_TRUE(fs::exists(in.dest + "glw"));
    EXPECT_TRUE(form.termine());
}

} // namespace
} // namespace glw::test
