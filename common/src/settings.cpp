/*
 * Reads, writes and removes per-user settings as keys of the [General] section of an INI file in
 * the user's config folder, keeping each value in the escaped string form QSettings uses. Every
 * call loads the whole file through IniFile, reads or changes keys, and saves it back, so nothing
 * is cached between calls. escapeSettingValue is the encoding used on writing and
 * unescapeSettingValue the decoding used on reading. userConfigFolder picks the folder from
 * XDG_CONFIG_HOME or HOME.
 */
#include "glw/settings.h"

#include "glw/ini.h"

#include <cstdlib>

namespace glw {

namespace {

// The settings file is the one Qt's QSettings (INI format, user scope,
// "Glyphwright"/"Glyphwright") reads and writes: top-level keys in [General],
// values in its escaped form. It is read and written here without Qt, so that
// the command-line programs and the engine do not load Qt just for a setting.
constexpr char kSection[] = "General";

// userConfigFolder always ends in '/', so the file name is simply appended.
std::string settingsFile() {
    return userConfigFolder() + "Glyphwright.ini";
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: c has passed isHexDigit; any other character is taken as an upper-case letter and
// gives a meaningless value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Encodes a code point in one to three UTF-8 bytes; the callers mask values to 16 bits, so no
// four-byte form is needed. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// A string value as QSettings writes it: backslash escapes, control characters
// as \x, quotes around a value holding ; , = or starting or ending in a blank,
// and a leading "@" doubled.
std::string escapeSettingValue(const std::string& value) {
    // The leading '@' is doubled here, and the loop then copies the original one, so the value is
    // not read back as one of QSettings' '@'-prefixed forms.
    std::string out = value.starts_with('@') ? "@" : "";
    bool needsQuotes = false;
    // The reader takes every hex digit after \x, and every octal digit after \0, as part of that
    // escape. So a hex digit that follows such an escape is itself written as \x. Example: byte
    // 0x01 then 'a' becomes \x1\x61. The flag stays set through a run of such digits, because each
    // \xNN would swallow the next digit too.
    bool escapeNextIfDigit = false;
    for (char c : value) {
        const auto ch = static_cast<unsigned char>(c);
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(c)) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[ch >> 4];
            out += digits[ch & 15];
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0':
            out += "\\0", escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\', out += c;
            break;
        default:
            // Other control bytes become \x with one or two unpadded hex digits. Example: 0x1B
            // gives \x1b and 0x05 gives \x5.
            if (ch <= 0x1F) {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                if (ch >= 16) out += digits[ch >> 4];
                out += digits[ch & 15];
                escapeNextIfDigit = true;
            } else {
                out += c;
            }
        }
    }
    // Quotes go after the doubled '@', so the prefix stays first. The blank test looks at the
    // escaped text. Example: "a,b" becomes "\"a,b\"", and " x" becomes "\" x\"".
    const size_t start = value.starts_with('@') ? 1 : 0;
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' ')))
        out = out.substr(0, start) + '"' + out.substr(start) + '"';
    return out;
}

// The string a QSettings value stands for. A value that QSettings would read
// as a list of several strings is no single string: it reads as "".
std::string unescapeSettingValue(const std::string& raw) {
    // items holds the comma-separated parts QSettings would see; a value is a single string only
    // when exactly one part remains.
    std::vector<std::string> items(1);
    bool quoted = false, inQuotes = false;
    size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        // A backslash that is the last character is not an escape; it falls through and is kept as
        // a literal character.
        if (c == '\\' && i + 1 < raw.size()) {
            const char e = raw[i + 1];
            i += 2;
            switch (e) {
            case 'a':
                items.back() += '\a';
                break;
            case 'b':
                items.back() += '\b';
                break;
            case 'f':
                items.back() += '\f';
                break;
            case 'n':
                items.back() += '\n';
                break;
            case 'r':
                items.back() += '\r';
                break;
            case 't':
                items.back() += '\t';
                break;
            case 'v':
                items.back() += '\v';
                break;
            case 'x': {
                unsigned v = 0;
                while (i < raw.size() && isHexDigit(raw[i]))
                    v = ((v << 4) | hexValue(raw[i++])) & 0xFFFF;
                appendUtf8(items.back(), v);
                break;
            }
            default:
                // Octal escapes follow the same rule, so \0 gives a NUL byte and \101 gives 'A'.
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
                        v = ((v << 3) | static_cast<unsigned>(raw[i++] - '0')) & 0xFFFF;
                    appendUtf8(items.back(), v);
                } else if (e == '"' || e == '?' || e == '\'' || e == '\\') {
                    items.back() += e;
                }
            }
            continue;
        }
        // Quote characters are dropped, not kept. quoted records that this part was quoted, so its
        // trailing blanks survive the trim at the next comma.
        if (c == '"') {
            quoted = true;
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        // An unquoted comma ends a part. The blanks before it, for an unquoted part, and the
        // blanks after it are dropped.
        if (c == ',' && !inQuotes) {
            if (!quoted)
                while (!items.back().empty() &&
                       (items.back().back() == ' ' || items.back().back() == '\t'))
                    items.back().pop_back();
            items.emplace_back();
            quoted = false;
            ++i;
            while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
                ++i;
            continue;
        }
        items.back() += c;
        ++i;
    }
    // Example: "a, b" splits into "a" and "b", so it reads as "". "\"a, b\"" stays one part and
    // reads as "a, b".
    if (items.size() != 1) return {};
    std::string value = items.front();
    // Undoes the '@' doubling done by escapeSettingValue.
    if (value.starts_with("@@")) value.erase(0, 1);
    return value;
}

// XDG_CONFIG_HOME counts only when it is an absolute path. Otherwise $HOME/.config is used, or
// "/.config" when HOME is unset.
std::string userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    if (base.empty() || base.back() != '/') base += '/';
    return base + "Glyphwright/";
}

// A missing key is nullopt. A present value that decodes as a list reads as "", not as nullopt.
std::optional<std::string> readUserSetting(const std::string& key) {
    const auto raw = IniFile::load(settingsFile()).value(kSection, key);
    if (!raw) return std::nullopt;
    return unescapeSettingValue(*raw);
}

// Reports success only as the result of saving the whole file again.
bool writeUserSetting(const std::string& key, const std::string& value) {
    IniFile ini = IniFile::load(settingsFile());
    ini.setValue(kSection, key, escapeSettingValue(value));
    return ini.save(settingsFile());
}

// All keys are removed in memory first, then the file is saved once.
bool removeUserSettings(const std::vector<std::string>& keys) {
    IniFile ini = IniFile::load(settingsFile());
    for (const auto& key : keys)
        ini.removeValue(kSection, key);
    return ini.save(settingsFile());
}

} // namespace glw
