#include "shell_helpers.h"

#include "desktop_entry.h"
#include "picture_box.h"
#include "safe_files.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::setup {

namespace {

std::optional<bool> rootForTests;
std::string systemRoot; // "" for the real "/"

bool runningAsRoot() {
    return rootForTests ? *rootForTests : geteuid() == 0;
}

std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h == '/' ? withFinalSlash(h) : std::string();
}

std::string standardFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return {};
    return withFinalSlash(path.toStdString());
}

std::string systemPath(const char* path) {
    return systemRoot + path;
}

std::string applicationsFolder(bool asRoot) {
    if (asRoot) return systemPath("/usr/local/share/applications/");
    return standardFolder(QStandardPaths::ApplicationsLocation);
}

std::string iconFolder(bool asRoot) {
    if (asRoot) return systemPath("/usr/local/share/icons/hicolor/scalable/apps/");
    const std::string data = standardFolder(QStandardPaths::GenericDataLocation);
    return data.empty() ? std::string() : data + "icons/hicolor/scalable/apps/";
}

} // namespace

void setRunningAsRootForTests(std::optional<bool> asRoot) {
    rootForTests = asRoot;
}

void setSystemRootForTests(const std::string& prefix) {
    systemRoot = prefix;
    while (!systemRoot.empty() && systemRoot.back() == '/')
        systemRoot.pop_back();
}

std::string DossierSpecial(long lDossier) {
    switch (lDossier) {
    case kDossierBureau:
        return standardFolder(QStandardPaths::DesktopLocation);
    case kDossierProgrammes:
        return applicationsFolder(runningAsRoot());
    case kDossierSysteme:
        if (runningAsRoot()) return systemPath("/usr/local/lib/");
        return home().empty() ? std::string() : home() + ".local/lib/";
    default:
        return {};
    }
}

std::string dossierInstallationParDefaut() {
    if (runningAsRoot()) return systemPath("/opt/Glyphwright/");
    return (home().empty() ? std::string("/tmp/") : home()) + ".local/opt/Glyphwright/";
}

std::string dossierIcones() {
    return iconFolder(runningAsRoot());
}

EcritsHorsInstallation ecritsHorsInstallation(bool asRoot) {
    EcritsHorsInstallation e;
    if (const std::string applications = applicationsFolder(asRoot); !applications.empty()) {
        e.menu = applications + kSousDossierMenu + "/";
        for (const char* raccourci : kRaccourcisMenu)
            e.entreesMenu.push_back(e.menu + desktopFileName(raccourci));
    }
    if (const std::string bureau = DossierSpecial(kDossierBureau); !bureau.empty())
        e.bureau = bureau + desktopFileName(kRaccourciBureau);
    if (const std::string icones = iconFolder(asRoot); !icones.empty())
        e.icone = icones + kFichierIcone;
    return e;
}

std::string ChoisirDossier(QWidget* owner) {
    std::string start = DossierSpecial(kDossierBureau);
    if (!folderExists(start)) start = home();
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Veuillez choisir un dossier pour installer GLW :"),
        QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    std::string path = chosen.toStdString();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool CreerRaccourci(const std::string& sDossier, const std::string& sNom, const std::string& sCible,
                    const std::string& sDossierTravail, const std::string& sIcone, int /*iIcone*/,
                    int /*iStyle*/, const std::string& sDescription, const std::string& sArguments,
                    const std::string& /*sTouche*/) {
    try {
        const std::string fileName = desktopFileName(sNom);
        const std::string target = expandEnvironmentReferences(sCible);
        if (target.empty()) raiseError(kInvalidCall);

        DesktopEntry entry;
        entry.name = fileName.substr(0, fileName.size() - std::string(".desktop").size());
        entry.comment = sDescription;
        entry.icon = sIcone;
        entry.path = sDossierTravail;
        const std::string ending = target.size() >= 4 ? target.substr(target.size() - 4) : "";
        if (ending == ".url" || ending == ".URL") {
            // Menus show no Type=Link entry: the address opens in the
            // user's browser through xdg-open.
            const auto url = readInternetShortcutUrl(target);
            if (!url) raiseError(kFileNotFound);
            entry.exec = {"xdg-open", *url};
        } else {
            entry.exec.push_back(target);
            for (auto& a : splitWindowsCommandLine(sArguments))
                entry.exec.push_back(a);
        }
        OpenFolder::open(sDossier).write(fileName, desktopEntryText(entry), 0644);
        return true;
    } catch (const BasicError& e) {
        showErrorBox(e.number(), "Raccourci non faisable ! " + std::string(e.what()));
        return false;
    }
}

void DessinerBarre(PictureBox& barre, long iValeur, long iMax, uint32_t lCouleur) {
    if (iMax == 0) return;
    if (iValeur < 0) iValeur = 0;
    if (iValeur > iMax) iValeur = iMax;
    QImage& image = barre.image();
    image.fill(barre.background());
    const float right =
        static_cast<float>(static_cast<double>(image.width()) * static_cast<double>(iValeur) /
                           static_cast<double>(iMax));
    if (right > 0) {
        QPainter painter(&image);
        painter.fillRect(QRectF(0, 0, right, image.height()),
                         QColor(lCouleur & 0xFF, (lCouleur >> 8) & 0xFF, (lCouleur >> 16) & 0xFF));
    }
    barre.update();
    QCoreApplication::processEvents();
}

void SupprimerFichiers(const std::string& sChemin) {
    if (sChemin.empty()) return;
    const std::string name = fileNameOfPath(sChemin);
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        if (lstat(sChemin.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(sChemin.c_str());
        return;
    }
    const std::string folder = folderOfPath(sChemin);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> matches;
    while (const dirent* e = readdir(dir)) {
        if (fnmatch(name.c_str(), e->d_name, FNM_PERIOD) == 0) matches.push_back(e->d_name);
    }
    closedir(dir);
    for (const auto& m : matches) {
        const std::string path = folder + m;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
    }
}

} // namespace glw::setup
