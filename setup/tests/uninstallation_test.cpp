// The uninstallation: the real "uninstall" left by an installation, and the
// uninstall list read whatever state it is in.
#include "setup_fixture.h"
#include "wizard_window.h"

#include "glw/messages.h"
#include "glw/registry.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>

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

// Lists written without a manifest (an older installation) in every state:
// the product's own names go where the lines say; what the lines do not name
// stays; a first line that is not the list's own folder is refused.
struct ListCase {
    const char* name;
    const char* lines; // D dest, A help, M menu, B desktop entry, | line end
    bool helpGoneByHand;
    bool refused;
    bool destEmptied, helpGone, menuGone, desktopGone;
};

class UninstallListTest : public SetupTest, public testing::WithParamInterface<ListCase> {};

TEST_P(UninstallListTest, RemovesWhatTheLinesNameOrRefusesBeforeAsking) {
    const ListCase& c = GetParam();
    const Installed in = layOutInstalled(dir_.path(), home());
    if (c.helpGoneByHand) fs::remove_all(in.aide);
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
        case '|':
            list += "\r\n";
            break;
        }
    }
    writeFile(in.dest + "uninstall.ini", list);
    WizardWindow form;
    EXPECT_FALSE(form.Form_Load(in.dest));
    EXPECT_TRUE(form.termine());
    if (c.refused) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, kIconCritical);
        EXPECT_EQ(messages[0].title, "Désintallation");
        EXPECT_TRUE(messages[0].text.ends_with(" : rien n'a été supprimé.")) << messages[0].text;
        EXPECT_TRUE(fs::exists(in.dest + "uninstall.ini"));
    } else {
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].icon, kIconInformation);
        EXPECT_EQ(messages[1].title, "Désintallation");
        EXPECT_EQ(messages[1].text.rfind("Désintallation OK !", 0), 0u) << messages[1].text;
        EXPECT_FALSE(fs::exists(in.dest + "uninstall.ini"));
    }
    EXPECT_EQ(!fs::exists(in.dest + "glw"), c.destEmptied);
    EXPECT_EQ(!fs::exists(in.dest + "video_cfg"), c.destEmptied);
    EXPECT_EQ(!fs::exists(in.aide), c.helpGone);
    EXPECT_EQ(!fs::exists(in.menu), c.menuGone);
    EXPECT_EQ(!fs::exists(in.bureau), c.desktopGone);
}

const ListCase kLists[] = {
    {"FourLines", "D|A|M|B|", false, false, true, true, true, true},
    {"OptionsOff", "D||||", false, false, true, false, false, false},
    {"HelpFolderAlreadyGone", "D|A|M|B|", true, false, true, true, true, true},
    {"ShortListOfOneLine", "D|", false, false, true, false, false, false},
    {"LastLineWithoutLineEnd", "D|A|M|B", false, false, true, true, true, true},
    {"EmptyFirstLine", "|A||", false, true, false, false, false, false},
    {"EmptyFile", "", false, true, false, false, false, false},
};
GLW_TEST_TABLE(UninstallListTest, kLists);

TEST_F(UninstallTest, AListThatVanishedBeforeItIsReadDeletesNothing) {
    const Installed in = layOutInstalled(dir_.path(), home());
    sCheminSource = in.dest;
    WizardWindow form;
    form.UninstallProg();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "La liste de désinstallation « " + in.dest +
                                    "uninstall.ini » est introuvable : rien n'a été supprimé.");
    EXPECT_TRUE(fs::exists(in.dest + "glw"));
    EXPECT_TRUE(form.termine());
}

// Installed with the wizard into a folder that already held a file of the
// user's; then the user and another program add files of their own.
class UninstallKeepsTest : public SetupTest {
protected:
    std::string dest = tmp("bin") + "/";
    void installHere() {
        const std::string product = layOutProduct();
        fs::create_directories(dest);
        writeFile(dest + "mon_script", "echo bonjour");
        auto form = openWizard(product);
        install(*form, dest, true, true, true, false);
        ASSERT_EQ(form->etape(), 4);
        ASSERT_TRUE(messages.empty());
        ASSERT_FALSE(waitForRegisteredEngine().empty());
    }
    void uninstall() {
        messages.clear();
        WizardWindow form;
        EXPECT_FALSE(form.Form_Load(dest));
    }
};

TEST_F(UninstallKeepsTest, UserFilesAndForeignEntriesSurviveAndAreNamed) {
    installHere();
    writeFile(dest + "mon_dessin.txt", "mon dessin");
    writeFile(dest + "video_cfg/Mon preset.glwcfg", "[Video]\r\n");
    writeFile(menu() + "autre.desktop", "[Desktop Entry]\n");
    writeFile(desktop() + "notes.txt", "à moi");

    uninstall();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Désintallation OK !\n\nCes fichiers vous appartiennent et ont été "
                                "gardés : " +
                                    dest + "mon_dessin.txt, " + dest + "mon_script, " + dest +
                                    "video_cfg/Mon preset.glwcfg, " + menu() + "autre.desktop.");
    EXPECT_EQ(readFile(dest + "mon_dessin.txt"), "mon dessin");
    EXPECT_EQ(readFile(dest + "mon_script"), "echo bonjour");
    EXPECT_TRUE(fs::exists(dest + "video_cfg/Mon preset.glwcfg"));
    EXPECT_TRUE(fs::exists(menu() + "autre.desktop"));
    EXPECT_EQ(readFile(desktop() + "notes.txt"), "à moi");
    // What the installation wrote is gone (the uninstaller run in-process
    // is not the installed copy, which goes too).
    EXPECT_EQ(namesIn(dest), (std::set<std::string>{"mon_dessin.txt", "mon_script", "video_cfg"}));
    EXPECT_EQ(namesIn(dest + "video_cfg"), std::set<std::string>{"Mon preset.glwcfg"});
    EXPECT_EQ(namesIn(menu()), std::set<std::string>{"autre.desktop"});
    EXPECT_FALSE(fs::exists(desktop() + "Glyphwright.desktop"));
    EXPECT_FALSE(fs::exists(icons() + "glyphwright.svg"));
}

// Links standing where the installation put folders or files are removed
// (folders) or kept (files): nothing they name is touched.
TEST_F(UninstallKeepsTest, LinksAreUnlinkedNeverFollowed) {
    installHere();
    const std::string ailleurs = tmp("autre-disque") + "/";
    for (const char* d : {"video", "cfg", "aide"})
        fs::create_directories(ailleurs + d);
    writeFile(ailleurs + "video/00000000.bmp", "BM image");
    writeFile(ailleurs + "cfg/Defaut.glwcfg", "réglage");
    writeFile(ailleurs + "aide/index.html", "<p>page</p>");
    writeFile(ailleurs + "glw", "programme");
    fs::remove_all(dest + "video_cfg");
    fs::remove_all(dest + "aide");
    fs::remove(dest + "glw");
    fs::create_directory_symlink(ailleurs + "video", dest + "tmp_video");
    fs::create_directory_symlink(ailleurs + "cfg", dest + "video_cfg");
    fs::create_directory_symlink(ailleurs + "aide", dest + "aide");
    fs::create_symlink(ailleurs + "glw", dest + "glw");

    uninstall();
    ASSERT_EQ(messages.size(), 2u);
    for (const char* link : {"tmp_video", "video_cfg", "aide"})
        EXPECT_FALSE(fs::is_symlink(dest + link)) << link;
    EXPECT_EQ(readFile(ailleurs + "video/00000000.bmp"), "BM image");
    EXPECT_EQ(readFile(ailleurs + "cfg/Defaut.glwcfg"), "réglage");
    EXPECT_EQ(readFile(ailleurs + "aide/index.html"), "<p>page</p>");
    EXPECT_EQ(readFile(ailleurs + "glw"), "programme");
    // A link at a file's name is not what was installed: it stays, named.
    EXPECT_TRUE(fs::is_symlink(dest + "glw"));
    EXPECT_NE(messages[1].text.find(dest + "glw"), std::string::npos) << messages[1].text;
}

TEST_F(UninstallKeepsTest, ScratchFramesOfTheMainProgramGo) {
    installHere();
    fs::create_directories(dest + "tmp_video");
    writeFile(dest + "tmp_video/00000000.bmp", "BM");
    uninstall();
    EXPECT_FALSE(fs::exists(dest + "tmp_video"));
}

// Lists someone else wrote: each is refused with its reason before the
// question, and nothing anywhere is deleted.
struct CraftedCase {
    const char* name;
    const char* what;
    const char* message; // {L} the list, {M} the manifest, {V} the victim folder, {H} here
};

class CraftedListTest : public SetupTest, public testing::WithParamInterface<CraftedCase> {};

TEST_P(CraftedListTest, IsRefusedBeforeTheQuestion) {
    const CraftedCase& c = GetParam();
    const std::string what = c.what;
    const std::string here = tmp("copie") + "/";
    const std::string victim = tmp("victime") + "/";
    fs::create_directories(here);
    fs::create_directories(victim + "sous");
    for (const char* f : {"a.txt", "b.txt", "glw", "sous/c.txt"})
        writeFile(victim + f, "précieux");
    writeFile(here + "glw", "x");
    const std::string list = here + "uninstall.ini";
    if (what == "another folder") writeFile(list, victim + "\r\n\r\n\r\n\r\n");
    if (what == "relative") writeFile(list, ".\r\n\r\n\r\n\r\n");
    if (what == "wildcard")
        writeFile(list, here + "\r\n\r\n" + victim + "*\r\n" + victim + "*.txt\r\n");
    if (what == "parent")
        writeFile(list, here + "\r\n\r\n" + victim +
                            "../victime/Glyphwright/../applications/Glyphwright/\r\n\r\n");
    if (what == "fifo") {
        ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    }
    if (what == "link") {
        writeFile(tmp("vraie.ini"), here + "\r\n\r\n\r\n\r\n");
        fs::create_symlink(tmp("vraie.ini"), list);
    }
    if (what == "manifest elsewhere" || what == "manifest fifo" || what == "manifest garbled") {
        writeFile(list, here + "\r\n\r\n\r\n\r\n");
        const std::string m = here + "uninstall.lst";
        if (what == "manifest elsewhere") writeFile(m, "fichier " + victim + "a.txt\n");
        if (what == "manifest fifo") {
            ASSERT_EQ(mkfifo(m.c_str(), 0600), 0);
        }
        if (what == "manifest garbled") writeFile(m, "rm -rf " + victim + "\n");
    }
    std::string expected = c.message;
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{L}", list},
                                     {"{M}", here + "uninstall.lst"},
                                     {"{V}", victim},
                                     {"{H}", here}})
        for (size_t at = 0; (at = expected.find(mark, at)) != std::string::npos; at += path.size())
            expected.replace(at, mark.size(), path);

    WizardWindow form;
    EXPECT_FALSE(form.Form_Load(here));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].buttons, kButtonsOk);
    EXPECT_EQ(messages[0].text, expected);
    EXPECT_TRUE(form.termine());
    for (const char* f : {"a.txt", "b.txt", "glw", "sous/c.txt"})
        EXPECT_EQ(readFile(victim + f), "précieux") << f;
    EXPECT_TRUE(fs::exists(here + "glw"));
}

const CraftedCase kCrafted[] = {
    {"AnotherFolder", "another folder",
     "La liste de désinstallation « {L} » nomme le dossier « {V} », qui n'est pas celui où elle se "
     "trouve (« {H} ») : rien n'a été supprimé."},
    {"Relative", "relative",
     "La liste de désinstallation « {L} » nomme le dossier « . », qui n'est pas un chemin complet "
     ": "
     "rien n'a été supprimé."},
    {"Wildcard", "wildcard",
     "La liste de désinstallation « {L} » nomme à la ligne 3 « {V}* », qu'une installation n'écrit "
     "pas : rien n'a été supprimé."},
    {"ParentFolders", "parent",
     "La liste de désinstallation « {L} » nomme à la ligne 3 « {V}../victime/Glyphwright/../"
     "applications/Glyphwright/ », qu'une installation n'écrit pas : rien n'a été supprimé."},
    {"NamedPipe", "fifo",
     "La liste de désinstallation « {L} » n'est pas un fichier ordinaire : rien n'a été supprimé."},
    {"Link", "link",
     "La liste de désinstallation « {L} » n'est pas un fichier ordinaire : rien n'a été supprimé."},
    {"ManifestNamingAFileElsewhere", "manifest elsewhere",
     "La liste « {M} » nomme « {V}a.txt », qu'une installation n'écrit pas : rien n'a été "
     "supprimé."},
    {"ManifestPipe", "manifest fifo",
     "La liste de désinstallation « {M} » n'est pas un fichier ordinaire : rien n'a été supprimé."},
    {"ManifestGarbled", "manifest garbled",
     "La liste « {M} » est illisible : rien n'a été supprimé."},
};
GLW_TEST_TABLE(CraftedListTest, kCrafted);

} // namespace
} // namespace glw::test
