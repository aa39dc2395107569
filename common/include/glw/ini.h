// A small, forgiving INI file: "[Section]" headers and "Key=Value" lines.
// Lines that are neither are dropped on reading, so a garbled file reads as
// whatever sound entries it still holds; writing always produces a clean file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glw {

class IniFile {
public:
    // Reads path; a missing or unreadable file gives an empty IniFile.
    static IniFile load(const std::string& path);
    static IniFile parse(const std::string& text);

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    void setValue(const std::string& section, const std::string& key, const std::string& value);
    // Removes the key from the section (nothing when it is not there).
    void removeValue(const std::string& section, const std::string& key);
    void removeSection(const std::string& section);
    bool hasSection(const std::string& section) const;
    bool empty() const { return sections_.empty(); }

    std::string text() const;
    // Writes through a temporary file renamed into place; creates the folder.
    bool save(const std::string& path) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    Section* find(const std::string& section);
    const Section* find(const std::string& section) const;
    std::vector<Section> sections_;
};

} // namespace glw
