#include "uninstall_list.h"

#include "glw/cp1252.h"

#include <fstream>
#include <sstream>

namespace glw::setup {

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

std::array<std::string, 4> readUninstallList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Four folder paths: anything past a few kilobytes is no list of ours.
    std::string bytes(16384, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return parseUninstallList(bytes);
}

} // namespace glw::setup
