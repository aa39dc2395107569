/*
 * Builds text art, that is lines of cells each holding a glyph and an optional colour, from UTF-8
 * text. Cells can be coloured from a row-major colour grid or from a left-to-right gradient of
 * stops. The art renders as plain text, as text with ANSI escapes at one of three colour depths,
 * or as an HTML page. Every renderer hands one finished line at a time to a TextSink, and the
 * string overloads collect those pieces through gathered. HtmlPage must be used in order:
 * construction writes the head and opens <pre>, line runs once per line, then finish closes the
 * page; renderHtml follows that order.
 */
#include "glw/text_art.h"

#include "glw/cp1252.h"

#include <cmath>
#include <cstdio>

namespace glw {

// The int holds 0x00BBGGRR with red in the low byte, and the top byte is ignored. Example:
// 0x0000FF is pure red.
Rgb rgbOfColour(int32_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    return Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
               static_cast<uint8_t>((c >> 16) & 0xFF)};
}

namespace {

// This is a squared distance, because it is only ever compared. It is at most 3 * 255 * 255, which
// fits in an int.
int distance2(Rgb a, int r, int g, int b) {
    return (a.red - r) * (a.red - r) + (a.green - g) * (a.green - g) + (a.blue - b) * (a.blue - b);
}

// The 16 colours as xterm shows them by default: SGR 30-37, then 90-97.
constexpr int kAnsi16[16][3] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The six levels of each axis of the 6 x 6 x 6 cube (indices 16 to 231).
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Ties keep the lower index because the test is strict. Example: 128 is 33 from 95 and 7 from 135,
// so the result is index 2.
int nearestCubeLevel(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    return best;
}

int nearest256(Rgb c) {
    const int r = nearestCubeLevel(c.red), g = nearestCubeLevel(c.green),
              b = nearestCubeLevel(c.blue);
    // Example: (255,0,0) gives levels (5,0,0), so the index is 16 + 180 = 196.
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cubeDistance = distance2(c, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
    // The grey ramp 232-255: 8, 18, ..., 238.
    const int mean = (c.red + c.green + c.blue) / 3;
    // Rounds (mean - 8) / 10 to the nearest step. Example: mean 128 gives 125 / 10 = 12, which is
    // grey 128 and index 244. The cube's nearest colour for it is 135 on each axis, at distance
    // 147, so the grey wins.
    const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
    const int grey = 8 + 10 * step;
    // A grey is chosen only when it is strictly closer; ties keep the cube entry.
    return distance2(c, grey, grey, grey) < cubeDistance ? 232 + step : cube;
}

} // namespace

// Returns only the SGR parameters. The caller adds the ESC [ and the final m.
std::string foregroundParameters(Rgb c, ColourDepth depth) {
    switch (depth) {
    case ColourDepth::TrueColour:
        return "38;2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" +
               std::to_string(c.blue);
    case ColourDepth::Ansi256:
        return "38;5;" + std::to_string(nearest256(c));
    case ColourDepth::Ansi16:
        break;
    }
    // Picks the nearest of the 16 colours, keeping the first on ties. Indices 0-7 map to 30-37 and
    // 8-15 map to 90-97. Example: (255,0,0) matches index 9 exactly, giving "91".
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance2(c, kAnsi16[i][0], kAnsi16[i][1], kAnsi16[i][2]) <
            distance2(c, kAnsi16[best][0], kAnsi16[best][1], kAnsi16[best][2]))
            best = i;
    return std::to_string(best < 8 ? 30 + best : 90 + best - 8);
}

// Lines end at \n or at \r\n; a lone \r stays a cell. The length of each cell comes from its lead
// byte alone. A stray byte from 0x80 to 0xBF becomes a one-byte cell, and a sequence cut off by
// the end of the text is clipped.
Art artFromText(const std::string& utf8) {
    Art art;
    std::vector<Art::Cell> line;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead == '\n' || (lead == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) {
            art.lines.push_back(std::move(line));
            line.clear();
            i += lead == '\n' ? 1 : 2;
            continue;
        }
        size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        n = std::min(n, utf8.size() - i);
        line.push_back({Glyph(std::string_view(utf8).substr(i, n)), std::nullopt});
        i += n;
    }
    // Text ending in a newline adds no empty last line, and empty text gives no lines.
    if (!line.empty()) art.lines.push_back(std::move(line));
    return art;
}

// colours is a row-major grid, columns wide, and must hold rows * columns entries. Cells outside
// the grid keep their colour.
void paintCells(Art& art, const std::vector<int32_t>& colours, int columns, int rows) {
    for (size_t y = 0; y < art.lines.size() && y < static_cast<size_t>(rows); ++y)
        for (size_t x = 0; x < art.lines[y].size() && x < static_cast<size_t>(columns); ++x)
            art.lines[y][x].colour = rgbOfColour(colours[y * static_cast<size_t>(columns) + x]);
}

// A width of 0 means the width of the widest line. With a single stop, or a width below 2, every
// cell gets the first stop.
void paintInk(Art& art, const std::vector<Rgb>& stops, size_t width) {
    if (stops.empty()) return;
    if (width == 0)
        for (const auto& line : art.lines)
            width = std::max(width, line.size());
    for (auto& line : art.lines) {
        for (size_t x = 0; x < line.size(); ++x) {
            if (stops.size() == 1 || width < 2) {
                line[x].colour = stops.front();
                continue;
            }
            // Position along the line, 0 at the left edge to the last stop at the right.
            const double t = static_cast<double>(x) / static_cast<double>(width - 1) *
                             static_cast<double>(stops.size() - 1);
            const size_t k = std::min(static_cast<size_t>(t), stops.size() - 2);
            const double f = t - static_cast<double>(k);
            auto mix = [f](uint8_t a, uint8_t b) {
                return static_cast<uint8_t>(std::lround(a + (b - a) * f));
            };
            const Rgb a = stops[k], b = stops[k + 1];
            line[x].colour = Rgb{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
        }
    }
}

namespace {

// Gathers a renderer's output in a string.
template <class Render>
std::string gathered(Render&& render) {
    std::string out;
    render([&out](std::string_view part) { out += part; });
    return out;
}

} // namespace

// out is reused, so each line costs one sink call and no new allocation once it has grown.
void renderPlain(const Art& art, const TextSink& sink) {
    std::string out;
    for (const auto& line : art.lines) {
        out.clear();
        for (const auto& cell : line)
            out += cell.glyph;
        out += '\n';
        sink(out);
    }
}

std::string renderPlain(const Art& art) {
    return gathered([&](const TextSink& sink) { renderPlain(art, sink); });
}

// An escape is written only when the parameters in force change. Every line starts with none in
// force and ends with a reset if a colour is set, so no colour runs into the next line.
void renderAnsi(const Art& art, ColourDepth depth, const TextSink& sink) {
    std::string out;
    for (const auto& line : art.lines) {
        out.clear();
        std::string current; // parameters in force on this line, "" for none
        // The escape is worked out again only where the colour changes.
        std::optional<Rgb> last;
        bool first = true;
        for (const auto& cell : line) {
            if (first || cell.colour.has_value() != last.has_value() ||
                (cell.colour && !(*cell.colour == *last))) {
                const std::string wanted =
                    cell.colour ? foregroundParameters(*cell.colour, depth) : std::string();
                if (wanted != current) {
                    // An uncoloured cell after a coloured one needs the full reset ESC[0m.
                    out += wanted.empty() ? std::string("\x1b[0m") : "\x1b[" + wanted + "m";
                    current = wanted;
                }
                last = cell.colour;
                first = false;
            }
            out += cell.glyph;
        }
        if (!current.empty()) out += "\x1b[0m";
        out += '\n';
        sink(out);
    }
}

std::string renderAnsi(const Art& art, ColourDepth depth) {
    return gathered([&](const TextSink& sink) { renderAnsi(art, depth, sink); });
}

namespace {

// Escapes the characters that matter in element text and in double-quoted attributes; a single
// quote is left as it is.
std::string htmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string hexColour(Rgb c) {
    // Eight bytes hold "#rrggbb" plus its NUL.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

} // namespace

// The head is sent to the sink straight away. dark swaps the black and white used for the
// background and the text.
HtmlPage::HtmlPage(const std::string& title, bool colour, bool dark, TextSink sink)
    : colour_(colour), sink_(std::move(sink)) {
    sink_("<!DOCTYPE html>\n"
          "<html lang=\"fr\">\n"
          "<head>\n"
          "<meta charset=\"utf-8\">\n"
          "<meta name=\"generator\" content=\"glw\">\n"
          "<title>" +
          htmlEscape(title) +
          "</title>\n"
          "<style>\n"
          "body { margin: 1em; background: " +
          std::string(dark ? "#000000" : "#ffffff") + "; color: " + (dark ? "#ffffff" : "#000000") +
          "; }\n"
          "pre { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", \"Courier New\", "
          "monospace; font-size: 10px; line-height: 1.0; margin: 0; }\n"
          "</style>\n"
          "</head>\n"
          "<body>\n"
          // No line end after <pre>: the text starts at its first character.
          "<pre>");
}

// A span opens only when colour_ is on and the cell has a colour. Example: cells red, red, none,
// blue give <span red>xx</span>y<span blue>z</span>. out_ is reused from line to line.
void HtmlPage::line(const std::vector<Art::Cell>& cells) {
    out_.clear();
    // The span left open and its colour (a plain pair: g++ 12 warns
    // falsely on comparing optionals here).
    bool spanOpen = false;
    Rgb spanColour{};
    for (const auto& cell : cells) {
        const bool wanted = colour_ && cell.colour.has_value();
        if (wanted != spanOpen || (wanted && *cell.colour != spanColour)) {
            if (spanOpen) out_ += "</span>";
            if (wanted) out_ += "<span style=\"color:" + hexColour(*cell.colour) + "\">";
            spanOpen = wanted;
            if (wanted) spanColour = *cell.colour;
        }
        out_ += htmlEscape(cell.glyph);
    }
    if (spanOpen) out_ += "</span>";
    out_ += '\n';
    sink_(out_);
}

// Must come once, after the last line; the page is incomplete until then.
void HtmlPage::finish() {
    sink_("</pre>\n</body>\n</html>\n");
}

void renderHtml(const Art& art, const std::string& title, bool colour, bool dark,
                const TextSink& sink) {
    HtmlPage page(title, colour, dark, sink);
    for (const auto& line : art.lines)
        page.line(line);
    page.finish();
}

std::string renderHtml(const Art& art, const std::string& title, bool colour, bool dark) {
    return gathered([&](const TextSink& sink) { renderHtml(art, title, colour, dark, sink); });
}

} // namespace glw
