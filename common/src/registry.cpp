#include "glw/registry.h"

#include "glw/ini.h"
#include "glw/settings.h"

namespace glw {

std::string componentRegistryFile() { return userConfigFolder() + "components.ini"; }

std::optional<std::string> registeredLibrary(const std::string& className) {
    auto library = IniFile::load(componentRegistryFile()).value(className, "Library");
    if (!library || library->empty() || library->front() != '/') return std::nullopt;
    return library;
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
