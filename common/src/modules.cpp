/*
 * Loads shared modules with dlopen, looks up their symbols, and finds a data file either beside
 * the module holding a given address or in its kModuleFolder subfolder.
 */
#include "glw/modules.h"

#include "glw/paths.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace glw {

std::string fileBesideModuleOf(const void* anchor, const std::string& fileName) {
    const std::string folder = folderOfPath(moduleFileOf(anchor));
    const std::string beside = folder + fileName;
    const std::string privateFolder = folder + kModuleFolder + "/" + fileName;
    struct stat st {};
    // The file beside the module wins; the subfolder is used only when that one is missing and the
    // subfolder one exists.
    if (::stat(beside.c_str(), &st) != 0 && ::stat(privateFolder.c_str(), &st) == 0)
        return privateFolder;
    return beside;
}

void* openModule(const std::string& file, std::string* why) {
    // RTLD_NOW makes a missing symbol fail the load here, not at a later call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // why receives dlerror's text, or the file name when there is none.
    if (!handle && why) {
        const char* e = dlerror();
        *why = e ? e : file;
    }
    return handle;
}

void* moduleSymbol(void* module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

} // namespace glw
