#include "installation.h"

#include "picture_box.h"
#include "shell_helpers.h"
#include "wizard_window.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace glw::setup {

namespace {

int pauseInscriptionMs = 800;
int pauseRecensementMs = 10;

void pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Anything at path, even a folder or a dangling link.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

[[noreturn]] void raiseFor(int number, const std::string& path) {
    raiseError(number, errorDescription(number) + " (« " + path + " »)");
}

void creerDossier(const std::string& folder) {
    if (folderExists(folder)) return;
    if (mkdir(folder.c_str(), 0755) != 0 && !folderExists(folder))
        raiseFor(errno == ENOENT ? kPathNotFound : errorNumberFromErrno(errno), folder);
}

// Every missing folder of path, the outermost first.
void creerDossiers(const std::string& path) {
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/') creerDossier(path.substr(0, i + 1));
}

// Copies source over target, with the source's permission bits.
void copier(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) raiseFor(errorNumberFromErrno(errno), source);
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        raiseFor(S_ISDIR(st.st_mode) ? kPathFileAccess : kFileNotFound, source);
    }
    const int out =
        open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        close(in);
        raiseFor(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err), target);
    }
    std::vector<char> buffer(1 << 16);
    int err = 0;
    while (true) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) err = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && !err;) {
            const ssize_t n = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno != EINTR) err = errno;
            if (n > 0) done += n;
        }
        if (err) break;
    }
    if (!err && fchmod(out, st.st_mode & 0777) != 0) err = errno;
    if (close(out) != 0 && !err) err = errno;
    close(in);
    if (err) raiseFor(errorNumberFromErrno(err), target);
}

// The uninstall list: lines in the 8-bit code page, each ended by CR LF and
// written at once, so that what was written stands whatever follows.
class ListeDesinstallation {
public:
    explicit ListeDesinstallation(const std::string& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) raiseFor(errorNumberFromErrno(errno), path);
    }
    ~ListeDesinstallation() {
        if (file_) std::fclose(file_);
    }
    void ecrire(const std::string& line) {
        const std::string bytes = utf8ToCp1252(line) + "\r\n";
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
            std::fflush(file_) != 0)
            raiseFor(errorNumberFromErrno(errno), path_);
    }
    void fermer() {
        if (!file_) return;
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok) raiseFor(errorNumberFromErrno(errno), path_);
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The folder typed in the wizard, with a final "/"; "~" stands for the home
// folder. A relative path would depend on where the installer was started.
std::string dossierDestination(const std::string& typed) {
    std::string path = typed;
    const char* home = std::getenv("HOME");
    if ((path == "~" || path.rfind("~/", 0) == 0) && home && *home == '/')
        path = std::string(home) + path.substr(1);
    if (path.empty() || path.front() != '/')
        raiseError(kPathNotFound, errorDescription(kPathNotFound) + " (« " + typed +
                                      " » : indiquez un chemin complet, commençant par /)");
    return withFinalSlash(path);
}

void demarrer(const std::string& program, const std::vector<std::string>& args) {
    std::string why;
    if (startProcess(program, args, &why) == 0)
        raiseFor(fileExists(program) ? kInvalidCall : kFileNotFound, program);
}

} // namespace

bool memeEmplacement(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::vector<std::string> ListerFichiers(const std::string& folder, bool missingIsError) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        if (missingIsError) raiseFor(kPathNotFound, folder);
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        if (fileExists(folder + e->d_name)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void InstallationDialog::setPausesForTests(int registrationMs, int censusStepMs) {
    pauseInscriptionMs = registrationMs;
    pauseRecensementMs = censusStepMs;
}

InstallationDialog::InstallationDialog(WizardWindow& wizard) : QDialog(&wizard), wizard_(wizard) {
    setWindowTitle(QStringLiteral("Installation en cours..."));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(tw(4200), tw(1245));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Copie..."), this);
    QFont bold;
    bold.setFamilies({"Verdana", "DejaVu Sans"});
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setGeometry(tw(120), tw(120), tw(3975), tw(255));
    Barre = new PictureBox(this, QSize(tw(3975), tw(255)));
    Barre->move(tw(120), tw(600));

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Activation can come more than once; bShow lets the installation run once.
// Showing also counts, for platforms that activate no window by themselves.
void InstallationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void InstallationDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void InstallationDialog::Form_Activate() {
    if (bShow) return;
    bShow = true;
    DemInstallation();
}

void InstallationDialog::reject() {}

void InstallationDialog::Etat(const std::string& sEtat) {
    Label1->setText(QString::fromStdString(sEtat));
    QCoreApplication::processEvents();
}

void InstallationDialog::ErreurInstallation() {
    wizard_.AfficherStep(2);
    done(QDialog::Rejected);
}

void InstallationDialog::installerComposant(const std::string& name, const std::string& dest) {
    Etat("Copie et traitement de " + name);
    std::string dossier = DossierSpecial(kDossierSysteme);
    if (!dossier.empty()) {
        // A user's library folder may not exist yet.
        try {
            creerDossiers(dossier);
        } catch (const BasicError&) {
            dossier.clear();
        }
    }
    if (dossier.empty()) dossier = dest;
    std::string cible = dossier + name;
    if (exists(cible)) SupprimerFichiers(cible);
    if (exists(cible)) {
        // An older copy that cannot be removed: this one goes beside the program.
        cible = dest + name;
        if (exists(cible)) SupprimerFichiers(cible);
    }
    copier(sCheminSource + name, cible);
    demarrer(sCheminSource + "regsvr32", {"/s", cible});
    pause(pauseInscriptionMs);
}

void InstallationDialog::DemInstallation() {
    try {
        DessinerBarre(*Barre, 0, 100, kGrisBarre);
        Etat("Création du répertoire...");
        const std::string dest = dossierDestination(wizard_.Text1->text().toStdString());
        if (!folderExists(dest)) creerDossiers(dest);
        // Installing onto the product folder would delete each file before copying it.
        if (memeEmplacement(dest, sCheminSource))
            raiseError(kPathFileAccess,
                       "Le dossier d'installation est celui du programme d'installation (« " +
                           dest + " ») : choisissez-en un autre.");

        const std::vector<std::string> fichiers = ListerFichiers(sCheminSource);
        DessinerBarre(*Barre, 0, 100, kGrisBarre);
        const long n = static_cast<long>(fichiers.size());
        for (long i = 0; i < n; ++i) {
            const std::string& name = fichiers[static_cast<size_t>(i)];
            if (name == "setup") {
                Etat("Copie du module de désintallation...");
                if (exists(dest + "uninstall")) SupprimerFichiers(dest + "uninstall");
                copier(sCheminSource + "setup", dest + "uninstall");
            } else if (endsWith(name, "so") || endsWith(name, "dll") || endsWith(name, "ocx")) {
                installerComposant(name, dest);
            } else {
                Etat("Copie de " + name + "...");
                if (exists(dest + name)) SupprimerFichiers(dest + name);
                copier(sCheminSource + name, dest + name);
            }
            DessinerBarre(*Barre, i, n - 1, kGrisBarre);
        }
        SupprimerFichiers(dest + "setup.manifest");

        creerDossier(dest + "video_cfg/");
        copier(sCheminSource + "video_cfg/Matrix effect.glwcfg",
               dest + "video_cfg/Matrix effect.glwcfg");
        copier(sCheminSource + "video_cfg/Defaut.glwcfg", dest + "video_cfg/Defaut.glwcfg");

        ListeDesinstallation liste(dest + "uninstall.ini");
        liste.ecrire(dest);

        if (wizard_.Check1->isChecked()) {
            liste.ecrire(dest + "aide/");
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            creerDossier(dest + "aide/");
            const std::vector<std::string> aide = ListerFichiers(sCheminSource + "aide/");
            Etat("Installation de l'aide...");
            const long m = static_cast<long>(aide.size());
            for (long i = 0; i < m; ++i) {
                const std::string& name = aide[static_cast<size_t>(i)];
                copier(sCheminSource + "aide/" + name, dest + "aide/" + name);
                DessinerBarre(*Barre, i, m - 1, kGrisBarre);
            }
        } else {
            liste.ecrire("");
        }

        if (wizard_.Check2->isChecked()) {
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            Etat("Création des raccourcis...");
            const std::string menu = DossierSpecial(kDossierProgrammes) + "Glyphwright/";
            // A fresh account may not have its applications folder yet.
            creerDossiers(menu);
            liste.ecrire(menu);
            if (CreerRaccourci(menu, "Glyphwright.lnk", dest + "glw", dest, dest + "glw", 0, 4,
                               "Démarrer Glyphwright", "", "")) {
                DessinerBarre(*Barre, 25, 100, kGrisBarre);
                CreerRaccourci(menu, "Site officiel de GLW.lnk", dest + "Site officiel de GLW.url",
                               dest, dest + "Site officiel de GLW.url", 0, 4, "", "", "");
                DessinerBarre(*Barre, 50, 100, kGrisBarre);
                CreerRaccourci(menu, "Site officiel Tarnwick.lnk",
                               dest + "Site officiel Tarnwick.url", dest,
                               dest + "Site officiel Tarnwick.url", 0, 4, "", "", "");
                DessinerBarre(*Barre, 75, 100, kGrisBarre);
                CreerRaccourci(menu, "Desinstaller GLW.lnk", dest + "uninstall", dest,
                               dest + "uninstall", 0, 4, "", "", "");
            }
            DessinerBarre(*Barre, 100, 100, kGrisBarre);
        } else {
            liste.ecrire("");
        }

        if (wizard_.Check3->isChecked()) {
            liste.ecrire(DossierSpecial(kDossierBureau) + "Glyphwright.desktop");
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            Etat("Raccourci sur le bureau...");
            CreerRaccourci(DossierSpecial(kDossierBureau), "Glyphwright.lnk", dest + "glw", dest,
                           dest + "glw", 0, 4, "Démarrer Glyphwright", "", "");
            DessinerBarre(*Barre, 100, 100, kGrisBarre);
        } else {
            liste.ecrire("");
        }
        liste.fermer();

        if (wizard_.Check4->isChecked()) {
            Etat("Tentative de recensement...");
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            // The census program is the one beside this installer.
            demarrer(sCheminSource + "tallix", {"ZZPJPIAA"});
            for (long k = 1; k <= 100; ++k) {
                DessinerBarre(*Barre, k, 100, kGrisBarre);
                pause(pauseRecensementMs);
            }
        }

        sProgramme = dest + "glw";
        Etat("Fin !");
        wizard_.AfficherStep(4);
        done(QDialog::Accepted);
    } catch (const BasicError& e) {
        showErrorBox(e);
        ErreurInstallation();
    }
}

} // namespace glw::setup
