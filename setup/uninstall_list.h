// The uninstall list "uninstall.ini": four lines in Windows-1252, each ended
// by CR LF: the installation folder, the help folder, the menu folder and the
// desktop entry; the last three may be empty.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace glw::setup {

// The four lines of a list's bytes, in UTF-8; a line the text does not have
// is empty, so a short or empty list names nothing more than what it holds.
std::array<std::string, 4> parseUninstallList(std::string_view bytes);

// Reads the list at path; a missing or unreadable file gives four empty lines.
std::array<std::string, 4> readUninstallList(const std::string& path);

} // namespace glw::setup
