// The shell helpers: special folders, desktop entries, the progress bar, the
// quiet delete, the folder chooser.
#include "desktop_entry.h"
#include "picture_box.h"
#include "setup_fixture.h"
#include "shell_helpers.h"

#include "glw/messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using ShellHelpersTest = SetupTest;

// Every folder here derives from the fixture's private HOME, so each expected value is built from
// home() rather than a fixed path.
TEST_F(ShellHelpersTest, SpecialFoldersFollowHomeAndXdgWithFinalSlash) {
    EXPECT_EQ(DossierSpecial(kDossierBureau), home() + "Desktop/");
    EXPECT_EQ(DossierSpecial(kDossierProgrammes), home() + ".local/share/applications/");
    EXPECT_EQ(DossierSpecial(kDossierSysteme), home() + ".local/lib/");
    // An index outside the three named folders gives an empty string, not a path or a fallback.
    EXPECT_EQ(DossierSpecial(5), "");
    EXPECT_EQ(DossierSpecial(-1), "");
    EXPECT_EQ(dossierInstallationParDefaut(), home() + ".local/opt/Glyphwright/");

    EXPECT_EQ(dossierIcones(), home() + ".local/share/icons/hicolor/scalable/apps/");

    // Root installs for every user, in the system's folders.
    setRunningAsRootForTests(true);
    // As root, the library and menu folders move to the shared /usr/local tree, while the desktop
    // folder stays the calling user's own.
    EXPECT_EQ(DossierSpecial(kDossierSysteme), "/usr/local/lib/");
    EXPECT_EQ(DossierSpecial(kDossierProgrammes), "/usr/local/share/applications/");
    EXPECT_EQ(DossierSpecial(kDossierBureau), home() + "Desktop/");
    EXPECT_EQ(dossierInstallationParDefaut(), "/opt/Glyphwright/");
    EXPECT_EQ(dossierIcones(), "/usr/local/share/icons/hicolor/scalable/apps/");
    // The system root is put in front of each system folder; tmp("racine/") already ends in "/",
    // so the result reads tmp("racine/usr/local/lib/") with no doubled slash.
    setSystemRootForTests(tmp("racine/"));
    EXPECT_EQ(DossierSpecial(kDossierSysteme), tmp("racine/usr/local/lib/"));
    EXPECT_EQ(DossierSpecial(kDossierProgrammes), tmp("racine/usr/local/share/applications/"));
    EXPECT_EQ(dossierInstallationParDefaut(), tmp("racine/opt/Glyphwright/"));
}

TEST_F(ShellHelpersTest, DesktopFolderComesFromUserDirs) {
    fs::create_directories(home() + ".config");
    // "$HOME" in user-dirs.dirs is replaced by the home folder, and the final "/" is added to the
    // value read.
    writeFile(home() + ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(DossierSpecial(kDossierBureau), home() + "Bureau/");
}

TEST_F(ShellHelpersTest, LibraryFolderOfAUserWithoutHomeIsUnknown) {
    // With HOME unset for this scope, the per-user library folder cannot be built and comes back
    // empty.
    ScopedEnv noHome({{"HOME", std::nullopt}});
    EXPECT_EQ(DossierSpecial(kDossierSysteme), "");
}

TEST_F(ShellHelpersTest, ProgramShortcutIsAValidApplicationEntry) {
    fs::create_directories(tmp("opt/Glyph wright"));
    const std::string dest = tmp("opt/Glyph wright") + "/";
    // The ".lnk" name becomes a ".desktop" file; the target holds a space, so Exec quotes it,
    // while Path and Icon are written bare.
    ASSERT_TRUE(CreerRaccourci(desktop(), "Glyphwright.lnk", dest + "glw", dest, dest + "glw", 0, 4,
                               "Démarrer Glyphwright", "", ""));
    EXPECT_TRUE(messages.empty());
    const std::string file = desktop() + "Glyphwright.desktop";
    EXPECT_EQ(readFile(file), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.0\n"
                              "Name=Glyphwright\n"
                              "Comment=Démarrer Glyphwright\n"
                              "Exec=\"" +
                                  dest +
                                  "glw\"\n"
                                  "Path=" +
                                  dest +
                                  "\n"
                                  "Icon=" +
                                  dest + "glw\nCategories=Graphics;\n");
    EXPECT_EQ(validateDesktopEntry(file), "status 0: ");
    // Only the ".desktop" entry is written; nothing appears under the ".lnk" name.
    EXPECT_FALSE(fs::exists(desktop() + "Glyphwright.lnk"));
}

// Menus show no Type=Link entry: the address opens through xdg-open.
TEST_F(ShellHelpersTest, WebShortcutOpensItsAddressWithXdgOpen) {
    // The ".url" file uses CR LF line ends; only its URL value is carried over, and its "%" must
    // be doubled in Exec.
    writeFile(tmp("Site officiel de GLW.url"),
              "[InternetShortcut]\r\nURL=https://www.glyphwright.example/?a=1&b=50%\r\n");
    ASSERT_TRUE(CreerRaccourci(desktop(), "Site officiel de GLW.lnk",
                               tmp("Site officiel de GLW.url"), tmp(""), "glyphwright", 0, 4, "",
                               "", ""));
    const std::string file = desktop() + "Site officiel de GLW.desktop";
    const std::string text = readFile(file);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=xdg-open \"https://www.glyphwright.example/?a=1&b=50%%\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Name=Site officiel de GLW\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("URL="), std::string::npos) << text;
    EXPECT_EQ(validateDesktopEntry(file), "status 0: ");
}

// Only %NAME% is a reference: "$" is an ordinary character of a folder name.
TEST_F(ShellHelpersTest, OnlyPercentReferencesInTheTargetAreExpanded) {
    // One variable is set and one unset for this test only, so both a found and a missing
    // reference can be checked.
    ScopedEnv env({{"GLWTEST_DIR", "/srv/glw"}, {"GLWTEST_UNSET", std::nullopt}});
    ASSERT_TRUE(CreerRaccourci(desktop(), "b.lnk", "%GLWTEST_DIR%/bin", "", "", 0, 4, "", "", ""));
    EXPECT_NE(readFile(desktop() + "b.desktop").find("Exec=/srv/glw/bin\n"), std::string::npos);
    // A reference to an unset variable is left exactly as written, percent signs included.
    EXPECT_EQ(expandEnvironmentReferences("%GLWTEST_UNSET%/x"), "%GLWTEST_UNSET%/x");
    EXPECT_EQ(expandEnvironmentReferences("$GLWTEST_DIR/${GLWTEST_DIR}"),
              "$GLWTEST_DIR/${GLWTEST_DIR}");
    // Percent signs that name no set variable, and "$" in any form, pass through unchanged.
    EXPECT_EQ(expandEnvironmentReferences("100% $ %"), "100% $ %");

    // tmp("$HOME/opt") makes a folder literally named "$HOME", to show that "$" is never expanded.
    const std::string dest = tmp("$HOME/opt") + "/";
    fs::create_directories(dest);
    ASSERT_TRUE(CreerRaccourci(desktop(), "c.lnk", dest + "glyphwright", dest, "glyphwright", 0, 4,
                               "", "", ""));
    const std::string text = readFile(desktop() + "c.desktop");
    // Inside Exec's quotes "$" gets a backslash, and the value escape then doubles that backslash,
    // so the file holds two backslashes before "$"; Path is not quoted, so its "$" stays bare.
    EXPECT_NE(text.find("\nExec=\"" + tmp("\\\\$HOME/opt/glyphwright") + "\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nPath=" + dest + "\n"), std::string::npos) << text;
    EXPECT_EQ(validateDesktopEntry(desktop() + "c.desktop"), "status 0: ");
}

TEST_F(ShellHelpersTest, ExecArgumentsAreQuotedAndEscaped) {
    // A path without spaces or special characters stays unquoted; a space forces double quotes,
    // and inside them each quote, "$", backquote and backslash gets a backslash.
    EXPECT_EQ(quoteExecArgument("/opt/Glyphwright/glw"), "/opt/Glyphwright/glw");
    EXPECT_EQ(quoteExecArgument("/a b/glw"), "\"/a b/glw\"");
    EXPECT_EQ(quoteExecArgument("a\"$`\\b"), "\"a\\\"\\$\\`\\\\b\"");
    // "%" is doubled even when no quoting is needed, and an empty argument still needs a pair of
    // quotes.
    EXPECT_EQ(quoteExecArgument("50%"), "50%%");
    EXPECT_EQ(quoteExecArgument(""), "\"\"");
    // The value escape comes on top: a backslash in a quoted argument is four.
    EXPECT_EQ(escapeDesktopValue(quoteExecArgument("a\\b")), "\"a\\\\\\\\b\"");

    // The argument string is appended to Exec as given, with only "%" doubled; the caller's own
    // quotes are kept.
    ASSERT_TRUE(CreerRaccourci(desktop(), "args.lnk", "/usr/bin/env", "", "", 0, 4, "",
                               "\"deux mots\" 50%", ""));
    const std::string file = desktop() + "args.desktop";
    EXPECT_NE(readFile(file).find("Exec=/usr/bin/env \"deux mots\" 50%%\n"), std::string::npos)
        << readFile(file);
    EXPECT_EQ(validateDesktopEntry(file), "status 0: ");
}

TEST_F(ShellHelpersTest, DesktopFileNames) {
    // Only a ".lnk" extension is replaced, matched in any case; ".desktop" is kept and a bare name
    // gets ".desktop" appended.
    EXPECT_EQ(desktopFileName("Glyphwright.lnk"), "Glyphwright.desktop");
    EXPECT_EQ(desktopFileName("Desinstaller GLW.LNK"), "Desinstaller GLW.desktop");
    EXPECT_EQ(desktopFileName("x.desktop"), "x.desktop");
    EXPECT_EQ(desktopFileName("sans"), "sans.desktop");
}

TEST_F(ShellHelpersTest, UnwritableShortcutShowsOneMessageAndReturnsFalse) {
    // A missing destination folder gives error 76 with the folder named; the call reports failure
    // with exactly one message.
    EXPECT_FALSE(
        CreerRaccourci(tmp("absent/"), "Glyphwright.lnk", "/bin/true", "", "", 0, 4, "", "", ""));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].title, "Erreur n°76");
    EXPECT_EQ(messages[0].text,
              "Raccourci non faisable ! Chemin d'accès introuvable (« " + tmp("absent/") + " »)");

    // A folder where the entry should be.
    fs::create_directories(desktop() + "Glyphwright.desktop");
    // A folder standing at the entry's name cannot be overwritten and gives error 75.
    EXPECT_FALSE(
        CreerRaccourci(desktop(), "Glyphwright.lnk", "/bin/true", "", "", 0, 4, "", "", ""));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].title, "Erreur n°75");
}

TEST_F(ShellHelpersTest, WebShortcutWithoutItsFileFails) {
    // A web shortcut whose ".url" file is missing gives error 53 and leaves no entry behind.
    EXPECT_FALSE(
        CreerRaccourci(desktop(), "Site.lnk", tmp("absent.url"), "", "", 0, 4, "", "", ""));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Erreur n°53");
    EXPECT_EQ(messages[0].text, "Raccourci non faisable ! Fichier introuvable");
    EXPECT_FALSE(fs::exists(desktop() + "Site.desktop"));
}

// The bar is read back from its kept image: how many columns, from the left,
// are grey, the rest being white; -1 for a bar left as it was (red).
struct BarCase {
    // The case's name, the value and maximum given to DessinerBarre, and the expected count of
    // grey columns from greyColumnsOf.
    const char* name;
    long value;
    long max;
    int greyColumns;
};

class DessinerBarreTest : public testing::TestWithParam<BarCase> {};

// Each column must be a single colour (else -2); grey columns must form an unbroken run from the
// left (else -3); any colour but grey, white or red gives -4; -1 when every column is still red.
int greyColumnsOf(const QImage& image) {
    int grey = 0;
    bool untouched = true;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb top = image.pixel(x, 0);
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != top) return -2; // not one rectangle
        if (top != qRgb(255, 0, 0)) untouched = false;
        if (top == qRgb(0x80, 0x80, 0x80)) {
            if (grey != x) return -3; // grey not at the left
            ++grey;
        } else if (top != qRgb(255, 255, 255) && top != qRgb(255, 0, 0)) {
            return -4;
        }
    }
    return untouched ? -1 : grey;
}

TEST_P(DessinerBarreTest, PaintsOneRectangle) {
    const BarCase& c = GetParam();
    // The 265 by 17 image is filled red first, so a bar left untouched can be told apart from one
    // drawn empty in white.
    PictureBox bar(nullptr, QSize(265, 17));
    bar.image().fill(qRgb(255, 0, 0));
    DessinerBarre(bar, c.value, c.max, kGrisBarre);
    EXPECT_EQ(greyColumnsOf(bar.image()), c.greyColumns);
}

// A maximum of 0 leaves the bar untouched, and values are clamped to 0..max; 25/100 of 265 is
// 66.25, drawn as 66, and 1/2 is 132.5, drawn as 133.
const BarCase kBarCases[] = {
    {"NothingAtMaxZero", 0, 0, -1},
    {"NothingAtMaxZeroWhateverTheValue", 5, 0, -1},
    {"NegativeValueIsEmpty", -3, 100, 0},
    {"ZeroIsEmpty", 0, 100, 0},
    {"AboveMaxIsFull", 150, 100, 265},
    {"MaxIsFull", 100, 100, 265},
    {"QuarterFillsTheLeftQuarter", 25, 100, 66},
    {"HalfRoundsItsEdge", 1, 2, 133},
};
GLW_TEST_TABLE(DessinerBarreTest, kBarCases);

TEST_F(ShellHelpersTest, QuietDeleteOfOneFileOrAPattern) {
    // A visible file, a file to match with "?", a name without extension, a hidden file, and a
    // sub-folder with a file inside.
    const std::string d = tmp("d") + "/";
    fs::create_directories(d + "sous");
    for (const char* f : {"a.txt", "b.bin", "c", ".cache", "sous/x"})
        writeFile(d + f, "x");

    SupprimerFichiers(d + "a.txt");
    EXPECT_FALSE(fs::exists(d + "a.txt"));
    SupprimerFichiers(d + "sous"); // a folder is never deleted
    EXPECT_TRUE(fs::exists(d + "sous/x"));
    // "?" matches exactly one character, so "?.bin" takes b.bin and leaves c.
    SupprimerFichiers(d + "?.bin");
    EXPECT_FALSE(fs::exists(d + "b.bin"));
    EXPECT_TRUE(fs::exists(d + "c"));

    // "*" takes every visible plain file of the folder but not hidden files, sub-folders or their
    // contents.
    SupprimerFichiers(d + "*");
    EXPECT_FALSE(fs::exists(d + "c"));
    EXPECT_TRUE(fs::exists(d + ".cache")); // hidden files stay, as under a shell's "*"
    EXPECT_TRUE(fs::exists(d + "sous/x"));

    // Nothing to delete, nothing said.
    SupprimerFichiers(d + "absent");
    // A pattern in a missing folder and an empty path are ignored just as quietly as a missing
    // file.
    SupprimerFichiers(tmp("nulle-part") + "/*");
    SupprimerFichiers("");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShellHelpersTest, FolderChooserGivesThePathWithoutFinalSlashOrNothing) {
    fs::create_directories(tmp("Outils"));
    // ChoisirDossier blocks in its modal dialog, so the answer is queued beforehand on a
    // zero-delay timer; it fires inside the dialog's event loop and rejects for an empty folder,
    // or sets the folder and accepts.
    auto answer = [](const QString& folder) {
        QTimer::singleShot(0, [folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (folder.isEmpty()) {
                dialog->reject();
            } else {
                dialog->setDirectory(folder);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
    };
    answer(QString::fromStdString(tmp("Outils")));
    // The chosen path comes back without its final "/", except for "/" itself; a cancelled dialog
    // gives an empty string.
    EXPECT_EQ(ChoisirDossier(nullptr), tmp("Outils"));
    answer("/");
    EXPECT_EQ(ChoisirDossier(nullptr), "/");
    answer({});
    EXPECT_EQ(ChoisirDossier(nullptr), "");
}

} // namespace
} // namespace glw::test
