#include "banner/banner_fonts.h"

#include "glw/errors.h"

namespace glw {

namespace {

#include "banner/banner_fonts.inc"

// What can be wrong with a line of a glyph table. A fault stops the build,
// naming the font, the fault and the line (1 is the table's first glyph).
enum class Fault {
    none,
    notAGlyphCharacter,   // the line starts with neither a digit, a small letter nor '`'
    noWidth,              // no width after the character
    notARow,              // something other than a quoted row after the width
    unterminatedRow,      // a row without its closing double quote
    tooManyRows,          // more rows than any font has
    wrongRowCount,        // not R rows (or not exactly one for the blank cell)
    rowWidthDiffers,      // a row is not as wide as its glyph says
    rowDoesNotEndInSpace, // a row lacks the gap to the next glyph
    foreignCharacter,     // a character the fonts do not draw with
    blankCellNotBlank,    // the blank cell holds something other than spaces
    glyphTwice,           // a second line for the same character
    glyphMissing,         // a digit, a small letter or the blank cell has no line
};

struct ParsedFont {
    FontTable table;
    Fault fault = Fault::none;
    int line = 0;
};

constexpr bool isGlyphCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// The characters the glyphs are drawn with: space, apostrophe, parentheses,
// comma, slash, backslash, underscore, small o, braces, vertical bar, and the
// macron and not sign (UTF-8 C2 AF, C2 AC).
constexpr bool drawnOnlyWithGlyphCharacters(std::string_view row) {
    constexpr std::string_view kAscii = " '(),/\\_o{}|";
    for (size_t i = 0; i < row.size(); ++i) {
        if (kAscii.find(row[i]) != std::string_view::npos) continue;
        if (row[i] == '\xC2' && i + 1 < row.size() &&
            (row[i + 1] == '\xAF' || row[i + 1] == '\xAC')) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Reads one font's table: "C  W  "row" "row" ...", one glyph a line.
constexpr ParsedFont parseFont(std::string_view text, int rows) {
    ParsedFont out;
    out.table.rows = rows;
    std::array<bool, FontTable::kSlots> seen{};
    auto fail = [&out](Fault fault, int line) {
        out.fault = fault;
        out.line = line;
        return out;
    };
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty()) continue;

        const char c = line[0];
        const bool blankCell = c == FontTable::kBlankCode;
        if (!blankCell && !isGlyphCharacter(c)) return fail(Fault::notAGlyphCharacter, lineNumber);
        size_t i = 1;
        while (i < line.size() && line[i] == ' ')
            ++i;
        int width = 0;
        const size_t widthStart = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            width = width * 10 + (line[i++] - '0');
        if (i == widthStart || width == 0) return fail(Fault::noWidth, lineNumber);

        std::array<std::string_view, FontTable::kMaxRows> cells{};
        int count = 0;
        for (;;) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (i == line.size()) break;
            if (line[i] != '"') return fail(Fault::notARow, lineNumber);
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return fail(Fault::unterminatedRow, lineNumber);
            const std::string_view row = line.substr(i + 1, close - i - 1);
            i = close + 1;
            if (count == FontTable::kMaxRows) return fail(Fault::tooManyRows, lineNumber);
            if (glyphWidth(row) != width) return fail(Fault::rowWidthDiffers, lineNumber);
            if (row.back() != ' ') return fail(Fault::rowDoesNotEndInSpace, lineNumber);
            if (!drawnOnlyWithGlyphCharacters(row))
                return fail(Fault::foreignCharacter, lineNumber);
            if (blankCell && row.find_first_not_of(' ') != std::string_view::npos)
                return fail(Fault::blankCellNotBlank, lineNumber);
            cells[count++] = row;
        }
        if (count != (blankCell ? 1 : rows)) return fail(Fault::wrongRowCount, lineNumber);
        const int slot = c - FontTable::kFirstCode;
        if (seen[slot]) return fail(Fault::glyphTwice, lineNumber);
        seen[slot] = true;
        out.table.cells[slot] = cells;
    }
    for (int code = FontTable::kFirstCode; code <= FontTable::kLastCode; ++code)
        if ((isGlyphCharacter(static_cast<char>(code)) || code == FontTable::kBlankCode) &&
            !seen[code - FontTable::kFirstCode])
            return fail(Fault::glyphMissing, 0);
    return out;
}

// Instantiated with a parsed font's fault: on failure the compiler's message
// shows Font, F and Line.
template <int Font, Fault F, int Line>
constexpr bool fontTableIsSound() {
    static_assert(F == Fault::none, "a glyph table in banner_fonts.inc is malformed: the font, the "
                                    "fault and its line are shown above");
    return true;
}

constexpr ParsedFont kPolice1 = parseFont(kPoliceRendu1Glyphes, 4);
constexpr ParsedFont kPolice2 = parseFont(kPoliceRendu2Glyphes, 6);
constexpr ParsedFont kPolice3 = parseFont(kPoliceRendu3Glyphes, 3);
static_assert(fontTableIsSound<1, kPolice1.fault, kPolice1.line>());
static_assert(fontTableIsSound<2, kPolice2.fault, kPolice2.line>());
static_assert(fontTableIsSound<3, kPolice3.fault, kPolice3.line>());

static_assert(glyphWidth(kPolice1.table.cells[FontTable::kBlankCode - FontTable::kFirstCode][0]) ==
              4);
static_assert(glyphWidth(kPolice2.table.cells[FontTable::kBlankCode - FontTable::kFirstCode][0]) ==
              5);
static_assert(glyphWidth(kPolice3.table.cells[FontTable::kBlankCode - FontTable::kFirstCode][0]) ==
              2);

} // namespace

std::string_view FontTable::cell(int code, int row) const {
    if (code < kFirstCode || code > kLastCode || row < 0 || row >= rows)
        raiseError(kSubscriptOutOfRange);
    return cells[code - kFirstCode][row];
}

FontTable PoliceRendu1() {
    return kPolice1.table;
}
FontTable PoliceRendu2() {
    return kPolice2.table;
}
FontTable PoliceRendu3() {
    return kPolice3.table;
}

} // namespace glw
