// setup: the Glyphwright installer. Beside an "uninstall.ini" (as its copy
// "uninstall" is, in an installed product) it uninstalls instead.
#include "wizard_window.h"

#include "french_translations.h"
#include "glw/paths.h"
#include "qt_messages.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

const char kHelp[] =
    "Utilisation : setup\n\n"
    "Installe Glyphwright à partir du dossier où se trouve ce programme (le dossier\n"
    "produit : glw, libglw.so, regsvr32, folion, tallix, video_cfg/, aide/, ...).\n"
    "Un assistant en cinq étapes demande le dossier d'installation (par défaut\n"
    "/opt/Glyphwright/ pour root, ~/.local/opt/Glyphwright/ sinon) et les options :\n"
    "l'aide, les raccourcis du menu des applications et du bureau, le recensement.\n\n"
    "La bibliothèque libglw.so va dans /usr/local/lib/ (root) ou ~/.local/lib/ et\n"
    "y est inscrite par regsvr32 (pour root, dans le registre de tout le système,\n"
    "/etc/xdg/Glyphwright/components.ini). Les entrées du menu vont dans\n"
    "/usr/local/share/applications/ (root) ou ~/.local/share/applications/.\n"
    "Le programme laisse une copie de lui-même, « uninstall », et les listes\n"
    "« uninstall.ini » et « uninstall.lst » (tout ce qui a été écrit) dans le\n"
    "dossier installé.\n\n"
    "Démarré à côté d'un fichier « uninstall.ini », quel que soit son nom, il\n"
    "désinstalle, après confirmation, ce que l'installation a écrit, et rien\n"
    "d'autre : les fichiers que vous avez ajoutés restent.\n\n"
    "Avec GLW_MESSAGES=stderr, les messages s'écrivent sur la sortie d'erreur ;\n"
    "une question attend sa réponse sur l'entrée standard (« o » pour Oui,\n"
    "toute autre réponse pour Non).\n";

QWidget* activeWindow() {
    return QApplication::activeWindow();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kHelp);
            return 0;
        }
    }
    QApplication app(argc, argv);
    glw::installFrenchTranslations(app);
    glw::installQtMessageHandler(activeWindow);
    glw::setup::WizardWindow form;
    if (!form.Form_Load(glw::executableFolder())) return 0;
    form.show();
    return app.exec();
}
