// glyphwright: the desktop main program of Glyphwright. "glyphwright [FILE]"
// opens the window, and FILE in the tab of its kind.
#include "engine.h"
#include "main_window.h"
#include "preferences.h"
#include "startup.h"

#include "french_translations.h"
#include "glw/messages.h"
#include "qt_messages.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kVersion[] = "0.1.0";

void printHelp() {
    std::printf("Utilisation : glyphwright [FICHIER]...\n\n"
                "L'atelier d'art ASCII de Glyphwright : une fenêtre à quatre onglets.\n"
                "  Image → texte   une image devient du texte ASCII, en direct pendant que vous\n"
                "                  réglez la largeur, le facteur de hauteur et la rampe ;\n"
                "                  Ctrl+S l'enregistre, Ctrl+P l'imprime (folion)\n"
                "  Texte → image   un texte ASCII repeint en image (BMP ou PNG)\n"
                "  Bannière        un texte en grandes lettres, dans l'une des trois polices\n"
                "  Vidéo           images BMP ↔ vidéo AVI, et la vidéo ASCII-art des réglages\n"
                "                  .glwcfg\n\n"
                "Chaque FICHIER s'ouvre dans l'onglet de son genre : une image (BMP, PNG, JPEG,\n"
                "GIF…), un texte (.txt, en UTF-8 ou Windows-1252, lignes finies par LF ou\n"
                "CR LF), une vidéo (.avi, .mp4, .mkv, .webm, .mov…) ou un réglage vidéo\n"
                "(.glwcfg) ; plusieurs fichiers s'ouvrent l'un après l'autre.\n\n"
                "Au démarrage, le programme inscrit son dossier et son nom dans\n"
                "~/.config/Glyphwright/Glyphwright.ini (Chemin, NomEXE) : c'est lui que le\n"
                "moteur démarre (« glw open FICHIER »). Ses préférences sont dans\n"
                "~/.config/Glyphwright/glyphwright.ini.\n\n"
                "Le moteur libglw.so est cherché dans le registre des composants, sinon à côté\n"
                "du programme. « glw » reste l'outil en ligne de commande.\n\n"
                "  --help      cette aide\n"
                "  --version   la version\n");
}

// Looked up each time a toolkit message is shown: the active window, else the first visible
// top-level window of plain window type, else none.
QWidget* ownerWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are taken before the toolkit sees them: it would take a
    // file named "-style" for one of its own options.
    QStringList arguments;
    // --help, -h or --version anywhere on the line wins, even after file names; whichever comes
    // first is answered and the program exits with 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("glyphwright %s\n", kVersion);
            return 0;
        }
        // Decoded with the locale's encoding; every other argument, options included, goes to
        // filesOfArguments.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // The toolkit sees only the program name. qtArgc must outlive app, since QApplication keeps a
    // reference to its argc.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("glyphwright"));
    QApplication::setOrganizationName(QStringLiteral("Glyphwright"));
    QApplication::setDesktopFileName(QStringLiteral("glyphwright"));
    // Translations and the message handler are installed before the engine is opened, so the
    // failure box below already uses them.
    glw::installFrenchTranslations(app);
    glw::installQtMessageHandler(ownerWindow);

    std::string why;
    // On failure why receives the reason, which goes into the box and the exit status is 1.
    const auto engine = glw::app::Engine::open(&why);
    if (!engine) {
        glw::showMessage(glw::kIconCritical, glw::kButtonsOk, "Glyphwright",
                         "Le moteur de Glyphwright (libglw.so) est introuvable ou inutilisable ; "
                         "rien ne peut être converti.\n\n" +
                             why +
                             "\n\nRéinstallez Glyphwright avec « setup », ou enregistrez le "
                             "moteur avec « regsvr32 /chemin/vers/libglw.so ».");
        return 1;
    }
    glw::app::installEngineMessageHandler(engine->api());
    glw::app::installCompressionDialog(engine->api());
    // A failed registration does not stop the program; it only becomes a status-bar warning once
    // the window is shown.
    const bool registered = glw::app::registerAsMainProgram();

    // Declared before the window, so the preferences it holds by reference are destroyed after it.
    glw::app::Preferences preferences;
    glw::app::MainWindow window(*engine, preferences);
    window.show();
    if (!registered)
        window.showStatus(QStringLiteral("Attention : impossible d'écrire les réglages Chemin et "
                                         "NomEXE (~/.config/Glyphwright/Glyphwright.ini)."));
    // Files open one after another in argument order; each one that opens makes its tab current,
    // so the last one opened stays in front.
    for (const QString& file : glw::app::filesOfArguments(arguments))
        window.openFile(file);
    // engine, preferences and window live in main's scope, so all outlive the event loop.
    return QApplication::exec();
}
