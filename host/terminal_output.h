// Text art on a terminal: the terminal's size, whether and how deep to
// colour, colours given on the command line. The art and its renderings are
// glw/text_art.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glw/text_art.h"

namespace glw::cli {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

// The size of the terminal on fd, or nothing when fd is no terminal or its
// size is unknown.
std::optional<TerminalSize> terminalSize(int fd);

enum class ColourWhen { Auto, Always, Never };

// "--color" alone is "always"; the value of "--color=..." else. Throws
// UsageError for anything but auto, always, never.
ColourWhen parseColourWhen(const std::optional<std::string>& option);
// "16", "256" or "truecolor" (also "24bit"); nothing: what the terminal
// says it can show (COLORTERM, then TERM). Throws UsageError.
ColourDepth parseColourDepth(const std::optional<std::string>& option);
// Whether text written to fd gets colour: always, never, or (auto) only on a
// terminal that is not "dumb" and when NO_COLOR is unset or empty.
bool colourWanted(ColourWhen when, int fd);

// "#RRGGBB" (the web's order), or a Colour as glw luminosite reads it.
// Throws UsageError naming what.
Rgb parseRgb(const std::string& text, const std::string& what);

// Writes bytes to path through the common output writer, so that a failure
// leaves an older file untouched.
// Throws glw::BasicError with a French message naming the file.
void writeWholeFile(const std::string& path, const std::string& bytes);

} // namespace glw::cli
