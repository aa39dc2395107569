// Picture to text in memory: the rows of the text ConvImgVersASCII would
// write, handed to the caller one by one in UTF-8 with their cells' colours,
// and no box, no file, no event: errors only in glw_error.
#include "object.h"

#include "core/default_glyphs.h"
#include "core/likeness_style.h"
#include "core/picture_reader.h"
#include "core/render_text.h"
#include "video/glyph_masks.h"

#include "glw/cp1252.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

// Each Windows-1252 byte as its UTF-8 sequence.
std::array<std::string, 256> utf8OfBytes() {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b)
        table[static_cast<size_t>(b)] = glw::cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    return table;
}

// The glyphs of a font at a cell's size, drawn once per process: a host that
// renders again at every change (a preview) pays for the font only once.
std::vector<glw::core::GlyphMask> cachedGlyphMasks(const std::u32string& set, int cellWidth,
                                                   int cellHeight, const std::string& family) {
    struct Key {
        std::u32string set;
        int cellWidth, cellHeight;
        std::string family;
        bool operator<(const Key& o) const {
            return std::tie(set, cellWidth, cellHeight, family) <
                   std::tie(o.set, o.cellWidth, o.cellHeight, o.family);
        }
    };
    static std::mutex mutex;
    static std::map<Key, std::vector<glw::core::GlyphMask>> cache;
    const Key key{set, cellWidth, cellHeight, family};
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(key); found != cache.end()) return found->second;
    }
    auto masks = glw::glyphMasks(set, cellWidth, cellHeight, family).masks;
    std::lock_guard lock(mutex);
    // A few fonts and sets at the most in a session; a host that asks for
    // many starts afresh rather than growing without end.
    if (cache.size() >= 16) cache.clear();
    cache.emplace(key, masks);
    return masks;
}

// The rows a picture file last gave, at the size they were decoded. A host
// that renders the same unchanged file again at a size that decodes alike
// (a preview one column wider) scales them from memory instead of decoding
// the file again; the rows, and so the text, are the same. They are the
// whole decoded picture, kept only once every row was read: a crop is cut
// out of them afterwards, so that a change of crop never meets rows cut
// for another (a crop that ends above the bottom reads no further, and
// leaves what was kept as it was).
struct DecodedRows {
    std::string file; // path and identity: device, inode, size, change time
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A 24-megapixel picture decoded whole (72 MB): a PNG, a GIF or a BMP,
// which have no reduced decode, repaints in tens of milliseconds instead of
// a second.
constexpr size_t kMaxRememberedBytes = size_t{96} << 20;

std::mutex rememberedMutex;
std::shared_ptr<const DecodedRows> remembered;

// The file's path and identity, or "" when it cannot be looked at.
std::string identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec);
}

// A source that gives the remembered rows when they fit, and otherwise reads
// the file's and remembers them once all are read.
class RememberingSource : public glw::core::PictureSource {
public:
    RememberingSource(std::unique_ptr<glw::core::PictureSource> inner, std::string path,
                      std::string identity)
        : inner_(std::move(inner)), path_(std::move(path)), identity_(std::move(identity)) {
        pictureWidth_ = inner_->pictureWidth();
        pictureHeight_ = inner_->pictureHeight();
    }
    void begin(int fitWidth, int fitHeight) override {
        inner_->begin(fitWidth, fitHeight);
        width_ = inner_->width();
        height_ = inner_->height();
        reduction_ = inner_->reduction();
        stride_ = static_cast<size_t>(width_) * 3;
        {
            std::lock_guard lock(rememberedMutex);
            if (remembered && remembered->file == identity_ && remembered->width == width_ &&
                remembered->height == height_)
                replay_ = remembered;
        }
        if (!replay_ && stride_ * static_cast<size_t>(height_) <= kMaxRememberedBytes) {
            recording_ = std::make_shared<DecodedRows>();
            recording_->file = identity_;
            recording_->width = width_;
            recording_->height = height_;
            recording_->rgb.reserve(stride_ * static_cast<size_t>(height_));
        }
    }
    void readRow(uint8_t* rgb) override {
        if (replay_) {
            std::memcpy(rgb, replay_->rgb.data() + static_cast<size_t>(row_) * stride_, stride_);
        } else {
            inner_->readRow(rgb);
            if (recording_) recording_->rgb.insert(recording_->rgb.end(), rgb, rgb + stride_);
        }
        if (++row_ == height_ && recording_ && identityOf(path_) == identity_) {
            // The file did not change while it was read.
            std::lock_guard lock(rememberedMutex);
            remembered = std::move(recording_);
        }
    }

private:
    std::unique_ptr<glw::core::PictureSource> inner_;
    std::string path_, identity_;
    size_t stride_ = 0;
    int row_ = 0;
    std::shared_ptr<const DecodedRows> replay_;
    std::shared_ptr<DecodedRows> recording_;
};

// The likeness style the options ask for; false for the conversion's own.
bool styleOf(const glw_render_options& options, glw::core::StyleOptions& style) {
    const std::string name = options.style ? options.style : "";
    if (name.empty()) return false;
    using glw::core::Style;
    if (name == "ramp")
        style.style = Style::Ramp;
    else if (name == "dither")
        style.style = Style::Dither;
    else if (name == "shape")
        style.style = Style::Shape;
    else
        glw::raiseError(glw::kInvalidCall, glw::errorDescription(glw::kInvalidCall) +
                                               " : style inconnu « " + name +
                                               " » (ramp, dither ou shape)");
    style.characters = glw::utf8ToUtf32(options.ramp ? options.ramp : "");
    style.tone.brightness = options.brightness;
    style.tone.contrast = options.contrast == 0 ? 1.0 : options.contrast;
    style.tone.gamma = options.gamma == 0 ? 1.0 : options.gamma;
    style.tone.autoLevels = options.autoLevels != 0;
    style.tone.invert = options.invert != 0;
    style.tone.sharpen = options.sharpen;
    glw::core::checkTone(style.tone);
    style.dither =
        options.orderedDither ? glw::core::Dither::Bayer : glw::core::Dither::FloydSteinberg;
    style.sortByDensity = options.sortRamp != 0 && style.style != Style::Shape;
    if (style.style == Style::Shape || style.sortByDensity) {
        const std::u32string set = !style.characters.empty()     ? style.characters
                                   : style.style == Style::Shape ? glw::core::printableAscii()
                                                                 : glw::core::kLikenessRamp;
        const std::string family =
            options.font && *options.font ? options.font : glw::core::kDefaultGlyphFamily;
        // The default font is built in; another one is drawn by the module.
        const bool builtIn = family == glw::core::kDefaultGlyphFamily &&
                             style.cellWidth == glw::core::kDefaultGlyphWidth &&
                             style.cellHeight == glw::core::kDefaultGlyphHeight &&
                             glw::core::builtInGlyphs(set, style.glyphs);
        if (!builtIn)
            style.glyphs = cachedGlyphMasks(set, style.cellWidth, style.cellHeight, family);
    }
    return true;
}

} // namespace

extern "C" {

int16_t glw_RenderTextSized(const char* path, const void* bytes, int64_t size,
                            const glw_render_options* given, size_t optionsSize, glw_render_row row,
                            void* user, glw_error* err) {
    glw::abi::clearError(err);
    return glw::abi::guard(err, int16_t{GLW_FALSE}, [&]() -> int16_t {
        // The fields the caller's struct holds; those past its end are 0,
        // which leaves each as it is.
        glw_render_options all{};
        if (given) std::memcpy(&all, given, std::min(optionsSize, sizeof all));
        const glw_render_options* options = given ? &all : nullptr;
        if (!options || !row || (!path && !bytes) || (!path && size < 0) || options->columns < 0 ||
            options->maxRows < 0)
            glw::raiseError(glw::kInvalidCall);
        // A file is named in the picture's errors; bytes are the caller's to name.
        const std::string name = path ? path : "";
        const glw::core::PictureInput input =
            path ? glw::core::PictureInput(name)
                 : glw::core::PictureInput(std::span<const uint8_t>(
                       static_cast<const uint8_t*>(bytes), static_cast<size_t>(size)));
        std::unique_ptr<glw::core::PictureSource> source;
        try {
            source = glw::core::openPicture(input);
        } catch (const glw::BasicError& e) {
            throw glw::core::pictureFailure(e, name);
        }
        if (path && options->remember) {
            if (std::string identity = identityOf(name); !identity.empty())
                source = std::make_unique<RememberingSource>(std::move(source), name,
                                                             std::move(identity));
        }
        // The text is made of the crop alone: its size gives the grid.
        const glw::core::Crop crop{options->cropX, options->cropY, options->cropWidth,
                                   options->cropHeight};
        const glw::core::PartSize part =
            glw::core::croppedSize(crop, source->pictureWidth(), source->pictureHeight());
        const int64_t W = part.width, H = part.height;
        const double zoom = options->columns > 0
                                ? glw::core::zoomForColumns(W, H, options->columns,
                                                            options->maxRows, options->heightFactor)
                                : options->zoom;
        const glw::core::TextGrid grid = glw::core::textGridOf(W, H, zoom, options->heightFactor);
        std::vector<int32_t> colours(options->colours ? static_cast<size_t>(grid.columns) : 0);
        auto colourRow = [&](const uint8_t* rgb, int columns) -> const int32_t* {
            if (!options->colours) return nullptr;
            for (int x = 0; x < columns; ++x)
                colours[static_cast<size_t>(x)] =
                    rgb[3 * x] | (rgb[3 * x + 1] << 8) | (rgb[3 * x + 2] << 16);
            return colours.data();
        };

        glw::core::StyleOptions style;
        if (styleOf(*options, style)) {
            const bool complete = glw::core::renderStyledText(
                *source, name, grid, style,
                [&](const glw::core::StyledRow& r) {
                    return row(user, static_cast<int32_t>(r.y), static_cast<int32_t>(r.rows),
                               r.utf8.data(), static_cast<int32_t>(r.utf8.size()),
                               colourRow(r.rgb, r.columns), r.columns) == 0;
                },
                crop);
            return complete ? GLW_TRUE : GLW_FALSE;
        }

        const std::string ramp =
            options->ramp && *options->ramp ? options->ramp : glw::kDefaultRamp;
        glw::core::RenderOptions render;
        render.grid = grid;
        render.crop = crop;
        render.characterOfSum =
            glw::core::charactersBySum(glw::core::rampTable(glw::utf8ToCp1252(ramp)));
        const auto utf8 = utf8OfBytes();
        std::string text;
        const bool complete =
            glw::core::renderText(*source, name, render, [&](const glw::core::TextRow& r) {
                text.clear();
                for (int x = 0; x < r.columns; ++x)
                    text += utf8[static_cast<unsigned char>(r.characters[x])];
                return row(user, static_cast<int32_t>(r.y), static_cast<int32_t>(r.rows),
                           text.c_str(), static_cast<int32_t>(text.size()),
                           colourRow(r.rgb, r.columns), r.columns) == 0;
            });
        return complete ? GLW_TRUE : GLW_FALSE;
    });
}

int16_t glw_RenderText(const char* path, const void* bytes, int64_t size,
                       const glw_render_options* options, glw_render_row row, void* user,
                       glw_error* err) {
    // Callers of this entry were built before the crop: their struct ends
    // with remember.
    return glw_RenderTextSized(path, bytes, size, options,
                               offsetof(glw_render_options, remember) + sizeof(int32_t), row, user,
                               err);
}

} // extern "C"
