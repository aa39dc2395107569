// The uninstallation (UninstallProg): run by the start-up of the wizard's
// program when an "uninstall.ini" lies beside it.
//
// It removes what the installation wrote and nothing else. The manifest
// "uninstall.lst" names every file and folder written; a list without one
// (an older installation) stands for the product's own file names. A file
// goes only when it still is what was installed: a regular file, not a link,
// owned by the owner of the list, reached from its folder without following
// any link. Folders go only when empty; a link standing where a folder was is
// removed itself, what it names is untouched. Whatever else lies in those
// folders belongs to the user: it stays, and the last message names it.
//
// The list is checked whole before the question is asked: one that is not a
// regular file, whose first line is not the folder holding it, or whose
// lines or manifest name what no installation writes, is refused and nothing
// is deleted. Outside the installation folder an installation writes only
// the menu folder and its entries, the desktop entry and the icon, at the
// paths the installer computes for the user running it (as root or not):
// there those exact paths are accepted, nothing else, whatever its name.
//
// "tmp_video/" in the installation folder is the user's: nothing of the
// product writes there. Its files stay; the folder goes only when empty.
//
// The uninstaller's own file goes last (Linux lets a running program's file
// be unlinked), and only when it is the file the installation recorded; then
// the installation folder, when the installation made it and it is empty.
// Chemin and NomEXE, through which the engine starts the main program, are
// removed when they name that folder or a program the uninstallation removed.
#include "wizard_window.h"

#include "desktop_entry.h"
#include "installation.h"
#include "safe_files.h"
#include "shell_helpers.h"
#include "uninstall_list.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/settings.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::setup {

namespace {

constexpr char kTitre[] = "Désintallation";
// A sub-folder of the installation folder that the installation does not
// make; older versions of the main program kept video frames there.
constexpr char kDossierVideoUtilisateur[] = "tmp_video";

// What the product puts where, for a list written without a manifest.
constexpr const char* kFichiersProduit[] = {"uninstall",
                                            "glw",
                                            "glyphwright",
                                            "regsvr32",
                                            "folion",
                                            "tallix",
                                            "Site officiel de GLW.url",
                                            "Site officiel Tarnwick.url",
                                            "glyphwright.svg",
                                            "libglw.so",
                                            "libglwqtpicture.so",
                                            "libglwvideo.so",
                                            "setup.manifest"};
constexpr const char* kFichiersVideoCfg[] = {"Matrix effect.glwcfg", "Defaut.glwcfg"};
constexpr const char* kFichiersAide[] = {"index.html", "aide.css"};
constexpr std::string_view kDossierMenu = "/applications/Glyphwright/";
bool startsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Absolute, and without "." or ".." parts that would lead elsewhere.
bool cheminPropre(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

struct Refus {
    std::string texte;
};

[[noreturn]] void refuser(const std::string& texte) {
    throw Refus{texte + " : rien n'a été supprimé."};
}

// The bytes of a regular file of folder, read without following a link and
// without waiting on a pipe; st gets its status.
std::string lireFichierOrdinaire(const OpenFolder& folder, const std::string& name, struct stat& st,
                                 size_t limit) {
    const std::string path = folder.path() + name;
    const int fd =
        ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        refuser("La liste de désinstallation « " + path + " » est introuvable");
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        refuser("La liste de désinstallation « " + path + " » n'est pas un fichier ordinaire");
    }
    std::string bytes;
    char buffer[16384];
    ssize_t n;
    while (bytes.size() < limit && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

// What the uninstallation will remove, checked before anything is asked.
struct Plan {
    std::string dest;
    Manifest entrees;
    uid_t proprietaire = 0;
};

// path without empty or "." parts ("/a//b/./c" -> "/a/b/c"), as a folder
// opened part by part names it.
std::string sansPartsVides(std::string_view path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') out += '/';
    return out.empty() ? std::string(path) : out;
}

bool memeChemin(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() && sansPartsVides(a) == sansPartsVides(b);
}

// What an installation by the user running this one writes outside its
// folder: the paths an installation as root writes, and those of one run
// without root rights.
struct Dehors {
    EcritsHorsInstallation utilisateur = ecritsHorsInstallation(false);
    EcritsHorsInstallation root = ecritsHorsInstallation(true);

    bool estLeMenu(std::string_view path) const {
        return memeChemin(path, utilisateur.menu) || memeChemin(path, root.menu);
    }
    bool estLeBureau(std::string_view path) const {
        return memeChemin(path, utilisateur.bureau) || memeChemin(path, root.bureau);
    }
    bool estEcrit(std::string_view path) const {
        for (const auto* e : {&utilisateur, &root}) {
            for (const auto& entree : e->entreesMenu)
                if (memeChemin(path, entree)) return true;
            if (memeChemin(path, e->menu) || memeChemin(path, e->bureau) ||
                memeChemin(path, e->icone))
                return true;
        }
        return false;
    }
};

// True when the installation may have written path (a file, or a folder with
// its final "/"): anything in the installation folder; outside it, only the
// very paths an installation writes there (the menu folder and its entries,
// the desktop entry, the icon), not whatever bears their names.
bool ecritParUneInstallation(const std::string& path, const std::string& dest,
                             const Dehors& dehors) {
    if (!cheminPropre(path)) return false;
    return startsWith(path, dest) || dehors.estEcrit(path);
}

Plan lirePlan(const std::string& dossier) {
    const std::string chemin = dossier + kListeDesinstallation;
    std::optional<OpenFolder> ici;
    try {
        ici = OpenFolder::open(dossier);
    } catch (const BasicError&) {
        refuser("La liste de désinstallation « " + chemin + " » est introuvable");
    }
    struct stat st {};
    const auto lignes =
        parseUninstallList(lireFichierOrdinaire(*ici, kListeDesinstallation, st, 16384));
    Plan plan;
    plan.proprietaire = st.st_uid;

    const std::string prefixe = "La liste de désinstallation « " + chemin + " » nomme ";
    const Dehors dehors;
    plan.dest = withFinalSlash(lignes[0]);
    if (!cheminPropre(plan.dest))
        refuser(prefixe + "le dossier « " + lignes[0] + " », qui n'est pas un chemin complet");
    struct stat ligne1 {};
    struct stat sien {};
    if (::stat(plan.dest.c_str(), &ligne1) != 0 || ::fstat(ici->fd(), &sien) != 0 ||
        ligne1.st_dev != sien.st_dev || ligne1.st_ino != sien.st_ino)
        refuser(prefixe + "le dossier « " + lignes[0] +
                " », qui n'est pas celui où elle se trouve (« " + dossier + " »)");
    const std::string aide = withFinalSlash(lignes[1]);
    const std::string menu = withFinalSlash(lignes[2]);
    const std::string& bureau = lignes[3];
    auto mauvaiseLigne = [&](int n, const std::string& texte) {
        refuser(prefixe + "à la ligne " + std::to_string(n) + " « " + texte +
                " », qu'une installation n'écrit pas");
    };
    if (!aide.empty() && aide != plan.dest + "aide/") mauvaiseLigne(2, lignes[1]);
    if (!menu.empty() && (!cheminPropre(menu) || !dehors.estLeMenu(menu)))
        mauvaiseLigne(3, lignes[2]);
    if (!bureau.empty() && (!cheminPropre(bureau) || !dehors.estLeBureau(bureau)))
        mauvaiseLigne(4, lignes[3]);

    if (ici->kind(kManifeste) != Kind::Missing) {
        const std::string cheminManifeste = dossier + kManifeste;
        struct stat stm {};
        const auto manifeste =
            parseManifest(lireFichierOrdinaire(*ici, kManifeste, stm, size_t{1} << 22));
        if (!manifeste) refuser("La liste « " + cheminManifeste + " » est illisible");
        for (const auto* liste : {&manifeste->files, &manifeste->folders})
            for (const auto& entree : *liste)
                if (!ecritParUneInstallation(entree, plan.dest, dehors))
                    refuser("La liste « " + cheminManifeste + " » nomme « " + entree +
                            " », qu'une installation n'écrit pas");
        plan.entrees = *manifeste;
        return plan;
    }

    // An older installation: the product's own names, where the lines say.
    for (const char* f : kFichiersProduit)
        plan.entrees.files.push_back(plan.dest + f);
    for (const char* f : kFichiersVideoCfg)
        plan.entrees.files.push_back(plan.dest + "video_cfg/" + f);
    plan.entrees.folders.push_back(plan.dest + "video_cfg/");
    if (!aide.empty()) {
        for (const char* f : kFichiersAide)
            plan.entrees.files.push_back(aide + f);
        plan.entrees.folders.push_back(aide);
    }
    if (!menu.empty()) {
        for (const char* f : kRaccourcisMenu)
            plan.entrees.files.push_back(menu + desktopFileName(f));
        plan.entrees.folders.push_back(menu);
    }
    if (!bureau.empty()) plan.entrees.files.push_back(bureau);
    return plan;
}

// The folder holding path ("a/b/c" -> "a/b/"), reached as the installation
// wrote it: from the installation folder, or from the applications folder
// for a menu folder, without following a link below that start.
std::optional<OpenFolder> dossierDe(const std::string& path, const std::string& dest) {
    const std::string folder = folderOfPath(path);
    std::string depart, reste;
    if (startsWith(folder, dest)) {
        depart = dest;
        reste = folder.substr(dest.size());
    } else if (endsWith(folder, kDossierMenu)) {
        depart = folder.substr(0, folder.size() - std::string("Glyphwright/").size());
        reste = "Glyphwright/";
    } else {
        depart = folder;
    }
    try {
        return OpenFolder::open(depart).reach(reste);
    } catch (const BasicError&) {
        return std::nullopt;
    }
}

bool estCeProgramme(const OpenFolder& folder, const std::string& name) {
    struct stat mine {};
    struct stat st {};
    return ::stat("/proc/self/exe", &mine) == 0 && folder.kind(name, &st) == Kind::File &&
           st.st_dev == mine.st_dev && st.st_ino == mine.st_ino;
}

std::string sansBarreFinale(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Removes what the plan names; returns what stays of the user's.
std::vector<std::string> desinstaller(const Plan& plan) {
    const std::string& dest = plan.dest;
    for (const auto& file : plan.entrees.files) {
        auto folder = dossierDe(file, dest);
        const std::string name = fileNameOfPath(file);
        if (folder && !estCeProgramme(*folder, name)) folder->removeFile(name, plan.proprietaire);
    }

    // "tmp_video/": no program of the product writes there, so what it holds
    // is the user's and stays; the folder goes only when empty. A link there
    // is the user's too and stays. What remains is named with the rest below.
    if (auto d = dossierDe(dest, dest))
        if (d->kind(kDossierVideoUtilisateur) == Kind::Folder)
            ::unlinkat(d->fd(), kDossierVideoUtilisateur, AT_REMOVEDIR);

    // Folders deepest first, so that a folder is empty when its turn comes.
    std::vector<std::string> folders = plan.entrees.folders;
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& folder : folders) {
        if (folder == dest) continue; // it holds the uninstaller and the lists, which go last
        const std::string path = sansBarreFinale(folder);
        if (auto parent = dossierDe(path, dest)) parent->removeFolderOrLink(fileNameOfPath(path));
    }

    // What is left in the folders the installation made is the user's.
    std::set<std::string> ours(plan.entrees.files.begin(), plan.entrees.files.end());
    for (const auto& f : plan.entrees.folders)
        ours.insert(sansBarreFinale(f));
    ours.insert(dest + kListeDesinstallation);
    ours.insert(dest + kManifeste);
    std::set<std::string> kept;
    for (const auto& file : plan.entrees.files) {
        auto folder = dossierDe(file, dest);
        const std::string name = fileNameOfPath(file);
        if (folder && folder->kind(name) != Kind::Missing && !estCeProgramme(*folder, name))
            kept.insert(file);
    }
    std::vector<std::string> looked = plan.entrees.folders;
    looked.push_back(dest);
    for (const auto& folder : looked) {
        auto parent = dossierDe(sansBarreFinale(folder), dest);
        const std::string name = fileNameOfPath(sansBarreFinale(folder));
        std::optional<OpenFolder> d;
        if (folder == dest)
            d = dossierDe(dest, dest);
        else if (parent)
            d = parent->reach(name + "/");
        if (!d) continue;
        for (const auto& entry : d->names()) {
            const std::string path = d->path() + entry;
            if (ours.count(path) || estCeProgramme(*d, entry)) continue;
            kept.insert(d->kind(entry) == Kind::Folder ? path + "/" : path);
        }
    }
    return {kept.begin(), kept.end()};
}

// The uninstaller's own file, when the plan names it: a regular file of the
// list's owner at the name the installation recorded, reached without
// following a link, and the very program running. A copy run from elsewhere
// or under a name the installation did not write is not touched.
void retirerCeProgramme(const Plan& plan) {
    for (const auto& file : plan.entrees.files) {
        auto folder = dossierDe(file, plan.dest);
        const std::string name = fileNameOfPath(file);
        if (folder && estCeProgramme(*folder, name)) {
            folder->removeFile(name, plan.proprietaire);
            return;
        }
    }
}

// The installation folder, when the installation made it and nothing is
// left in it; a link standing at its name stays.
void retirerDossier(const Plan& plan) {
    const auto& folders = plan.entrees.folders;
    if (std::find(folders.begin(), folders.end(), plan.dest) == folders.end()) return;
    const std::string path = sansBarreFinale(plan.dest);
    const std::string name = fileNameOfPath(path);
    try {
        const OpenFolder parent = OpenFolder::open(folderOfPath(path));
        if (isPlainName(name) && parent.kind(name) == Kind::Folder)
            ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
    } catch (const BasicError&) {
        // Its parent cannot be opened: the folder stays.
    }
}

bool absent(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Chemin and NomEXE go when they name the installation folder, now gone, or
// a program of the plan that is gone; naming another installation, they stay.
void oublierProgramme(const Plan& plan) {
    const auto chemin = readUserSetting("Chemin");
    if (!chemin || chemin->empty()) return;
    const std::string dossier = withFinalSlash(*chemin);
    const std::string programme = dossier + readUserSetting("NomEXE").value_or("");
    bool parti = memeChemin(dossier, plan.dest) && absent(plan.dest);
    for (const auto& file : plan.entrees.files)
        if (memeChemin(file, programme) && absent(programme)) parti = true;
    if (parti) removeUserSettings({"Chemin", "NomEXE"});
}

std::string messageFin(const std::vector<std::string>& kept) {
    std::string text = "Désintallation OK !";
    if (kept.empty()) return text;
    constexpr size_t kNommes = 10;
    text += "\n\nCes fichiers vous appartiennent et ont été gardés : ";
    for (size_t i = 0; i < kept.size() && i < kNommes; ++i)
        text += (i ? ", " : "") + kept[i];
    if (kept.size() > kNommes) text += " et " + std::to_string(kept.size() - kNommes) + " autres";
    return text + ".";
}

} // namespace

void WizardWindow::UninstallProg() {
    try {
        const Plan plan = lirePlan(sCheminSource);
        if (showMessage(kIconQuestion, kButtonsYesNo, kTitre, "Désintaller le logiciel ?") !=
            kAnswerNo) {
            const std::vector<std::string> kept = desinstaller(plan);
            if (auto d = dossierDe(plan.dest, plan.dest)) {
                d->removeFile(kManifeste, plan.proprietaire);
                d->removeFile(kListeDesinstallation, plan.proprietaire);
            }
            retirerCeProgramme(plan);
            retirerDossier(plan);
            oublierProgramme(plan);
            showMessage(kIconInformation, kButtonsOk, kTitre, messageFin(kept));
        }
    } catch (const Refus& refus) {
        showMessage(kIconCritical, kButtonsOk, kTitre, refus.texte);
    }
    bTermine = true;
    close();
}

} // namespace glw::setup
