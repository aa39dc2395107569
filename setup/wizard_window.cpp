/*
 * Builds the installation wizard's window, a fixed-size white dialog whose geometry is written in
 * twips and converted by tw. Five frames share one spot in Etape, and AfficherStep shows only one
 * of them at a time. Form_Load runs first: it records the program's folder in sCheminSource, then
 * either hands over to UninstallProg or shows step 0. Command1 moves forward, runs the modal
 * InstallationDialog on entering step 3, and on the last step may start sProgramme before closing.
 * bTermine decides whether a close must be confirmed.
 */
#include "wizard_window.h"

#include "artwork.h"
#include "installation.h"
#include "shell_helpers.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::setup {

// Set with its final "/" by Form_Load before anything else runs; UninstallProg reads its lists
// from this folder.
std::string sCheminSource;
// Read by Command1_Click on the last step when Check5 asks to start the installed program.
std::string sProgramme;

namespace {

// The families are given in order of preference, so the later names serve on systems lacking the
// first.
QFont makeFont(QStringList families, double points, bool bold = false) {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont sansSerif(bool bold = false) {
    return makeFont({"MS Sans Serif", "Liberation Sans", "Arial"}, 8.25, bold);
}
QFont titleFont() {
    return makeFont({"Verdana", "DejaVu Sans"}, 11.25, true);
}

// Every coordinate goes through tw; for example x = 2520 twips gives (2520 + 7) / 15 = 168 pixels.
void place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(tw(x), tw(y), tw(width), tw(height));
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(l, x, y, w, h);
    return l;
}

QLabel* title(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    QLabel* l = label(parent, text, x, y, w, h);
    l->setFont(titleFont());
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

// A check box wraps its text over the lines its height gives it; Qt's draws
// one line, so the breaks are put in by width.
QCheckBox* checkBox(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    // Every option starts checked, including Check5 on the last step.
    auto* c = new QCheckBox(parent);
    c->setChecked(true);
    place(c, x, y, w, h);
    const QFontMetrics fm(c->font());
    // The pixels left for text beside the indicator, with an 8-pixel margin; a width of 3135 twips
    // gives tw = 209 pixels before these are taken off.
    const int room = c->width() - c->style()->pixelMetric(QStyle::PM_IndicatorWidth) - 8;
    QString wrapped, line;
    // Greedy wrap on spaces only: a word is pushed to a new line only when the line already holds
    // something, so a single word wider than room still stands alone on its line.
    for (const QString& word : text.split(' ')) {
        const QString tried = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && fm.horizontalAdvance(tried) > room) {
            wrapped += line + '\n';
            line = word;
        } else {
            line = tried;
        }
    }
    c->setText(wrapped + line);
    return c;
}

QPushButton* button(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    place(b, x, y, w, h);
    return b;
}

} // namespace

WizardWindow::WizardWindow() {
    setWindowTitle(QStringLiteral("GLW Setup"));
    setWindowIcon(iconeProduit());
    // CustomizeWindowHint with only WindowTitleHint gives a title bar without the usual close,
    // minimize and maximize buttons, so leaving goes through Quitter or closeEvent.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // 7575 by 5670 twips makes 505 by 378 pixels.
    setFixedSize(tw(7575), tw(5670));
    setFont(sansSerif());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Image1 fills the left column down to 4875 twips, where paintEvent starts the button band.
    Image1 = new QLabel(this);
    place(Image1, 0, 0, 2475, 4875);
    Image1->setPixmap(dessinerImage1(Image1->size()));

    Command2 = button(this, QStringLiteral("Quitter"), 120, 5160, 1335, 355);
    Command3 = button(this, QStringLiteral("< Précédent"), 4440, 5160, 1335, 355);
    Command1 = button(this, QStringLiteral("Suivant >"), 5880, 5160, 1335, 355);
    Command1->setFont(sansSerif(true));

    // All five frames lie at the same place to the right of Image1 and start hidden;
    // Command1_Click treats the last of them (Etape.size() - 1) as the finishing step.
    for (int i = 0; i < 5; ++i) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        place(frame, 2520, 0, 5055, 4815);
        frame->hide();
        Etape[i] = frame;
    }

    // Step 0: welcome.
    Label[1] =
        title(Etape[0], QStringLiteral("Bienvenue dans le programme d'installation de Glyphwright"),
              120, 240, 4815, 615);
    Label[2] = label(Etape[0],
                     QStringLiteral("Au cours des étapes de ce programme d'installation, vous "
                                    "devrez éventuellement configurer quelques options comme le "
                                    "chemin où l'application seta copiée etc..."),
                     120, 1320, 4815, 735);
    Label[3] = label(Etape[0],
                     QStringLiteral("ATTENTION : Avant de continuer, assurez vous qu'aucune "
                                    "version de Glyphwright ne soit démarrée !"),
                     120, 2400, 4935, 495);

    // Step 1: the folder.
    const QString parDefaut = QString::fromStdString(dossierInstallationParDefaut());
    Label[4] = title(Etape[1], QStringLiteral("Répertoire d'installation..."), 120, 240, 4815, 375);
    Label[5] = label(Etape[1],
                     QStringLiteral("Par défaut, le logiciel sera installé dans %1, mais vous "
                                    "pouvez choisir un autre dossier en cliquant sur Parcourir "
                                    "ci-dessous.")
                         .arg(parDefaut),
                     240, 1200, 4695, 975);
    Label[6] = label(Etape[1],
                     QStringLiteral("Glyphwright a besoin d'environ 10 Mo pour être installé. Mais "
                                    "attention, car la fonction vidéo, si vous l'utilisez, requiet "
                                    "beaucoup plus d'espace ! Pour plus d'informations, consultez "
                                    "l'aide du logiciel une fois installé."),
                     240, 2160, 4695, 975);
    Frame1 = new QGroupBox(QStringLiteral("Choix du dossier").leftJustified(48, ' '), Etape[1]);
    Frame1->setFont(sansSerif(true));
    place(Frame1, 120, 3480, 4695, 855);
    Text1 = new QLineEdit(parDefaut, Frame1);
    Text1->setFont(sansSerif());
    place(Text1, 120, 360, 3255, 285);
    Command4 = button(Frame1, QStringLiteral("Parcourir"), 3480, 360, 975, 285);
    Command4->setFont(sansSerif());

    // Step 2: the options.
    Label[7] = title(Etape[2], QStringLiteral("Options d'installation..."), 120, 240, 4815, 375);
    Check1 =
        checkBox(Etape[2], QStringLiteral("Installer l'aide (Environ 8Mo)"), 240, 1080, 3135, 255);
    Check2 = checkBox(Etape[2],
                      QStringLiteral("Créer des raccourcis dans Menu Démarrer > Programmes > "
                                     "Glyphwright"),
                      240, 1560, 4695, 375);
    Check3 = checkBox(Etape[2], QStringLiteral("Créer un raccourci sur le bureau"), 240, 2160, 3135,
                      255);
    Check4 =
        checkBox(Etape[2], QStringLiteral("Recenser cette installation"), 240, 2640, 3135, 255);
    Image2 = new QLabel(Etape[2]);
    place(Image2, 0, 3180, 480, 480);
    Image2->setPixmap(dessinerImage2(Image2->size()));
    auto* shape2 = new QFrame(Etape[2]);
    shape2->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape2->setLineWidth(1);
    place(shape2, 600, 3180, 4095, 1215);
    Label[8] = label(Etape[2],
                     QStringLiteral("Si cette case est cochée, il sera simplement signalé à notre "
                                    "serveur que vous avez installé GLW, aucune de vos données "
                                    "personnelles n'est envoyée. Cela nous permet uniquement de "
                                    "savoir environ combien de fois GLW a été installé."),
                     720, 3240, 3855, 1095);
    Label[8]->setFont(makeFont({"Times New Roman", "Liberation Serif"}, 8.25));

    // Step 3: installing; step 4: finished.
    Label[9] = title(Etape[3], QStringLiteral("Installation en cours..."), 120, 240, 4815, 375);
    Label[10] = title(Etape[4], QStringLiteral("Installation terminée"), 102, 240, 4815, 375);
    Label[11] = label(Etape[4],
                      QStringLiteral("Félicitations ! Glyphwright a correctement été installé sur "
                                     "votre système ! Cliquez sur Terminer pour quitter."),
                      0, 1320, 4935, 735);
    Check5 =
        checkBox(Etape[4], QStringLiteral("Démarrer le programme installlé"), 120, 2640, 3135, 255);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // Centred on the primary screen's free area; with no screen the window keeps its default
    // position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool WizardWindow::Form_Load(const std::string& programFolder) {
    sCheminSource = withFinalSlash(programFolder);
    // Whatever stands there (a link, a pipe): the uninstallation checks it.
    struct stat st {};
    if (lstat((sCheminSource + "uninstall.ini").c_str(), &st) == 0) {
        // Hidden before UninstallProg, which ends with close() and shows only message boxes.
        hide();
        UninstallProg();
        // false tells the caller that the wizard was not shown.
        return false;
    }
    AfficherStep(0);
    return true;
}

// Index must be 0 to 4, because Etape is indexed without a check. Every frame is hidden first, so
// exactly one stays visible.
void WizardWindow::AfficherStep(int Index) {
    for (QFrame* frame : Etape)
        frame->hide();
    Etape[Index]->show();
    iEtape = Index;
    // Back is disabled on the first step and again on the last, so once "Terminer" has replaced
    // "Suivant >" no step ever shows the old text.
    Command3->setEnabled(Index != 0);
    if (Index == 4) {
        Command3->setEnabled(false);
        Command1->setText(QStringLiteral("Terminer"));
    }
}

void WizardWindow::Command1_Click() {
    try {
        // Before the last step the click only advances; the return keeps it from also finishing.
        if (iEtape < static_cast<int>(Etape.size()) - 1) {
            ++iEtape;
            AfficherStep(iEtape);
            // Entering step 3 runs the installation modally; exec blocks until the dialog ends.
            if (iEtape == 3) {
                InstallationDialog dialog(*this);
                dialog.bShow = false;
                dialog.exec();
            }
            return;
        }
        if (Check5->isChecked()) {
            std::string why;
            // A result of 0 is taken as failure. The error raised is kFileNotFound when sProgramme
            // does not exist and kInvalidCall otherwise; the catch below shows it, and the window
            // stays open because bTermine is not yet set.
            if (startProcess(sProgramme, {}, &why) == 0)
                raiseError(fileExists(sProgramme) ? kInvalidCall : kFileNotFound);
        }
        // Set before close so that closeEvent does not ask for confirmation.
        bTermine = true;
        close();
    } catch (const BasicError& e) {
        showErrorBox(e);
    }
}

void WizardWindow::Command2_Click() {
    // Goes through closeEvent, which asks first unless bTermine is set.
    close();
}

void WizardWindow::Command3_Click() {
    // Step 0 has no previous step, so the click does nothing there.
    if (iEtape > 0) AfficherStep(iEtape - 1);
}

void WizardWindow::Command4_Click() {
    const std::string chosen = ChoisirDossier(this);
    // An empty answer, as from a cancelled choice, leaves the typed folder as it was.
    if (!chosen.empty()) Text1->setText(QString::fromStdString(chosen));
}

void WizardWindow::closeEvent(QCloseEvent* event) {
    // Any answer other than No closes the window; only No keeps it open.
    if (!bTermine && showMessage(kIconQuestion, kButtonsYesNo, "Setup",
                                 "Quitter l'installation ?") == kAnswerNo) {
        event->ignore();
        return;
    }
    event->accept();
}

void WizardWindow::paintEvent(QPaintEvent*) {
    // Shape1: the button band, its outline showing as a line along its top.
    QPainter painter(this);
    // The band runs from tw(4875) = 325 pixels to the bottom, 53 pixels high, behind the buttons
    // placed at 5160 twips (344 pixels).
    const QRect band(0, tw(4875), width(), height() - tw(4875));
    painter.fillRect(band, palette().color(QPalette::Button));
    painter.setPen(Qt::black);
    painter.drawLine(band.topLeft(), band.topRight());
}

} // namespace glw::setup
