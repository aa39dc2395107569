// The component registry: one section per class name with the key Library=
// (absolute path). Each user has one, $XDG_CONFIG_HOME/Glyphwright/components.ini;
// the system has one, Glyphwright/components.ini in the first folder of
// $XDG_CONFIG_DIRS (/etc/xdg/ when unset), which root's registrations write
// so that a root installation serves every user. The user's is read first.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glw {

inline constexpr char kClassApplication[] = "GLW.Application";
inline constexpr char kClassVideo[] = "GLW.Video";

// The registry registrations write: the system's for root, else the user's.
std::string componentRegistryFile();
std::string userComponentRegistryFile();
// The system-wide registry root registers in: Glyphwright/components.ini in
// the first folder of $XDG_CONFIG_DIRS (/etc/xdg by default).
std::string systemComponentRegistryFile();
// The system-wide registries, read after the user's: Glyphwright/components.ini
// in each folder of $XDG_CONFIG_DIRS (/etc/xdg by default), in order.
std::vector<std::string> systemComponentRegistryFiles();

// The library registered for className in the user's registry, else in the
// first system-wide registry that has it. A missing, empty or garbled
// registry means no class is registered.
std::optional<std::string> registeredLibrary(const std::string& className);
// Every library registered for className, in the order they are tried: the
// user's registry, then each system-wide registry.
std::vector<std::string> registeredLibraries(const std::string& className);

// Adds (or replaces) the classes with library; false when the file cannot be
// written. The system registry stays readable by every user.
bool registerClasses(const std::vector<std::string>& classNames, const std::string& library);
// Removes the classes; removing what is not there succeeds.
bool unregisterClasses(const std::vector<std::string>& classNames);

} // namespace glw
