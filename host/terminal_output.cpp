/*
 * Decides how text art reaches a terminal: its size from the descriptor, whether colour is wanted
 * and at which depth, and colours given as text. Each choice is read first from the option, then
 * from the environment. Depth detection falls back, after COLORTERM and TERM, to reading
 * max_colors straight from the compiled terminfo entry. The functions keep no state between calls.
 * writeWholeFile only forwards to the common safe writer.
 */
#include "terminal_output.h"

#include "glw/output_file.h"

#include "cli.h"
#include "glw/cp1252.h"
#include "glw/errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace glw::cli {

std::optional<TerminalSize> terminalSize(int fd) {
    if (!::isatty(fd)) return std::nullopt;
    winsize ws{};
    // A failed ioctl and a width of zero both count as an unknown size.
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return TerminalSize{ws.ws_col, ws.ws_row};
}

ColourWhen parseColourWhen(const std::optional<std::string>& option) {
    if (!option) return ColourWhen::Auto;
    // An empty value is --color given with no value, which means always.
    if (option->empty() || *option == "always") return ColourWhen::Always;
    if (*option == "auto") return ColourWhen::Auto;
    if (*option == "never") return ColourWhen::Never;
    throw UsageError("--color attend auto, always ou never : « " + *option + " »");
}

namespace {

// The colours the terminfo entry of term says the terminal has (max_colors),
// or -1 when no entry is found or it says nothing. Entries are looked for
// where terminfo(5) says: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the
// system's folders; in each, under the name's first letter (or its code in
// hexadecimal).
int terminfoColours(const std::string& term) {
    // A name with a slash or a leading dot is refused, so that folder + "/" + name cannot lead out
    // of the terminfo folders.
    if (term.empty() || term.find('/') != std::string::npos || term[0] == '.') return -1;
    std::vector<std::string> folders;
    if (const char* t = std::getenv("TERMINFO"); t && *t) folders.push_back(t);
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/.terminfo");
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) {
        const std::string list = dirs;
        // at <= size also visits the piece after a trailing colon: for "/a:" the pieces are "/a"
        // and "". Each empty piece puts the system folders at its place; they are appended once
        // more after the loop.
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find(':', at), list.size());
            if (end == at)
                folders.insert(folders.end(), system.begin(), system.end());
            else
                folders.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    folders.insert(folders.end(), system.begin(), system.end());
    char hex[3];
    // The second subfolder is the first letter in two hex digits, so xterm-kitty is looked for
    // under x/ and then under 78/.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& folder : folders)
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            std::FILE* f = std::fopen((folder + "/" + sub + "/" + term).c_str(), "rb");
            if (!f) continue;
            unsigned char buffer[4096];
            const size_t n = std::fread(buffer, 1, sizeof buffer, f);
            std::fclose(f);
            // Reads a little-endian 16-bit value, or -1 past the bytes read; a stored 0xFFFF also
            // comes back as -1.
            const auto short16 = [&](size_t at) {
                return at + 1 < n ? int16_t(buffer[at] | (buffer[at + 1] << 8)) : int16_t{-1};
            };
            // The header: magic, then the sizes of the names, the Booleans,
            // the numbers and the strings.
            const int magic = short16(0);
            // The first entry found decides: a file with neither magic ends the whole search with
            // -1 instead of trying further folders.
            if (magic != 0432 && magic != 01036) return -1;
            const int names = short16(2), booleans = short16(4), numbers = short16(6);
            // max_colors is number 13, so fewer than 14 numbers means the entry cannot hold it.
            if (names < 0 || booleans < 0 || numbers < 14) return -1;
            // Numbers follow the 12-byte header, the names and the one-byte Booleans.
            size_t at = 12 + size_t(names) + size_t(booleans);
            at += at % 2; // numbers start on an even byte
            constexpr size_t kMaxColours = 13;
            // The 0432 format stores numbers in 16 bits and the other in 32 bits, so max_colors
            // sits 26 or 52 bytes into them.
            if (magic == 0432) return short16(at + 2 * kMaxColours);
            const size_t p = at + 4 * kMaxColours;
            if (p + 3 >= n) return -1;
            return int32_t(uint32_t(buffer[p]) | uint32_t(buffer[p + 1]) << 8 |
                           uint32_t(buffer[p + 2]) << 16 | uint32_t(buffer[p + 3]) << 24);
        }
    return -1;
}

} // namespace

ColourDepth parseColourDepth(const std::optional<std::string>& option) {
    if (option) {
        if (*option == "16") return ColourDepth::Ansi16;
        if (*option == "256") return ColourDepth::Ansi256;
        if (*option == "truecolor" || *option == "24bit") return ColourDepth::TrueColour;
        throw UsageError("--colors attend 16, 256 ou truecolor : « " + *option + " »");
    }
    // Without an option, only COLORTERM can give TrueColour; TERM and terminfo can only raise the
    // depth to 256.
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TrueColour;
    const char* term = std::getenv("TERM");
    if (term && std::strstr(term, "256color")) return ColourDepth::Ansi256;
    // Terminals whose name says nothing (foot, alacritty, kitty...): their
    // terminfo entry.
    if (term && terminfoColours(term) >= 256) return ColourDepth::Ansi256;
    return ColourDepth::Ansi16;
}

bool colourWanted(ColourWhen when, int fd) {
    // Always and Never decide alone; NO_COLOR, TERM and the descriptor matter only for Auto.
    if (when != ColourWhen::Auto) return when == ColourWhen::Always;
    // NO_COLOR (no-color.org): set and not empty turns colour off.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) return false;
    return ::isatty(fd) != 0;
}

Rgb parseRgb(const std::string& text, const std::string& what) {
    // Only "#" followed by exactly six hex digits passes, so "#FFF" and "#GG0000" throw. "#FF8000"
    // gives red 255, green 128 and blue 0.
    if (!text.empty() && text[0] == '#') {
        const bool hex = text.size() == 7 && std::all_of(text.begin() + 1, text.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c));
                         });
        if (!hex)
            throw UsageError(what + " doit s'écrire #RRVVBB (six chiffres hexadécimaux) : « " +
                             text + " »");
        const auto v = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
        return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>((v >> 8) & 0xFF),
                   static_cast<uint8_t>(v & 0xFF)};
    }
    // Anything not starting with "#" is read as a number and handed to rgbOfColour.
    return rgbOfColour(parseLong(text, what));
}
void writeWholeFile(const std::string& path, const std::string& bytes) {
    writeFileSafely(path, bytes);
}

} // namespace glw::cli
