// Text art as characters with optional colours, and its renderings: plain
// text, text with ANSI colour escapes, a standalone HTML page.
//
// The engine writes plain ASCII text files and never colours; colour is the
// hosts' business. A character's colour comes from its cell of the picture
// or from a banner's ink, and is kept beside the character, so that one
// piece of art can be written plain, with the escapes of any palette depth,
// or as HTML, all from the same cells. glw and glyphwright both render
// through here, so that a page is the same bytes from either.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glw {

enum class ColourDepth { Ansi16, Ansi256, TrueColour };

// The most characters art held whole may have (a coloured text, a page):
// 2896 x 2896, about 130 MB of cells, colours and rows in flight; no
// terminal or browser shows more.
inline constexpr int64_t kMaxArtCharacters = int64_t{1} << 23;

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
// From the engine's Colour, 0x00BBGGRR.
Rgb rgbOfColour(int32_t colour);
// The SGR parameters that set the foreground to (the nearest colour of the
// depth's palette to) colour: "91", "38;5;196", "38;2;255;0;0".
std::string foregroundParameters(Rgb colour, ColourDepth depth);

// One character as its UTF-8 sequence, held in place: art of millions of
// characters costs 9 bytes a cell, not a string each.
class Glyph {
public:
    Glyph() = default;
    explicit Glyph(std::string_view utf8)
        : size_(static_cast<uint8_t>(std::min<size_t>(utf8.size(), 4))) {
        std::copy_n(utf8.data(), size_, bytes_);
    }
    operator std::string_view() const { return {bytes_, size_}; }

private:
    char bytes_[4] = {};
    uint8_t size_ = 0;
};

// Lines of characters (each a UTF-8 sequence), each with an optional colour.
struct Art {
    struct Cell {
        Glyph glyph;
        std::optional<Rgb> colour;
    };
    std::vector<std::vector<Cell>> lines;
};

// Where a renderer puts its output, a line or so at a time.
using TextSink = std::function<void(std::string_view)>;

// Splits UTF-8 text into lines (ended by LF or CR LF; a last line without an
// end counts too) and characters.
Art artFromText(const std::string& utf8);
// Gives cell (x, y) the colour colours[y * columns + x]; cells beyond the
// grid keep none.
void paintCells(Art& art, const std::vector<int32_t>& colours, int columns, int rows);
// One ink for every character, or a gradient from the first colour at the
// left edge to the last at the right edge through the others, evenly spaced.
// The gradient spans width characters (0: the art's widest line), so that
// art painted a line at a time gets the colours of the whole.
void paintInk(Art& art, const std::vector<Rgb>& stops, size_t width = 0);

// Each renderer hands its output to a sink as it goes, so that the whole of
// it is never held; the forms that return a string gather it.

// The characters alone, lines ended by LF.
void renderPlain(const Art& art, const TextSink& sink);
std::string renderPlain(const Art& art);
// With escapes: the colour is set when it changes and reset at each line's
// end, so that a cut or scrolled line never bleeds into the prompt.
void renderAnsi(const Art& art, ColourDepth depth, const TextSink& sink);
std::string renderAnsi(const Art& art, ColourDepth depth);
// A standalone UTF-8 page: the art in a <pre> in a monospace font, dark ink
// on white (light on black when dark is true), coloured cells as spans.
void renderHtml(const Art& art, const std::string& title, bool colour, bool dark,
                const TextSink& sink);
std::string renderHtml(const Art& art, const std::string& title, bool colour, bool dark);

// The same page written a line at a time, for art that comes a line at a
// time and is never held whole: the head at once, then each line, then the
// end. renderHtml is this over every line of its art.
class HtmlPage {
public:
    HtmlPage(const std::string& title, bool colour, bool dark, TextSink sink);
    void line(const std::vector<Art::Cell>& cells);
    void finish();

private:
    bool colour_;
    TextSink sink_;
    std::string out_;
};

} // namespace glw
