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

namespace glw::cli {

std::optional<TerminalSize> terminalSize(int fd) {
    if (!::isatty(fd)) return std::nullopt;
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return TerminalSize{ws.ws_col, ws.ws_row};
}

ColourWhen parseColourWhen(const std::optional<std::string>& option) {
    if (!option) return ColourWhen::Auto;
    if (option->empty() || *option == "always") return ColourWhen::Always;
    if (*option == "auto") return ColourWhen::Auto;
    if (*option == "never") return ColourWhen::Never;
    throw UsageError("--color attend auto, always ou never : « " + *option + " »");
}

ColourDepth parseColourDepth(const std::optional<std::string>& option) {
    if (option) {
        if (*option == "16") return ColourDepth::Ansi16;
        if (*option == "256") return ColourDepth::Ansi256;
        if (*option == "truecolor" || *option == "24bit") return ColourDepth::TrueColour;
        throw UsageError("--colors attend 16, 256 ou truecolor : « " + *option + " »");
    }
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return ColourDepth::TrueColour;
    const char* term = std::getenv("TERM");
    if (term && std::strstr(term, "256color")) return ColourDepth::Ansi256;
    return ColourDepth::Ansi16;
}

bool colourWanted(ColourWhen when, int fd) {
    if (when != ColourWhen::Auto) return when == ColourWhen::Always;
    // NO_COLOR (no-color.org): set and not empty turns colour off.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) return false;
    return ::isatty(fd) != 0;
}

Rgb parseRgb(const std::string& text, const std::string& what) {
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
    return rgbOfColour(parseLong(text, what));
}
void writeWholeFile(const std::string& path, const std::string& bytes) {
    writeFileSafely(path, bytes);
}

} // namespace glw::cli
