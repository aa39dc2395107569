// OuvrirGLW on Linux: starts the main program, glyphwright, with an
// argument vector (never through a shell).
#include "application.h"

#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/process.h"
#include "glw/settings.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace glw {

int32_t Application::OuvrirGLW(const std::string& OuvrirUnFichier) {
    // The main program is glyphwright (glw is the command-line host, which
    // would show nothing and write into its parent's terminal).
    const std::string nomExe = readUserSetting("NomEXE").value_or("glyphwright");
    std::string programme;
    if (const auto chemin = readUserSetting("Chemin")) {
        programme = *chemin + nomExe;
    } else {
        // Beside the engine (the build, a copied installation), in the bin/
        // beside the engine's lib/ or, for a package, beside the lib/ that
        // holds its multiarch folder (/usr/lib/x86_64-linux-gnu/ ->
        // /usr/bin/), then in the installation folders.
        const std::string engine = withFinalSlash(
            folderOfPath(moduleFileOf(reinterpret_cast<const void*>(&roundHalfEven))));
        std::vector<std::string> folders = {engine, engine + "../bin/", engine + "../../bin/",
                                            "/opt/Glyphwright/"};
        if (const char* home = std::getenv("HOME"); home && *home)
            folders.push_back(withFinalSlash(home) + ".local/opt/Glyphwright/");
        std::string tried;
        for (const auto& folder : folders) {
            if (fileExists(folder + nomExe) && ::access((folder + nomExe).c_str(), X_OK) == 0) {
                programme = folder + nomExe;
                break;
            }
            tried += (tried.empty() ? "" : ", ") + folder;
        }
        if (programme.empty()) {
            showMessage(kIconCritical, kButtonsOk, "Erreur",
                        "Impossible de démarrer GLW !\r\n" + nomExe + " est introuvable dans " +
                            tried);
            return 0;
        }
    }
    // The file part of the old command line is split the way Windows programs
    // split theirs (blanks separate, quotes group); no shell ever sees it.
    std::vector<std::string> args;
    if (!OuvrirUnFichier.empty()) args = splitWindowsCommandLine(OuvrirUnFichier);
    const pid_t pid = startProcess(programme, args);
    if (pid <= 0) {
        showMessage(kIconCritical, kButtonsOk, "Erreur", "Impossible de démarrer GLW !");
        return 0;
    }
    return static_cast<int32_t>(pid);
}

} // namespace glw
