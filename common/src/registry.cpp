#include "glw/registry.h"

#include "glw/ini.h"
#include "glw/settings.h"

#include <algorithm>
#include <cstdlib>

namespace glw {

std::string componentRegistryFile() { return userConfigFolder() + "components.ini"; }

std::vector<std::string> systemComponentRegistryFiles() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::vector<std::string> files;
    size_t start = 0;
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

std::optional<std::string> registeredLibrary(const std::string& className) {
    std::vector<std::string> files{componentRegistryFile()};
    for (auto& f : systemComponentRegistryFiles())
        files.push_back(std::move(f));
    for (const auto& file : files) {
        auto library = IniFile::load(file).value(className, "Library");
        if (library && !library->empty() && library->front() == '/') return library;
    }
    return std::nullopt;
}

bool registerClasses(const std::vector<std::string>& classNames, const std::string& library) {
    IniFile ini = IniFile::load(componentRegistryFile());
    for (const auto& name : classNames) {
        ini.removeSection(name);
        ini.setValue(name, "Library", library);
    }
    return ini.save(componentRegistryFile());
}

bool unregisterClasses(const std::vector<std::string>& classNames) {
    const std::string file = componentRegistryFile();
    IniFile ini = IniFile::load(file);
    bool present = false;
    for (const auto& name : classNames) {
        present = present || ini.hasSection(name);
        ini.removeSection(name);
    }
    return !present || ini.save(file);
}

} // namespace glw
