// The uninstallation (UninstallProg): run by the start-up of the wizard's
// program when an "uninstall.ini" lies beside it.
#include "wizard_window.h"

#include "installation.h"
#include "shell_helpers.h"
#include "uninstall_list.h"

#include "glw/messages.h"
#include "glw/paths.h"

#include <unistd.h>

namespace glw::setup {

namespace {

// Every plain file of folder but the running program itself: the uninstaller
// keeps its own file, and the folder is left holding it.
void deletePlainFilesOf(const std::string& folder) {
    const std::string self = "/proc/self/exe";
    for (const auto& name : ListerFichiers(folder, /*missingIsError=*/false)) {
        const std::string path = folder + name;
        if (memeEmplacement(path, self)) continue;
        SupprimerFichiers(path);
    }
}

void emptyAndRemove(const std::string& folder) {
    SupprimerFichiers(folder + "*");
    rmdir(folder.c_str());
}

} // namespace

void WizardWindow::UninstallProg() {
    if (showMessage(kIconQuestion, kButtonsYesNo, "Désintallation", "Désintaller le logiciel ?") !=
        kAnswerNo) {
        // The list is read whole first: nothing below depends on it staying.
        const auto lines = readUninstallList(sCheminSource + "uninstall.ini");
        const std::string dossier = withFinalSlash(lines[0]);
        if (!dossier.empty()) {
            deletePlainFilesOf(dossier);
            emptyAndRemove(dossier + "video_cfg/");
            emptyAndRemove(dossier + "tmp_video/");
        }
        if (!lines[1].empty()) emptyAndRemove(withFinalSlash(lines[1]));
        if (!lines[2].empty()) emptyAndRemove(withFinalSlash(lines[2]));
        SupprimerFichiers(lines[3]);
        SupprimerFichiers(sCheminSource + "uninstall.ini");
        showMessage(kIconInformation, kButtonsOk, "Désintallation", "Désintallation OK !");
    }
    bTermine = true;
    close();
}

} // namespace glw::setup
