// The uninstall list "uninstall.ini": four lines in Windows-1252, each ended
// by CR LF: the installation folder, the help folder, the menu folder and the
// desktop entry; the last three may be empty.
//
// Beside it, the manifest "uninstall.lst" names every file and folder the
// installation wrote, so that the uninstallation removes those and nothing
// else: UTF-8, one entry a line, "fichier /absolute/path" or
// "dossier /absolute/path/"; lines starting with "#" are comments.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glw::setup {

inline constexpr char kListeDesinstallation[] = "uninstall.ini";
inline constexpr char kManifeste[] = "uninstall.lst";

// The four lines of a list's bytes, in UTF-8; a line the text does not have
// is empty, so a short or empty list names nothing more than what it holds.
std::array<std::string, 4> parseUninstallList(std::string_view bytes);

struct Manifest {
    std::vector<std::string> files;   // absolute paths
    std::vector<std::string> folders; // absolute paths with a final "/"
};

// The manifest's entries; none when a line is neither an entry nor a comment
// or names no absolute path.
std::optional<Manifest> parseManifest(std::string_view bytes);

// One line of the manifest (with its line end).
std::string manifestFileLine(const std::string& path);
std::string manifestFolderLine(const std::string& folder);
inline constexpr char kManifestHeader[] =
    "# Glyphwright : ce que l'installation a écrit, supprimé à la désinstallation\n";

} // namespace glw::setup
