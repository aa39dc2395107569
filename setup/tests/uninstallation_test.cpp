// The uninstallation: the real "uninstall" left by an installation, and the
// uninstall list read whatever state it is in.
#include "setup_fixture.h"
#include "shell_helpers.h"
#include "wizard_window.h"

#include "glw/messages.h"
#include "glw/registry.h"
#include "glw/settings.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using UninstallTest = SetupTest;

TEST_F(UninstallTest, AfterAFullInstallationOnlyTheUsersFoldersStay) {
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
    // Sub-folders the installation did not make stay with what they hold,
    // and the last message names them; the uninstaller itself is gone.
    EXPECT_EQ(namesIn(dest), (std::set<std::string>{"mes_textes", "tmp_video"}));
    EXPECT_TRUE(fs::exists(dest + "mes_textes/a.txt"));
    EXPECT_EQ(readFile(dest + "tmp_video/00000000.bmp"), "BM");
    EXPECT_NE(r.err.find("gardés : " + dest + "mes_textes/, " + dest + "tmp_video/."),
              std::string::npos)
        << r.err;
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
    for (const char* link : {"video_cfg", "aide"})
        EXPECT_FALSE(fs::is_symlink(dest + link)) << link;
    // "tmp_video" is the user's, a link there too: it stays, named.
    EXPECT_TRUE(fs::is_symlink(dest + "tmp_video"));
    EXPECT_NE(messages[1].text.find(dest + "tmp_video"), std::string::npos) << messages[1].text;
    EXPECT_EQ(readFile(ailleurs + "video/00000000.bmp"), "BM image");
    EXPECT_EQ(readFile(ailleurs + "cfg/Defaut.glwcfg"), "réglage");
    EXPECT_EQ(readFile(ailleurs + "aide/index.html"), "<p>page</p>");
    EXPECT_EQ(readFile(ailleurs + "glw"), "programme");
    // A link at a file's name is not what was installed: it stays, named.
    EXPECT_TRUE(fs::is_symlink(dest + "glw"));
    EXPECT_NE(messages[1].text.find(dest + "glw"), std::string::npos) << messages[1].text;
}

// "tmp_video/" in the installation folder: nothing of the product writes
// there any more, so whatever it holds is the user's and stays; the folder
// goes only when empty, else the last message names it. The same with a
// list from an older installation, without manifest.
struct TmpVideoCase {
    const char* name;
    std::vector<std::string> files; // under tmp_video/, "" for an empty folder
    bool withoutManifest;
    bool folderStays;
};

class UninstallTmpVideoTest : public UninstallKeepsTest,
                              public testing::WithParamInterface<TmpVideoCase> {};

TEST_P(UninstallTmpVideoTest, ItsFilesAreTheUsers) {
    const TmpVideoCase& c = GetParam();
    installHere();
    const std::string tmpVideo = dest + "tmp_video/";
    fs::create_directories(tmpVideo);
    for (const std::string& f : c.files) {
        if (f.empty()) continue;
        fs::create_directories(fs::path(tmpVideo + f).parent_path());
        writeFile(tmpVideo + f, "à moi : " + f);
    }
    if (c.withoutManifest) fs::remove(dest + "uninstall.lst");

    uninstall();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].icon, kIconInformation);
    for (const std::string& f : c.files) {
        if (!f.empty()) {
            EXPECT_EQ(readFile(tmpVideo + f), "à moi : " + f) << f;
        }
    }
    EXPECT_EQ(fs::exists(tmpVideo), c.folderStays);
    const std::string kept = "Désintallation OK !\n\nCes fichiers vous appartiennent et ont été "
                             "gardés : " +
                             dest + "mon_script";
    EXPECT_EQ(messages[1].text, kept + (c.folderStays ? ", " + tmpVideo + "." : "."));
    // What the installation wrote went all the same.
    EXPECT_FALSE(fs::exists(dest + "glw"));
    EXPECT_FALSE(fs::exists(dest + "video_cfg"));
}

const TmpVideoCase kTmpVideo[] = {
    {"EmptyFolderGoes", {""}, false, false},
    {"FramesStayAndTheFolderIsNamed", {"00000000.bmp", "00000001.bmp"}, false, true},
    {"AnyFileStays", {"notes.txt"}, false, true},
    {"HiddenFileStays", {".brouillon"}, false, true},
    {"SubFolderStays", {"prises/00000000.bmp"}, false, true},
    {"OlderListEmptyFolderGoes", {""}, true, false},
    {"OlderListFramesStay", {"00000000.bmp"}, true, true},
};
GLW_TEST_TABLE(UninstallTmpVideoTest, kTmpVideo);

// Outside the installation folder the manifest and the list may name only the
// very paths an installation writes there. Crafted ones naming files that
// bear those names elsewhere (a user's own desktop entry, icon, menu folder)
// are refused before the question: those files and the whole installation
// stay.
struct ForeignCase {
    const char* name;
    const char* where;  // "lst": a manifest line; "ini3", "ini4": a list line
    const char* victim; // under the test folder ({H} the home folder)
    bool folder;        // a "dossier" line
};

class ForeignPathTest : public UninstallKeepsTest,
                        public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignPathTest, IsRefusedAndNothingGoes) {
    const ForeignCase& c = GetParam();
    installHere();
    std::string victim = c.victim;
    if (victim.rfind("{H}", 0) == 0)
        victim = home() + victim.substr(3);
    else
        victim = tmp(victim);
    const std::string victimFile = c.folder ? victim + "Glyphwright.desktop" : victim;
    fs::create_directories(fs::path(victimFile).parent_path());
    writeFile(victimFile, "[Desktop Entry]\nName=à moi\n");

    const std::string where = c.where;
    std::string message;
    if (where == "lst") {
        std::string manifest = readFile(dest + "uninstall.lst");
        manifest += (c.folder ? "dossier " : "fichier ") + victim + "\n";
        writeFile(dest + "uninstall.lst", manifest);
        message = "La liste « " + dest + "uninstall.lst » nomme « " + victim +
                  " », qu'une installation n'écrit pas : rien n'a été supprimé.";
    } else {
        std::vector<std::string> lines = crlfLines(readFile(dest + "uninstall.ini"));
        ASSERT_EQ(lines.size(), 4u);
        const int line = where == "ini3" ? 3 : 4;
        lines[static_cast<size_t>(line - 1)] = victim;
        writeFile(dest + "uninstall.ini",
                  lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n");
        message = "La liste de désinstallation « " + dest + "uninstall.ini » nomme à la ligne " +
                  std::to_string(line) + " « " + victim +
                  " », qu'une installation n'écrit pas : rien n'a été supprimé.";
    }
    const std::set<std::string> installed = namesIn(dest);

    uninstall();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].text, message);
    EXPECT_EQ(readFile(victimFile), "[Desktop Entry]\nName=à moi\n");
    EXPECT_EQ(namesIn(dest), installed);
    for (const auto& entry : ecritsHorsInstallation(false).entreesMenu)
        EXPECT_TRUE(fs::exists(entry)) << entry;
    EXPECT_TRUE(fs::exists(desktop() + "Glyphwright.desktop"));
    EXPECT_TRUE(fs::exists(icons() + "glyphwright.svg"));
}

const ForeignCase kForeign[] = {
    {"DesktopEntryInDocuments", "lst", "{H}Documents/Glyphwright.desktop", false},
    {"DesktopEntryOfAnotherHome", "lst", "autre/home/Desktop/Glyphwright.desktop", false},
    {"MenuEntryOfAnotherApplicationsFolder", "lst",
     "autre/.local/share/applications/Glyphwright/Glyphwright.desktop", false},
    {"OtherEntryInTheMenuFolder", "lst", "{H}.local/share/applications/Glyphwright/notes.desktop",
     false},
    {"MenuFolderElsewhere", "lst", "victime/applications/Glyphwright/", true},
    {"IconOfAnotherSize", "lst", "{H}.local/share/icons/hicolor/48x48/apps/glyphwright.svg", false},
    {"IconOfAnotherTheme", "lst", "victime/share/icons/hicolor/scalable/apps/glyphwright.svg",
     false},
    {"PngIconBesideTheOne", "lst", "{H}.local/share/icons/hicolor/scalable/apps/glyphwright.png",
     false},
    {"ListMenuFolderElsewhere", "ini3", "victime/applications/Glyphwright/", true},
    {"ListDesktopEntryElsewhere", "ini4", "{H}Documents/Glyphwright.desktop", false},
};
GLW_TEST_TABLE(ForeignPathTest, kForeign);

// What a real installation writes outside its folder still goes, wherever
// this account's folders are: a French desktop folder, another data folder.
struct OutsideCase {
    const char* name;
    const char* desktopDir; // XDG_DESKTOP_DIR under HOME, "" for Desktop
    const char* dataHome;   // XDG_DATA_HOME under the test folder, "" for the fixture's
    bool withoutManifest;
};

class UninstallOutsideTest : public SetupTest, public testing::WithParamInterface<OutsideCase> {};

TEST_P(UninstallOutsideTest, TheInstallationsOwnFilesGo) {
    const OutsideCase& c = GetParam();
    std::optional<ScopedEnv> data;
    if (*c.dataHome)
        data.emplace(
            std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", tmp(c.dataHome)}});
    if (*c.desktopDir) {
        fs::create_directories(home() + c.desktopDir);
        fs::create_directories(home() + ".config");
        writeFile(home() + ".config/user-dirs.dirs",
                  std::string("XDG_DESKTOP_DIR=\"$HOME/") + c.desktopDir + "\"\n");
    }
    const EcritsHorsInstallation dehors = ecritsHorsInstallation(false);
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, false, true, true, false);
        ASSERT_EQ(form->etape(), 4);
    }
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    ASSERT_FALSE(waitForRegisteredEngine().empty());
    std::vector<std::string> outside = dehors.entreesMenu;
    outside.push_back(dehors.bureau);
    if (!c.withoutManifest) outside.push_back(dehors.icone);
    for (const auto& f : outside)
        ASSERT_TRUE(fs::exists(f)) << f;
    if (c.withoutManifest) fs::remove(dest + "uninstall.lst");

    messages.clear();
    WizardWindow form;
    EXPECT_FALSE(form.Form_Load(dest));
    ASSERT_EQ(messages.size(), 2u) << messages[0].text;
    EXPECT_EQ(messages[1].text, "Désintallation OK !");
    for (const auto& f : outside)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(dehors.menu));
    // The uninstaller run in-process is not the installed copy, which goes
    // too, and so does the folder the installation made (an older list does
    // not say it made it: it stays, empty).
    if (c.withoutManifest)
        EXPECT_TRUE(namesIn(dest).empty());
    else
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest)));
}

const OutsideCase kOutside[] = {
    {"UsualFolders", "", "", false},
    {"FrenchDesktopFolder", "Bureau", "", false},
    {"OtherDataFolder", "", "donnees", false},
    {"OlderListWithoutManifest", "Bureau", "", true},
};
GLW_TEST_TABLE(UninstallOutsideTest, kOutside);

// The installed uninstaller, run as a user would, removes its own file last
// when it is the one the installation recorded, then the installation folder
// when it made it and nothing is left; Chemin and NomEXE go when they name
// what was removed, and stay when they name another installation.
struct SelfCase {
    const char* name;
    const char* run;    // "installed", "link" (a link elsewhere to it), "copy" (an
                        // unrecorded copy beside it)
    bool userFile;      // a file of the user's in the installation folder
    bool otherSettings; // Chemin names another installation
};

const SelfCase kSelves[] = {
    {"LeavesNoFolderBehind", "installed", false, false},
    {"AUserFileKeepsTheFolder", "installed", true, false},
    {"RunThroughALinkElsewhere", "link", false, false},
    {"AnUnrecordedCopyStays", "copy", false, false},
    {"AnotherInstallationsSettingsStay", "installed", false, true},
};

class UninstallItselfTest : public SetupTest, public testing::WithParamInterface<SelfCase> {};

TEST_P(UninstallItselfTest, GoesLastWithItsFolderAndSettings) {
    const SelfCase& c = GetParam();
    const std::string product = layOutProduct();
    // The main program the settings name, as the product has it.
    writeFile(product + "glyphwright", "#!/bin/sh\n");
    const std::string dest = tmp("opt/Glyphwright") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, true, true, true, false);
        ASSERT_EQ(form->etape(), 4);
    }
    ASSERT_FALSE(waitForRegisteredEngine().empty());
    ASSERT_TRUE(fs::is_regular_file(dest + "uninstall"));
    const std::string other = tmp("autre/Glyphwright") + "/";
    ASSERT_TRUE(writeUserSetting("Chemin", c.otherSettings ? other : dest));
    ASSERT_TRUE(writeUserSetting("NomEXE", "glyphwright"));
    ASSERT_TRUE(writeUserSetting("LogTallix", "12345"));
    if (c.userFile) writeFile(dest + "mes_notes.txt", "à moi");
    const std::string run = c.run;
    std::string program = dest + "uninstall";
    if (run == "link") {
        program = tmp("raccourci-uninstall");
        fs::create_symlink(dest + "uninstall", program);
    }
    if (run == "copy") {
        program = dest + "desinstalleur";
        fs::copy_file(dest + "uninstall", program);
    }

    const RunResult r = runUninstaller(program);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Désintallation OK !"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "uninstall")));
    if (run == "link") EXPECT_TRUE(fs::is_symlink(program));
    if (run == "copy") {
        EXPECT_EQ(namesIn(dest), std::set<std::string>{"desinstalleur"});
    } else if (c.userFile) {
        EXPECT_EQ(namesIn(dest), std::set<std::string>{"mes_notes.txt"});
        EXPECT_EQ(readFile(dest + "mes_notes.txt"), "à moi");
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest)));
        EXPECT_TRUE(fs::is_directory(tmp("opt")));
    }
    if (c.otherSettings) {
        EXPECT_EQ(readUserSetting("Chemin"), other);
        EXPECT_EQ(readUserSetting("NomEXE"), "glyphwright");
    } else {
        EXPECT_FALSE(readUserSetting("Chemin"));
        EXPECT_FALSE(readUserSetting("NomEXE"));
    }
    EXPECT_EQ(readUserSetting("LogTallix"), "12345");
}

GLW_TEST_TABLE(UninstallItselfTest, kSelves);

// Settings naming a program of the installation folder that the
// uninstallation kept (the user's own) stay.
TEST_F(UninstallTest, SettingsNamingAProgramItKeptStay) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/Glyphwright") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, false, false, false, false);
        ASSERT_EQ(form->etape(), 4);
    }
    ASSERT_FALSE(waitForRegisteredEngine().empty());
    writeFile(dest + "mon_programme", "#!/bin/sh\n");
    ASSERT_TRUE(writeUserSetting("Chemin", dest));
    ASSERT_TRUE(writeUserSetting("NomEXE", "mon_programme"));
    messages.clear();
    WizardWindow form;
    EXPECT_FALSE(form.Form_Load(dest));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(namesIn(dest), std::set<std::string>{"mon_programme"});
    EXPECT_EQ(readUserSetting("Chemin"), dest);
    EXPECT_EQ(readUserSetting("NomEXE"), "mon_programme");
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
