#include "ascii_video.h"

#include "application/application.h"
#include "application/image_to_text.h"
#include "avi_errors.h"
#include "compression.h"
#include "core/likeness_style.h"
#include "core/render_text.h"
#include "glyph_cache.h"
#include "glyph_masks.h"
#include "video_messages.h"
#include "video_module_client.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"
#include "glw/settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace glw {

namespace {

std::string quoted(const std::string& path) {
    return "« " + path + " »";
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// ---- What the run needs, settled before the first frame ----

// The container the output's name asks for; "" for none of them.
std::string containerOfName(const std::string& out) {
    const auto dot = out.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower(out.substr(dot));
    if (ext == ".avi") return "avi";
    if (ext == ".mkv") return "matroska";
    if (ext == ".mp4") return "mp4";
    if (ext == ".webm") return "webm";
    return {};
}

std::string containerLabel(const std::string& container) {
    if (container == "matroska") return "MKV";
    if (container == "mp4") return "MP4";
    if (container == "webm") return "WebM";
    return "AVI";
}

int evenUp(int64_t v) {
    return static_cast<int>(v + (v & 1));
}

// A rate as a fraction: whole rates exactly, others to a thousandth.
void rateOf(double fps, int32_t& num, int32_t& den) {
    if (std::fabs(fps - std::round(fps)) < 1e-9) {
        num = static_cast<int32_t>(std::lround(fps));
        den = 1;
        return;
    }
    num = static_cast<int32_t>(std::lround(fps * 1000));
    den = 1000;
    const int32_t g = std::gcd(num, den);
    num /= g;
    den /= g;
}

size_t strideOf(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

[[noreturn]] void readerFailed(int32_t outcome, const std::string& in) {
    if (outcome == av::kAviErrUnsupported)
        raiseError(kBadFileFormat,
                   "Le fichier " + quoted(in) + " ne contient aucune image vidéo à convertir");
    if (outcome == av::kAviErrNoCompressor)
        raiseError(kBadFileFormat,
                   "Aucun décodeur sur cette machine pour la vidéo de " + quoted(in));
    if (outcome == av::kAviErrBadFormat)
        raiseError(kBadFileFormat,
                   "Les images de " + quoted(in) +
                       " n'ont pas de taille utilisable (au plus 8192 x 8192, et au-delà de "
                       "2048 x 1024 pixels, 16 pixels par octet du fichier)");
    raiseError(kBadFileFormat, "Le fichier " + quoted(in) +
                                   " n'est pas une vidéo ni une image que Glyphwright sait lire");
}

[[noreturn]] void writerFailed(int32_t outcome, const std::string& out, const std::string& codec,
                               int width, int height) {
    if (outcome == av::kAviErrBadFormat)
        raiseError(kBadFileFormat, "Le codec « " + codec + " » refuse des images de " +
                                       std::to_string(width) + " x " + std::to_string(height) +
                                       " pixels ; choisissez-en un autre (--codec)");
    if (outcome == av::kAviErrNoCompressor)
        raiseError(kBadFileFormat, "Le codec « " + codec + " » est absent de cette machine");
    if (outcome == av::kAviErrMemory) raiseError(kOutOfMemory);
    raiseError(kPathFileAccess, errorDescription(kPathFileAccess) + " : écriture de la vidéo " +
                                    quoted(out) + " impossible (disque plein ?)");
}

// ---- The pipeline's frames ----

struct Slot {
    // Reading: the decoder fills it; Held: decoded, waiting for the next
    // frame's time to know how many output frames show it.
    enum State { Free, Reading, Held, Decoded, Drawing, Drawn };
    State state = Free;
    int64_t sequence = -1;    // rank among the frames drawn
    int64_t repeat = 0;       // output frames that show it
    int64_t sourceIndex = -1; // its rank in the source
    // Not cleared first: every byte is written before it is read.
    std::unique_ptr<uint8_t[]> source, picture;
};

// When output frames are shown: frame k at k / rate seconds.
struct OutputClock {
    int32_t rateNum, rateDen;
    double sourceFrame; // a source frame's duration when it says none
    // Output frames shown before a time: those with k / rate < seconds. A
    // time a container rounded (to the millisecond in Matroska) still falls
    // on the output frame it meant.
    int64_t framesBefore(double seconds) const {
        const double rate = double(rateNum) / rateDen;
        const double slack = std::min(0.25, 0.0015 * rate);
        return std::max<int64_t>(0, static_cast<int64_t>(std::ceil(seconds * rate - slack)));
    }
};

// What every worker reads and never changes.
struct Drawing {
    int srcW, srcH, columns, rows;
    int pictureW, pictureH;
    size_t srcStride, pictureStride;
    const GlyphCache* glyphs;
    // The byte each character is drawn from.
    const GlyphSlots* slots;
    std::array<char, 766> characterOfSum;
    std::array<int32_t, 256> colourOfLevel; // unused in mode 7
    int32_t background;
    bool randomColours;
    const AsciiFrameText* frameText;
    // A likeness style, or null for the conversion's own text.
    const core::StyleOptions* style = nullptr;
    // Drawn straight into the encoder's 4:2:0 planes (Y at pictureW, U and
    // V at half the width and height), of full or video range, instead of
    // 24-bit rows.
    bool yuv = false, fullRange = true;
    size_t pictureBytes() const {
        return yuv ? size_t(pictureW) * pictureH + 2 * size_t(pictureW / 2) * (pictureH / 2)
                   : pictureStride * pictureH;
    }
};

void putColour(uint8_t* bgr, int32_t colour) {
    bgr[0] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    bgr[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    bgr[2] = static_cast<uint8_t>(colour & 0xFF);
}

// One frame: the source to characters and levels, then the characters drawn.
// The cells of one worker, as drawn: a character's coverage blended from
// the paper's colour to the ink's, for each character and brightness level
// met so far (the ink is the level's colour), so that drawing a frame copies
// rows of pixels.
class Tiles {
public:
    // A cell in 4:2:0 planes: its brightness at each pixel, and for each
    // parity of its corner (x odd, y odd) the sums of the colour
    // differences of its pixels over the 2 x 2 blocks they fall in, which
    // the cells sharing a block complete.
    struct Yuv {
        std::vector<uint8_t> y;
        std::array<std::vector<uint16_t>, 4> u, v; // by (y parity) * 2 + (x parity)
    };

    explicit Tiles(const Drawing& d)
        : d_(d), cw_(d.glyphs->cellWidth()), ch_(d.glyphs->cellHeight()),
          bytes_(static_cast<size_t>(cw_) * ch_ * 3), made_(d.yuv ? 0 : 256 * 256),
          madeYuv_(d.yuv ? 256 * 256 : 0), scratch_(bytes_) {}

    const uint8_t* of(unsigned char code, uint8_t level) {
        auto& tile = made_[size_t{code} * 256 + level];
        if (tile.empty()) {
            tile.resize(bytes_);
            paint(tile.data(), d_.glyphs->mask(code), d_.colourOfLevel[level]);
        }
        return tile.data();
    }
    // A colour drawn once (mode 7): blended into a scratch tile.
    const uint8_t* blend(const uint8_t* mask, int32_t colour) {
        paint(scratch_.data(), mask, colour);
        return scratch_.data();
    }
    const Yuv& yuvOf(unsigned char code, uint8_t level) {
        auto& tile = madeYuv_[size_t{code} * 256 + level];
        if (!tile) {
            tile = std::make_unique<Yuv>();
            paint(scratch_.data(), d_.glyphs->mask(code), d_.colourOfLevel[level]);
            toYuv(scratch_.data(), *tile);
        }
        return *tile;
    }
    const Yuv& yuvBlend(const uint8_t* mask, int32_t colour) {
        paint(scratch_.data(), mask, colour);
        toYuv(scratch_.data(), scratchYuv_);
        return scratchYuv_;
    }
    // Brightness and colour differences of a 24-bit pixel (BT.601, of full
    // or video range).
    void convert(const uint8_t* bgr, uint8_t& y, int& u, int& v) const {
        const double b = bgr[0], g = bgr[1], r = bgr[2];
        long yy = 0;
        if (d_.fullRange) {
            yy = std::lround(0.299 * r + 0.587 * g + 0.114 * b);
            u = static_cast<int>(std::lround(-0.168736 * r - 0.331264 * g + 0.5 * b + 128));
            v = static_cast<int>(std::lround(0.5 * r - 0.418688 * g - 0.081312 * b + 128));
        } else {
            yy = std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
            u = static_cast<int>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
            v = static_cast<int>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
        }
        y = static_cast<uint8_t>(std::clamp<long>(yy, 0, 255));
        u = std::clamp(u, 0, 255);
        v = std::clamp(v, 0, 255);
    }

private:
    void paint(uint8_t* px, const uint8_t* mask, int32_t colour) const {
        uint8_t fg[3], bg[3];
        putColour(fg, colour);
        putColour(bg, d_.background);
        for (int i = 0; i < cw_ * ch_; ++i, px += 3) {
            const int a = mask ? mask[i] : 0;
            for (int k = 0; k < 3; ++k)
                px[k] =
                    a == 0
                        ? bg[k]
                        : static_cast<uint8_t>(
                              bg[k] + ((fg[k] - bg[k]) * a + (fg[k] >= bg[k] ? 127 : -127)) / 255);
        }
    }
    void toYuv(const uint8_t* bgr, Yuv& out) const {
        out.y.resize(static_cast<size_t>(cw_) * ch_);
        for (int parity = 0; parity < 4; ++parity) {
            const int px = parity & 1, py = parity >> 1;
            const int bw = (cw_ + px + 1) / 2, bh = (ch_ + py + 1) / 2;
            out.u[parity].assign(static_cast<size_t>(bw) * bh, 0);
            out.v[parity].assign(static_cast<size_t>(bw) * bh, 0);
        }
        for (int y = 0; y < ch_; ++y)
            for (int x = 0; x < cw_; ++x) {
                int u = 0, v = 0;
                const size_t at = static_cast<size_t>(y) * cw_ + x;
                convert(bgr + 3 * at, out.y[at], u, v);
                for (int parity = 0; parity < 4; ++parity) {
                    const int px = parity & 1, py = parity >> 1;
                    const int bw = (cw_ + px + 1) / 2;
                    const size_t block = static_cast<size_t>((y + py) / 2) * bw + (x + px) / 2;
                    out.u[parity][block] = static_cast<uint16_t>(out.u[parity][block] + u);
                    out.v[parity][block] = static_cast<uint16_t>(out.v[parity][block] + v);
                }
            }
    }

    const Drawing& d_;
    int cw_, ch_;
    size_t bytes_;
    std::vector<std::vector<uint8_t>> made_;
    std::vector<std::unique_ptr<Yuv>> madeYuv_;
    std::vector<uint8_t> scratch_;
    Yuv scratchYuv_;
};

// A frame's characters drawn into 4:2:0 planes: the brightness copied from
// the cells' tiles, the colour summed over each 2 x 2 block from the cells
// (and padding) it covers, then averaged. No conversion of the picture.
void drawYuv(const Drawing& d, Application& colours, Tiles& tiles, Slot& slot,
             const std::vector<char>& chars, const std::vector<uint8_t>& levels,
             std::vector<uint16_t>& sums) {
    const int cw = d.glyphs->cellWidth(), ch = d.glyphs->cellHeight();
    const int w = d.pictureW, h = d.pictureH, wHalf = w / 2, hHalf = h / 2;
    uint8_t* yPlane = slot.picture.get();
    uint8_t* uPlane = yPlane + size_t(w) * h;
    const size_t half = size_t(wHalf) * hHalf;
    uint8_t* vPlane = uPlane + half;
    sums.assign(2 * half, 0);
    uint16_t* uSum = sums.data();
    uint16_t* vSum = uSum + half;
    uint8_t bgBgr[3], bgY = 0;
    int bgU = 0, bgV = 0;
    putColour(bgBgr, d.background);
    tiles.convert(bgBgr, bgY, bgU, bgV);
    // The padding to even sizes, right and below the cells.
    const int cellsW = d.columns * cw, cellsH = d.rows * ch;
    for (int y = 0; y < h; ++y)
        for (int x = y < cellsH ? cellsW : 0; x < w; ++x) {
            yPlane[size_t(y) * w + x] = bgY;
            const size_t block = size_t(y / 2) * wHalf + x / 2;
            uSum[block] = static_cast<uint16_t>(uSum[block] + bgU);
            vSum[block] = static_cast<uint16_t>(vSum[block] + bgV);
        }
    for (int ty = 0; ty < d.rows; ++ty) {
        const int y0 = ty * ch, py = y0 & 1;
        for (int tx = 0; tx < d.columns; ++tx) {
            const size_t cell = static_cast<size_t>(ty) * d.columns + tx;
            const auto code = static_cast<unsigned char>(chars[cell]);
            const uint8_t* mask = d.glyphs->mask(code);
            const Tiles::Yuv& tile = d.randomColours && mask
                                         ? tiles.yuvBlend(mask, colours.ConvCoul(levels[cell], 7))
                                         : tiles.yuvOf(code, levels[cell]);
            const int x0 = tx * cw, px = x0 & 1;
            for (int y = 0; y < ch; ++y)
                std::memcpy(yPlane + size_t(y0 + y) * w + x0, tile.y.data() + size_t(y) * cw,
                            size_t(cw));
            const int parity = py * 2 + px;
            const int bw = (cw + px + 1) / 2, bh = (ch + py + 1) / 2;
            const uint16_t* tu = tile.u[size_t(parity)].data();
            const uint16_t* tv = tile.v[size_t(parity)].data();
            for (int j = 0; j < bh; ++j) {
                const size_t row = size_t(y0 / 2 + j) * wHalf + x0 / 2;
                for (int i = 0; i < bw; ++i) {
                    uSum[row + i] = static_cast<uint16_t>(uSum[row + i] + tu[j * bw + i]);
                    vSum[row + i] = static_cast<uint16_t>(vSum[row + i] + tv[j * bw + i]);
                }
            }
        }
    }
    for (size_t i = 0; i < half; ++i) {
        uPlane[i] = static_cast<uint8_t>((uSum[i] + 2) >> 2);
        vPlane[i] = static_cast<uint8_t>((vSum[i] + 2) >> 2);
    }
}

void drawFrame(const Drawing& d, Application& colours, Tiles& tiles, Slot& slot,
               std::vector<char>& chars, std::vector<uint8_t>& levels,
               std::vector<uint16_t>& sums) {
    const size_t cells = static_cast<size_t>(d.columns) * d.rows;
    chars.resize(cells);
    levels.resize(cells);
    if (d.style) {
        // The decoder gives blue, green, red; a style weighs the channels
        // apart (a grey level, cell colours), so it gets red, green, blue.
        std::vector<uint8_t> rgb(d.srcStride * d.srcH);
        for (int y = 0; y < d.srcH; ++y) {
            const uint8_t* from = slot.source.get() + static_cast<size_t>(y) * d.srcStride;
            uint8_t* to = rgb.data() + static_cast<size_t>(y) * d.srcStride;
            for (int x = 0; x < d.srcW; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        // Each character is drawn from its byte's glyph.
        core::renderStyledText(rgb.data(), d.srcW, d.srcH, d.srcStride, {d.columns, d.rows},
                               *d.style, [&](const core::StyledRow& row) {
                                   const size_t at = static_cast<size_t>(row.y) * d.columns;
                                   for (int x = 0; x < d.columns; ++x) {
                                       chars[at + x] = static_cast<char>(d.slots->of(row.text[x]));
                                       const uint8_t* c = row.rgb + 3 * x;
                                       levels[at + x] = core::levelOfSum(c[0] + c[1] + c[2]);
                                   }
                                   return true;
                               });
    } else {
        core::RenderOptions options;
        options.grid = {d.columns, d.rows};
        options.characterOfSum = d.characterOfSum;
        options.levels = true;
        core::renderText(slot.source.get(), d.srcW, d.srcH, d.srcStride, options,
                         [&](const core::TextRow& row) {
                             const size_t at = static_cast<size_t>(row.y) * d.columns;
                             std::copy_n(row.characters, d.columns, chars.data() + at);
                             std::copy_n(row.levels, d.columns, levels.data() + at);
                             return true;
                         });
    }
    if (d.frameText && *d.frameText) {
        std::string text;
        text.reserve(cells + 2 * static_cast<size_t>(d.rows));
        for (int y = 0; y < d.rows; ++y) {
            const char* row = chars.data() + static_cast<size_t>(y) * d.columns;
            for (int x = 0; x < d.columns; ++x)
                text += d.slots->textByte(static_cast<unsigned char>(row[x]));
            text += "\r\n";
        }
        (*d.frameText)(slot.sourceIndex, text);
    }

    if (d.yuv) {
        drawYuv(d, colours, tiles, slot, chars, levels, sums);
        return;
    }
    const int cw = d.glyphs->cellWidth(), ch = d.glyphs->cellHeight();
    const size_t tileRow = static_cast<size_t>(cw) * 3;
    uint8_t bg[3];
    putColour(bg, d.background);
    // The padding to even sizes, right and below the cells.
    const int cellsW = d.columns * cw, cellsH = d.rows * ch;
    for (int y = 0; y < d.pictureH; ++y) {
        uint8_t* row = slot.picture.get() + y * d.pictureStride;
        for (int x = y < cellsH ? cellsW : 0; x < d.pictureW; ++x) {
            row[3 * x] = bg[0];
            row[3 * x + 1] = bg[1];
            row[3 * x + 2] = bg[2];
        }
    }
    for (int ty = 0; ty < d.rows; ++ty) {
        for (int tx = 0; tx < d.columns; ++tx) {
            const size_t cell = static_cast<size_t>(ty) * d.columns + tx;
            const auto code = static_cast<unsigned char>(chars[cell]);
            const uint8_t level = levels[cell];
            uint8_t* corner = slot.picture.get() + static_cast<size_t>(ty) * ch * d.pictureStride +
                              static_cast<size_t>(tx) * tileRow;
            // Each character in each colour is blended once, then copied;
            // a colour drawn at random is drawn for an inked cell only.
            const uint8_t* mask = d.glyphs->mask(code);
            const uint8_t* tile = d.randomColours && mask
                                      ? tiles.blend(mask, colours.ConvCoul(level, 7))
                                      : tiles.of(code, level);
            for (int y = 0; y < ch; ++y)
                std::memcpy(corner + static_cast<size_t>(y) * d.pictureStride,
                            tile + static_cast<size_t>(y) * tileRow, tileRow);
        }
    }
}

class Pipeline {
public:
    Pipeline(ModuleMediaReader& reader, const Drawing& drawing, const OutputClock& clock,
             int workers, int slots)
        : reader_(reader), drawing_(drawing), clock_(clock), slots_(static_cast<size_t>(slots)) {
        for (auto& s : slots_) {
            s.source.reset(new uint8_t[drawing.srcStride * drawing.srcH]);
            s.picture.reset(new uint8_t[drawing.pictureBytes()]);
        }
        threads_.emplace_back([this] { guard([this] { decode(); }); });
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { guard([this] { work(); }); });
    }
    ~Pipeline() { stop(); }

    // The next frame in order, drawn (shown slot->repeat times); null after
    // the last one. Rethrows a failure of another thread.
    Slot* next() {
        std::unique_lock lock(mutex_);
        Slot* found = nullptr;
        changed_.wait(lock, [&] {
            if (failure_) return true;
            for (auto& s : slots_)
                if (s.state == Slot::Drawn && s.sequence == nextOut_) found = &s;
            return found != nullptr || (decodedAll_ && nextOut_ >= decoded_);
        });
        if (failure_) std::rethrow_exception(failure_);
        return found;
    }
    // The frame has been encoded: its place takes a new one.
    void done(Slot& slot) {
        {
            std::lock_guard lock(mutex_);
            slot.state = Slot::Free;
            ++nextOut_;
        }
        changed_.notify_all();
    }
    // Frames the source gave, once the last one is out.
    int64_t sourceFrames() {
        std::lock_guard lock(mutex_);
        return sourceFrames_;
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    template <class F>
    void guard(F&& body) {
        try {
            body();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                stopping_ = true;
            }
            changed_.notify_all();
        }
    }

    // Output frame k shows the source frame shown at k / rate seconds: a
    // frame no output time falls in is not drawn, one that several fall in
    // is drawn once and written as many times. So a lower rate than the
    // source's drops frames and a higher one repeats them, and the video
    // keeps its duration, whatever the source's own rate (or rates).
    void decode() {
        Slot* held = nullptr;
        double heldStart = 0, heldDuration = 0;
        int64_t placed = 0; // output frames given to the frames so far
        int64_t kept = 0;   // frames to draw so far
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stopping_) return true;
                    for (auto& s : slots_)
                        if (s.state == Slot::Free) slot = &s;
                    return slot != nullptr;
                });
                if (stopping_) return;
                slot->state = Slot::Reading;
            }
            // The slot is this thread's until it is marked otherwise.
            bool got = false;
            double start = 0, duration = 0;
            const int32_t outcome = reader_.next(
                slot->source.get(), static_cast<int32_t>(drawing_.srcStride), got, start, duration);
            if (outcome != 0)
                raiseError(kInternalError,
                           errorDescription(kInternalError) + " : lecture de la vidéo");
            {
                std::lock_guard lock(mutex_);
                if (held) {
                    // The frame held is shown until this one, or for its
                    // own duration when it is the last.
                    const double end =
                        got ? start
                            : heldStart + (heldDuration > 0 ? heldDuration : clock_.sourceFrame);
                    int64_t upTo = clock_.framesBefore(end);
                    // A still picture, or a clip shorter than one output
                    // frame, still gives a frame.
                    if (!got && placed == 0) upTo = std::max<int64_t>(upTo, 1);
                    if (upTo > placed) {
                        held->sequence = kept++;
                        held->repeat = upTo - placed;
                        held->state = Slot::Decoded;
                        placed = upTo;
                    } else {
                        held->state = Slot::Free;
                    }
                    held = nullptr;
                }
                if (!got) {
                    slot->state = Slot::Free;
                    decoded_ = kept;
                    decodedAll_ = true;
                } else {
                    slot->sourceIndex = sourceFrames_++;
                    slot->state = Slot::Held;
                    held = slot;
                    heldStart = start;
                    heldDuration = duration;
                }
            }
            changed_.notify_all();
            if (!got) return;
        }
    }

    void work() {
        Application colours;
        Tiles tiles(drawing_);
        std::vector<char> chars;
        std::vector<uint8_t> levels;
        std::vector<uint16_t> sums;
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stopping_) return true;
                    for (auto& s : slots_)
                        if (s.state == Slot::Decoded) return true;
                    return decodedAll_ &&
                           std::none_of(slots_.begin(), slots_.end(),
                                        [](const Slot& s) { return s.state == Slot::Decoded; });
                });
                if (stopping_) return;
                // The oldest decoded frame first, so that the encoder waits least.
                for (auto& s : slots_)
                    if (s.state == Slot::Decoded && (!slot || s.sequence < slot->sequence))
                        slot = &s;
                if (!slot) return; // every frame decoded and taken
                slot->state = Slot::Drawing;
            }
            drawFrame(drawing_, colours, tiles, *slot, chars, levels, sums);
            {
                std::lock_guard lock(mutex_);
                slot->state = Slot::Drawn;
            }
            changed_.notify_all();
        }
    }

    ModuleMediaReader& reader_;
    const Drawing& drawing_;
    const OutputClock clock_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool decodedAll_ = false;
    int64_t decoded_ = 0; // frames to draw, once decodedAll_
    int64_t sourceFrames_ = 0;
    int64_t nextOut_ = 0;
    std::exception_ptr failure_;
};

// The likeness style of a preset: its ramp (or, for shapes, printable ASCII
// when the preset keeps the default ramp), its tone controls, and for
// shapes the glyphs of the preset's font at the matcher's cell.
core::StyleOptions styleOfPreset(const VideoPreset& preset, const std::string& ramp) {
    core::StyleOptions style;
    style.style = preset.style == "shape"    ? core::Style::Shape
                  : preset.style == "dither" ? core::Style::Dither
                                             : core::Style::Ramp;
    style.characters = style.style == core::Style::Shape && ramp == kDefaultRamp
                           ? core::printableAscii()
                           : utf8ToUtf32(ramp);
    style.tone.brightness = preset.luminosite;
    style.tone.contrast = preset.contraste;
    style.tone.gamma = preset.gamma;
    style.tone.autoLevels = preset.niveauxAuto;
    style.tone.sharpen = preset.nettete;
    core::checkTone(style.tone);
    if (style.style == core::Style::Shape)
        style.glyphs =
            glyphMasks(style.characters, style.cellWidth, style.cellHeight, preset.police).masks;
    return style;
}

// Frames larger than this are refused before anything is written: 8.4
// megapixels, a 4K UHD frame (3840 x 2160). An encoder's worst-case packet
// alone takes about 12 bytes a pixel (Motion JPEG, MPEG-4), so that this
// keeps a whole run within a quarter of a gigabyte.
constexpr int64_t kMaxOutputPixels = int64_t{1} << 22;

// What the frames in flight (a decoded source and a drawn picture each) may
// take together, past the first one.
constexpr size_t kFramesInFlightBytes = size_t{64} << 20;

// ---- The source and the drawing, shared by the video and its one-frame preview ----

// The source's file: an ordinary file, else a French error.
struct stat sourceFile(const std::string& in) {
    struct stat st {};
    if (::stat(in.c_str(), &st) != 0) {
        const int number = errno == ENOENT ? kFileNotFound : errorNumberFromErrno(errno);
        raiseError(number, errorDescription(number) + " : " + quoted(in));
    }
    if (S_ISDIR(st.st_mode))
        raiseError(kPathFileAccess,
                   errorDescription(kPathFileAccess) + " : " + quoted(in) + " est un dossier");
    // A named pipe or a device would hang the reader's open, or never end.
    if (!S_ISREG(st.st_mode))
        raiseError(kPathFileAccess, errorDescription(kPathFileAccess) + " : " + quoted(in) +
                                        " n'est pas un fichier ordinaire");
    return st;
}

// Opens the source in the media reader; its frames must be backed by its bytes.
void openSource(const std::string& in, const struct stat& st, ModuleMediaReader& reader,
                glw_media_info& info) {
    if (const int32_t outcome = reader.open(in, info)) readerFailed(outcome, in);
    // Blank frames cost a decoder next to nothing: a small file may declare
    // frames its decoder would hold gigabytes for.
    if (int64_t{info.width} * info.height > glw_video_backed_frame_pixels(st.st_size))
        raiseError(kBadFileFormat,
                   "Les images de " + quoted(in) + " sont trop grandes pour leur fichier : " +
                       std::to_string(info.width) + " x " + std::to_string(info.height) +
                       " pixels en " + std::to_string(st.st_size) + " octets");
}

// What drawing the frames of a source in a preset needs: the text grid, the
// tables, the style and the glyphs, settled once. The pictures are the text
// grid times the character cell, rounded up to even sizes.
class FrameSetup {
public:
    FrameSetup(const VideoPreset& preset, const glw_media_info& info, const std::string& codec,
               const AsciiFrameText& frameText) {
        const core::TextGrid grid =
            core::textGridOf(info.width, info.height, preset.zoom, preset.deformeHauteur);
        if (grid.columns == 0 || grid.rows == 0)
            raiseError(kInvalidPropertyValue,
                       "Avec Zoom=" + std::to_string(preset.zoom) +
                           " et DeformeHauteur=" + std::to_string(preset.deformeHauteur) +
                           ", les images de " + std::to_string(info.width) + " x " +
                           std::to_string(info.height) + " pixels ne donnent aucun caractère");
        const std::string ramp = preset.caracteres.empty() ? kDefaultRamp : preset.caracteres;
        if (!preset.style.empty()) style_ = styleOfPreset(preset, ramp);
        // The characters drawn: the ramp's, or those a style chooses from,
        // each from a byte of its own.
        const std::u32string rampCharacters = utf8ToUtf32(ramp);
        slots_.emplace(style_ ? style_->characters : rampCharacters);
        glyphs_.emplace(preset.police, preset.taille, slots_->codePoints());
        naturalW = grid.columns * glyphs_->cellWidth();
        naturalH = grid.rows * glyphs_->cellHeight();
        // FFV1 sets aside about 160 bytes a pixel for the worst case of each
        // frame: its frames are kept eight times smaller (half a megapixel).
        const int64_t maxPixels = codec == "ffv1" ? kMaxOutputPixels / 8 : kMaxOutputPixels;
        if (naturalW > 16384 || naturalH > 16384 || naturalW * naturalH > maxPixels)
            raiseError(kOutOfMemory,
                       errorDescription(kOutOfMemory) + " : des images de " +
                           std::to_string(naturalW) + " x " + std::to_string(naturalH) +
                           " pixels (" + std::to_string(grid.columns) + " x " +
                           std::to_string(grid.rows) +
                           " caractères) ; baissez Zoom ou Taille dans le "
                           "préréglage" +
                           (codec == "ffv1" ? std::string(", ou choisissez un autre codec")
                                            : std::string()));

        d.srcW = info.width;
        d.srcH = info.height;
        d.columns = static_cast<int>(grid.columns);
        d.rows = static_cast<int>(grid.rows);
        d.pictureW = evenUp(naturalW);
        d.pictureH = evenUp(naturalH);
        d.srcStride = static_cast<size_t>(info.width) * 3;
        d.pictureStride = strideOf(d.pictureW);
        d.glyphs = &*glyphs_;
        d.slots = &*slots_;
        // The conversion's own text, in the bytes its characters are drawn from.
        std::string rampBytes;
        for (const char32_t c : rampCharacters)
            rampBytes += static_cast<char>(slots_->of(c));
        d.characterOfSum = core::charactersBySum(core::rampTable(rampBytes));
        d.randomColours = preset.rendu == 7;
        const auto mode = static_cast<uint8_t>(preset.rendu);
        for (int l = 0; l < 256; ++l)
            d.colourOfLevel[static_cast<size_t>(l)] =
                d.randomColours ? 0 : tables_.ConvCoul(static_cast<uint8_t>(l), mode);
        // The paper is the ramp's blank end: black under a ramp that starts
        // with a blank (light characters on dark), white otherwise.
        const bool blankFirst = !ramp.empty() && ramp.front() == ' ';
        d.background = tables_.ConvCoul(blankFirst ? 0 : 255, d.randomColours ? 1 : mode);
        d.frameText = &frameText;
        d.style = style_ ? &*style_ : nullptr;
    }
    FrameSetup(const FrameSetup&) = delete;
    FrameSetup& operator=(const FrameSetup&) = delete;

    Drawing d{};
    int64_t naturalW = 0, naturalH = 0; // the cells, before rounding up

private:
    Application tables_;
    std::optional<core::StyleOptions> style_;
    std::optional<GlyphSlots> slots_;
    std::optional<GlyphCache> glyphs_;
};

} // namespace

std::string videoCodecOfFourcc(const std::string& fourccOrName) {
    struct Alias {
        const char* fourcc;
        const char* codec;
    };
    static const Alias kAliases[] = {
        {"mjpg", "mjpeg"},   {"xvid", "mpeg4"},    {"divx", "mpeg4"},    {"dx50", "mpeg4"},
        {"fmp4", "mpeg4"},   {"mp4v", "mpeg4"},    {"ffv1", "ffv1"},     {"hfyu", "huffyuv"},
        {"cvid", "cinepak"}, {"cram", "msvideo1"}, {"msvc", "msvideo1"}, {"wham", "msvideo1"},
        {"dib", "raw"},      {"rgb", "raw"},       {"raw", "raw"},       {"h264", "h264"},
        {"avc1", "h264"},    {"x264", "h264"},     {"vp90", "vp9"},      {"vp09", "vp9"},
    };
    std::string key = lower(fourccOrName);
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    for (const auto& a : kAliases)
        if (key == a.fourcc) return a.codec;
    for (const char* name : {"mjpeg", "mpeg4", "ffv1", "huffyuv", "cinepak", "msvideo1", "vp9"})
        if (key == name) return name;
    return {};
}

std::string defaultVideoPresetFile() {
    const std::string relative = "video_cfg/Defaut.glwcfg";
    std::vector<std::string> folders = {
        executableFolder(),
        folderOfPath(moduleFileOf(reinterpret_cast<const void*>(&defaultVideoPresetFile))),
    };
    if (auto chemin = readUserSetting("Chemin")) folders.push_back(withFinalSlash(*chemin));
    folders.push_back("/opt/Glyphwright/");
    if (const char* home = std::getenv("HOME"))
        folders.push_back(withFinalSlash(home) + ".local/opt/Glyphwright/");
    for (const auto& f : folders)
        if (!f.empty() && fileExists(withFinalSlash(f) + relative))
            return withFinalSlash(f) + relative;
    // Where a package installs it.
    return findProductFile(relative);
}

bool AsciiVideo(const std::string& in, const std::string& out, const VideoPreset& preset,
                const AsciiVideoOptions& options, const AsciiVideoProgress& progress,
                const AsciiFrameText& frameText) {
    // ---- Names ----
    const struct stat st = sourceFile(in);
    refuseSameFile(in, out);
    const std::string container = containerOfName(out);
    if (container.empty())
        raiseError(kBadFileName, errorDescription(kBadFileName) +
                                     " : la vidéo produite est un fichier AVI, MKV, MP4 ou "
                                     "WebM, son nom doit finir par .avi, .mkv, .mp4 ou .webm : " +
                                     quoted(out));

    // ---- Codec and rate ----
    const std::string fourcc = options.codec.empty() ? preset.codec : options.codec;
    const std::string codec = videoCodecOfFourcc(fourcc);
    if (codec.empty())
        raiseError(kInvalidPropertyValue,
                   "Codec « " + fourcc +
                       " » inconnu : MJPG, XVID, FFV1, HFYU, cvid, CRAM, DIB, H264 ou VP9 sont "
                       "attendus (ou mjpeg, mpeg4, ffv1, huffyuv, cinepak, msvideo1, raw, h264, "
                       "vp9)");
    // The codec asked for, or a message: never another one in its place.
    const int takes = ModuleAviWriter::takes(container, codec);
    if (takes < 0)
        raiseError(kBadFileFormat, "Le codec « " + fourcc + " » est absent de cette machine");
    if (takes != 1) {
        std::string fitting;
        for (const char* c : {"mjpeg", "mpeg4", "h264", "vp9", "ffv1", "huffyuv"})
            if (ModuleAviWriter::takes(container, c) == 1)
                fitting += (fitting.empty() ? "" : ", ") + std::string(c);
        raiseError(kBadFileFormat,
                   "Le codec « " + fourcc + " » ne va pas dans un fichier " +
                       containerLabel(container) + " " + quoted(out) +
                       (fitting.empty() ? std::string()
                                        : " ; choisissez-en un qui y va (Codec du réglage ou "
                                          "--codec : " +
                                              fitting + ")"));
    }

    ModuleMediaReader reader;
    glw_media_info info{};
    openSource(in, st, reader, info);

    int32_t rateNum = 0, rateDen = 1;
    const double fps = options.fps > 0 ? options.fps : preset.imagesParSeconde;
    if (fps > 0) {
        if (fps < 1 || fps > 1000)
            raiseError(kInvalidPropertyValue, "Cadence de " + std::to_string(fps) +
                                                  " images par seconde : de 1 à 1000 attendu");
        rateOf(fps, rateNum, rateDen);
    } else if (info.rateNum > 0 && info.rateDen > 0 &&
               double(info.rateNum) / info.rateDen <= 1000) {
        rateNum = info.rateNum;
        rateDen = info.rateDen;
    } else {
        rateNum = 25; // a picture, or a stream that says nothing
    }

    // ---- Sizes ----
    FrameSetup setup(preset, info, codec, frameText);
    Drawing& d = setup.d;
    int streamW = d.pictureW, streamH = d.pictureH;
    if (options.fitSource) {
        // Drawn at its own size, scaled to the source's by the encoder.
        d.pictureW = static_cast<int>(setup.naturalW);
        d.pictureH = static_cast<int>(setup.naturalH);
        d.pictureStride = strideOf(d.pictureW);
        streamW = evenUp(info.width);
        streamH = evenUp(info.height);
    }

    // ---- Writing ----
    // The video goes to a new file beside the output, which takes the
    // output's place at the end only.
    OutputFile output(out);
    ModuleAviWriter writer;
    int32_t outcome = writer.openAs(output.path(), container);
    if (outcome == 0) outcome = writer.createStreamAtRate(streamW, streamH, rateNum, rateDen);
    CompressionOptions compression;
    compression.codec = codec;
    if (outcome == 0) outcome = writer.makeCompressedStream(compression);
    // Drawn at the stream's size, the frames go in the encoder's own form.
    if (outcome == 0 && !options.fitSource) writer.preferSubsampledChroma();
    // The source's sound, when it has one that this machine reads.
    bool soundUnreadable = false;
    if (outcome == 0 && preset.garderSon && !options.noAudio)
        soundUnreadable = writer.addAudioFrom(in) == ModuleAviWriter::Sound::Unreadable;
    if (outcome == 0) {
        // Only the format is read: the pixels are never touched.
        const std::unique_ptr<uint8_t[]> unread(new uint8_t[d.pictureStride * d.pictureH]);
        outcome = writer.setFormatBgr(unread.get(), d.pictureW, d.pictureH);
    }
    if (outcome == 0 && !options.fitSource) {
        const int range = writer.yuvRange();
        d.yuv = range >= 0;
        d.fullRange = range == 1;
    }
    if (outcome != 0) writerFailed(outcome, out, fourcc, streamW, streamH);

    // Frames in flight by their bytes: as many as keep the run's memory
    // bounded, up to one per worker and two more when frames are small.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t frameBytes = d.srcStride * d.srcH + d.pictureBytes();
    // Two at least: the frame decoded waits for the next one's time.
    const int slots = static_cast<int>(
        std::clamp<size_t>(kFramesInFlightBytes / frameBytes, 2, std::min(cores, 4u) + 2));
    const int workers = static_cast<int>(std::min<size_t>(std::min(cores, 4u), slots - 1));
    OutputClock clock{rateNum, rateDen, 1.0 / 25};
    if (info.rateNum > 0 && info.rateDen > 0 && double(info.rateNum) / info.rateDen <= 1000)
        clock.sourceFrame = double(info.rateDen) / info.rateNum;
    // Frames expected: the source's, over its duration at the output's rate.
    int64_t expected64 = 0;
    if (info.frames > 0) {
        expected64 = info.frames;
        if (info.rateNum > 0 && info.rateDen > 0 &&
            (int64_t{info.rateNum} * rateDen != int64_t{rateNum} * info.rateDen))
            expected64 = clock.framesBefore(double(info.frames) * info.rateDen / info.rateNum);
    }
    const int32_t expected =
        expected64 > 0 && expected64 < INT32_MAX ? static_cast<int32_t>(expected64) : 0;
    int32_t written = 0;
    int64_t sourceFrames = 0;
    {
        Pipeline pipeline(reader, d, clock, workers, slots);
        while (Slot* slot = pipeline.next()) {
            for (int64_t i = 0; i < slot->repeat; ++i) {
                if (written == INT32_MAX)
                    raiseError(kOutOfMemory,
                               errorDescription(kOutOfMemory) + " : trop d'images pour une vidéo");
                if (d.yuv) {
                    uint8_t* y = slot->picture.get();
                    uint8_t* u = y + size_t(d.pictureW) * d.pictureH;
                    const uint8_t* const planes[3] = {
                        y, u, u + size_t(d.pictureW / 2) * (d.pictureH / 2)};
                    const int32_t strides[3] = {d.pictureW, d.pictureW / 2, d.pictureW / 2};
                    outcome = writer.writeYuv(written + 1, planes, strides);
                } else {
                    outcome =
                        writer.writeBgr(written + 1, slot->picture.get(), d.pictureW, d.pictureH);
                }
                if (outcome != 0) writerFailed(outcome, out, fourcc, streamW, streamH);
                ++written;
                // An estimate the file outgrew is no estimate any more.
                const int32_t total = expected >= written ? expected : 0;
                if (progress && progress(written, total))
                    return false; // the pipeline stops, the temporary file goes
            }
            pipeline.done(*slot);
        }
        sourceFrames = pipeline.sourceFrames();
    }
    if (written == 0)
        raiseError(kBadFileFormat,
                   "Aucune image lisible dans " + quoted(in) + " : rien n'a été écrit");
    outcome = writer.release();
    if (outcome != 0) writerFailed(outcome, out, fourcc, streamW, streamH);
    output.commit();

    // What decoded is kept; the user hears that the end is missing.
    const bool shortOfHeader = info.framesAnnounced && sourceFrames < info.frames;
    if (reader.damaged() > 0 || shortOfHeader) {
        std::string text = "La vidéo " + quoted(in) +
                           " est tronquée ou abîmée : " + std::to_string(sourceFrames) +
                           " images lues";
        if (info.framesAnnounced) text += " sur " + std::to_string(info.frames) + " annoncées";
        text += ". La vidéo produite " + quoted(out) + " s'arrête à la dernière image lisible.";
        showMessage(kIconExclamation, kButtonsOk, kVideoTitle, text);
    }
    if (soundUnreadable)
        showMessage(kIconExclamation, kButtonsOk, kVideoTitle,
                    "Le son de " + quoted(in) +
                        " ne peut pas être lu ni réencodé sur cette machine : la vidéo produite " +
                        quoted(out) + " est muette.");
    return true;
}

AsciiVideoPicture AsciiVideoFrame(const std::string& in, const VideoPreset& preset,
                                  const AsciiFramePosition& at, const AsciiFrameStop& stop,
                                  const AsciiFrameText& frameText) {
    const struct stat st = sourceFile(in);
    ModuleMediaReader reader;
    glw_media_info info{};
    openSource(in, st, reader, info);
    FrameSetup setup(preset, info, videoCodecOfFourcc(preset.codec), frameText);
    const Drawing& d = setup.d;

    // When the frame is taken: the clip's duration from its frames and rate.
    double target = std::max(0.0, at.seconds);
    if (at.share > 0 && info.frames > 0 && info.rateNum > 0 && info.rateDen > 0)
        target += at.share * double(info.frames) * info.rateDen / info.rateNum;
    // The frame shown at that time: the last one starting by then (a
    // millisecond of slack for times a container rounded), or the last of
    // the clip.
    const double slack = 0.001;
    AsciiVideoPicture picture;
    Slot slot;
    slot.source.reset(new uint8_t[d.srcStride * d.srcH]);
    const std::unique_ptr<uint8_t[]> next(new uint8_t[d.srcStride * d.srcH]);
    int64_t decoded = 0;
    for (;;) {
        bool got = false;
        double start = 0, duration = 0;
        if (reader.next(next.get(), static_cast<int32_t>(d.srcStride), got, start, duration) != 0)
            raiseError(kInternalError, errorDescription(kInternalError) + " : lecture de la vidéo");
        if (!got || (decoded > 0 && start > target + slack)) break;
        std::memcpy(slot.source.get(), next.get(), d.srcStride * d.srcH);
        slot.sourceIndex = decoded++;
        picture.seconds = start;
        if (stop && stop(decoded, info.frames)) return {};
        if (start + slack >= target) break; // shown from the very time asked
    }
    if (decoded == 0) raiseError(kBadFileFormat, "Aucune image lisible dans " + quoted(in));

    // Drawn by the video's own drawing, in 24-bit rows.
    slot.picture.reset(new uint8_t[d.pictureBytes()]);
    Application colours;
    Tiles tiles(d);
    std::vector<char> chars;
    std::vector<uint8_t> levels;
    std::vector<uint16_t> sums;
    drawFrame(d, colours, tiles, slot, chars, levels, sums);
    picture.width = d.pictureW;
    picture.height = d.pictureH;
    picture.stride = d.pictureStride;
    picture.frame = slot.sourceIndex;
    picture.bgr.assign(slot.picture.get(), slot.picture.get() + d.pictureBytes());
    return picture;
}

} // namespace glw
