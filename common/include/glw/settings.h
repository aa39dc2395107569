// Per-user settings of the application "Glyphwright", section "General":
// ~/.config/Glyphwright/Glyphwright.ini (honours XDG_CONFIG_HOME).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glw {

std::optional<std::string> readUserSetting(const std::string& key);
// Returns false when the store could not be written.
bool writeUserSetting(const std::string& key, const std::string& value);
// Removes the keys (readUserSetting then gives none); false when the store
// could not be written.
bool removeUserSettings(const std::vector<std::string>& keys);

// The folder that holds the per-user settings and the component registry.
std::string userConfigFolder();

// A value in the escaped form of the settings file (QSettings' INI form), and
// back. Exposed for tests.
std::string escapeSettingValue(const std::string& value);
std::string unescapeSettingValue(const std::string& raw);

} // namespace glw
