// Freedesktop desktop entries: what the installer writes where a shortcut is
// asked for. A program target gives a "Type=Application" entry, a web shortcut
// file (".url") a "Type=Link" entry carrying the address read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glw::setup {

struct DesktopEntry {
    bool link = false;             // Type=Link (url) rather than Type=Application (exec)
    std::string name;              // Name=
    std::string comment;           // Comment=, left out when empty
    std::string icon;              // Icon=, left out when empty
    std::string url;               // URL= of a link
    std::vector<std::string> exec; // program then arguments, for an application
    std::string path;              // Path= (working folder), left out when empty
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

// "$NAME", "${NAME}" and "%NAME%" replaced by the variable's value; references
// to variables that are not set stay as they stand.
std::string expandEnvironmentReferences(std::string_view text);

// The address of a web shortcut file: the URL= key of its [InternetShortcut]
// section. None when the file cannot be read or holds no address.
std::optional<std::string> readInternetShortcutUrl(const std::string& path);

} // namespace glw::setup
