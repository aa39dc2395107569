// Picture to text in memory: a picture, read row by row by its reader, is
// scaled to the text's grid and each cell's pixel picks a character of the
// ramp by its brightness. Every row of characters goes to a sink as soon as
// it exists, with the cells' levels and colours, and the sink may stop the
// run. The text file of the picture to text conversion, the cell colours of
// coloured text, the frames of an ASCII-art video and the engine's
// in-memory entry all come from this one loop.
#pragma once

#include "glw/default_ramp.h"
#include "glw/errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace glw::core {

struct StyleOptions;
class PictureSource;

// The brightness level of a pixel: the mean of its red, green and blue,
// rounded. (sum / 3) never ends in one half, so rounding it is (sum + 1) / 3.
constexpr uint8_t levelOfSum(int sum) {
    return static_cast<uint8_t>((sum + 1) / 3);
}
// The level of a colour 0x00BBGGRR.
constexpr uint8_t levelOfColour(int32_t colour) {
    const auto c = static_cast<uint32_t>(colour);
    return levelOfSum(static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)));
}

// Level (0 to 255) -> character, from a ramp of Windows-1252 bytes, darkest
// first: each character takes a run of 256 / n + 1 levels, so that the
// lightest characters of a long ramp get none; an empty ramp gives NUL
// everywhere. Raises 6 (overflow) for a ramp of more than 32767 bytes.
std::array<char, 256> rampTable(const std::string& cp1252Ramp);

// Sum of red, green and blue (0 to 765) -> character: the level depends on
// the sum alone.
std::array<char, 766> charactersBySum(const std::array<char, 256>& byLevel);

// The size of a text in characters.
struct TextGrid {
    int64_t columns = 0, rows = 0;
};

// The text's size for a W x H picture: W x zoom columns and H x zoom x d
// lines, whole, with d the height factor except that -1 stands for 1 and
// 0.69 for 16/23. Raises 380 for a zoom not above 0, a negative height or a
// factor of 0, 7 for a text too large to hold.
TextGrid textGridOf(int64_t W, int64_t H, double zoom, double heightFactor);

// A rectangle of the picture, in its own pixels, that the text is made of
// alone: the rows above it are read and dropped, the rows below are not
// read at all, and each row is cut to its columns before it is scaled.
// All four 0 stand for the whole picture.
struct Crop {
    int64_t x = 0, y = 0, width = 0, height = 0;
    bool whole() const { return x == 0 && y == 0 && width == 0 && height == 0; }
};

// The size of the part of a W x H picture the crop keeps (the picture's own
// for the whole picture): what textGridOf and zoomForColumns are given.
// Raises 380 with the reason, in French, for a rectangle that is empty, has
// a negative position or size, or does not lie wholly inside the picture.
struct PartSize {
    int64_t width = 0, height = 0;
};
PartSize croppedSize(const Crop& crop, int64_t W, int64_t H);

// The crop in the pixels of a picture decoded at 1/reduction of its size
// (decodedWidth x decodedHeight): each edge divided by the reduction and
// rounded to the nearest decoded pixel, halves up ((e + r / 2) / r), at
// least one pixel across and down, inside the decoded picture. The part is
// then the crop exactly when its edges lie on multiples of the reduction,
// and otherwise off by at most half a decoded pixel at each edge (the
// decode is never below two decoded pixels a target pixel, so less than a
// quarter of a character).
Crop decodedCrop(const Crop& crop, int reduction, int decodedWidth, int decodedHeight);

// The zoom that gives a W x H picture `columns` characters a line (and, when
// maxRows is above 0, at most that many lines), for the same height factor.
double zoomForColumns(int64_t W, int64_t H, int64_t columns, int64_t maxRows, double heightFactor);

// One row of the text, as the sink receives it. The pointers are valid
// during the call only.
struct TextRow {
    int64_t y = 0;          // 0 for the top row
    int64_t rows = 0;       // the text's rows
    int columns = 0;        // characters in this row
    const char* characters; // Windows-1252 bytes, no line end
    const uint8_t* levels;  // each cell's brightness level, when asked for
    const uint8_t* rgb;     // each cell's colour: red, green, blue
};

// Returns false to stop the run after this row.
using TextRowSink = std::function<bool(const TextRow&)>;

struct RenderOptions {
    TextGrid grid; // of the crop's size (croppedSize)
    Crop crop;
    std::array<char, 766> characterOfSum{};
    bool levels = false; // fill TextRow::levels
};

// A failure of the picture itself (damaged, cut short): the rows given so
// far are worth nothing. An invalid picture is named in the message, as
// every file error is: "Image incorrecte (fichier tronqué) : photo.jpg"
// (an empty name leaves the message as the reader gave it).
struct PictureFailure {
    BasicError error;
};
PictureFailure pictureFailure(const BasicError& error, const std::string& name);

// Decodes the source (begun here, for the grid's size), cuts the crop out
// of it, scales that to the grid and hands each row to the sink, top
// first. The decoder is told the size the whole picture would have at the
// crop's scale, so that a JPEG of which a small part is kept is decoded as
// small as that part allows (decodedCrop). Raises 380 for a crop that is
// not inside the picture, before anything is decoded. True when every row went
// out, false when the sink stopped the run. A failure of the reader raises
// PictureFailure naming the picture; anything the sink raises passes
// through as it is.
bool renderText(PictureSource& source, const std::string& name, const RenderOptions& options,
                const TextRowSink& sink);

// The same from a picture in memory: width x height pixels of red, green,
// blue, rows of stride bytes, top first (a video's frame).
bool renderText(const uint8_t* rgb, int width, int height, size_t stride,
                const RenderOptions& options, const TextRowSink& sink);

// One row of a text in a likeness style: its characters in UTF-8 and each
// cell's colour (red, green, blue). Valid during the call only.
struct StyledRow {
    int64_t y = 0, rows = 0;
    int columns = 0;
    std::u32string_view text;
    std::string_view utf8; // the same characters
    const uint8_t* rgb;
};
using StyledRowSink = std::function<bool(const StyledRow&)>;

// The picture in one of the likeness styles (likeness_style.h, with the
// glyphs a shape style needs already in the options): scaled to the style's
// samples per character and held whole, which checkStyleSize bounds before
// anything is decoded, then rendered row by row. True when every row went
// out, false when the sink stopped; the reader's failures raise
// PictureFailure as above. With a crop, the grid is the crop's.
bool renderStyledText(PictureSource& source, const std::string& name, const TextGrid& grid,
                      const StyleOptions& style, const StyledRowSink& sink, const Crop& crop = {});
// The same from a picture in memory (a video's frame), as renderText.
bool renderStyledText(const uint8_t* rgb, int width, int height, size_t stride,
                      const TextGrid& grid, const StyleOptions& style, const StyledRowSink& sink);

} // namespace glw::core
