// The installation run from the wizard against a product folder laid out by
// the test and a private HOME.
#include "installation.h"
#include "setup_fixture.h"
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
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using InstallTest = SetupTest;

int modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(InstallTest, FullInstallationWithEveryOption) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/Glyphwright") + "/";
    auto form = openWizard(product);
    install(*form, dest, true, true, true, true);

    EXPECT_TRUE(messages.empty()) << messages[0].title << ": " << messages[0].text;
    EXPECT_EQ(form->etape(), 4);
    // The desktop main program, shipped in the product folder under that name.
    EXPECT_EQ(sProgramme, dest + "glyphwright");

    // Every product file but the installer and the library, plus the copy.
    EXPECT_EQ(namesIn(dest),
              (std::set<std::string>{"Site officiel Tarnwick.url", "Site officiel de GLW.url",
                                     "aide", "glw", "glyphwright.svg", "regsvr32", "tallix",
                                     "uninstall", "uninstall.ini", "uninstall.lst", "video_cfg"}));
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
    EXPECT_EQ(waitForRegisteredEngine(), libraryFolder() + "libglw.so");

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
    EXPECT_EQ(namesIn(menu()), (std::set<std::string>{
                                   "Glyphwright.desktop", "Site officiel de GLW.desktop",
                                   "Site officiel Tarnwick.desktop", "Desinstaller GLW.desktop"}));
    for (const auto& name : namesIn(menu())) {
        EXPECT_EQ(validateDesktopEntry(menu() + name), "status 0: ") << name;
        EXPECT_EQ(modeOf(menu() + name), 0644) << name;
        const std::string text = readFile(menu() + name);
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
    EXPECT_NE(readFile(menu() + "Site officiel Tarnwick.desktop")
                  .find("\nExec=xdg-open https://www.tarnwick.example/\n"),
              std::string::npos);
    EXPECT_EQ(readFile(desktop() + "Glyphwright.desktop"),
              readFile(menu() + "Glyphwright.desktop"));

    // The census program beside the installer was started with its keyword.
    ASSERT_TRUE(waitForFile(argsFile()));
    EXPECT_EQ(readFile(argsFile()), product + "tallix\nZZPJPIAA\n");

    // The installed host finds the engine through the registry.
    const RunResult r = runProgram(dest + "glw", {"convcoul", "200", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "51200\n");
}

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
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(argsFile()));
}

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
    form->Command1_Click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(readFile(dest + "uninstall.ini"), dest + "\r\n\r\n\r\n\r\n");
}

TEST_F(InstallTest, BrokenMenuShortcutShowsOneMessageAndTheInstallationGoesOn) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    fs::create_directories(menu() + "Glyphwright.desktop");
    auto form = openWizard(product);
    install(*form, dest, false, true, false, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Erreur n°75");
    EXPECT_EQ(messages[0].text.rfind("Raccourci non faisable ! ", 0), 0u) << messages[0].text;
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(crlfLines(readFile(dest + "uninstall.ini")),
              (std::vector<std::string>{dest, "", menu(), ""}));
    EXPECT_EQ(namesIn(menu()), std::set<std::string>{"Glyphwright.desktop"});
}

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
    const RunResult codecs = runProgram(dest + "glw", {"bmp2avi", "--codec", "list"});
    EXPECT_EQ(codecs.status, 0) << codecs.err;
    EXPECT_EQ(codecs.out.rfind("raw ", 0), 0u) << codecs.out;
}

struct FailureCase {
    const char* name;
    const char* folder;    // typed folder, relative to the test folder unless absolute-marked
    const char* breakWhat; // what the test breaks in the product
    const char* title;
};

class InstallFailureTest : public SetupTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(InstallFailureTest, ShowsTheErrorBoxAndGoesBackToStep2) {
    const FailureCase& c = GetParam();
    const std::string product = layOutProduct();
    const std::string what = c.breakWhat;
    if (what == "video_cfg") fs::remove(product + "video_cfg/Defaut.glwcfg");
    if (what == "tallix") fs::remove(product + "tallix");
    if (what == "file") writeFile(tmp("fichier"), "x");
    if (what == "menu") {
        fs::create_directories(home() + ".local/share");
        writeFile(home() + ".local/share/applications", "x");
    }
    std::string folder = c.folder;
    if (folder.rfind("@", 0) == 0) folder = tmp(folder.substr(1));
    if (folder == "PRODUCT") folder = product;
    auto form = openWizard(product);
    install(*form, folder, false, what == "menu", false, what == "tallix");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].title, c.title) << messages[0].text;
    EXPECT_EQ(form->etape(), 2);
    EXPECT_TRUE(sProgramme.empty());
    EXPECT_TRUE(fs::exists(product + "glw")); // the product is never harmed
}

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

TEST_F(InstallTest, SecondInstallationOverTheFirstReplacesTheFiles) {
    const std::string product = layOutProduct();
    const std::string dest = tmp("opt/G") + "/";
    {
        auto form = openWizard(product);
        install(*form, dest, true, true, true, false);
        EXPECT_EQ(form->etape(), 4);
    }
    writeFile(dest + "glw", "abîmé");
    auto form = openWizard(product);
    install(*form, dest, true, true, true, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->etape(), 4);
    EXPECT_EQ(readFile(dest + "glw"), readFile(product + "glw"));
}

TEST_F(InstallTest, TheListingHoldsPlainVisibleFilesSortedByName) {
    const std::string d = tmp("l") + "/";
    fs::create_directories(d + "sous");
    for (const char* f : {"setup", "Zeta", "alpha", "libglw.so", ".cache"})
        writeFile(d + f, "x");
    EXPECT_EQ(ListerFichiers(d), (std::vector<std::string>{"Zeta", "alpha", "libglw.so", "setup"}));
    EXPECT_THROW(ListerFichiers(tmp("absent/")), BasicError);
    EXPECT_TRUE(ListerFichiers(tmp("absent/"), false).empty());
}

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
