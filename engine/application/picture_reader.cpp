#include "picture_reader.h"

#include "large_memory.h"
#include "qt_picture_module.h"

#include "glw/errors.h"
#include "glw/modules.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>
#include <png.h>

namespace glw {

namespace {

// The largest picture a reader holds whole (an interlaced PNG, the
// coefficients of a progressive JPEG), in pixels: that of the picture buffer.
// A few bytes can declare more; no real file of that kind needs it.
constexpr int64_t kMaxWholePixels = int64_t{1} << 28;

[[noreturn]] void invalidPicture(const std::string& why) {
    raiseError(kInvalidPicture, errorDescription(kInvalidPicture) + " (" + why + ")");
}

// A FILE* that closes itself; opening reports the failure the way the
// system's file errors do.
struct File {
    std::FILE* f = nullptr;
    explicit File(const std::string& path) {
        f = std::fopen(path.c_str(), "rb");
        if (!f) raiseFileError(errno, path);
        // libjpeg and libpng ask for 4 KiB at a time: one read a call.
        std::setvbuf(f, nullptr, _IOFBF, size_t{1} << 16);
        struct stat st {};
        if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(f);
            f = nullptr;
            throw fileError(kPathFileAccess, path);
        }
    }
    ~File() {
        if (f) std::fclose(f);
    }
    std::FILE* release() {
        std::FILE* out = f;
        f = nullptr;
        return out;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

// ---- JPEG through libjpeg ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level) {
    // A file cut short is no picture: libjpeg would fill the rest with grey.
    // Other warnings (stray bytes between markers and the like) are common in
    // real photos and harmless.
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

class JpegSource : public PictureSource {
public:
    // Takes the file; closes it also when the constructor fails.
    explicit JpegSource(std::FILE* file) : file_(file) {
        try {
            start();
        } catch (...) {
            release();
            throw;
        }
    }
    ~JpegSource() override { release(); }
    // libjpeg turns CMYK into nothing else: such files go to Qt.
    bool convertible() const {
        return cinfo_.jpeg_color_space != JCS_CMYK && cinfo_.jpeg_color_space != JCS_YCCK;
    }

    void begin(int fitWidth, int fitHeight) override {
        unsigned denom = 1;
        if (fitWidth > 0 || fitHeight > 0) {
            for (unsigned d : {8u, 4u, 2u}) {
                const auto reduced = [d](int size) { return (int64_t{size} + d - 1) / d; };
                if (reduced(pictureWidth_) >= 2 * int64_t{fitWidth} &&
                    reduced(pictureHeight_) >= 2 * int64_t{fitHeight}) {
                    denom = d;
                    break;
                }
            }
        }
        // Progressive and multi-scan pictures are kept whole as coefficients
        // (two bytes per sample) while they are decoded.
        bool multipleScans = false;
        guard([&] { multipleScans = jpeg_has_multiple_scans(&cinfo_); });
        if (multipleScans && int64_t{pictureWidth_} * pictureHeight_ > kMaxWholePixels)
            invalidPicture("JPEG progressif trop grand : " + std::to_string(pictureWidth_) + " x " +
                           std::to_string(pictureHeight_) + " pixels");
        guard([&] {
            cinfo_.out_color_space = JCS_RGB;
            cinfo_.scale_num = 1;
            cinfo_.scale_denom = denom;
            jpeg_start_decompress(&cinfo_);
        });
        width_ = static_cast<int>(cinfo_.output_width);
        height_ = static_cast<int>(cinfo_.output_height);
    }

    void readRow(uint8_t* rgb) override {
        guard([&] {
            JSAMPROW row = rgb;
            if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1)
                jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo_));
        });
    }

private:
    void start() {
        cinfo_.err = jpeg_std_error(&err_.mgr);
        err_.mgr.error_exit = jpegErrorExit;
        err_.mgr.emit_message = jpegMessage;
        guard([&] {
            jpeg_create_decompress(&cinfo_);
            created_ = true;
            // What the decoder may allocate beyond that, as a last bound.
            cinfo_.mem->max_memory_to_use = long{1} << 31;
            jpeg_stdio_src(&cinfo_, file_);
            jpeg_read_header(&cinfo_, TRUE);
        });
        pictureWidth_ = static_cast<int>(cinfo_.image_width);
        pictureHeight_ = static_cast<int>(cinfo_.image_height);
    }
    void release() {
        if (created_) jpeg_destroy_decompress(&cinfo_);
        created_ = false;
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    // Runs libjpeg calls; its errors come back here by longjmp (it is C and
    // cannot unwind) and leave as an invalid picture error. The calls hold
    // nothing that needs destroying.
    template <class F>
    void guard(F&& calls) {
        if (setjmp(err_.jump)) invalidPicture(err_.message);
        calls();
    }

    std::FILE* file_;
    jpeg_decompress_struct cinfo_{};
    JpegError err_{};
    bool created_ = false;
};

// ---- PNG through libpng ----

void pngError(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

class PngSource : public PictureSource {
public:
    // Takes the file; closes it also when the constructor fails.
    explicit PngSource(std::FILE* file) : file_(file) {
        try {
            start();
        } catch (...) {
            release();
            throw;
        }
    }
    ~PngSource() override { release(); }

    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
        const size_t rowBytes = static_cast<size_t>(width_) * pixelBytes();
        rgba_.resize(rowBytes);
        if (interlaced_ && int64_t{width_} * height_ > kMaxWholePixels)
            invalidPicture("image entrelacée trop grande : " + std::to_string(width_) + " x " +
                           std::to_string(height_) + " pixels");
        if (interlaced_) {
            // The passes of an interlaced picture cover the whole picture
            // each time: it has to be read whole.
            reserveLarge(whole_, rowBytes * height_);
            whole_.resize(rowBytes * height_);
            std::vector<png_bytep> rows(static_cast<size_t>(height_));
            for (int y = 0; y < height_; ++y)
                rows[y] = whole_.data() + rowBytes * y;
            guard([&] { png_read_image(png_, rows.data()); });
        }
    }

    void readRow(uint8_t* rgb) override {
        const size_t rowBytes = static_cast<size_t>(width_) * pixelBytes();
        if (!alpha_) {
            // Red, green, blue as they are: straight into the caller's row.
            if (interlaced_)
                std::memcpy(rgb, whole_.data() + rowBytes * row_++, rowBytes);
            else
                guard([&] { png_read_row(png_, rgb, nullptr); });
            return;
        }
        const uint8_t* p;
        if (interlaced_) {
            p = whole_.data() + rowBytes * row_++;
        } else {
            guard([&] { png_read_row(png_, rgba_.data(), nullptr); });
            p = rgba_.data();
        }
        for (int x = 0; x < width_; ++x, p += 4) {
            const int a = p[3];
            if (a == 255) {
                rgb[3 * x] = p[0];
                rgb[3 * x + 1] = p[1];
                rgb[3 * x + 2] = p[2];
            } else {
                // Over the buffer's white background.
                for (int c = 0; c < 3; ++c)
                    rgb[3 * x + c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }

private:
    void start() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why_, pngError, pngWarning);
        if (!png_) raiseError(kOutOfMemory);
        info_ = png_create_info_struct(png_);
        if (!info_) raiseError(kOutOfMemory);
        guard([&] {
            png_init_io(png_, file_);
            // The checksums only catch damage in transit; a damaged picture
            // still decodes safely (a cut one still fails), and checking
            // them costs a tenth of the decoding.
            png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
            png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
            png_read_info(png_, info_);
            png_set_expand(png_);
            png_set_scale_16(png_); // rounded, as 16-bit values reduce exactly
            png_set_gray_to_rgb(png_);
            const png_byte type = png_get_color_type(png_, info_);
            alpha_ =
                (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png_, info_, PNG_INFO_tRNS);
            interlaced_ = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
            if (interlaced_) png_set_interlace_handling(png_);
            png_read_update_info(png_, info_);
        });
        pictureWidth_ = static_cast<int>(png_get_image_width(png_, info_));
        pictureHeight_ = static_cast<int>(png_get_image_height(png_, info_));
    }
    void release() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
        png_ = nullptr;
        info_ = nullptr;
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    template <class F>
    void guard(F&& calls) {
        if (setjmp(png_jmpbuf(png_))) invalidPicture(why_);
        calls();
    }

    std::FILE* file_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    size_t pixelBytes() const {
        return alpha_ ? 4 : 3;
    }

    std::string why_;
    bool alpha_ = false;
    bool interlaced_ = false;
    int row_ = 0;
    std::vector<uint8_t> rgba_, whole_;
};

// ---- Every other format through Qt, in a module loaded on first need ----

struct QtModule {
    glw_qtpicture_read_fn read = nullptr;
    glw_qtpicture_free_fn free = nullptr;
    std::string why;
};

const QtModule& qtModule() {
    static const QtModule module = [] {
        QtModule m;
        const std::string file =
            fileBesideModuleOf(reinterpret_cast<const void*>(&openPicture), "libglwqtpicture.so");
        void* handle = openModule(file, &m.why);
        if (!handle) {
            m.why = "lecteur d'images Qt introuvable : " + m.why;
            return m;
        }
        m.read =
            reinterpret_cast<glw_qtpicture_read_fn>(moduleSymbol(handle, "glw_qtpicture_read"));
        m.free =
            reinterpret_cast<glw_qtpicture_free_fn>(moduleSymbol(handle, "glw_qtpicture_free"));
        if (!m.read || !m.free) m.why = "lecteur d'images Qt incomplet : " + file;
        return m;
    }();
    return module;
}

class QtSource : public PictureSource {
public:
    explicit QtSource(const std::string& path) {
        const QtModule& module = qtModule();
        if (!module.read) invalidPicture(module.why);
        char why[256] = "";
        int32_t w = 0, h = 0;
        uint8_t* rgb = nullptr;
        if (module.read(path.c_str(), &w, &h, &rgb, why, sizeof why) != 0) invalidPicture(why);
        pixels_.reset(rgb);
        free_ = module.free;
        pictureWidth_ = w;
        pictureHeight_ = h;
    }
    ~QtSource() override {
        if (free_) free_(pixels_.release());
    }
    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
    }
    void readRow(uint8_t* rgb) override {
        const size_t n = static_cast<size_t>(width_) * 3;
        std::memcpy(rgb, pixels_.get() + n * row_++, n);
    }

private:
    struct NoDelete {
        void operator()(uint8_t*) const {}
    };
    std::unique_ptr<uint8_t, NoDelete> pixels_;
    glw_qtpicture_free_fn free_ = nullptr;
    int row_ = 0;
};

// Qt's bitmap reader shows a file cut short as a picture with a grey or black
// end; the headers say how long an uncompressed bitmap must be.
void checkBitmapLength(std::FILE* f) {
    unsigned char h[54] = {};
    const size_t got = std::fread(h, 1, sizeof h, f);
    std::rewind(f);
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(h[at] | h[at + 1] << 8 | h[at + 2] << 16) |
               static_cast<uint32_t>(h[at + 3]) << 24;
    };
    if (got < 14 + 16) invalidPicture("en-tête de bitmap tronqué");
    const uint32_t offset = le32(10), infoSize = le32(14);
    if (infoSize < 40 || got < 54) return; // old OS/2 headers: left to Qt
    const auto width = static_cast<int32_t>(le32(18)), height = static_cast<int32_t>(le32(22));
    const unsigned bits = h[28] | h[29] << 8;
    const uint32_t compression = le32(30);
    if (compression != 0 || width <= 0 || height == 0 || bits == 0) return;
    const uint64_t stride = ((uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32) * 4;
    const uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && uint64_t(st.st_size) < uint64_t{offset} + stride * rows)
        invalidPicture("bitmap tronqué");
}

} // namespace

std::unique_ptr<PictureSource> openPicture(const std::string& path) {
    File file(path);
    unsigned char magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file.f);
    if (std::ferror(file.f)) raiseFileError(errno, path);
    std::rewind(file.f);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        auto jpeg = std::make_unique<JpegSource>(file.release());
        if (jpeg->convertible()) return jpeg;
    } else if (got == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return std::make_unique<PngSource>(file.release());
    } else if (got == 0) {
        invalidPicture("fichier vide");
    } else if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        checkBitmapLength(file.f);
    }
    return std::make_unique<QtSource>(path);
}

} // namespace glw
