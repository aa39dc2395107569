// Freedesktop desktop entries: what the installer writes where a shortcut is
// asked for. Every entry is "Type=Application", the only type menus show: a
// program target is started itself, a web shortcut file (".url") gives
// "xdg-open" with the address read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glw::setup {

struct DesktopEntry {
    std::string name;                     // Name=
    std::string comment;                  // Comment=, left out when empty
    std::string icon;                     // Icon=, left out when empty
    std::vector<std::string> exec;        // program then arguments
    std::string path;                     // Path= (working folder), left out when empty
    std::string categories = "Graphics;"; // Categories=, left out when empty
};

// The whole file, UTF-8, one "[Desktop Entry]" group.
std::string desktopEntryText(const DesktopEntry& entry);

// A string value with the escapes of the format (\\, \n, \t, \r).
std::string escapeDesktopValue(std::string_view value);

// One argument of an Exec key: quoted (with \" \` \$ \\ inside) when it holds a
// reserved character, and every "%" doubled.
std::string quoteExecArgument(std::string_view argument);

// The file name of an entry: a final ".lnk" becomes ".desktop"; a name with no
// ".desktop" ending gets one.
std::string desktopFileName(std::string_view name);

// "%NAME%" replaced by the variable's value, as the shell of the shortcuts
// expands them; references to variables that are not set stay as they stand,
// and "$" means nothing (a folder may be named "$HOME").
std::string expandEnvironmentReferences(std::string_view text);

// The address of a web shortcut file: the URL= key of its [InternetShortcut]
// section. None when the file cannot be read or holds no address.
std::optional<std::string> readInternetShortcutUrl(const std::string& path);

} // namespace glw::setup
