#include "render_text.h"

#include "character_lookup.h"
#include "likeness_style.h"
#include "picture_reader.h"
#include "picture_scaler.h"

#include "glw/cp1252.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace glw::core {

namespace {

// The scaled picture may be far larger than any raster (it is never held
// whole), but a row has to fit in memory and the count of characters in a
// 64-bit file.
constexpr int64_t kMaxTextColumns = int64_t{1} << 22;
constexpr int64_t kMaxTextRows = int64_t{1} << 30;
constexpr int64_t kMaxTextCharacters = int64_t{1} << 36;

// The sink asked to stop.
struct Stopped {};

// Rows of the scaled picture to rows of text.
class RowMapper {
public:
    RowMapper(const RenderOptions& options, const TextRowSink& sink)
        : options_(options), sink_(sink), characters_(options.characterOfSum),
          chars_(static_cast<size_t>(options.grid.columns)),
          levels_(options.levels ? static_cast<size_t>(options.grid.columns) : 0) {}

    void operator()(int y, const uint8_t* rgb) {
        const auto columns = static_cast<size_t>(options_.grid.columns);
        characters_.map(rgb, columns, chars_.data());
        if (options_.levels)
            for (size_t x = 0; x < columns; ++x)
                levels_[x] = levelOfSum(rgb[3 * x] + rgb[3 * x + 1] + rgb[3 * x + 2]);
        TextRow row;
        row.y = y;
        row.rows = options_.grid.rows;
        row.columns = static_cast<int>(columns);
        row.characters = chars_.data();
        row.levels = options_.levels ? levels_.data() : nullptr;
        row.rgb = rgb;
        if (!sink_(row)) throw Stopped{};
    }

private:
    const RenderOptions& options_;
    const TextRowSink& sink_;
    const CharacterLookup characters_;
    std::vector<char> chars_;
    std::vector<uint8_t> levels_;
};

// The fit of the part, as the fit of the whole picture at the part's scale:
// fit x whole / part, rounded up, within an int.
int fitOfWhole(int fit, int64_t whole, int64_t part) {
    if (fit <= 0 || part <= 0 || part >= whole) return fit;
    const int64_t scaled = (int64_t{fit} * whole + part - 1) / part;
    return static_cast<int>(std::min<int64_t>(scaled, std::numeric_limits<int>::max()));
}

// Decodes the source for a target of width x height and scales the crop
// there, every target row to the sink. The decoder is told the crop fits
// fitWidth x fitHeight (width x height unless the target is blurred
// anyway). A failure of the reader names the picture.
void scaleSource(PictureSource& source, const std::string& name, const Crop& crop, int width,
                 int height, const RowScaler::Sink& sink, int fitWidth = -1, int fitHeight = -1) {
    const int64_t W = source.pictureWidth(), H = source.pictureHeight();
    const PartSize part = croppedSize(crop, W, H);
    try {
        // An interlaced picture is read whole here.
        source.begin(fitOfWhole(fitWidth < 0 ? width : fitWidth, W, part.width),
                     fitOfWhole(fitHeight < 0 ? height : fitHeight, H, part.height));
    } catch (const BasicError& e) {
        throw pictureFailure(e, name);
    }
    const Crop cut = crop.whole()
                         ? Crop{0, 0, source.width(), source.height()}
                         : decodedCrop(crop, source.reduction(), source.width(), source.height());
    RowScaler scaler(static_cast<int>(cut.width), static_cast<int>(cut.height), width, height,
                     ScaleFilter::Smooth, sink);
    SourceRow row(static_cast<size_t>(source.width()) * 3);
    const int64_t end = cut.y + cut.height;
    for (int64_t y = 0; y < end; ++y) {
        try {
            source.readRow(row.data());
        } catch (const BasicError& e) {
            throw pictureFailure(e, name);
        }
        if (y >= cut.y) scaler.push(row.data() + cut.x * 3);
    }
}

void checkGrid(const TextGrid& grid) {
    if (grid.columns < 0 || grid.rows < 0 || grid.columns > kMaxTextColumns ||
        grid.rows > kMaxTextRows)
        raiseError(kOutOfMemory);
}

} // namespace

std::array<char, 256> rampTable(const std::string& cp1252Ramp) {
    std::array<char, 256> table{};
    // The ramp's length is a 16-bit count.
    if (cp1252Ramp.size() > 32767) raiseError(kOverflow);
    const int n = static_cast<int>(cp1252Ramp.size());
    if (n == 0) return table;
    // One more than the whole quotient: the lightest characters of a long
    // ramp get no level at all.
    const int bucket = std::min(256 / n + 1, 256);
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = cp1252Ramp[static_cast<size_t>(i / bucket)];
    return table;
}

std::array<char, 766> charactersBySum(const std::array<char, 256>& byLevel) {
    std::array<char, 766> table{};
    for (int s = 0; s <= 765; ++s)
        table[static_cast<size_t>(s)] = byLevel[levelOfSum(s)];
    return table;
}

TextGrid textGridOf(int64_t W, int64_t H, double zoom, double heightFactor) {
    double d = heightFactor;
    if (d == -1.0) d = 1.0;
    if (d == 0.69) d = 0.695652173913043;
    // The zoom must be greater than 0; a negative height is a size no text
    // can have.
    if (!(zoom > 0) || !std::isfinite(zoom) || !std::isfinite(d)) raiseError(kInvalidPropertyValue);
    const double targetW = static_cast<double>(W) * zoom;
    const double targetH = static_cast<double>(H) * zoom * d;
    if (targetH < 0) raiseError(kInvalidPropertyValue);
    // A factor of 0 would make a text of no line at all, reported as done.
    if (d == 0)
        raiseError(kInvalidPropertyValue, errorDescription(kInvalidPropertyValue) +
                                              " : facteur de hauteur 0 (aucune ligne)");
    if (targetW > kMaxTextColumns + 1 || targetH > kMaxTextRows + 1) raiseError(kOutOfMemory);
    const int64_t Wp = std::llround(targetW), Hp = std::llround(targetH);
    if (Wp > kMaxTextColumns || Hp > kMaxTextRows || Wp * Hp > kMaxTextCharacters)
        raiseError(kOutOfMemory);
    return {Wp, Hp};
}

PartSize croppedSize(const Crop& crop, int64_t W, int64_t H) {
    if (crop.whole()) return {W, H};
    const auto refuse = [](const std::string& why) {
        raiseError(kInvalidPropertyValue,
                   errorDescription(kInvalidPropertyValue) + " : recadrage " + why);
    };
    const std::string rect = std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                             std::to_string(crop.width) + "," + std::to_string(crop.height);
    if (crop.width < 0 || crop.height < 0) refuse(rect + " de largeur ou de hauteur négative");
    if (crop.width == 0 || crop.height == 0) refuse(rect + " vide (largeur ou hauteur 0)");
    if (crop.x < 0 || crop.y < 0) refuse(rect + " à une position négative");
    // Each term is checked alone: the sums cannot overflow.
    if (crop.x >= W || crop.y >= H || crop.width > W - crop.x || crop.height > H - crop.y)
        refuse(rect + " hors de l'image, qui fait " + std::to_string(W) + " x " +
               std::to_string(H) + " pixels");
    return {crop.width, crop.height};
}

Crop decodedCrop(const Crop& crop, int reduction, int decodedWidth, int decodedHeight) {
    const int64_t r = std::max(reduction, 1);
    const auto edge = [r](int64_t e) { return (e + r / 2) / r; };
    const auto span = [&](int64_t from, int64_t length, int64_t size, int64_t& first,
                          int64_t& count) {
        first = std::min(edge(from), size - 1);
        const int64_t last = std::min(std::max(edge(from + length), first + 1), size);
        count = last - first;
    };
    Crop out;
    span(crop.x, crop.width, decodedWidth, out.x, out.width);
    span(crop.y, crop.height, decodedHeight, out.y, out.height);
    return out;
}

double zoomForColumns(int64_t W, int64_t H, int64_t columns, int64_t maxRows, double heightFactor) {
    const double d = heightFactor == -1.0 ? 1.0 : heightFactor == 0.69 ? 16.0 / 23 : heightFactor;
    if (W <= 0) return 1.0;
    double zoom = static_cast<double>(columns) / static_cast<double>(W);
    if (maxRows > 0 && H > 0)
        zoom = std::min(zoom, static_cast<double>(maxRows) / (static_cast<double>(H) * d));
    return zoom;
}

PictureFailure pictureFailure(const BasicError& error, const std::string& name) {
    if (error.number() != kInvalidPicture || name.empty()) return {error};
    return {BasicError(error.number(), std::string(error.what()) + " : " + name)};
}

bool renderText(PictureSource& source, const std::string& name, const RenderOptions& options,
                const TextRowSink& sink) {
    checkGrid(options.grid);
    RowMapper mapper(options, sink);
    try {
        scaleSource(source, name, options.crop, static_cast<int>(options.grid.columns),
                    static_cast<int>(options.grid.rows),
                    [&](int y, const uint8_t* rgb) { mapper(y, rgb); });
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

bool renderText(const uint8_t* rgb, int width, int height, size_t stride,
                const RenderOptions& options, const TextRowSink& sink) {
    checkGrid(options.grid);
    const auto columns = static_cast<int>(options.grid.columns);
    const auto rows = static_cast<int>(options.grid.rows);
    RowMapper mapper(options, sink);
    RowScaler scaler(width, height, columns, rows, ScaleFilter::Smooth,
                     [&](int y, const uint8_t* scaled) { mapper(y, scaled); });
    try {
        for (int y = 0; y < height; ++y)
            scaler.push(rgb + static_cast<size_t>(y) * stride);
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

namespace {

// The scaled picture of a style, to rows for the sink.
bool styledRows(StyleInput& input, int rows, const StyleOptions& style, const StyledRowSink& sink) {
    std::string utf8;
    try {
        input.render(style, [&](int y, const std::u32string& text, const uint8_t* colours) {
            utf8 = utf32ToUtf8(text);
            StyledRow out;
            out.y = y;
            out.rows = rows;
            out.columns = static_cast<int>(text.size());
            out.text = text;
            out.utf8 = utf8;
            out.rgb = colours;
            if (!sink(out)) throw Stopped{};
        });
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

struct StyledSize {
    int columns, rows, width, height;
};

StyledSize styledSize(const TextGrid& grid, const StyleOptions& style) {
    checkGrid(grid);
    checkStyleSize(style, grid.columns, grid.rows);
    const CellSamples cell = samplesPerCell(style);
    StyledSize size;
    size.columns = static_cast<int>(grid.columns);
    size.rows = static_cast<int>(grid.rows);
    size.width = size.columns * cell.width;
    size.height = size.rows * cell.height;
    return size;
}

} // namespace

bool renderStyledText(PictureSource& source, const std::string& name, const TextGrid& grid,
                      const StyleOptions& style, const StyledRowSink& sink, const Crop& crop) {
    const StyledSize size = styledSize(grid, style);
    StyleInput input(size.columns, size.rows, style);
    // Shapes blur their samples by most of a sample's width: a decode of
    // nine tenths of them or more shows them all they can see (a 6000-pixel
    // photograph at 200 columns decodes at an eighth, 750 pixels for 800
    // samples, in place of a quarter).
    const bool blurred = style.style == Style::Shape;
    const auto fit = [&](int samples) { return blurred ? (samples * 9 + 19) / 20 : samples; };
    scaleSource(
        source, name, crop, size.width, size.height,
        [&](int y, const uint8_t* rgb) { input.addRow(y, rgb); }, fit(size.width),
        fit(size.height));
    return styledRows(input, size.rows, style, sink);
}

bool renderStyledText(const uint8_t* rgb, int width, int height, size_t stride,
                      const TextGrid& grid, const StyleOptions& style, const StyledRowSink& sink) {
    const StyledSize size = styledSize(grid, style);
    StyleInput input(size.columns, size.rows, style);
    RowScaler scaler(width, height, size.width, size.height, ScaleFilter::Smooth,
                     [&](int y, const uint8_t* scaledRow) { input.addRow(y, scaledRow); });
    for (int y = 0; y < height; ++y)
        scaler.push(rgb + static_cast<size_t>(y) * stride);
    return styledRows(input, size.rows, style, sink);
}

} // namespace glw::core
