// ConvImgVersASCII: a picture file to an ASCII text file.
//
// The picture is decoded and scaled row by row and each scaled row is written
// as soon as it exists, so a large picture never sits whole in memory and a
// JPEG much larger than the text is decoded at a reduced size. The text goes
// to a fresh file beside the target, which replaces the target once rows
// have been written: a picture that turns out damaged halfway leaves the old
// file (or no file) as it was.
#include "image_to_text.h"
#include "application.h"
#include "picture_reader.h"
#include "picture_scaler.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/paths.h"

#include <algorithm>
#include <array>
#include <atomic>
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

[[noreturn]] void raiseWriteError(int err) {
    raiseError(err == ENOENT ? kPathNotFound : errorNumberFromErrno(err));
}

// The text file: written into a fresh file beside the target (special files
// such as /dev/null are written in place), with a large buffer.
class TextOutput {
public:
    explicit TextOutput(const std::string& target) : target_(target) {
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) raiseError(kPathFileAccess);
            fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) raiseWriteError(errno);
            return;
        }
        // An unnamed file in the target's folder: should the process be
        // killed, nothing is left behind. Where the file system has none, a
        // named one.
        std::string folder = folderOfPath(target);
        if (folder.empty()) folder = ".";
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS ||
                   errno == ENOSPC) {
            raiseWriteError(errno);
        } else {
            fd_ = createNamed([](const std::string& name) {
                return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            });
        }
    }
    ~TextOutput() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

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

    // Writes what is buffered, closes the file and puts it in the target's
    // place.
    void commit() {
        flush();
        if (unnamed_) {
            // Named beside the target only now, then moved over it.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            createNamed([&](const std::string& name) {
                return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            });
            unnamed_ = false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) raiseWriteError(errno);
        if (!temp_.empty()) {
            if (::rename(temp_.c_str(), target_.c_str()) != 0) raiseWriteError(errno);
            temp_.clear();
        }
    }

private:
    static constexpr size_t kBufferSize = size_t{1} << 20;

    // Makes a file of a fresh name beside the target with make(name), which
    // answers -1 with errno when it fails; the name goes to temp_.
    template <class Make>
    int createNamed(Make&& make) {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0;; ++attempt) {
            const std::string name = target_ + ".glw" + std::to_string(::getpid()) + "-" +
                                     std::to_string(counter++) + ".tmp";
            const int result = make(name);
            if (result >= 0) {
                temp_ = name;
                return result;
            }
            if (errno != EEXIST || attempt > 100) raiseWriteError(errno);
        }
    }

    void flush() {
        writeAll(buffer_.get(), used_);
        used_ = 0;
    }
    void writeAll(const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) raiseWriteError(n < 0 ? errno : ENOSPC);
            done += static_cast<size_t>(n);
        }
    }

    std::string target_, temp_;
    int fd_ = -1;
    bool unnamed_ = false;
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
        PreparerTableCaracteres(sLesCaracteres.empty() ? kRampeParDefaut : sLesCaracteres);

        auto source = openPicture(sCheImg);
        const int64_t W = source->pictureWidth(), H = source->pictureHeight();

        const TextGridSize grid = textGridOf(W, H, iZoom, dDeformeHauteur);
        const int64_t Wp = grid.columns, Hp = grid.rows;

        source->begin(static_cast<int>(Wp), static_cast<int>(Hp));

        // One lookup from the sum of red, green and blue to the character.
        const std::array<char, 766> characterOfSum = charactersBySum(*this);

        text = std::make_unique<TextOutput>(sCheTxt);
        const auto rowLength = static_cast<size_t>(Wp);
        RowScaler scaler(source->width(), source->height(), static_cast<int>(Wp),
                         static_cast<int>(Hp), ScaleFilter::Smooth, [&](int y, const uint8_t* rgb) {
                             char* out = text->extend(rowLength + 2);
                             const char* table = characterOfSum.data();
                             for (size_t x = 0; x < rowLength; ++x, rgb += 3)
                                 out[x] = table[rgb[0] + rgb[1] + rgb[2]];
                             out[rowLength] = '\r';
                             out[rowLength + 1] = '\n';
                             if (MontreProgression) SignalerProgression(y * Wp, Wp * Hp);
                             if (AnnulationDemandee) throw Cancelled{};
                         });
        std::vector<uint8_t> row(static_cast<size_t>(source->width()) * 3);
        for (int y = 0; y < source->height(); ++y) {
            try {
                source->readRow(row.data());
            } catch (const BasicError& e) {
                throw PictureFailed{e};
            }
            scaler.push(row.data());
        }
        text->commit();
        return true;
    } catch (const Cancelled&) {
        // The file keeps every row up to the one whose event cancelled.
        try {
            text->commit();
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
    // The text file, if it was opened, keeps the rows written so far.
    if (text) {
        try {
            text->commit();
        } catch (const BasicError&) {
        }
    }
    return false;
}

} // namespace glw
