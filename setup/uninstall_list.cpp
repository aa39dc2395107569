/*
 * Reads and writes the two uninstall files the header describes. parseUninstallList splits the CR
 * LF list into at most four UTF-8 lines. parseManifest checks each manifest line against the
 * "fichier " and "dossier " tags and rejects the whole manifest on the first bad line. The two
 * line builders write entries in the same tag-and-path form that parseManifest reads back.
 */
#include "uninstall_list.h"

#include "glw/cp1252.h"

#include <sstream>

namespace glw::setup {

// Walks the bytes one line at a time, drops a single trailing CR and converts the line from
// Windows-1252. Once the bytes run out, the remaining slots stay empty, and any text after the
// fourth line is ignored. For example, "a\r\nb" gives {"a", "b", "", ""}.
std::array<std::string, 4> parseUninstallList(std::string_view bytes) {
    std::array<std::string, 4> lines;
    size_t start = 0;
    for (auto& slot : lines) {
        if (start >= bytes.size()) break;
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        slot = cp1252ToUtf8(line);
        start = end + 1;
    }
    return lines;
}

} // namespace glw::setup

namespace glw::setup {

namespace {

constexpr std::string_view kFileTag = "fichier ";
constexpr std::string_view kFolderTag = "dossier ";

} // namespace

// Blank lines and lines starting with # are skipped. Any other line must start with a tag followed
// by an absolute path, or the whole result is nullopt. "dossier /x" yields the folder "/x/", while
// a file entry ending in "/" is refused.
std::optional<Manifest> parseManifest(std::string_view bytes) {
    Manifest m;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const bool file = line.starts_with(kFileTag);
        if (!file && !line.starts_with(kFolderTag)) return std::nullopt;
        // Both tags are eight bytes long, so cutting kFileTag.size() bytes removes either tag.
        std::string path(line.substr(kFileTag.size()));
        if (path.empty() || path.front() != '/') return std::nullopt;
        if (file) {
            if (path.back() == '/') return std::nullopt;
            m.files.push_back(std::move(path));
        } else {
            if (path.back() != '/') path += '/';
            m.folders.push_back(std::move(path));
        }
    }
    return m;
}

std::string manifestFileLine(const std::string& path) {
    return std::string(kFileTag) + path + "\n";
}

std::string manifestFolderLine(const std::string& folder) {
    return std::string(kFolderTag) + folder + "\n";
}

} // namespace glw::setup
