// The installation run from the wizard against a product folder laid out by
// the test and a private HOME.
#include "installation.h"
#include "setup_fixture.h"
#include "shell_helpers.h"
#include "wizard_window.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/registry.h"
#include "uninstall_list.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using InstallTest = SetupTest;

// Reads the permission bits (07777, so setuid, setgid and sticky too) with lstat, which reports a
// link's own mode rather than its target's. It gives -1 when the path cannot be read, which never
// matches an expected mode.
int modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// install's four flags are help, menu, desktop and census, all on here.
TEST_F(InstallTest, FullInstallationWithEveryOption) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/Glyphwright") + "/";
    auto form = openWizard(product);
    install(*form, dest, true, true, true, true);

    // googletest evaluates the streamed message only on failure, that is only when messages is
    // non-empty, so messages[0] is never read from an empty vector.
    EXPECT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    // Step 4 is where the wizard ends after a successful installation; the failure tests expect it
    // to fall back to step 2.
    EXPECT_EQ(form->etape(), 4);
    // The desktop main program, shipped in the product folder under that name.
    EXPECT_EQ(sProgramme, dest + "glyphwright");

    // Every product file but the installer and the library, plus the copy.
    EXPECT_EQ(namesIn(dest),
              (std::set<std::string>{"Site officiel Tarnwick.url", "Site officiel de GLW.url",
                                     "aide", "glw", "glyphwright.svg", "regsvr32", "tallix",
                                     "uninstall", "uninstall.ini", "uninstall.lst", "video_cfg"}));
    // The installer itself is copied under the name "uninstall", byte for byte and executable.
    EXPECT_EQ(readFile(dest + "uninstall"), readFile(product + "setup"));
    EXPECT_EQ(access((dest + "uninstall").c_str(), X_OK), 0);
    EXPECT_EQ(access((dest + "glw").c_str(), X_OK), 0);
    EXPECT_EQ(namesIn(dest + "video_cfg"),
              (std::set<std::string>{"Defaut.glwcfg", "Matrix effect.glwcfg"}));
    EXPECT_EQ(readFile(dest + "video_cfg/Defaut.glwcfg"),
              readFile(product + "video_cfg/Defaut.glwcfg"));
    EXPECT_EQ(namesIn(dest + "aide"), namesIn(product + "aide"));

    // The library goes to the library folder and is registered there.
    EXPECT_EQ(readFile(libraryFolder() + "libglw.so"), readFile(product + "libglw.so"));
    // Polled because the registry entry may appear only after the wizard has returned.
    EXPECT_EQ(waitForRegisteredEngine(), libraryFolder() + "libglw.so");

    // Four CR LF lines: installation folder, help folder, menu folder and desktop entry. The tests
    // with options off show that an unchosen option leaves its line empty.
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n" + dest + "aide/\r\n" + menu() +
                                                    "\r\n" + desktop() + "Glyphwright.desktop\r\n");
    // The manifest names what was written, in the order it was written.
    EXPECT_EQ(readFile(dest + "uninstall.lst"),
              std::string(kManifestHeader) + "dossier " + dest + "\n" + "fichier " + dest +
                  "Site officiel Tarnwick.url\n" + "fichier " + dest +
                  "Site officiel de GLW.url\n" + "fichier " + dest + "glw\n" + "fichier " + dest +
                  "glyphwright.svg\n" + "fichier " + dest + "regsvr32\n" + "fichier " + dest +
                  "uninstall\n" + "fichier " + dest + "tallix\n" + "dossier " + dest +
                  "video_cfg/\n" + "fichier " + dest + "video_cfg/Matrix effect.glwcfg\n" +
                  "fichier " + dest + "video_cfg/Defaut.glwcfg\n" + "dossier " + dest + "aide/\n" +
                  "fichier " + dest + "aide/aide.css\n" + "fichier " + dest + "aide/index.html\n" +
                  "fichier " + icons() + "glyphwright.svg\n" + "dossier " + menu() + "\n" +
                  "fichier " + menu() + "Glyphwright.desktop\n" + "fichier " + menu() +
                  "Site officiel de GLW.desktop\n" + "fichier " + menu() +
                  "Site officiel Tarnwick.desktop\n" + "fichier " + menu() +
                  "Desinstaller GLW.desktop\n" + "fichier " + desktop() + "Glyphwright.desktop\n");

    // Entries menus show: valid, readable by all, with the themed icon.
    EXPECT_EQ(readFile(icons() + "glyphwright.svg"), readFile(product + "glyphwright.svg"));
    // Exactly the four menu shortcuts, their ".lnk" names written as ".desktop".
    EXPECT_EQ(namesIn(menu()), (std::set<std::string>{
                                   "Glyphwright.desktop", "Site officiel de GLW.desktop",
                                   "Site officiel Tarnwick.desktop", "Desinstaller GLW.desktop"}));
    for (const auto& name : namesIn(menu())) {
        // Each entry must pass desktop-file-validate with no output at all.
        EXPECT_EQ(validateDesktopEntry(menu() + name), "status 0: ") << name;
        EXPECT_EQ(modeOf(menu() + name), 0644) << name;
        const std::string text = readFile(menu() + name);
        // The icon is named by its theme name, not by a file path.
        EXPECT_NE(text.find("\nIcon=glyphwright\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nCategories=Graphics;\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    }
    EXPECT_EQ(validateDesktopEntry(desktop() + "Glyphwright.desktop"), "status 0: ");
    EXPECT_EQ(modeOf(desktop() + "Glyphwright.desktop"), 0644);
    EXPECT_NE(readFile(menu() + "Glyphwright.desktop").find("\nExec=" + dest + "glyphwright\n"),
              std::string::npos);
    EXPECT_NE(readFile(menu() + "Desinstaller GLW.desktop").find("\nExec=" + dest + "uninstall\n"),
              std::string::npos);
    // A ".url" shortcut becomes an entry that opens its address with xdg-open.
    EXPECT_NE(readFile(menu() + "Site officiel Tarnwick.desktop")
                  .find("\nExec=xdg-open https://www.tarnwick.example/\n"),
              std::string::npos);
    // The desktop entry is the same file as the main menu entry.
    EXPECT_EQ(readFile(desktop() + "Glyphwright.desktop"),
              readFile(menu() + "Glyphwright.desktop"));

    // The census program beside the installer was started with its keyword.
    ASSERT_TRUE(waitForFile(argsFile()));
    // The recorder writes the path it was started from and then its keyword, one per line.
    EXPECT_EQ(readFile(argsFile()), product + "tallix\nZZPJPIAA\n");

    // The installed host finds the engine through the registry.
    const RunResult r = runProgram(dest + "glw", {"convcoul", "200", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "51200\n");
}

// With every option off, only the folder line of the list is filled in, and nothing is written to
// the menu or the desktop.
TEST_F(InstallTest, AllOptionsOffWriteLineOneAndThreeEmptyLines) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("sans") + "/";
    auto form = openWizard(product);
    install(*form, dest, false, false, false, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n\r\n\r\n\r\n");
    EXPECT_FALSE(fs::exists(dest + "aide"));
    EXPECT_FALSE(fs::exists(menu()));
    EXPECT_TRUE(namesIn(desktop()).empty());
    // Gives a census program that should not have started 200 ms to write its file, so the absence
    // check cannot pass only because it came too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(argsFile()));
}

// The typed folder has no final "/" and neither level exists: the installation adds the slash and
// creates Apps and then Glyphwright.
TEST_F(InstallTest, TypedFolderWithoutFinalSlashIsCreatedOutermostFirst) {
    const std::string product = layOutProduct();
    auto form = openWizard(product);
    install(*form, tmp("Apps/Glyphwright"), false, false, false, false);
    EXPECT_EQ(form->etape(), 4);
    const std::string dest = tmp("Apps/Glyphwright") + "/";
    EXPECT_TRUE(fs::exists(dest + "glw"));
    EXPECT_EQ(crlfLines(readFile(dest + "uninstall.ini")),
              (std::vector<std::string>{dest, "", "", ""}));
    EXPECT_EQ(sProgramme, dest + "glyphwright");
}

// Help is chosen but the product has no aide/ folder: error 76 names the missing path and the
// wizard goes back to step 2 with its Next button restored.
TEST_F(InstallTest, HelpChosenWithoutHelpFolderFailsThenSucceedsWithoutHelp) {
    const std::string product = layOutProduct("produit", /*withHelp=*/false);
    const std::string dest = tmp("opt/G") + "/";
    auto form = openWizard(product);
    install(*form, dest, true, false, false, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].title, "Erreur n°76");
    EXPECT_EQ(messages[0].text, "Chemin d'accès introuvable (« " + product + "aide/ »)");
    EXPECT_EQ(form->etape(), 2);
    EXPECT_EQ(form->Command1->text().toStdString(), "Suivant >");
    // What was done stays: the list was begun.
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n" + dest + "aide/\r\n");
    EXPECT_TRUE(form->Check1->isChecked());

    form->Check1->setChecked(false);
    // A second click on Next with help off finishes without a new message.
    form->Command1_Click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->etape(), 4);
    // The list is rewritten from the start, not appended to the first attempt's lines.
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n\r\n\r\n\r\n");
}

// A folder planted at the main menu entry's name makes that shortcut fail.
TEST_F(InstallTest, BrokenMenuShortcutShowsOneMessageAndTheInstallationGoesOn) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    fs::create_directories(menu() + "Glyphwright.desktop");
    auto form = openWizard(product);
    install(*form, dest, false, true, false, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Erreur n°75");
    // rfind with position 0 tests that the text starts with the prefix.
    EXPECT_EQ(messages[0].text.rfind("Raccourci non faisable ! ", 0), 0u) << messages[0].text;
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(crlfLines(readFile(dest + "uninstall.ini")),
              (std::vector<std::string>{dest, "", menu(), ""}));
    // Only the planted folder remains: after the failure none of the other three menu entries is
    // written, yet the installation reaches step 4 and lists the menu folder.
    EXPECT_EQ(namesIn(menu()), std::set<std::string>{"Glyphwright.desktop"});
}

// A folder standing at libglw.so in the library folder cannot be replaced, so without any message
// the library is copied beside the program and registered from there.
TEST_F(InstallTest, OldLibraryThatCannotBeRemovedSendsTheNewOneBesideTheProgram) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    fs::create_directories(libraryFolder() + "libglw.so/occupe");
    auto form = openWizard(product);
    install(*form, dest, false, false, false, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(readFile(dest + "libglw.so"), readFile(product + "libglw.so"));
    EXPECT_EQ(waitForRegisteredEngine(), dest + "libglw.so");
}

// The folder the build lays out (build/product), installed as it stands. The
// census stays off: the real census program would reach out to the network.
TEST_F(InstallTest, TheBuiltProductFolderInstalls) {
    // The product folder sits beside the test binaries' folder; each expected file is checked by
    // name first, so a missing one is reported as such.
    const std::string product = binFolder() + "../product/";
    for (const char* f :
         {"setup", "regsvr32", "libglw.so", "libglwqtpicture.so", "libglwvideo.so", "glw",
          "video_cfg/Defaut.glwcfg", "video_cfg/Matrix effect.glwcfg", "aide/index.html",
          "Site officiel de GLW.url", "Site officiel Tarnwick.url"})
        EXPECT_TRUE(fs::exists(product + f)) << f;
    const std::string dest = tmp("Glyphwright") + "/";
    auto form = openWizard(product);
    install(*form, dest, true, true, true, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(waitForRegisteredEngine(), libraryFolder() + "libglw.so");
    const RunResult r = runProgram(dest + "glw", {"luminosite", "255"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "85\n");
    // The engine's modules go beside it, where it finds them.
    for (const char* module : {"libglwqtpicture.so", "libglwvideo.so"})
        EXPECT_EQ(readFile(libraryFolder() + module), readFile(product + module)) << module;
    // Lists the codecs through the installed host; the output must begin with "raw ".
    const RunResult codecs = runProgram(dest + "glw", {"bmp2avi", "--codec", "list"});
    EXPECT_EQ(codecs.status, 0) << codecs.err;
    EXPECT_EQ(codecs.out.rfind("raw ", 0), 0u) << codecs.out;
}

// folder is typed as written, except that "@x" means tmp("x") and "PRODUCT" the product folder
// itself. breakWhat is "video_cfg", "tallix", "file", "menu" or "".
struct FailureCase {
    const char* name;
    const char* folder;    // typed folder, relative to the test folder unless absolute-marked
    const char* breakWhat; // what the test breaks in the product
    const char* title;
};

class InstallFailureTest : public SetupTest, public testing::WithParamInterface<FailureCase> {};

// Every case must show exactly one critical box with its title, leave the wizard at step 2 with no
// program path, and leave the product in place.
TEST_P(InstallFailureTest, ShowsTheErrorBoxAndGoesBackToStep2) {
    const FailureCase& c = GetParam();
    const std::string product = layOutProduct();
    const std::string what = c.breakWhat;
    if (what == "video_cfg") fs::remove(product + "video_cfg/Defaut.glwcfg");
    if (what == "tallix") fs::remove(product + "tallix");
    if (what == "file") writeFile(tmp("fichier"), "x");
    // A plain file at ~/.local/share/applications keeps the menu folder from being created.
    if (what == "menu") {
        fs::create_directories(home() + ".local/share");
        writeFile(home() + ".local/share/applications", "x");
    }
    std::string folder = c.folder;
    if (folder.rfind("@", 0) == 0) folder = tmp(folder.substr(1));
    if (folder == "PRODUCT") folder = product;
    auto form = openWizard(product);
    // The menu option is on only for the "menu" case and the census only for the "tallix" case, so
    // each failure is reached only where its case needs it.
    install(*form, folder, false, what == "menu", false, what == "tallix");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].title, c.title) << messages[0].text;
    EXPECT_EQ(form->etape(), 2);
    EXPECT_TRUE(sProgramme.empty());
    // This holds even when the product folder itself was typed as the destination.
    EXPECT_TRUE(fs::exists(product + "glw")); // the product is never harmed
}

// A path under a file, a relative path and an empty path all give 76; a missing video setting or
// census program gives 53; installing into the product folder gives 75.
const FailureCase kFailures[] = {
    {"FolderUnderAFile", "@fichier/Glyphwright", "file", "Erreur n°76"},
    {"RelativeFolder", "Glyphwright", "", "Erreur n°76"},
    {"EmptyFolder", "", "", "Erreur n°76"},
    {"MissingVideoSettings", "@opt/G", "video_cfg", "Erreur n°53"},
    {"MissingCensusProgram", "@opt/G", "tallix", "Erreur n°53"},
    {"MenuFolderIsAFile", "@opt/G", "menu", "Erreur n°76"},
    {"TheProductFolderItself", "PRODUCT", "", "Erreur n°75"},
};
GLW_TEST_TABLE(InstallFailureTest, kFailures);

// The first wizard sits in its own block, so it is destroyed before the second opens.
TEST_F(InstallTest, SecondInstallationOverTheFirstReplacesTheFiles) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, true, true, true, false);
        EXPECT_EQ(form->etape(), 4);
    }
    // Damages the installed host so the test can see that the second installation copies over it.
    writeFile(dest + "glw", "abîmé");
    auto form = openWizard(product);
    install(*form, dest, true, true, true, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(readFile(dest + "glw"), readFile(product + "glw"));
}

// The listing keeps plain files whose names do not start with ".", sorted by byte value, so "Zeta"
// comes before "alpha". It leaves out folders but keeps setup and libglw.so.
TEST_F(InstallTest, TheListingHoldsPlainVisibleFilesSortedByName) {
    const std::string d = tmp("l") + "/";
    fs::create_directories(d + "sous");
    for (const char* f : {"setup", "Zeta", "alpha", "libglw.so", ".cache"})
        writeFile(d + f, "x");
    EXPECT_EQ(ListerFichiers(d), (std::vector<std::string>{"Zeta", "alpha", "libglw.so", "setup"}));
    // A missing folder throws BasicError; with false as second argument it gives an empty list
    // instead.
    EXPECT_THROW(ListerFichiers(tmp("absent/")), BasicError);
    EXPECT_TRUE(ListerFichiers(tmp("absent/"), false).empty());
}

// The list stores paths in Windows-1252, where é is the single byte 0xE9, not its two UTF-8 bytes.
TEST_F(InstallTest, NonAsciiFolderIsWrittenInWindows1252) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("Programmes éé") + "/";
    auto form = openWizard(product);
    install(*form, dest, false, false, false, false);
    EXPECT_EQ(form->etape(), 4);
    std::string expected = dest;
    expected.replace(expected.find("éé"), std::string("éé").size(), "\xE9\xE9");
    EXPECT_EQ(readFile(dest + "uninstall.ini"), expected + "\r\n\r\n\r\n\r\n");
}

} // namespace
} // namespace glw::test

namespace glw::test {
namespace {

// Links planted at every name the installation writes, each pointing at a
// file or folder of someone else's: the installation replaces the names and
// leaves what they pointed at as it was.
TEST_F(InstallTest, PlantedLinksAreReplacedNotFollowed) {
    // Links sit at every file and folder name the installation writes, all pointing at one file
    // and one folder outside it.
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    const std::string victim = tmp("victime") + "/";
    fs::create_directories(victim + "dossier");
    fs::create_directories(dest);
    fs::create_directories(menu());
    fs::create_directories(icons());
    writeFile(victim + "secret", "ne pas toucher");
    // The target's 0600 mode is checked afterwards, so a chmod through the link would show.
    fs::permissions(victim + "secret", fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::string> fileLinks = {dest + "uninstall.ini",
                                                dest + "uninstall.lst",
                                                dest + "glw",
                                                dest + "uninstall",
                                                menu() + "Glyphwright.desktop",
                                                desktop() + "Glyphwright.desktop",
                                                icons() + "glyphwright.svg"};
    for (const auto& link : fileLinks)
        fs::create_symlink(victim + "secret", link);
    for (const char* folder : {"video_cfg", "aide"})
        fs::create_directory_symlink(victim + "dossier", dest + folder);

    auto form = openWizard(product);
    install(*form, dest, true, true, true, false);
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(form->etape(), 4);

    // The target's content, its mode and the empty target folder show that nothing was written
    // through any link.
    EXPECT_EQ(readFile(victim + "secret"), "ne pas toucher");
    EXPECT_EQ(modeOf(victim + "secret"), 0600);
    EXPECT_TRUE(namesIn(victim + "dossier").empty());
    for (const auto& link : fileLinks) {
        EXPECT_FALSE(fs::is_symlink(link)) << link;
        EXPECT_TRUE(fs::is_regular_file(link)) << link;
    }
    for (const char* folder : {"video_cfg", "aide"}) {
        EXPECT_FALSE(fs::is_symlink(dest + folder)) << folder;
        EXPECT_TRUE(fs::is_directory(dest + folder)) << folder;
    }
    // Files written in place of links still get their usual modes.
    EXPECT_EQ(modeOf(desktop() + "Glyphwright.desktop"), 0644);
    EXPECT_EQ(modeOf(dest + "uninstall.ini"), 0644);
    EXPECT_EQ(readFile(dest + "glw"), readFile(product + "glw"));
}

// A menu folder that is a planted link becomes a folder of its own.
TEST_F(InstallTest, PlantedMenuFolderLinkIsReplaced) {
    // The product's menu sub-folder is a link to an outside folder; after the installation it is a
    // real folder holding the four entries and the outside folder is still empty.
    const std::string product = layOutProduct();
    fs::create_directories(tmp("victime"));
    fs::create_directories(home() + ".local/share/applications");
    fs::create_directory_symlink(tmp("victime"), home() + ".local/share/applications/Glyphwright");
    auto form = openWizard(product);
    install(*form, tmp("opt/G"), false, true, false, false);
    EXPECT_EQ(form->etape(), 4);
    EXPECT_TRUE(namesIn(tmp("victime")).empty());
    EXPECT_FALSE(fs::is_symlink(home() + ".local/share/applications/Glyphwright"));
    EXPECT_EQ(namesIn(menu()).size(), 4u);
}

// An account without a desktop folder: no error, no desktop entry, and
// neither list names one.
TEST_F(InstallTest, NoDesktopFolderMeansNoDesktopEntry) {
    // With the desktop option on but no desktop folder, the installation neither creates one nor
    // complains.
    fs::remove_all(desktop());
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    auto form = openWizard(product);
    install(*form, dest, false, false, true, false);
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(form->etape(), 4);
    EXPECT_FALSE(fs::exists(desktop()));
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n\r\n\r\n\r\n");
    // The menu is off, so any ".desktop" line in the list would be a desktop entry.
    EXPECT_EQ(readFile(dest + "uninstall.lst").find(".desktop"), std::string::npos);
}

// The desktop folder user-dirs.dirs names (a French account's "Bureau").
TEST_F(InstallTest, DesktopEntryGoesToTheXdgDesktopFolder) {
    // The desktop folder comes from XDG_DESKTOP_DIR, with $HOME expanded, and both lists name the
    // entry there.
    fs::create_directories(home() + "Bureau");
    fs::create_directories(home() + ".config");
    writeFile(home() + ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    auto form = openWizard(product);
    install(*form, dest, false, false, true, false);
    EXPECT_EQ(form->etape(), 4);
    EXPECT_TRUE(fs::exists(home() + "Bureau/Glyphwright.desktop"));
    EXPECT_EQ(crlfLines(readFile(dest + "uninstall.ini")),
              (std::vector<std::string>{dest, "", "", home() + "Bureau/Glyphwright.desktop"}));
}

// "$HOME" in a folder name is part of the name: the entries start the
// programs in that very folder.
TEST_F(InstallTest, DollarInTheFolderNameStaysInTheEntries) {
    const std::string product = layOutProduct();
    // The folder is literally named "$HOME" inside the test folder.
    const std::string dest = tmp("$HOME") + "/";
    auto form = openWizard(product);
    install(*form, dest, false, true, true, false);
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(form->etape(), 4);
    for (const std::string& entry :
         {menu() + "Glyphwright.desktop", menu() + "Desinstaller GLW.desktop",
          desktop() + "Glyphwright.desktop"}) {
        EXPECT_EQ(validateDesktopEntry(entry), "status 0: ") << entry;
        // The C++ literal stands for two backslashes before $HOME in the file, the escaping that
        // keeps the entry from expanding it.
        EXPECT_NE(readFile(entry).find("\\\\$HOME/"), std::string::npos) << readFile(entry);
    }
    // The uninstaller the menu starts finds its list there.
    const RunResult r = runUninstaller(dest + "uninstall");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kUninstallDialogue), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(menu()));
}

// As root, into a temporary root: the system registry, the menu folder and
// the icon theme of every user, files every user can read; another user
// then runs the installed host.
TEST_F(InstallTest, RootInstallationServesEveryUser) {
    // Runs only as root, since it switches to user nobody.
    if (geteuid() != 0) GTEST_SKIP() << "needs root (runs the installed host as user nobody)";
    const std::string root = tmp("racine");
    const std::string dest = root + "/opt/Glyphwright/";
    // The way to the temporary folder must be open to another user.
    fs::permissions(dir_.path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    // Root mode with every system folder under root, so nothing outside the test folder is
    // touched.
    setRunningAsRootForTests(true);
    setSystemRootForTests(root);
    ScopedEnv env({{"XDG_CONFIG_DIRS", root + "/etc/xdg"}});
    const std::string product = layOutProduct();
    fs::create_directories(root + "/etc/xdg"); // there on every system
    const mode_t umaskBefore = umask(077);     // root's most closed umask
    auto form = openWizard(product);
    // The proposed folder is the root default, moved under the test root.
    EXPECT_EQ(form->Text1->text().toStdString(), dest);
    install(*form, dest, true, true, false, false);
    // The umask is put back before any assertion can end the test early.
    umask(umaskBefore);
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    ASSERT_EQ(form->etape(), 4);

    const std::string registry = root + "/etc/xdg/Glyphwright/components.ini";
    ASSERT_TRUE(waitForFile(registry));
    // Both component classes are registered against the library in the system library folder.
    EXPECT_EQ(readFile(registry), "[GLW.Application]\nLibrary=" + root +
                                      "/usr/local/lib/libglw.so\n\n[GLW.Video]\nLibrary=" + root +
                                      "/usr/local/lib/libglw.so\n");
    const std::string systemMenu = root + "/usr/local/share/applications/Glyphwright/";
    EXPECT_EQ(namesIn(systemMenu).size(), 4u);
    EXPECT_TRUE(fs::exists(root + "/usr/local/share/icons/hicolor/scalable/apps/glyphwright.svg"));
    // A root installation leaves the user's own menu alone.
    EXPECT_FALSE(fs::exists(menu()));

    // Nobody gets a home that does not exist, so only the system registry can lead the host to the
    // engine.
    const std::map<std::string, std::string> other{{"HOME", "/nonexistent"},
                                                   {"XDG_CONFIG_HOME", "/nonexistent/.config"},
                                                   {"XDG_CONFIG_DIRS", root + "/etc/xdg"}};
    // runuser -u nobody starts /usr/bin/env, which sets each variable and then runs args.
    auto asNobody = [&](const std::vector<std::string>& args) {
        std::vector<std::string> full = {"-u", "nobody", "--", "/usr/bin/env"};
        for (const auto& [k, v] : other)
            full.push_back(k + "=" + v);
        full.insert(full.end(), args.begin(), args.end());
        return runProgram("/usr/sbin/runuser", full);
    };
    const RunResult r = asNobody({dest + "glw", "luminosite", "255"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "85\n");
    // Despite the 077 umask, every one of these files must be readable by nobody.
    for (const std::string& file : {systemMenu + "Glyphwright.desktop", dest + "aide/index.html",
                                    dest + "video_cfg/Defaut.glwcfg", registry})
        EXPECT_EQ(asNobody({"/usr/bin/test", "-r", file}).status, 0) << file;
}

} // namespace
} // namespace glw::test
