#include "loader.h"

#include "glw/paths.h"
#include "glw/registry.h"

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
    std::string why;
    if (auto registered = registeredLibrary(kClassApplication)) {
        if (auto lib = openFile(*registered, &why)) return lib;
    }
    const std::string beside = executableFolder() + "libglw.so";
    if (auto lib = openFile(beside, error)) return lib;
    if (error && !why.empty()) *error = why + " ; " + *error;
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
