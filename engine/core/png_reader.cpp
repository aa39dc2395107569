// PNG through libpng, from a file or from memory: the picture's declared
// size is checked against the bytes of its image data chunks, and an
// interlaced one (held whole while it is read) against them again, before
// anything of that size is allocated.
#include "large_memory.h"
#include "picture_formats.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace glw::core {

namespace {

int pngChannels(png_byte colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // grey, or indexes into a palette
    }
}

// libpng's messages are English and have no codes: the few that tell a
// file cut short, no PNG at all or a size too large get their French reason,
// every other one means damaged data.
std::string pngReason(const std::string& message) {
    const auto has = [&](const char* part) { return message.find(part) != std::string::npos; };
    if (has("Read Error") || has("Not enough image data") || has("unexpected end") ||
        has("Truncated"))
        return kReasonTruncated;
    if (has("Not a PNG") || has("not a PNG") || has("PNG file corrupted by ASCII"))
        return "ce n'est pas une image PNG";
    if (has("exceeds user limit") || has("too large") || has("Out of memory") ||
        has("out of memory"))
        return "image trop grande";
    return "données PNG incorrectes";
}

void pngError(png_structp png, png_const_charp message) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = pngReason(message ? message : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

class PngSource : public PictureSource {
public:
    // Keeps the bytes; releases the decoder also when the constructor
    // fails.
    explicit PngSource(const PictureBytes& bytes) : bytes_(bytes), memory_{bytes.memory()} {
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
            if (bytes_.inMemory())
                png_set_read_fn(png_, &memory_, readMemory);
            else
                png_init_io(png_, bytes_.file());
            // The checksums only catch damage in transit; a damaged picture
            // still decodes safely (a cut one still fails), and checking
            // them costs a tenth of the decoding.
            png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
            png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
            png_read_info(png_, info_);
            fileBits_ =
                png_get_bit_depth(png_, info_) * pngChannels(png_get_color_type(png_, info_));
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
        // Deflate gives at most 1032 bytes for one: the rows at the file's
        // own depth must come out of the image data actually present.
        const uint64_t data = pngImageDataBytes(bytes_);
        checkDeclaredSize(pictureWidth_, pictureHeight_, data,
                          kPngPixelsPerByte / std::max(fileBits_, 1), "de données d'image");
        // An interlaced picture is held whole while it is read, at three or
        // four bytes a pixel, whatever its depth.
        if (interlaced_) {
            const uint64_t whole =
                uint64_t(pictureWidth_) * uint64_t(pictureHeight_) * pixelBytes();
            if (whole > std::max(kPngWholeFloor, data * kPngWholePerDataByte))
                refusePicture("image entrelacée trop grande pour ses données : " +
                              std::to_string(pictureWidth_) + " x " +
                              std::to_string(pictureHeight_) + " pixels en " +
                              std::to_string(data) + " octets");
        }
    }
    void release() {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
        png_ = nullptr;
        info_ = nullptr;
    }

    template <class F>
    void guard(F&& calls) {
        if (setjmp(png_jmpbuf(png_))) refusePicture(why_);
        calls();
    }

    // Bytes in memory, read on from where libpng left them.
    struct MemoryRead {
        std::span<const uint8_t> bytes;
        size_t at = 0;
    };
    // A read past the end fails as libpng's own reader of a file does.
    static void readMemory(png_structp png, png_bytep out, png_size_t length) {
        auto* in = static_cast<MemoryRead*>(png_get_io_ptr(png));
        if (in->bytes.size() - in->at < length) png_error(png, "Read Error");
        std::memcpy(out, in->bytes.data() + in->at, length);
        in->at += length;
    }

    PictureBytes bytes_;
    MemoryRead memory_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    size_t pixelBytes() const {
        return alpha_ ? 4 : 3;
    }

    std::string why_;
    int fileBits_ = 0; // bits a pixel at the file's own depth
    bool alpha_ = false;
    bool interlaced_ = false;
    int row_ = 0;
    std::vector<uint8_t> rgba_, whole_;
};

} // namespace

std::unique_ptr<PictureSource> openPngPicture(const PictureBytes& bytes) {
    return std::make_unique<PngSource>(bytes);
}

} // namespace glw::core
