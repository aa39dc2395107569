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
#include "core/picture_reader.h"
#include "core/render_text.h"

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

struct Cancelled {};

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

std::array<char, 766> charactersBySum(Application& application) {
    return core::charactersBySum(application.tableCaracteres());
}

void Application::PreparerTableCaracteres(const std::string& ramp) {
    // One byte per character: a character the code page lacks is "?".
    TableCaracteres = core::rampTable(utf8ToCp1252(ramp));
}

bool Application::ConvImgVersASCII(const std::string& sCheImg, const std::string& sCheTxt,
                                   double iZoom, double dDeformeHauteur,
                                   const std::string& sLesCaracteres, bool MontreProgression) {
    std::unique_ptr<TextOutput> text;
    try {
        AnnulationDemandee = false;
        // Writing the text over the picture would lose the picture.
        refuseSameFile(sCheImg, sCheTxt);
        PreparerTableCaracteres(sLesCaracteres.empty() ? kDefaultRamp : sLesCaracteres);

        std::unique_ptr<core::PictureSource> source;
        try {
            source = core::openPicture(sCheImg);
        } catch (const BasicError& e) {
            throw core::pictureFailure(e, sCheImg);
        }
        core::RenderOptions options;
        options.grid = core::textGridOf(source->pictureWidth(), source->pictureHeight(), iZoom,
                                        dDeformeHauteur);
        options.characterOfSum = core::charactersBySum(TableCaracteres);
        const int64_t Wp = options.grid.columns, Hp = options.grid.rows;

        text = std::make_unique<TextOutput>(sCheTxt);
        const auto rowLength = static_cast<size_t>(Wp);
        core::renderText(*source, sCheImg, options, [&](const core::TextRow& row) {
            char* out = text->extend(rowLength + 2);
            std::copy_n(row.characters, rowLength, out);
            out[rowLength] = '\r';
            out[rowLength + 1] = '\n';
            text->endRow();
            if (MontreProgression) SignalerProgression(row.y * Wp, Wp * Hp);
            if (AnnulationDemandee) throw Cancelled{};
            return true;
        });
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
    } catch (const core::PictureFailure& failure) {
        text.reset();
        showErrorBox(failure.error);
        return false;
    } catch (const BasicError& e) {
        showErrorBox(e);
    } catch (const std::bad_alloc&) {
        showErrorBox(kOutOfMemory, errorDescription(kOutOfMemory));
    } catch (const std::exception& e) {
        showErrorBox(kInternalError, errorDescription(kInternalError) + " : " + e.what());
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
