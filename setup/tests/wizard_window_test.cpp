// The wizard: its steps, texts, buttons, the closing question, "Terminer", and
// the choice between the wizard and the uninstallation at start-up.
#include "setup_fixture.h"
#include "shell_helpers.h"
#include "wizard_window.h"

#include "glw/message_box.h"
#include "glw/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace glw::setup;

namespace glw::test {
namespace {

using WizardTest = SetupTest;

// These overloads let assertions compare a widget's words as std::string, so a failing EXPECT_EQ
// prints readable text.
std::string text(const QLabel* l) {
    return l->text().toStdString();
}
// A check box's text is broken over its lines by width; the words are the same.
std::string text(const QCheckBox* c) {
    return c->text().replace('\n', ' ').toStdString();
}

// Scans the five step panels and returns the index of the only one not hidden. It returns -1 when
// none is shown and -2 as soon as a second one is found. For example, with Etape[1] and Etape[3]
// shown, it records 1, then returns -2 at 3. isHidden reads each panel's own flag, so the result
// does not depend on whether the window itself is on screen.
int visibleStep(const WizardWindow& form) {
    int shown = -1;
    for (int i = 0; i < 5; ++i) {
        if (!form.Etape[i]->isHidden()) {
            if (shown != -1) return -2; // two at once
            shown = i;
        }
    }
    return shown;
}

// openWizard sets sCheminSource to the folder it is given, as the first check shows. The step
// panels span from x = 168 to the window's right edge (168 + 337 = 505) and are 321 of the 378
// pixels high. Command3 is disabled on the first step.
TEST_F(WizardTest, StartsOnTheWelcomeStep) {
    auto form = openWizard(tmp(""));
    EXPECT_EQ(sCheminSource, tmp(""));
    EXPECT_EQ(form->windowTitle().toStdString(), "GLW Setup");
    EXPECT_EQ(form->size(), QSize(505, 378));
    EXPECT_EQ(form->etape(), 0);
    EXPECT_EQ(visibleStep(*form), 0);
    EXPECT_FALSE(form->Command3->isEnabled());
    EXPECT_EQ(form->Command1->text().toStdString(), "Suivant >");
    EXPECT_TRUE(form->Command1->font().bold());
    EXPECT_EQ(form->Etape[2]->geometry(), QRect(168, 0, 337, 321));
}

TEST_F(WizardTest, TextsAndTheDefaultFolderOfAUser) {
    auto form = openWizard(tmp(""));
    // The expected folder is home() with ".local/opt/…" appended directly, so home() must end in a
    // slash for the strings to match.
    const std::string folder = home() + ".local/opt/Glyphwright/";
    EXPECT_EQ(form->Text1->text().toStdString(), folder);
    EXPECT_EQ(text(form->Label[5]),
              "Par défaut, le logiciel sera installé dans " + folder +
                  ", mais vous pouvez choisir un autre dossier en cliquant sur Parcourir "
                  "ci-dessous.");
    EXPECT_EQ(text(form->Label[1]), "Bienvenue dans le programme d'installation de Glyphwright");
    EXPECT_EQ(text(form->Label[10]), "Installation terminée");
    EXPECT_EQ(text(form->Check2),
              "Créer des raccourcis dans Menu Démarrer > Programmes > Glyphwright");
    EXPECT_EQ(text(form->Check5), "Démarrer le programme installlé");
    // The frame title is padded to 48 characters; the length and the trimmed words are checked
    // separately, so both the padding and the wording are pinned.
    EXPECT_EQ(form->Frame1->title().size(), 48);
    EXPECT_EQ(form->Frame1->title().trimmed().toStdString(), "Choix du dossier");
    // All five option boxes start ticked; the streamed text names the box that fails.
    for (QCheckBox* c : {form->Check1, form->Check2, form->Check3, form->Check4, form->Check5})
        EXPECT_TRUE(c->isChecked()) << text(c);
}

// Command1 moves forward one step and Command3 back one. Moving between steps must not reset
// widgets: the folder typed on step 1 and the unticked Check3 on step 2 both survive a round trip.
TEST_F(WizardTest, NextAndPreviousKeepEveryEntry) {
    auto form = openWizard(tmp(""));
    form->Command1_Click();
    EXPECT_EQ(visibleStep(*form), 1);
    EXPECT_TRUE(form->Command3->isEnabled());
    form->Text1->setText("/srv/glw");
    form->Command1_Click();
    EXPECT_EQ(visibleStep(*form), 2);
    form->Check3->setChecked(false);
    form->Command3_Click();
    EXPECT_EQ(visibleStep(*form), 1);
    EXPECT_EQ(form->Text1->text().toStdString(), "/srv/glw");
    form->Command1_Click();
    EXPECT_FALSE(form->Check3->isChecked());
    form->Command3_Click();
    form->Command3_Click();
    EXPECT_EQ(form->etape(), 0);
    form->Command3_Click(); // nothing before the first step
    EXPECT_EQ(form->etape(), 0);
    // messages records every message box shown; an empty list means no step change asked anything.
    EXPECT_TRUE(messages.empty());
}

TEST_F(WizardTest, LastStepOffersTerminerOnly) {
    auto form = openWizard(tmp(""));
    // AfficherStep jumps straight to a step without walking through the ones before it.
    form->AfficherStep(4);
    EXPECT_EQ(visibleStep(*form), 4);
    EXPECT_FALSE(form->Command3->isEnabled());
    EXPECT_EQ(form->Command1->text().toStdString(), "Terminer");
}

// answers queues the replies the message-box hook gives in order. No keeps the form open on the
// same step with its entry intact. Yes then closes it. messages keeps every question, hence a
// count of 2.
TEST_F(WizardTest, QuitterAnsweredNoStaysAndYesCloses) {
    auto form = openWizard(tmp(""));
    form->Command1_Click();
    form->Text1->setText("/srv/glw");
    answers = {kAnswerNo};
    form->Command2_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconQuestion);
    EXPECT_EQ(messages[0].buttons, kButtonsYesNo);
    EXPECT_EQ(messages[0].title, "Setup");
    EXPECT_EQ(messages[0].text, "Quitter l'installation ?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->etape(), 1);
    EXPECT_EQ(form->Text1->text().toStdString(), "/srv/glw");

    answers = {kAnswerYes};
    form->Command2_Click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WizardTest, TerminerWithoutCheck5StartsNothingAndAsksNothing) {
    // recordargs stands in as the installed program; if started, it writes its arguments to
    // argsFile().
    fs::copy_file(binFolder() + "recordargs", tmp("glw"));
    auto form = openWizard(tmp(""));
    form->AfficherStep(4);
    sProgramme = tmp("glw");
    form->Check5->setChecked(false);
    form->Command1_Click();
    EXPECT_TRUE(form->termine());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.empty());
    // The pause gives a wrongly started process time to write before the file's absence is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(argsFile()));
}

TEST_F(WizardTest, TerminerWithCheck5StartsTheInstalledProgramWithoutArguments) {
    fs::copy_file(binFolder() + "recordargs", tmp("glw"));
    auto form = openWizard(tmp(""));
    form->AfficherStep(4);
    sProgramme = tmp("glw");
    form->Command1_Click();
    EXPECT_TRUE(form->termine());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages.empty());
    // The program starts as a separate process, so the test waits for the file rather than
    // checking at once.
    ASSERT_TRUE(waitForFile(argsFile()));
    // The recorded content is only the program's own path and a newline, which shows it received
    // no further arguments.
    EXPECT_EQ(readFile(argsFile()), tmp("glw") + "\n");
}

TEST_F(WizardTest, QuitterOnTheLastStepAskedYesStartsNothing) {
    fs::copy_file(binFolder() + "recordargs", tmp("glw"));
    auto form = openWizard(tmp(""));
    form->AfficherStep(4);
    sProgramme = tmp("glw");
    // No answer is queued here, yet the form closes; with Check5 ticked by default, quitting still
    // launches nothing.
    form->Command2_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Quitter l'installation ?");
    EXPECT_FALSE(form->isVisible());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(argsFile()));
}

// A missing program gives a critical box "Erreur n°53". termine() stays false and the form stays
// on step 4.
TEST_F(WizardTest, TerminerWhenTheProgramIsGoneShowsTheErrorAndStays) {
    auto form = openWizard(tmp(""));
    form->AfficherStep(4);
    sProgramme = tmp("absent/glw");
    form->Command1_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, kIconCritical);
    EXPECT_EQ(messages[0].title, "Erreur n°53");
    EXPECT_EQ(messages[0].text, "Fichier introuvable");
    EXPECT_FALSE(form->termine());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->etape(), 4);
}

TEST_F(WizardTest, ParcourirReplacesTheFolderOrKeepsItOnCancel) {
    fs::create_directories(tmp("Outils"));
    auto form = openWizard(tmp(""));
    form->Command1_Click();
    form->Text1->setText("/srv/glw/");
    // The folder dialog is modal, so Command4_Click blocks. This zero-delay timer runs inside the
    // dialog's event loop and closes it.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    form->Command4_Click();
    // Cancelling keeps the typed folder unchanged, including its final slash.
    EXPECT_EQ(form->Text1->text().toStdString(), "/srv/glw/");

    const QString chosen = QString::fromStdString(tmp("Outils"));
    QTimer::singleShot(0, [chosen] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            d->setDirectory(chosen);
            static_cast<QDialog*>(d)->accept();
        }
    });
    form->Command4_Click();
    EXPECT_EQ(form->Text1->text().toStdString(), tmp("Outils"));
}

// An uninstall.ini beside the source folder, whose first line is that folder and whose other three
// lines are empty, makes Form_Load ask the uninstall question instead of showing the wizard.
// Answering No makes Form_Load return false, leaves the form hidden and sets termine() to true.
TEST_F(WizardTest, AnUninstallListBesideTheProgramRunsTheUninstallationInstead) {
    writeFile(tmp("uninstall.ini"), tmp("") + "\r\n\r\n\r\n\r\n");
    WizardWindow form;
    answers = {kAnswerNo};
    EXPECT_FALSE(form.Form_Load(tmp("")));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.termine());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Désintallation");
    EXPECT_EQ(messages[0].text, "Désintaller le logiciel ?");
}

TEST_F(WizardTest, TheProgramUninstallsBesideAListWhateverItsName) {
    const std::string folder = tmp("installe") + "/";
    fs::create_directories(folder);
    // The setup binary is copied under an arbitrary name, so the uninstallation is chosen because
    // of the list beside it, not the program's name.
    fs::copy_file(binFolder() + "setup", folder + "nimportequoi");
    writeFile(folder + "glw", "x");
    writeFile(folder + "uninstall.ini", folder + "\r\n\r\n\r\n\r\n");
    const RunResult r = runUninstaller(folder + "nimportequoi");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(kUninstallDialogue), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder + "glw"));
    EXPECT_FALSE(fs::exists(folder + "uninstall.ini"));
    // The uninstallation removes the listed folder's glw file and the list itself, but not the
    // program that is running.
    EXPECT_TRUE(fs::exists(folder + "nimportequoi")); // the running program stays
}

// What setup's manual page says of GLW_MESSAGES=stderr, run as it says: a
// question ends with "[o/n]" and reads its answer on standard input; o, oui,
// y or yes answer Yes, anything else, the end of the input included, No.
struct ManPageAnswer {
    // name labels the test case, input is piped to standard input, and yes is the answer that
    // input must count as.
    const char* name;
    const char* input;
    bool yes;
};

// "Y" checks that letter case is ignored, and the empty input checks that end of input counts as
// No.
const ManPageAnswer kManPageAnswers[] = {
    {"o", "o\n", true},
    {"oui", "oui\n", true},
    {"yUpperCase", "Y\n", true},
    {"yes", "yes\n", true},
    {"n", "n\n", false},
    {"endOfInput", "", false},
    {"other", "peut-être\n", false},
};

class ManPageQuestion : public SetupTest, public testing::WithParamInterface<ManPageAnswer> {};

TEST_P(ManPageQuestion, ReadsTheAnswerOnStandardInput) {
    const std::string folder = tmp("installe") + "/";
    fs::create_directories(folder);
    fs::copy_file(binFolder() + "setup", folder + "uninstall");
    writeFile(folder + "glw", "x");
    writeFile(folder + "uninstall.ini", folder + "\r\n\r\n\r\n\r\n");
    const RunResult r = runUninstaller(folder + "uninstall", GetParam().input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Désintaller le logiciel ? [o/n]"), std::string::npos) << r.err;
    // A Yes answer removes glw, so glw should exist exactly when the answer was not Yes.
    EXPECT_EQ(fs::exists(folder + "glw"), !GetParam().yes) << r.err;
}

GLW_TEST_TABLE(ManPageQuestion, kManPageAnswers);

TEST_F(WizardTest, HelpTellsWhatTheProgramDoes) {
    // --help must exit with status 0 and print the usage line and the list's file name on standard
    // output.
    const RunResult r = runProgram(binFolder() + "setup", {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Utilisation : setup"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("uninstall.ini"), std::string::npos) << r.out;
}

} // namespace
} // namespace glw::test

namespace glw::test {
namespace {

// Qt's own texts are French, as in the programs: the standard buttons.
TEST_F(WizardTest, StandardButtonsReadInFrench) {
    const auto question = makeMessageBox(kIconQuestion, kButtonsYesNo, "Setup", "?");
    // remove('&') strips the mnemonic marker, so the words compare whichever letter is the
    // shortcut.
    EXPECT_EQ(question->button(QMessageBox::Yes)->text().remove('&').toStdString(), "Oui");
    EXPECT_EQ(question->button(QMessageBox::No)->text().remove('&').toStdString(), "Non");
    const auto okCancel = makeMessageBox(kIconQuestion, kButtonsOkCancel, "Setup", "?");
    EXPECT_EQ(okCancel->button(QMessageBox::Cancel)->text().remove('&').toStdString(), "Annuler");
}

// The folder browser opens on the desktop.
TEST_F(WizardTest, ParcourirStartsAtTheDesktop) {
    auto form = openWizard(tmp(""));
    form->Command1_Click();
    QString shown;
    // Records the directory the dialog opens on before rejecting it.
    QTimer::singleShot(0, [&shown] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = d->directory().absolutePath();
            d->reject();
        }
    });
    form->Command4_Click();
    // desktop() ends in a slash and absolutePath does not, hence the appended "/".
    EXPECT_EQ(shown.toStdString() + "/", desktop());
}

} // namespace
} // namespace glw::test
