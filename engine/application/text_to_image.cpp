// ConvASCIIVersImg: an ASCII text file painted into a picture, one pixel per
// character, saved as a bitmap.
#include "application.h"
#include "core/bitmap_header.h"
#include "core/bitmap_writer.h"
#include "core/file_access.h"
#include "core/large_memory.h"
#include "core/picture_scaler.h"
#include "core/raster.h"

#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace glw {

namespace {

// The largest text read, in bytes: 16 bytes for each pixel of the largest
// raster, far more than any text it could paint needs.
constexpr int64_t kMaxTextBytes = core::kMaxRasterPixels * 16;

[[noreturn]] void textTooLarge(const std::string& what) {
    raiseError(kOutOfMemory, errorDescription(kOutOfMemory) + " : texte trop grand (" + what + ")");
}

std::string readWholeFile(const std::string& path) {
    // A named pipe with no writer reads as empty instead of hanging.
    const int fd = openForReading(path);
    if (fd < 0) raiseFileError(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw fileError(kPathFileAccess, path);
    }
    if (S_ISREG(st.st_mode) && st.st_size > kMaxTextBytes) {
        ::close(fd);
        textTooLarge(std::to_string(st.st_size) + " octets");
    }
    std::string bytes;
    // Read straight into the string, growing it as the file turns out longer
    // than its size said (or has none, as a pipe).
    size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : size_t{1} << 16;
    core::reserveLarge(bytes, capacity);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(std::max(capacity, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw fileError(err == EISDIR ? kPathFileAccess : errorNumberFromErrno(err), path);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (static_cast<int64_t>(used) > kMaxTextBytes) {
            ::close(fd);
            textTooLarge("plus de " + std::to_string(kMaxTextBytes) + " octets");
        }
    }
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

// Where the next carriage return and line feed pair starts, or npos.
size_t findLineEnd(std::string_view text, size_t from) {
    while (from < text.size()) {
        const void* cr = std::memchr(text.data() + from, '\r', text.size() - from);
        if (!cr) return std::string::npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
        if (at + 1 < text.size() && text[at + 1] == '\n') return at;
        from = at + 1;
    }
    return std::string::npos;
}

// What a text must be to be painted, the same for a text in memory and a
// text file read in two passes: n lines (one line end at least), the first
// of len characters, one pixel each, within the largest raster.
void checkTextShape(bool lineEnd, uint64_t n, uint64_t len) {
    if (!lineEnd)
        raiseError(kInvalidCall,
                   errorDescription(kInvalidCall) + " : le texte n'a aucune fin de ligne (CR LF)");
    if (len > static_cast<uint64_t>(core::kMaxRasterPixels) ||
        (len > 0 && n > static_cast<uint64_t>(core::kMaxRasterPixels) / len))
        textTooLarge(std::to_string(n) + " lignes de " + std::to_string(len) + " caractères");
}

// A first line with no characters gives a picture with no width: no bitmap
// can hold it.
[[noreturn]] void firstLineEmpty() {
    raiseError(kInvalidCall,
               errorDescription(kInvalidCall) + " : la première ligne du texte est vide");
}

// The rows of n lines painted with the height factor d (its absolute
// value): n as they are from 1 up, n / d below (each line a band of rows),
// one past the largest raster when that is too many.
int64_t paintedHeight(int64_t n, double d) {
    if (d >= 1) return n;
    if (d == 0) raiseError(kDivisionByZero);
    const double stretched = std::round(static_cast<double>(n) / d);
    return stretched > static_cast<double>(core::kMaxRasterPixels)
               ? core::kMaxRasterPixels + 1
               : static_cast<int64_t>(stretched);
}

// A text file's lines (the pieces between CR LF pairs, and the piece after
// the last pair) in order, through a buffer of a few megabytes: a line of at
// most `keep` bytes comes whole, a longer one only by its length.
class LineReader {
public:
    LineReader(int fd, size_t keep) : fd_(fd), buffer_(std::max(kChunk, keep + 2)) {}

    // The next line: its length, and its bytes in line when they were kept
    // (line is empty otherwise). False after the last line.
    bool next(std::string_view& line, uint64_t& length) {
        if (done_) return false;
        uint64_t dropped = 0; // bytes of this line no longer in the buffer
        size_t from = begin_; // where a CR LF pair may start
        for (;;) {
            const size_t at = findPair(from);
            if (at != kNone || atEnd_) {
                const size_t end = at != kNone ? at : end_;
                length = dropped + (end - begin_);
                line = dropped == 0 ? std::string_view(buffer_.data() + begin_, end - begin_)
                                    : std::string_view();
                begin_ = at != kNone ? at + 2 : end_;
                done_ = at == kNone;
                return true;
            }
            if (begin_ == 0 && end_ == buffer_.size()) {
                // Longer than the buffer: its bytes go, but for a last CR
                // that may start the pair.
                dropped += end_ - 1;
                buffer_[0] = buffer_[end_ - 1];
                begin_ = 0;
                end_ = 1;
            }
            // The rest of the line to the front, then more of the file; the
            // search goes on from its last byte.
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            from = end_ > 0 ? end_ - 1 : 0;
            fill();
        }
    }

    // Bytes read so far.
    uint64_t read() const { return offset_; }

private:
    static constexpr size_t kChunk = size_t{1} << 20;
    static constexpr size_t kNone = SIZE_MAX;

    size_t findPair(size_t from) const {
        const std::string_view text(buffer_.data(), end_);
        const size_t at = from < end_ ? findLineEnd(text, from) : std::string::npos;
        return at == std::string::npos ? kNone : at;
    }
    void fill() {
        while (end_ < buffer_.size()) {
            const ssize_t n =
                core::readFileAt(fd_, buffer_.data() + end_, buffer_.size() - end_, offset_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) raiseError(errorNumberFromErrno(errno));
            if (n == 0) {
                atEnd_ = true;
                return;
            }
            end_ += static_cast<size_t>(n);
            offset_ += static_cast<uint64_t>(n);
        }
    }

    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    uint64_t offset_ = 0;
    bool atEnd_ = false, done_ = false;
};

// The rows of a 24-bit bitmap given top first and written where they go in
// the file, bottom row first, a block of rows at a time. A device or a pipe,
// where bytes go in order, gets them all at the end.
class BottomUpRows {
public:
    BottomUpRows(OutputFile& file, int width, int height)
        : file_(file), stride_(static_cast<size_t>(core::dibRowLength(width, 24))), height_(height),
          inOrder_(file.writesThrough()),
          rowsPerBlock_(inOrder_ ? height
                                 : static_cast<int>(std::clamp<size_t>((size_t{1} << 20) / stride_,
                                                                       1, height))) {
        core::reserveLarge(block_, stride_ * static_cast<size_t>(rowsPerBlock_));
        block_.resize(stride_ * static_cast<size_t>(rowsPerBlock_));
        if (!inOrder_) reversed_.resize(block_.size());
    }

    // Where the next row from the top goes: width x 3 bytes, blue, green,
    // red; the padding is zero.
    uint8_t* row() {
        if (rows_ == rowsPerBlock_) flush();
        uint8_t* at = block_.data() + static_cast<size_t>(rows_) * stride_;
        ++rows_;
        return at;
    }
    void flush() {
        if (rows_ == 0) return;
        if (inOrder_) {
            for (int i = rows_ - 1; i >= 0; --i)
                file_.write(block_.data() + static_cast<size_t>(i) * stride_, stride_);
        } else {
            // Rows first_ .. first_ + rows_ - 1 lie in the file from the
            // lowest of them up.
            for (int i = 0; i < rows_; ++i)
                std::memcpy(reversed_.data() + static_cast<size_t>(rows_ - 1 - i) * stride_,
                            block_.data() + static_cast<size_t>(i) * stride_, stride_);
            off_t offset =
                static_cast<off_t>(core::kFileHeaderSize + core::kInfoHeaderSize +
                                   static_cast<uint64_t>(height_ - first_ - rows_) * stride_);
            if (!writeAll(file_.fd(),
                          {reinterpret_cast<const char*>(reversed_.data()),
                           static_cast<size_t>(rows_) * stride_},
                          &offset))
                throw fileError(errorNumberFromErrno(errno), file_.target());
        }
        first_ += rows_;
        rows_ = 0;
    }

private:
    OutputFile& file_;
    size_t stride_;
    int height_;
    bool inOrder_;
    int rowsPerBlock_;
    std::vector<uint8_t> block_, reversed_;
    int first_ = 0; // the top row of the block
    int rows_ = 0;  // rows in the block
};

void putBgr(uint8_t* out, int32_t colour) {
    out[0] = static_cast<uint8_t>(colour >> 16);
    out[1] = static_cast<uint8_t>(colour >> 8);
    out[2] = static_cast<uint8_t>(colour);
}

} // namespace

bool Application::PeindreFichierTexte(int fd, const std::string& sCheminTXT,
                                      const std::string& sCheminIMG, uint8_t bRendu,
                                      double dDeformeHauteur, const std::string& sLesCaracteres,
                                      bool MontreProgression) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > kMaxTextBytes)
        textTooLarge(std::to_string(st.st_size) + " octets");
    // First pass: the lines, and the length of the first.
    uint64_t n = 0, len = 0;
    bool pair = false;
    {
        LineReader lines(fd, 0);
        std::string_view line;
        uint64_t length = 0;
        while (lines.next(line, length)) {
            if (n == 0) len = length;
            ++n;
        }
        pair = n > 1;
        if (static_cast<int64_t>(lines.read()) > kMaxTextBytes)
            textTooLarge(std::to_string(lines.read()) + " octets");
    }
    (void)sCheminTXT;
    checkTextShape(pair, n, len);
    // Painting reports its progress against the picture's size: none, for a
    // first line with no characters.
    if (len == 0 && MontreProgression) SignalerProgression(0, 0);
    const int64_t height = paintedHeight(static_cast<int64_t>(n), std::fabs(dDeformeHauteur));
    core::checkRasterSize(static_cast<int64_t>(len), height);
    if (len == 0) firstLineEmpty();
    const int width = static_cast<int>(len);
    uint8_t header[core::kFileHeaderSize + core::kInfoHeaderSize];
    if (!core::bitmap24Headers(width, static_cast<int>(height), header)) raiseError(kOverflow);

    const std::array<int32_t, 256> colourOf = characterColours(sLesCaracteres, bRendu);

    // The old picture stays whole until the new one is complete.
    OutputFile file(sCheminIMG);
    file.write(header, sizeof header);
    BottomUpRows rows(file, width, static_cast<int>(height));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
    std::optional<core::RowScaler> stretch;
    if (height != static_cast<int64_t>(n))
        stretch.emplace(width, static_cast<int>(n), width, static_cast<int>(height),
                        core::ScaleFilter::Area, [&](int, const uint8_t* from) {
                            uint8_t* out = rows.row();
                            for (int x = 0; x < width; ++x, from += 3, out += 3) {
                                out[0] = from[2];
                                out[1] = from[1];
                                out[2] = from[0];
                            }
                        });

    // Second pass: each line painted, a line of another length left white.
    LineReader lines(fd, static_cast<size_t>(len));
    std::string_view line;
    uint64_t length = 0;
    for (uint64_t i = 1; i <= n && lines.next(line, length); ++i) {
        const bool painted = length == len && line.size() == len;
        const auto* text = reinterpret_cast<const unsigned char*>(line.data());
        uint8_t* out = stretch ? rgb.data() : rows.row();
        for (int j = 0; j < width; ++j, out += 3) {
            const int32_t colour =
                painted ? characterColour(colourOf, bRendu, text[j]) : core::kWhite;
            if (stretch) {
                out[0] = static_cast<uint8_t>(colour);
                out[1] = static_cast<uint8_t>(colour >> 8);
                out[2] = static_cast<uint8_t>(colour >> 16);
            } else {
                putBgr(out, colour);
            }
        }
        if (stretch) stretch->push(rgb.data());
        if (MontreProgression)
            SignalerProgression(static_cast<int64_t>(i * len), static_cast<int64_t>(n * len));
        if (AnnulationDemandee) return false;
    }
    rows.flush();
    file.commit();
    return true;
}

bool Application::ConvASCIIVersImg(const std::string& sCheminTXT, const std::string& sCheminIMG,
                                   uint8_t bRendu, double dDeformeHauteur,
                                   const std::string& sLesCaracteres, bool MontreProgression) {
    AnnulationDemandee = false;
    // Painting a text over itself would lose the text.
    refuseSameFile(sCheminTXT, sCheminIMG);

    // A text that can be read twice is painted row by row straight into
    // the file, in memory flat in the picture's size; one that cannot (a
    // pipe) is read whole first.
    {
        const int fd = openForReading(sCheminTXT);
        if (fd < 0) raiseFileError(errno, sCheminTXT);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            struct Closer {
                int fd;
                ~Closer() { ::close(fd); }
            } closer{fd};
            return PeindreFichierTexte(fd, sCheminTXT, sCheminIMG, bRendu, dDeformeHauteur,
                                       sLesCaracteres, MontreProgression);
        }
        ::close(fd);
    }
    const std::string text = readWholeFile(sCheminTXT);
    core::Raster raster;
    if (!PeindreTexte(raster, text, bRendu, dDeformeHauteur, sLesCaracteres, MontreProgression))
        return false;
    core::saveBitmap(raster, sCheminIMG);
    return true;
}

bool Application::PeindreTexte(core::Raster& raster, std::string_view text, uint8_t bRendu,
                               double dDeformeHauteur, const std::string& sLesCaracteres,
                               bool MontreProgression) {
    if (static_cast<int64_t>(text.size()) > kMaxTextBytes)
        textTooLarge(std::to_string(text.size()) + " octets");
    // Lines are the pieces between carriage return and line feed pairs; the
    // piece after a final line end is an (empty) line too.
    const size_t firstEnd = findLineEnd(text, 0);
    const int64_t len = firstEnd == std::string::npos ? 0 : static_cast<int64_t>(firstEnd);
    int64_t n = 1;
    for (size_t at = firstEnd; at != std::string::npos; at = findLineEnd(text, at + 2))
        ++n;
    // One pixel per character of the first line, one row per line.
    checkTextShape(firstEnd != std::string::npos, static_cast<uint64_t>(n),
                   static_cast<uint64_t>(len));
    raster = core::Raster::white(len, n);

    const std::array<int32_t, 256> colourOf = characterColours(sLesCaracteres, bRendu);

    size_t start = 0;
    for (int64_t i = 1; i <= n; ++i) {
        size_t end = findLineEnd(text, start);
        if (end == std::string::npos) end = text.size();
        if (static_cast<int64_t>(end - start) == len) {
            const auto* line = reinterpret_cast<const unsigned char*>(text.data() + start);
            int32_t* out = raster.row(static_cast<int>(i - 1));
            for (int64_t j = 0; j < len; ++j)
                out[j] = characterColour(colourOf, bRendu, line[j]);
        }
        start = end + 2;
        if (MontreProgression) SignalerProgression(i * len, n * len);
        if (AnnulationDemandee) {
            raster = core::Raster();
            return false;
        }
    }

    // Each line becomes a band of rows of its own colours; only a row that
    // straddles two lines blends them.
    const int64_t height = paintedHeight(n, std::fabs(dDeformeHauteur));
    if (height != n) raster = core::stretchToHeight(raster, height);
    if (raster.width == 0) firstLineEmpty();
    return true;
}

std::array<int32_t, 256> Application::characterColours(const std::string& ramp, uint8_t bRendu) {
    PreparerTableLuminosites(ramp.empty() ? kDefaultRamp : ramp);
    std::array<int32_t, 256> colourOf{};
    for (int c = 0; c < 256; ++c)
        colourOf[c] = ConvCoul(TableLuminosites[c], bRendu) & core::kWhite;
    return colourOf;
}

int32_t Application::characterColour(const std::array<int32_t, 256>& colourOf, uint8_t bRendu,
                                     unsigned char c) {
    // ConvCoul gives the same colour for the same level in every mode but the
    // random one, which draws a mode for each character.
    return bRendu == 7 ? ConvCoul(TableLuminosites[c], 7) & core::kWhite : colourOf[c];
}

} // namespace glw
