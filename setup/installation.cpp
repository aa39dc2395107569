/*
 * Runs the installation itself inside the modal progress dialog that the wizard opens. When the
 * dialog is first shown or activated, it calls DemInstallation once. That call creates the
 * destination folder and copies every file of the source folder (the installer as "uninstall",
 * libraries through installerComposant), the video configurations and, if asked, the help; it then
 * writes the icon, the menu entries and the desktop entry chosen in the wizard and may start the
 * census program. Two files are written as the work proceeds: the manifest of everything installed
 * and the uninstall list of fixed lines. A BasicError stops the run, shows an error box and sends
 * the wizard back to step 2, while success moves the wizard to step 4.
 */
#include "installation.h"

#include "desktop_entry.h"

#include "picture_box.h"
#include "safe_files.h"
#include "shell_helpers.h"
#include "uninstall_list.h"
#include "wizard_window.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/output_file.h"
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
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace glw::setup {

namespace {

// Pause after each library registration and per census progress step, in milliseconds. These are
// file-wide values, so setPausesForTests changes them for every dialog.
int pauseInscriptionMs = 800;
int pauseRecensementMs = 10;

void pause(int ms) {
    // A value of zero or less means no pause.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

[[noreturn]] void raiseFor(int number, const std::string& path) {
    // The message is the standard description followed by the path in guillemets.
    raiseError(number, errorDescription(number) + " (« " + path + " »)");
}

// The uninstall list: lines in the 8-bit code page, each ended by CR LF and
// written at once, so that what was written stands whatever follows. The
// file is made afresh: a link planted at its name is removed, not followed.
class ListeDesinstallation {
public:
    explicit ListeDesinstallation(const OpenFolder& dest)
        : path_(dest.path() + kListeDesinstallation),
          fd_(dest.createFresh(kListeDesinstallation, 0644)) {}
    ~ListeDesinstallation() {
        if (fd_ >= 0) ::close(fd_);
    }
    void ecrire(const std::string& line) {
        // CR LF is added here, so callers pass a bare line. An empty string still writes a line,
        // which keeps the positions in the list fixed.
        const std::string bytes = utf8ToCp1252(line) + "\r\n";
        if (!writeAll(fd_, bytes)) raiseFor(errorNumberFromErrno(errno), path_);
    }
    void fermer() {
        if (fd_ < 0) return;
        // fd_ is cleared before the close, so a close that fails and raises leaves nothing for the
        // destructor to close a second time.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) raiseFor(errorNumberFromErrno(errno), path_);
    }

private:
    std::string path_;
    int fd_;
};

// The manifest: every file and folder the installation wrote, each line
// written as soon as the thing it names is there. What an earlier
// installation into the same folder recorded is carried over, so that the
// uninstallation still knows it.
class Manifeste {
public:
    explicit Manifeste(const OpenFolder& dest) : path_(dest.path() + kManifeste) {
        std::string earlier;
        // The earlier manifest is read before createFresh replaces the file of that name.
        // O_NOFOLLOW refuses to read through a link, and O_NONBLOCK keeps the open from blocking.
        if (dest.kind(kManifeste) == Kind::File) {
            const int fd =
                ::openat(dest.fd(), kManifeste, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                char buffer[65536];
                ssize_t n;
                // The size test comes after each read, so reading stops once about 1 MiB is held,
                // keeping at most one more 64 KiB buffer.
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && earlier.size() < (1u << 20))
                    earlier.append(buffer, static_cast<size_t>(n));
                ::close(fd);
            }
        }
        fd_ = dest.createFresh(kManifeste, 0644);
        // The header is written first, then the earlier folders and files. An earlier manifest
        // that does not parse contributes nothing.
        ajouter(kManifestHeader);
        if (auto m = parseManifest(earlier)) {
            for (const auto& f : m->folders)
                dossier(f);
            for (const auto& f : m->files)
                fichier(f);
        }
    }
    ~Manifeste() {
        if (fd_ >= 0) ::close(fd_);
    }
    void fichier(const std::string& path) { ajouter(manifestFileLine(path)); }
    void dossier(const std::string& folder) { ajouter(manifestFolderLine(folder)); }
    void fermer() {
        if (fd_ < 0) return;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) raiseFor(errorNumberFromErrno(errno), path_);
    }

private:
    void ajouter(const std::string& line) {
        // seen_ skips any line already written, the header included, so a file recorded by an
        // earlier run and copied again appears only once.
        if (!seen_.insert(line).second) return;
        if (!writeAll(fd_, line)) raiseFor(errorNumberFromErrno(errno), path_);
    }
    std::string path_;
    int fd_ = -1;
    std::set<std::string> seen_;
};

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    // Case-sensitive byte suffix test that does not require a dot.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The folder typed in the wizard, with a final "/"; "~" stands for the home
// folder. A relative path would depend on where the installer was started.
std::string dossierDestination(const std::string& typed) {
    std::string path = typed;
    const char* home = std::getenv("HOME");
    // Only "~" on its own or "~/..." is expanded, and only when HOME is absolute; "~user" stays as
    // typed and then fails the absolute-path test. Example: HOME=/home/u and "~/glw" give
    // "/home/u/glw/".
    if ((path == "~" || path.rfind("~/", 0) == 0) && home && *home == '/')
        path = std::string(home) + path.substr(1);
    if (path.empty() || path.front() != '/')
        raiseError(kPathNotFound, errorDescription(kPathNotFound) + " (« " + typed +
                                      " » : indiquez un chemin complet, commençant par /)");
    return withFinalSlash(path);
}

void demarrer(const std::string& program, const std::vector<std::string>& args) {
    std::string why;
    // A return of 0 counts as failure. The error tells apart a program that exists but would not
    // start from one that is absent.
    if (startProcess(program, args, &why) == 0)
        raiseFor(fileExists(program) ? kInvalidCall : kFileNotFound, program);
}

} // namespace

bool memeEmplacement(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // The same device and inode means the same file or folder however the two paths are spelled;
    // if either path cannot be stat'ed, the answer is false.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::vector<std::string> ListerFichiers(const std::string& folder, bool missingIsError) {
    std::vector<std::string> names;
    // folder must end in "/", since names are appended to it directly.
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        if (missingIsError) raiseFor(kPathNotFound, folder);
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        // Names beginning with a dot are skipped, which also drops "." and ".."; fileExists then
        // filters what is left.
        if (e->d_name[0] == '.') continue;
        if (fileExists(folder + e->d_name)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    // Sorting makes the copy order and the progress the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

void InstallationDialog::setPausesForTests(int registrationMs, int censusStepMs) {
    pauseInscriptionMs = registrationMs;
    pauseRecensementMs = censusStepMs;
}

InstallationDialog::InstallationDialog(WizardWindow& wizard) : QDialog(&wizard), wizard_(wizard) {
    setWindowTitle(QStringLiteral("Installation en cours..."));
    // CustomizeWindowHint with only a title hint gives a title bar with no close button; together
    // with the empty reject(), this means the user cannot end the dialog early.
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
    // A zero timer defers the call until the dialog has been shown, so it can paint before the
    // long synchronous installation starts.
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void InstallationDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void InstallationDialog::Form_Activate() {
    if (bShow) return;
    // bShow is set before DemInstallation runs, so activations delivered during Etat's event
    // processing return at once.
    bShow = true;
    DemInstallation();
}

// Left empty so that Escape and close requests are ignored; only done() in DemInstallation or in
// ErreurInstallation ends the dialog.
void InstallationDialog::reject() {}

void InstallationDialog::Etat(const std::string& sEtat) {
    Label1->setText(QString::fromStdString(sEtat));
    // The installation runs on the GUI thread, so events are processed here to repaint the label
    // and the bar between steps.
    QCoreApplication::processEvents();
}

void InstallationDialog::ErreurInstallation() {
    wizard_.AfficherStep(2);
    done(QDialog::Rejected);
}

// Returns where the library went.
std::string InstallationDialog::installerComposant(const std::string& name,
                                                   const OpenFolder& dest) {
    Etat("Copie et traitement de " + name);
    std::optional<OpenFolder> dossier;
    // If the system folder name is empty, or the folder cannot be created, the library goes to the
    // destination instead.
    if (const std::string systeme = DossierSpecial(kDossierSysteme); !systeme.empty()) {
        // A user's library folder may not exist yet.
        try {
            dossier = OpenFolder::create(systeme);
        } catch (const BasicError&) {
        }
    }
    // An existing copy in the system folder is deleted first; if it is still there afterwards, the
    // system folder is given up.
    if (dossier && dossier->kind(name) != Kind::Missing) {
        SupprimerFichiers(dossier->path() + name);
        // An older copy that cannot be removed: this one goes beside the program.
        if (dossier->kind(name) != Kind::Missing) dossier.reset();
    }
    const OpenFolder& cible = dossier ? *dossier : dest;
    // When the library is installed beside the program, an earlier copy there is removed before
    // the new copy.
    if (!dossier && dest.kind(name) != Kind::Missing) SupprimerFichiers(dest.path() + name);
    cible.copy(sCheminSource + name, name);
    // Registration runs the source folder's regsvr32 with /s on the installed path, and a failure
    // to start raises an error.
    demarrer(sCheminSource + "regsvr32", {"/s", cible.path() + name});
    pause(pauseInscriptionMs);
    // The caller compares this with the destination path to decide whether the library belongs in
    // the manifest.
    return cible.path() + name;
}

void InstallationDialog::DemInstallation() {
    try {
        DessinerBarre(*Barre, 0, 100, kGrisBarre);
        Etat("Création du répertoire...");
        const std::string chemin = dossierDestination(wizard_.Text1->text().toStdString());
        bool destCree = false;
        const OpenFolder dest =
            OpenFolder::create(chemin, [&](const std::string& made) { destCree = made == chemin; });
        // Installing onto the product folder would replace each file by itself.
        if (memeEmplacement(chemin, sCheminSource))
            raiseError(kPathFileAccess,
                       "Le dossier d'installation est celui du programme d'installation (« " +
                           chemin + " ») : choisissez-en un autre.");
        Manifeste manifeste(dest);
        if (destCree) manifeste.dossier(chemin);

        const std::vector<std::string> fichiers = ListerFichiers(sCheminSource);
        DessinerBarre(*Barre, 0, 100, kGrisBarre);
        // Progress runs by file index from 0 to n-1: with 5 files, the bar reaches 4 of 4 on the
        // last one.
        const long n = static_cast<long>(fichiers.size());
        for (long i = 0; i < n; ++i) {
            const std::string& name = fichiers[static_cast<size_t>(i)];
            if (name == "setup") {
                Etat("Copie du module de désintallation...");
                dest.copy(sCheminSource + "setup", "uninstall");
                manifeste.fichier(chemin + "uninstall");
            } else if (endsWith(name, "so") || endsWith(name, "dll") || endsWith(name, "ocx")) {
                const std::string cible = installerComposant(name, dest);
                // Only a library placed in the destination is recorded; one placed in the system
                // folder stays out of the manifest.
                if (cible == chemin + name) manifeste.fichier(cible);
            } else {
                Etat("Copie de " + name + "...");
                dest.copy(sCheminSource + name, name);
                manifeste.fichier(chemin + name);
            }
            DessinerBarre(*Barre, i, n - 1, kGrisBarre);
        }
        // This runs after the copy loop, so it also removes a file of that name just copied from
        // the source.
        SupprimerFichiers(chemin + "setup.manifest");

        const OpenFolder videoCfg = dest.sub("video_cfg", true);
        manifeste.dossier(videoCfg.path());
        for (const char* cfg : {"Matrix effect.glwcfg", "Defaut.glwcfg"}) {
            videoCfg.copy(sCheminSource + "video_cfg/" + cfg, cfg);
            manifeste.fichier(videoCfg.path() + cfg);
        }

        // The list is created only after the program files are in place. Its lines come in a fixed
        // order (destination, help folder, menu folder, desktop entry), with an empty line for
        // each part not installed, so a complete run writes exactly four.
        ListeDesinstallation liste(dest);
        liste.ecrire(chemin);

        if (wizard_.Check1->isChecked()) {
            liste.ecrire(chemin + "aide/");
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            const OpenFolder aide = dest.sub("aide", true);
            manifeste.dossier(aide.path());
            const std::vector<std::string> fichiersAide = ListerFichiers(sCheminSource + "aide/");
            Etat("Installation de l'aide...");
            const long m = static_cast<long>(fichiersAide.size());
            for (long i = 0; i < m; ++i) {
                const std::string& name = fichiersAide[static_cast<size_t>(i)];
                aide.copy(sCheminSource + "aide/" + name, name);
                manifeste.fichier(aide.path() + name);
                DessinerBarre(*Barre, i, m - 1, kGrisBarre);
            }
        } else {
            liste.ecrire("");
        }

        // The menus and the desktop show the product's icon from the icon theme.
        const std::string programme = chemin + "glyphwright";
        // The icon is installed once if either the menu or the desktop entry is asked for.
        if (wizard_.Check2->isChecked() || wizard_.Check3->isChecked()) {
            const OpenFolder icones = OpenFolder::create(dossierIcones());
            icones.copy(sCheminSource + kFichierIcone, kFichierIcone);
            manifeste.fichier(icones.path() + kFichierIcone);
        }

        if (wizard_.Check2->isChecked()) {
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            Etat("Création des raccourcis...");
            // A fresh account may not have its applications folder yet.
            const OpenFolder applications = OpenFolder::create(DossierSpecial(kDossierProgrammes));
            const OpenFolder menu = applications.sub(kSousDossierMenu, true);
            manifeste.dossier(menu.path());
            liste.ecrire(menu.path());
            auto raccourci = [&](const char* nom, const std::string& cible,
                                 const char* description) {
                const bool fait = CreerRaccourci(menu.path(), nom, cible, chemin, kNomIcone, 0, 4,
                                                 description, "", "");
                // Only an entry that was actually made is recorded, under its desktopFileName.
                if (fait) manifeste.fichier(menu.path() + desktopFileName(nom));
                return fait;
            };
            // The web and uninstall entries are attempted only when the program's own entry
            // succeeded.
            if (raccourci(kRaccourcisMenu[0], programme, "Démarrer Glyphwright")) {
                DessinerBarre(*Barre, 25, 100, kGrisBarre);
                raccourci(kRaccourcisMenu[1], chemin + "Site officiel de GLW.url", "");
                DessinerBarre(*Barre, 50, 100, kGrisBarre);
                raccourci(kRaccourcisMenu[2], chemin + "Site officiel Tarnwick.url", "");
                DessinerBarre(*Barre, 75, 100, kGrisBarre);
                raccourci(kRaccourcisMenu[3], chemin + "uninstall", "");
            }
            DessinerBarre(*Barre, 100, 100, kGrisBarre);
        } else {
            liste.ecrire("");
        }

        // An account without a desktop folder (no desktop environment) gets
        // no desktop entry, and the list names none.
        const std::string bureau = DossierSpecial(kDossierBureau);
        // A desktop entry needs the box checked and an existing desktop folder; otherwise the list
        // gets an empty line.
        if (wizard_.Check3->isChecked() && !bureau.empty() && folderExists(bureau)) {
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            Etat("Raccourci sur le bureau...");
            const bool fait = CreerRaccourci(bureau, kRaccourciBureau, programme, chemin, kNomIcone,
                                             0, 4, "Démarrer Glyphwright", "", "");
            const std::string entree = bureau + desktopFileName(kRaccourciBureau);
            if (fait) manifeste.fichier(entree);
            // A failed entry still takes its line, as an empty string, so the list keeps its
            // positions.
            liste.ecrire(fait ? entree : "");
            DessinerBarre(*Barre, 100, 100, kGrisBarre);
        } else {
            liste.ecrire("");
        }
        // Both files are closed inside the try, so a close error stops the run with the error box
        // instead of being lost in a destructor.
        liste.fermer();
        manifeste.fermer();

        if (wizard_.Check4->isChecked()) {
            Etat("Tentative de recensement...");
            DessinerBarre(*Barre, 0, 100, kGrisBarre);
            // The census program is the one beside this installer.
            demarrer(sCheminSource + "tallix", {"ZZPJPIAA"});
            // The bar fills in 100 timed steps, about 1 second at the default 10 ms; it follows
            // time, not the census program.
            for (long k = 1; k <= 100; ++k) {
                DessinerBarre(*Barre, k, 100, kGrisBarre);
                pause(pauseRecensementMs);
            }
        }

        // sProgramme is set only after every step has succeeded.
        sProgramme = programme;
        Etat("Fin !");
        wizard_.AfficherStep(4);
        done(QDialog::Accepted);
    } catch (const BasicError& e) {
        // Files already copied and lines already written stay in place, and the destructors close
        // both files while the exception unwinds.
        showErrorBox(e);
        ErreurInstallation();
    }
}

} // namespace glw::setup
