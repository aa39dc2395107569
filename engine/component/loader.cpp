#include "loader.h"

#include "glw/paths.h"
#include "glw/registry.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace glw {

std::unique_ptr<EngineLibrary> EngineLibrary::openFile(const std::string& path,
                                                       std::string* error) {
    if (!fileExists(path)) {
        if (error) *error = "Bibliothèque introuvable : " + path;
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = std::string("Impossible de charger ") + path + " : " + dlerror();
        return nullptr;
    }
    return std::unique_ptr<EngineLibrary>(new EngineLibrary(handle, path));
}

std::unique_ptr<EngineLibrary> EngineLibrary::open(std::string* error) {
    // A library named by the user is the one wanted: no other is tried.
    if (const char* named = std::getenv("GLW_LIBRARY"); named && *named)
        return openFile(named, error);
    std::string why;
    // The user's registry, then the system's: an entry whose library is gone
    // or does not load is passed over, and said, and the next is tried.
    for (const std::string& registered : registeredLibraries(kClassApplication)) {
        if (auto lib = openFile(registered, &why)) return lib;
        std::fprintf(stderr,
                     "Glyphwright : le registre des composants nomme un moteur qui ne se "
                     "charge pas, cherché ailleurs : %s\n",
                     why.c_str());
    }
    const std::string beside = executableFolder() + "libglw.so";
    std::string besideWhy;
    if (auto lib = openFile(beside, &besideWhy)) return lib;
    // Last, where the system's loader looks (an installed package).
    if (void* handle = dlopen("libglw.so.1", RTLD_NOW | RTLD_LOCAL)) {
        Dl_info info{};
        const void* at = dlsym(handle, "glw_CreateObject");
        const std::string path = at && dladdr(at, &info) && info.dli_fname
                                     ? std::string(info.dli_fname)
                                     : std::string("libglw.so.1");
        return std::unique_ptr<EngineLibrary>(new EngineLibrary(handle, path));
    }
    if (error) *error = (why.empty() ? "" : why + " ; ") + besideWhy;
    return nullptr;
}

EngineLibrary::~EngineLibrary() {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the engine stays loaded: what its libraries
    // (FFmpeg and the like) keep for the life of the process would else be
    // reported as leaks of an unknown, unloaded module.
    (void)handle_;
#else
    if (handle_) dlclose(handle_);
#endif
}

void* EngineLibrary::symbol(const char* name) const {
    return dlsym(handle_, name);
}

} // namespace glw
