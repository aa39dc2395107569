/*
 * Keeps the registry that maps component class names to library paths in INI files, one section
 * per class with a Library key. Lookups read the user's components.ini first, then the file under
 * each XDG configuration folder in order, and accept only absolute library paths. Writes go to a
 * single file chosen by the effective user: the first system file when running as root, the user's
 * file otherwise.
 */
#include "glw/registry.h"

#include "glw/ini.h"
#include "glw/settings.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace glw {

namespace {

// An effective user id of 0 alone selects the system registry for writes.
bool systemWide() {
    return geteuid() == 0;
}

std::optional<std::string> libraryIn(const std::string& file, const std::string& className) {
    auto library = IniFile::load(file).value(className, "Library");
    // A missing key, an empty value or a relative path counts as not registered, so the search
    // goes on to the next file.
    if (!library || library->empty() || library->front() != '/') return std::nullopt;
    return library;
}

} // namespace

std::string userComponentRegistryFile() {
    return userConfigFolder() + "components.ini";
}

std::vector<std::string> systemComponentRegistryFiles() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::vector<std::string> files;
    size_t start = 0;
    // start may reach list.size() so the entry after the last colon is read; "/etc/xdg:/opt/cfg/"
    // gives /etc/xdg/Glyphwright/components.ini and /opt/cfg/Glyphwright/components.ini.
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, colon - start);
        // Relative entries are not XDG folders; they are skipped.
        if (!dir.empty() && dir.front() == '/')
            files.push_back(dir + (dir.back() == '/' ? "" : "/") + "Glyphwright/components.ini");
        start = colon + 1;
    }
    return files;
}

std::string systemComponentRegistryFile() {
    // The first of the system's configuration folders, as the freedesktop
    // base directory rules name them (relative entries are not folders).
    const auto files = systemComponentRegistryFiles();
    // When every entry is relative the list is empty, and the default folder is used.
    return files.empty() ? "/etc/xdg/Glyphwright/components.ini" : files.front();
}

std::string componentRegistryFile() {
    return systemWide() ? systemComponentRegistryFile() : userComponentRegistryFile();
}

std::optional<std::string> registeredLibrary(const std::string& className) {
    // A user registration takes precedence over any system one.
    if (auto library = libraryIn(userComponentRegistryFile(), className)) return library;
    for (const auto& file : systemComponentRegistryFiles())
        if (auto library = libraryIn(file, className)) return library;
    return std::nullopt;
}

std::vector<std::string> registeredLibraries(const std::string& className) {
    std::vector<std::string> libraries;
    // Every match is collected, the user's first, then system files in XDG order; the same path
    // found twice appears twice.
    if (auto library = libraryIn(userComponentRegistryFile(), className))
        libraries.push_back(*library);
    for (const auto& file : systemComponentRegistryFiles())
        if (auto library = libraryIn(file, className)) libraries.push_back(*library);
    return libraries;
}

bool registerClasses(const std::vector<std::string>& classNames, const std::string& library) {
    const std::string file = componentRegistryFile();
    IniFile ini = IniFile::load(file);
    for (const auto& name : classNames) {
        // The section is removed before the key is set, so other keys left from an earlier
        // registration do not survive.
        ini.removeSection(name);
        ini.setValue(name, "Library", library);
    }
    if (!ini.save(file)) return false;
    // Whatever root's umask, every user reads the system registry.
    if (systemWide()) {
        // The folder holding the file is opened to every user as well, not only the file.
        chmod(file.substr(0, file.rfind('/')).c_str(), 0755);
        chmod(file.c_str(), 0644);
    }
    return true;
}

bool unregisterClasses(const std::vector<std::string>& classNames) {
    const std::string file = componentRegistryFile();
    IniFile ini = IniFile::load(file);
    bool present = false;
    for (const auto& name : classNames) {
        // present records whether any class had a section before removal.
        present = present || ini.hasSection(name);
        ini.removeSection(name);
    }
    // When no class had a section nothing is written and the result is true, so a missing file is
    // not created.
    return !present || ini.save(file);
}

} // namespace glw
