/*
 * Builds the text of a freedesktop desktop entry, together with the helpers it needs: escaping
 * string values, quoting Exec arguments, choosing the entry's file name, expanding %NAME%
 * references and reading the address from a web shortcut file. desktopEntryText quotes each Exec
 * argument, joins them with spaces and then escapes the whole line as a string value, so the two
 * layers of escaping stack. Any key whose value is empty is left out.
 */
#include "desktop_entry.h"

#include "glw/cp1252.h"
#include "glw/ini.h"
#include "glw/paths.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace glw::setup {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    // Letters are folded through unsigned char because tolower on a negative char is undefined.
    // Example: "Menu.LNK" matches ".lnk".
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

std::string variable(const std::string& name, std::string_view asWritten) {
    // An empty name is not looked up. For a variable that is not set, the reference comes back as
    // written, percent signs included.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    return value ? std::string(value) : std::string(asWritten);
}

void appendLine(std::string& out, const char* key, const std::string& value) {
    if (value.empty()) return;
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

} // namespace

// Only backslash, newline, tab and CR are escaped; every other byte passes through, UTF-8
// included, so one backslash becomes two.
std::string escapeDesktopValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string quoteExecArgument(std::string_view argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An argument is quoted when it is empty or holds a blank, a quote, a backslash or a shell
    // metacharacter. Inside the quotes only " ` $ and backslash gain a backslash, while % is
    // doubled in every case because a single % starts a field code. Example: "My Files" gives
    // "\"My Files\"", and "50%" gives 50%% with no quotes.
    const bool quote =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string desktopFileName(std::string_view name) {
    // Example: "Menu.LNK" becomes "Menu.desktop", "x.Desktop" is kept as it is, and "Tool" becomes
    // "Tool.desktop".
    if (endsWithNoCase(name, ".lnk"))
        return std::string(name.substr(0, name.size() - 4)) + ".desktop";
    if (endsWithNoCase(name, ".desktop")) return std::string(name);
    return std::string(name) + ".desktop";
}

std::string expandEnvironmentReferences(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '%') {
            const size_t close = text.find('%', i + 1);
            // A reference needs a closing % with at least one character between the two signs.
            // "%%" and a lone "100%" are copied one character at a time, and the scan resumes
            // right after the first %. Example: with HOME=/home/u, "%HOME%/x" gives "/home/u/x".
            if (close != std::string_view::npos && close > i + 1) {
                out += variable(std::string(text.substr(i + 1, close - i - 1)),
                                text.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<std::string> readInternetShortcutUrl(const std::string& path) {
    // Returns none when the file is missing or cannot be opened; otherwise the whole file is read
    // as bytes, converted to UTF-8 and parsed as INI.
    if (!fileExists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Web shortcut files are written in the 8-bit code page.
    auto url = IniFile::parse(cp1252ToUtf8(bytes)).value("InternetShortcut", "URL");
    // A URL= key that is present but empty counts as no address.
    if (!url || url->empty()) return std::nullopt;
    return url;
}

std::string desktopEntryText(const DesktopEntry& entry) {
    // Name goes through appendLine like the other keys, so an empty name leaves the key out.
    std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    appendLine(out, "Name", escapeDesktopValue(entry.name));
    appendLine(out, "Comment", escapeDesktopValue(entry.comment));
    std::string exec;
    for (const auto& part : entry.exec) {
        if (!exec.empty()) exec += ' ';
        exec += quoteExecArgument(part);
    }
    // Because the joined line is escaped again here, a backslash inside a quoted argument ends up
    // as four backslashes.
    appendLine(out, "Exec", escapeDesktopValue(exec));
    appendLine(out, "Path", escapeDesktopValue(entry.path));
    appendLine(out, "Icon", escapeDesktopValue(entry.icon));
    appendLine(out, "Categories", escapeDesktopValue(entry.categories));
    return out;
}

} // namespace glw::setup
