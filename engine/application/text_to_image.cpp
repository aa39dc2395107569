// ConvASCIIVersImg: an ASCII text file painted into a picture, one pixel per
// character, saved as a bitmap.
#include "application.h"
#include "core/bitmap_writer.h"
#include "core/large_memory.h"
#include "core/raster.h"

#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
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

} // namespace

bool Application::ConvASCIIVersImg(const std::string& sCheminTXT, const std::string& sCheminIMG,
                                   uint8_t bRendu, double dDeformeHauteur,
                                   const std::string& sLesCaracteres, bool MontreProgression) {
    AnnulationDemandee = false;
    // Painting a text over itself would lose the text.
    refuseSameFile(sCheminTXT, sCheminIMG);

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
    if (firstEnd == std::string::npos)
        raiseError(kInvalidCall,
                   errorDescription(kInvalidCall) + " : le texte n'a aucune fin de ligne (CR LF)");
    const int64_t len = static_cast<int64_t>(firstEnd);
    int64_t n = 1;
    for (size_t at = firstEnd; at != std::string::npos; at = findLineEnd(text, at + 2))
        ++n;
    // One pixel per character of the first line, one row per line.
    if (len > 0 && n > core::kMaxRasterPixels / len)
        textTooLarge(std::to_string(n) + " lignes de " + std::to_string(len) + " caractères");
    raster = core::Raster::white(len, n);

    PreparerTableLuminosites(sLesCaracteres.empty() ? kDefaultRamp : sLesCaracteres);
    // ConvCoul gives the same colour for the same level in every mode but the
    // random one, which draws a mode for each character.
    std::array<int32_t, 256> colourOf{};
    for (int c = 0; c < 256; ++c)
        colourOf[c] = ConvCoul(TableLuminosites[c], bRendu) & core::kWhite;

    size_t start = 0;
    for (int64_t i = 1; i <= n; ++i) {
        size_t end = findLineEnd(text, start);
        if (end == std::string::npos) end = text.size();
        if (static_cast<int64_t>(end - start) == len) {
            const auto* line = reinterpret_cast<const unsigned char*>(text.data() + start);
            int32_t* out = raster.row(static_cast<int>(i - 1));
            if (bRendu == 7) {
                for (int64_t j = 0; j < len; ++j)
                    out[j] = ConvCoul(TableLuminosites[line[j]], 7) & core::kWhite;
            } else {
                for (int64_t j = 0; j < len; ++j)
                    out[j] = colourOf[line[j]];
            }
        }
        start = end + 2;
        if (MontreProgression) SignalerProgression(i * len, n * len);
        if (AnnulationDemandee) {
            raster = core::Raster();
            return false;
        }
    }

    const double d = std::fabs(dDeformeHauteur);
    if (d < 1) {
        if (d == 0) raiseError(kDivisionByZero);
        const double height = std::round(static_cast<double>(n) / d);
        // Each line becomes a band of rows of its own colours; only a row
        // that straddles two lines blends them.
        raster = core::stretchToHeight(raster, height > static_cast<double>(core::kMaxRasterPixels)
                                                   ? core::kMaxRasterPixels + 1
                                                   : static_cast<int64_t>(height));
    }

    // A first line with no characters gives a picture with no width: no
    // bitmap can hold it.
    if (raster.width == 0)
        raiseError(kInvalidCall,
                   errorDescription(kInvalidCall) + " : la première ligne du texte est vide");
    return true;
}

} // namespace glw
