// ConvImgVersASCII: a picture file to an ASCII text file.
//
// The picture is decoded and scaled row by row and each scaled row is written
// as soon as it exists, so a large picture never sits whole in memory and a
// JPEG much larger than the text is decoded at a reduced size. The text goes
// through the common output writer: a picture that turns out damaged halfway
// leaves the old file (or no file) as it was; a cancel or a failure leaves
// the rows written so far in a new file only, never over an older one.
#include "image_to_text.h"

#include "application.h"
#include "core/character_lookup.h"
#include "core/picture_reader.h"
#include "core/picture_scaler.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace glw {

namespace {

// The scaled picture may be far larger than any raster (it is never held
// whole), but a row has to fit in memory and the count of characters in a
// 64-bit file.
constexpr int64_t kMaxTextColumns = int64_t{1} << 22;
constexpr int64_t kMaxTextRows = int64_t{1} << 30;
constexpr int64_t kMaxTextCharacters = int64_t{1} << 36;

struct Cancelled {};

// A failure of the picture itself: the text written so far is dropped.
struct PictureFailed {
    BasicError error;
};

// A picture the readers refuse is named in the message, as every file error
// is: "Image incorrecte (fichier tronqué) : photo.jpg".
BasicError namingThePicture(const BasicError& e, const std::string& path) {
    if (e.number() != kInvalidPicture) return e;
    return BasicError(e.number(), std::string(e.what()) + " : " + path);
}

// The text file, through the common output writer, with a large buffer. A
// target written through (a pipe, a terminal) gets each row as it is made.
class TextOutput {
public:
    explicit TextOutput(const std::string& target) : file_(target) {}

    // Room for size more bytes at the end of the text, to be filled at once.
    char* extend(size_t size) {
        if (used_ + size > capacity_) {
            flush();
            if (size > capacity_) {
                buffer_.reset(new char[size]);
                capacity_ = size;
            }
        }
        char* at = buffer_.get() + used_;
        used_ += size;
        return at;
    }
    // A row is complete: a stream gets it now.
    void endRow() {
        if (file_.writesThrough()) flush();
    }

    // Writes what is buffered and puts the text in the target's place.
    void commit() {
        flush();
        file_.commit();
    }
    // Whether the rows written before a cancel or a failure may stay: in a
    // new file or a stream, never in an older file of that name.
    bool keepsPartialText() const { return !file_.replacesExisting() || file_.writesThrough(); }

private:
    // Small enough to stay in the processor's cache between two writes: a
    // larger one makes every row's characters go out to memory and back.
    static constexpr size_t kBufferSize = size_t{1} << 16;

    void flush() {
        const size_t n = used_;
        used_ = 0;
        file_.write(buffer_.get(), n);
    }

    OutputFile file_;
    // Left uninitialised: only the pages the text reaches are ever touched.
    size_t capacity_ = kBufferSize;
    std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
    size_t used_ = 0;
};

} // namespace

TextGridSize textGridOf(int64_t W, int64_t H, double iZoom, double dDeformeHauteur) {
    double d = dDeformeHauteur;
    if (d == -1.0) d = 1.0;
    if (d == 0.69) d = 0.695652173913043;
    // The zoom must be greater than 0; a negative height is a size the
    // buffer refuses.
    if (!(iZoom > 0) || !std::isfinite(iZoom) || !std::isfinite(d))
        raiseError(kInvalidPropertyValue);
    const double targetW = static_cast<double>(W) * iZoom;
    const double targetH = static_cast<double>(H) * iZoom * d;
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

std::array<char, 766> charactersBySum(Application& application) {
    std::array<char, 766> table{};
    for (int s = 0; s <= 765; ++s) {
        const int r = std::min(s, 255), g = std::min(s - r, 255), b = s - r - g;
        table[static_cast<size_t>(s)] =
            application.tableCaracteres()[application.Luminosite(r | (g << 8) | (b << 16))];
    }
    return table;
}

void Application::PreparerTableCaracteres(const std::string& ramp) {
    TableCaracteres.fill(0);
    // One byte per character: a character the code page lacks is "?".
    const std::string codes = utf8ToCp1252(ramp);
    // The ramp's length is a 16-bit count.
    if (codes.size() > 32767) raiseError(kOverflow);
    const int n = static_cast<int>(codes.size());
    if (n == 0) return;
    // One more than the whole quotient: the lightest characters of a long
    // ramp get no level at all.
    const int bucket = std::min(256 / n + 1, 256);
    for (int i = 0; i < 256; ++i)
        TableCaracteres[i] = codes[static_cast<size_t>(i / bucket)];
}

bool Application::ConvImgVersASCII(const std::string& sCheImg, const std::string& sCheTxt,
                                   double iZoom, double dDeformeHauteur,
                                   const std::string& sLesCaracteres, bool MontreProgression) {
    std::unique_ptr<TextOutput> text;
    try {
        AnnulationDemandee = false;
        // Writing the text over the picture would lose the picture.
        refuseSameFile(sCheImg, sCheTxt);
        PreparerTableCaracteres(sLesCaracteres.empty() ? kRampeParDefaut : sLesCaracteres);

        std::unique_ptr<PictureSource> source;
        try {
            source = openPicture(sCheImg);
        } catch (const BasicError& e) {
            throw PictureFailed{namingThePicture(e, sCheImg)};
        }
        const int64_t W = source->pictureWidth(), H = source->pictureHeight();

        const TextGridSize grid = textGridOf(W, H, iZoom, dDeformeHauteur);
        const int64_t Wp = grid.columns, Hp = grid.rows;

        try {
            // An interlaced picture is read whole here.
            source->begin(static_cast<int>(Wp), static_cast<int>(Hp));
        } catch (const BasicError& e) {
            throw PictureFailed{namingThePicture(e, sCheImg)};
        }

        // From the sum of red, green and blue to the character.
        const CharacterLookup characters(charactersBySum(*this));

        text = std::make_unique<TextOutput>(sCheTxt);
        const auto rowLength = static_cast<size_t>(Wp);
        RowScaler scaler(source->width(), source->height(), static_cast<int>(Wp),
                         static_cast<int>(Hp), ScaleFilter::Smooth, [&](int y, const uint8_t* rgb) {
                             char* out = text->extend(rowLength + 2);
                             characters.map(rgb, rowLength, out);
                             out[rowLength] = '\r';
                             out[rowLength + 1] = '\n';
                             text->endRow();
                             if (MontreProgression) SignalerProgression(y * Wp, Wp * Hp);
                             if (AnnulationDemandee) throw Cancelled{};
                         });
        SourceRow row(static_cast<size_t>(source->width()) * 3);
        for (int y = 0; y < source->height(); ++y) {
            try {
                source->readRow(row.data());
            } catch (const BasicError& e) {
                throw PictureFailed{namingThePicture(e, sCheImg)};
            }
            scaler.push(row.data());
        }
        text->commit();
        return true;
    } catch (const Cancelled&) {
        // A new file keeps every row up to the one whose event cancelled; an
        // older file of that name stays as it was.
        try {
            if (text->keepsPartialText()) text->commit();
        } catch (const BasicError& e) {
            showErrorBox(e);
        }
        return false;
    } catch (const PictureFailed& failure) {
        text.reset();
        showErrorBox(failure.error);
        return false;
    } catch (const BasicError& e) {
        showErrorBox(e);
    } catch (const std::bad_alloc&) {
        showErrorBox(kOutOfMemory, errorDescription(kOutOfMemory));
    } catch (const std::exception& e) {
        showErrorBox(51, errorDescription(51) + " : " + e.what());
    }
    // A new text file, if it was opened, keeps the rows written so far.
    if (text && text->keepsPartialText()) {
        try {
            text->commit();
        } catch (const BasicError&) {
        }
    }
    return false;
}

} // namespace glw
