// regsvr32 [/s] [/u] LIBRARY: loads a component library and calls its
// DllRegisterServer (or DllUnregisterServer with /u), which add (or remove)
// its classes in the component registry: the user's, or the system's for root.
#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/registry.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "Utilisation : regsvr32 [/s] [/u] BIBLIOTHEQUE\n\n"
    "Inscrit une bibliothèque de composants dans le registre des composants de\n"
    "l'utilisateur (~/.config/Glyphwright/components.ini) ou, pour root, dans\n"
    "celui de tout le système (/etc/xdg/Glyphwright/components.ini, lu par chaque\n"
    "utilisateur après le sien), ou l'en retire avec /u.\n\n"
    "  /s   silencieux : aucun message, seul le code de sortie parle\n"
    "  /u   désinscrit au lieu d'inscrire\n\n"
    "Code de sortie : 0 réussite ; 1 fichier introuvable ou impossible à charger ;\n"
    "2 ligne de commande incorrecte ; 3 ce n'est pas une bibliothèque de composants ;\n"
    "4 l'inscription a échoué.\n";

bool silent = false;

// Root registers a library for every user: each user's programs will load
// it. Its file and every folder above it must then be root's alone, or
// another user could put code there that everyone runs. Answers the first
// file or folder that someone else may change, or "" when none.
std::string changeableByOthers(const std::string& file) {
    std::string path = file;
    for (;;) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return path;
        const bool othersWrite =
            (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0);
        // A shared folder with the sticky bit (/tmp) lets no one else
        // rename or replace what root put there.
        const bool stickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if (st.st_uid != 0 || (othersWrite && !stickyFolder)) return path;
        if (path == "/") return {};
        const size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

int report(int status, const std::string& text) {
    if (!silent)
        glw::showMessage(status == 0 ? glw::kIconInformation : glw::kIconCritical, glw::kButtonsOk,
                         "regsvr32", text);
    return status;
}

bool isOption(const std::string& a, char letter) {
    return a.size() == 2 && (a[0] == '/' || a[0] == '-') &&
           (a[1] == letter || a[1] == static_cast<char>(letter - 'a' + 'A'));
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "/?" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (isOption(a, 's'))
            silent = true;
        else if (isOption(a, 'u'))
            unregister = true;
        else if (a.size() == 2 && a[0] == '/') {
            std::fprintf(stderr, "regsvr32 : option inconnue : %s\n\n%s", a.c_str(), kUsage);
            return 2;
        } else
            files.push_back(a);
    }
    if (files.size() != 1) {
        std::fprintf(stderr, "regsvr32 : %s\n\n%s",
                     files.empty() ? "bibliothèque manquante" : "une seule bibliothèque à la fois",
                     kUsage);
        return 2;
    }
    // The registry keeps absolute paths.
    std::string file = files[0];
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved)) file = resolved;
    if (!glw::fileExists(file))
        return report(1, "Le fichier « " + files[0] + " » est introuvable.");

    const bool forEveryone = ::geteuid() == 0;
    if (forEveryone && !unregister) {
        const std::string weak = changeableByOthers(file);
        if (!weak.empty())
            return report(
                4, "« " + file + " » n'est pas inscrit pour tous les utilisateurs : « " + weak +
                       " » peut être modifié par un autre utilisateur que root, et chaque "
                       "utilisateur chargerait ce qu'il y mettrait. Placez la "
                       "bibliothèque dans un dossier du système (/usr/lib, /opt...) ou "
                       "inscrivez-la pour vous seul, sans être root.");
    }

    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return report(1, "Impossible de charger « " + file + " » : " + (why ? why : "?"));
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<int (*)()>(dlsym(handle, entry));
    if (!function) {
        dlclose(handle);
        return report(3, "« " + file + " » a été chargé, mais le point d'entrée " + entry +
                             " est introuvable : ce n'est pas une bibliothèque de composants.");
    }
    const int rc = function();
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the library stays loaded: what its own
    // libraries keep for the life of the process would else be reported as
    // leaks of an unknown, unloaded module.
    dlclose(handle);
#endif
    if (rc != 0)
        return report(4, std::string(entry) + " dans « " + file + " » a échoué (code " +
                             std::to_string(rc) + ").");
    // Root changes what every user's programs load: said, never silent.
    return report(0, std::string(entry) + " dans « " + file + " » a réussi" +
                         (forEveryone
                              ? std::string(unregister ? " : retiré du" : " : inscrit dans le") +
                                    " registre de tous les utilisateurs (" +
                                    glw::systemComponentRegistryFile() + ")."
                              : "."));
}
