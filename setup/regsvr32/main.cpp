// regsvr32 [/s] [/u] LIBRARY: loads a component library and calls its
// DllRegisterServer (or DllUnregisterServer with /u), which add (or remove)
// its classes in the component registry: the user's, or the system's for root.
#include "glw/messages.h"
#include "glw/paths.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <string>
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
    return report(0, std::string(entry) + " dans « " + file + " » a réussi.");
}
