#include "glw/modules.h"

#include "glw/paths.h"

#include <dlfcn.h>

namespace glw {

std::string fileBesideModuleOf(const void* anchor, const std::string& fileName) {
    return folderOfPath(moduleFileOf(anchor)) + fileName;
}

void* openModule(const std::string& file, std::string* why) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
