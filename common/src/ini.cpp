/*
 * Reads, edits and writes INI files held in memory as an ordered list of sections, each an ordered
 * list of key and value pairs. Section and key names match without regard to case, and the first
 * spelling seen is kept. Parsing is lenient: comments, blank lines, lines without a key and lines
 * outside a section are skipped. A repeated section or key merges into the first one, and the
 * later value wins. Saving creates any missing parent folders, then writes the whole text through
 * writeFileSafely.
 */
#include "glw/ini.h"

#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace glw {

namespace {

// Strips blanks, tabs and CRs from both ends; text made only of these gives an empty string.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Compares bytes through std::tolower after checking that the lengths match, so names of different
// length never match.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

IniFile IniFile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file reads as an empty INI, with no error.
    if (!in) return {};
    std::ostringstream buf;
    buf << in.rdbuf();
    return parse(buf.str());
}

IniFile IniFile::parse(const std::string& text) {
    IniFile ini;
    Section* current = nullptr;
    // Lines end in LF, CR LF or CR alone (old Mac editors); a UTF-8 byte
    // order mark before the first line is no part of it.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // A CR LF pair is skipped as one line end, and any other end as one byte. At the end of
        // the text, at passes size and the loop stops.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            const auto close = t.find(']');
            // A header without "]" or with an empty name leaves no current section, so the keys
            // that follow are dropped until the next valid header. Example: "[ ]" trims to an
            // empty name.
            const std::string name = close == std::string::npos ? "" : trim(t.substr(1, close - 1));
            if (name.empty()) {
                current = nullptr;
                continue;
            }
            current = ini.find(name);
            if (!current) {
                ini.sections_.push_back({name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        const auto eq = t.find('=');
        // A line without "=" or starting with "=" is ignored, while an empty value, as in "Key=",
        // is kept.
        if (!current || eq == std::string::npos || eq == 0) continue;
        const std::string key = trim(t.substr(0, eq));
        if (key.empty()) continue;
        ini.setValue(current->name, key, trim(t.substr(eq + 1)));
        // The section pointer is looked up again after each write, so it stays valid whatever
        // setValue did to the section list.
        current = ini.find(current->name);
    }
    return ini;
}

IniFile::Section* IniFile::find(const std::string& section) {
    for (auto& s : sections_)
        if (sameName(s.name, section)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const std::string& section) const {
    for (const auto& s : sections_)
        if (sameName(s.name, section)) return &s;
    return nullptr;
}

std::optional<std::string> IniFile::value(const std::string& section,
                                          const std::string& key) const {
    const Section* s = find(section);
    if (!s) return std::nullopt;
    for (const auto& [k, v] : s->entries)
        if (sameName(k, key)) return v;
    return std::nullopt;
}

// If the key already exists under any case, its value is replaced and its first spelling kept.
// Otherwise the key is appended, and a new section is created at the end when needed.
void IniFile::setValue(const std::string& section, const std::string& key,
                       const std::string& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& [k, v] : s->entries)
        if (sameName(k, key)) {
            v = value;
            return;
        }
    s->entries.emplace_back(key, value);
}

// Removes every entry matching the key and leaves the section in place even if it becomes empty. A
// missing section or key changes nothing.
void IniFile::removeValue(const std::string& section, const std::string& key) {
    if (Section* s = find(section))
        std::erase_if(s->entries, [&](const auto& entry) { return sameName(entry.first, key); });
}

void IniFile::removeSection(const std::string& section) {
    std::erase_if(sections_, [&](const Section& s) { return sameName(s.name, section); });
}

bool IniFile::hasSection(const std::string& section) const {
    return find(section) != nullptr;
}

// Sections are separated by a blank line and entries are written as key=value with LF ends;
// comments and the original spacing are lost. Example: section A holding x=1 gives "[A]\nx=1\n".
std::string IniFile::text() const {
    std::string out;
    for (const auto& s : sections_) {
        if (!out.empty()) out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto& [k, v] : s.entries)
            out += k + '=' + v + '\n';
    }
    return out;
}

// The error from create_directories is ignored; only a BasicError from writeFileSafely makes this
// return false.
bool IniFile::save(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Replaced whole or not at all; a linked settings file stays linked.
    try {
        writeFileSafely(path, text());
    } catch (const BasicError&) {
        return false;
    }
    return true;
}

} // namespace glw
