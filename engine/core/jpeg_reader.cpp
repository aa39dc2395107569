// JPEG through libjpeg(-turbo), from a file or from memory: the picture's
// declared size is checked against the bytes of its entropy-coded scans
// before the decoder allocates anything of that size.
#include "picture_formats.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace glw::core {

namespace {

// What the JPEG decoder may allocate, from the bytes of scan data: a
// progressive picture keeps its coefficients whole, 2 to 6 bytes a pixel;
// real photos hold well under 100 pixels a byte of scan data. Past the
// bound, libjpeg refuses the picture (it has no backing store).
constexpr uint64_t kJpegMemoryPerScanByte = 512;
constexpr uint64_t kJpegMemoryFloor = uint64_t{64} << 20;
constexpr uint64_t kJpegMemoryCeiling = uint64_t{2} << 30;

// ---- JPEG through libjpeg ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    std::string why;
};

// libjpeg's messages are English: each code gets one of the French reasons.
std::string jpegReason(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EOF:
    case JERR_INPUT_EMPTY:
        return kReasonTruncated;
    case JERR_NO_SOI:
        return "ce n'est pas une image JPEG";
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return "image trop grande";
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
        return "variante non prise en charge : JPEG de ce type";
    default:
        return "données JPEG incorrectes";
    }
}

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->why = jpegReason(cinfo->err->msg_code);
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
    // Keeps the bytes; releases the decoder also when the constructor
    // fails.
    explicit JpegSource(const PictureBytes& bytes) : bytes_(bytes) {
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
        guard([&] {
            cinfo_.out_color_space = JCS_RGB;
            cinfo_.scale_num = 1;
            cinfo_.scale_denom = denom;
            jpeg_start_decompress(&cinfo_);
        });
        width_ = static_cast<int>(cinfo_.output_width);
        height_ = static_cast<int>(cinfo_.output_height);
        reduction_ = static_cast<int>(denom);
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
            if (bytes_.inMemory())
                jpeg_mem_src(&cinfo_, bytes_.memory().data(), bytes_.memory().size());
            else
                jpeg_stdio_src(&cinfo_, bytes_.file());
            jpeg_read_header(&cinfo_, TRUE);
        });
        pictureWidth_ = static_cast<int>(cinfo_.image_width);
        pictureHeight_ = static_cast<int>(cinfo_.image_height);
        // Before jpeg_start_decompress, which allocates a progressive or
        // multi-scan picture's coefficients whole (two bytes per sample):
        // the pixels must be backed by scan data actually present, and the
        // coefficients by the same data at a rate no real picture reaches.
        const uint64_t scans = jpegScanBytes(bytes_);
        checkDeclaredSize(pictureWidth_, pictureHeight_, scans, kJpegPixelsPerByte,
                          "de données d'image");
        cinfo_.mem->max_memory_to_use = static_cast<long>(std::clamp<uint64_t>(
            scans * kJpegMemoryPerScanByte, kJpegMemoryFloor, kJpegMemoryCeiling));
    }
    void release() {
        if (created_) jpeg_destroy_decompress(&cinfo_);
        created_ = false;
    }

    // Runs libjpeg calls; its errors come back here by longjmp (it is C and
    // cannot unwind) and leave as an invalid picture error. The calls hold
    // nothing that needs destroying.
    template <class F>
    void guard(F&& calls) {
        if (setjmp(err_.jump)) refusePicture(err_.why);
        calls();
    }

    PictureBytes bytes_;
    jpeg_decompress_struct cinfo_{};
    JpegError err_{};
    bool created_ = false;
};

} // namespace

std::unique_ptr<PictureSource> openJpegPicture(const PictureBytes& bytes) {
    auto jpeg = std::make_unique<JpegSource>(bytes);
    if (!jpeg->convertible()) return nullptr;
    return jpeg;
}

} // namespace glw::core
