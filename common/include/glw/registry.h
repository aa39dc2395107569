// The per-user component registry: $XDG_CONFIG_HOME/Glyphwright/components.ini,
// one section per class name with the key Library= (absolute path).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glw {

inline constexpr char kClassApplication[] = "GLW.Application";
inline constexpr char kClassVideo[] = "GLW.Video";

std::string componentRegistryFile();
// The system-wide registries, read after the user's: Glyphwright/components.ini
// in each folder of $XDG_CONFIG_DIRS (/etc/xdg by default), in order. A
// system package registers its engine there; regsvr32 writes only the user's.
std::vector<std::string> systemComponentRegistryFiles();

// The library registered for className in the user's registry, else in the
// first system-wide registry that has it. A missing, empty or garbled
// registry means no class is registered.
std::optional<std::string> registeredLibrary(const std::string& className);

// Adds (or replaces) the classes with library; false when the file cannot be
// written.
bool registerClasses(const std::vector<std::string>& classNames, const std::string& library);
// Removes the classes; removing what is not there succeeds.
bool unregisterClasses(const std::vector<std::string>& classNames);

} // namespace glw
