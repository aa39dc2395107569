#include "picture_reader.h"

#include "bitmap_header.h"
#include "bitmap_reader.h"
#include "large_memory.h"
#include "picture_limits.h"
#include "qt_picture_module.h"

#include "glw/errors.h"
#include "glw/modules.h"
#include "glw/paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <gif_lib.h>
#include <jerror.h>
#include <png.h>

namespace glw {

namespace {

// The most pixels one byte of a file can hold in each format, on the
// plainest picture. JPEG: every 8 x 8 block of the full-size component
// costs at least one bit of Huffman code, in baseline and progressive
// files alike (512), doubled for safety. PNG: deflate packs at most 1032
// bytes into one, and a byte holds 8 pixels of 1 bit. GIF: a 12-bit code
// stands for at most 3839 pixels (the longest string a full table holds),
// 2559 a byte.
constexpr int64_t kJpegPixelsPerByte = 1024;
// What the JPEG decoder may allocate, from the bytes of scan data: a
// progressive picture keeps its coefficients whole, 2 to 6 bytes a pixel;
// real photos hold well under 100 pixels a byte of scan data. Past the
// bound, libjpeg refuses the picture (it has no backing store).
constexpr uint64_t kJpegMemoryPerScanByte = 512;
constexpr uint64_t kJpegMemoryFloor = uint64_t{64} << 20;
constexpr uint64_t kJpegMemoryCeiling = uint64_t{2} << 30;
// (PNG: per bit of a pixel at the file's depth.)
constexpr int64_t kPngPixelsPerByte = 1032 * 8;
// An interlaced PNG is held whole at three or four bytes a pixel: up to
// 64 MiB always, beyond that 256 bytes for each byte of image data (a
// photo gives 2 to 10, a screenshot with flat areas some dozens).
constexpr uint64_t kPngWholeFloor = uint64_t{64} << 20;
constexpr uint64_t kPngWholePerDataByte = 256;
constexpr int64_t kGifPixelsPerByte = 2560;

// Reads a file through a window of bytes by offset, without moving the
// FILE*'s own position: the walks below look at a file before its decoder
// does.
class ByteWalk {
public:
    ByteWalk(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t size() const { return size_; }
    // The byte at offset, or -1 past the end (or on a read error, which the
    // decoder will meet and report itself).
    int at(uint64_t offset) {
        if (offset >= size_) return -1;
        if (offset < start_ || offset >= start_ + length_) {
            start_ = offset;
            length_ = 0;
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(sizeof window_, size_ - offset));
            while (length_ < want) {
                const ssize_t n = ::pread(fd_, window_ + length_, want - length_,
                                          static_cast<off_t>(offset + length_));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                length_ += static_cast<size_t>(n);
            }
            if (length_ == 0) {
                size_ = offset; // the file became shorter
                return -1;
            }
        }
        return window_[offset - start_];
    }
    // The offset of the next 0xFF byte from offset on, or size().
    uint64_t nextFF(uint64_t offset) {
        while (at(offset) >= 0) {
            const uint8_t* from = window_ + (offset - start_);
            const size_t left = length_ - static_cast<size_t>(offset - start_);
            if (const void* ff = std::memchr(from, 0xFF, left))
                return offset + static_cast<size_t>(static_cast<const uint8_t*>(ff) - from);
            offset += left;
        }
        return size_;
    }

private:
    int fd_;
    uint64_t size_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint8_t window_[1 << 16];
};

// The bytes of a JPEG's entropy-coded scans, up to its end marker: the
// only bytes that can back its pixels. Tables, comments, thumbnails and
// whatever follows the end marker back none, so a header padded to any
// size still declares its pixels over nothing.
uint64_t jpegScanBytes(int fd, uint64_t fileBytes) {
    ByteWalk file(fd, fileBytes);
    uint64_t scans = 0;
    uint64_t at = 2; // past the start marker
    for (;;) {
        at = file.nextFF(at);
        while (file.at(at) == 0xFF) // fill bytes before a marker
            ++at;
        const int marker = file.at(at++);
        if (marker < 0 || marker == 0xD9) return scans;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) continue;
        const int high = file.at(at), low = file.at(at + 1);
        if (high < 0 || low < 0) return scans;
        at += static_cast<uint64_t>(high << 8 | low);
        if (marker != 0xDA) continue;
        // The entropy-coded data runs to the next marker that is neither a
        // stuffed 0xFF (0xFF 0x00) nor a restart marker.
        const uint64_t begin = at;
        for (;;) {
            at = file.nextFF(at);
            const int next = file.at(at + 1);
            if (next < 0) {
                at = file.size();
                break;
            }
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
        scans += at > begin ? at - begin : 0;
    }
}

// The bytes of a PNG's image data chunks, as far as the file holds them.
uint64_t pngImageDataBytes(int fd, uint64_t fileBytes) {
    ByteWalk file(fd, fileBytes);
    uint64_t data = 0;
    for (uint64_t at = 8; at + 8 <= file.size();) {
        uint64_t length = 0;
        char type[4];
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<uint64_t>(file.at(at + i));
        for (int i = 0; i < 4; ++i)
            type[i] = static_cast<char>(file.at(at + 4 + i));
        at += 8;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0)
            data += std::min<uint64_t>(length, file.size() > at ? file.size() - at : 0);
        at += length + 4; // and the checksum
    }
    return data;
}

uint64_t fileSize(std::FILE* f) {
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) raiseError(errorNumberFromErrno(errno));
    return static_cast<uint64_t>(st.st_size);
}

// A FILE* that closes itself; opening reports the failure the way the
// system's file errors do.
struct File {
    std::FILE* f = nullptr;
    explicit File(std::FILE* taken) : f(taken) {}
    explicit File(const std::string& path) {
        // A picture is read more than once and by offset: a named pipe or a
        // device cannot be, and must not hang the open either.
        const int fd = openForReading(path);
        if (fd < 0) raiseFileError(errno, path);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw fileError(kPathFileAccess, path);
        }
        f = ::fdopen(fd, "rb");
        if (!f) {
            const int err = errno;
            ::close(fd);
            raiseFileError(err, path);
        }
        // libjpeg and libpng ask for 4 KiB at a time: one read a call.
        std::setvbuf(f, nullptr, _IOFBF, size_t{1} << 16);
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
            jpeg_stdio_src(&cinfo_, file_);
            jpeg_read_header(&cinfo_, TRUE);
        });
        pictureWidth_ = static_cast<int>(cinfo_.image_width);
        pictureHeight_ = static_cast<int>(cinfo_.image_height);
        // Before jpeg_start_decompress, which allocates a progressive or
        // multi-scan picture's coefficients whole (two bytes per sample):
        // the pixels must be backed by scan data actually present, and the
        // coefficients by the same data at a rate no real picture reaches.
        const uint64_t scans = jpegScanBytes(fileno(file_), fileSize(file_));
        checkDeclaredSize(pictureWidth_, pictureHeight_, scans, kJpegPixelsPerByte,
                          "de données d'image");
        cinfo_.mem->max_memory_to_use = static_cast<long>(std::clamp<uint64_t>(
            scans * kJpegMemoryPerScanByte, kJpegMemoryFloor, kJpegMemoryCeiling));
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
        if (setjmp(err_.jump)) refusePicture(err_.why);
        calls();
    }

    std::FILE* file_;
    jpeg_decompress_struct cinfo_{};
    JpegError err_{};
    bool created_ = false;
};

// ---- PNG through libpng ----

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
        const uint64_t data = pngImageDataBytes(fileno(file_), fileSize(file_));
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
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    template <class F>
    void guard(F&& calls) {
        if (setjmp(png_jmpbuf(png_))) refusePicture(why_);
        calls();
    }

    std::FILE* file_;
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

// ---- BMP: the engine's own row reader ----

class BmpSource : public PictureSource {
public:
    // Takes the file; closes it also when the constructor fails.
    explicit BmpSource(std::FILE* file) : file_(file) {
        const int fd = fileno(file_.f);
        struct stat st {};
        if (::fstat(fd, &st) != 0) raiseError(errorNumberFromErrno(errno));
        const auto fileSize = static_cast<uint64_t>(st.st_size);
        // The file header, then the information block up to the pixels
        // (header, masks, colour table: 1.2 KiB at most).
        std::vector<uint8_t> head(kFileHeaderSize + 4096);
        size_t got = 0;
        while (got < head.size()) {
            const ssize_t n =
                ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) raiseError(errorNumberFromErrno(errno));
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        if (got < kFileHeaderSize + 4) refusePicture(kReasonTruncated);
        const uint32_t headerSize = le32(head.data() + kFileHeaderSize);
        const uint64_t offBits = le32(head.data() + 10);
        if (got < kFileHeaderSize + std::min<size_t>(headerSize, 124) || offBits > fileSize)
            refusePicture(kReasonTruncated);
        if (offBits < kFileHeaderSize + std::min<uint32_t>(headerSize, 12)) refuseDamaged("BMP");
        const size_t infoSize =
            static_cast<size_t>(std::min<uint64_t>(offBits, got) - kFileHeaderSize);
        BitmapLayout layout = readBitmapLayout(head.data() + kFileHeaderSize, infoSize);
        pictureWidth_ = layout.width;
        pictureHeight_ = layout.height;
        bytes_ = std::make_unique<BitmapFileBytes>(fd, offBits, fileSize - offBits);
        reader_ = std::make_unique<BitmapRowReader>(std::move(layout), *bytes_);
    }
    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
    }
    void readRow(uint8_t* rgb) override { reader_->readRow(rgb); }

private:
    File file_;
    std::unique_ptr<BitmapFileBytes> bytes_;
    std::unique_ptr<BitmapRowReader> reader_;
};

// ---- GIF through giflib ----

int gifRead(GifFileType* gif, GifByteType* out, int n) {
    return static_cast<int>(
        std::fread(out, 1, static_cast<size_t>(n), static_cast<std::FILE*>(gif->UserData)));
}

// giflib's error codes, each with its French reason. giflib tells a read
// that found the file's end by the record it was reading: the file says.
[[noreturn]] void refuseGif(int code, std::FILE* file) {
    if (std::feof(file)) refusePicture(kReasonTruncated);
    switch (code) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        refusePicture(kReasonTruncated);
    case D_GIF_ERR_NOT_GIF_FILE:
        refuseNotAPicture("GIF");
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        raiseError(kOutOfMemory);
    default:
        refuseDamaged("GIF");
    }
}

// The first frame of a GIF on its logical screen. Transparent pixels, and
// the parts of the screen the frame does not cover, are white: the picture
// is drawn on the engine's white raster and those pixels let it show, as a
// PNG's transparent pixels do (the screen's background colour is a hint
// that viewers ignore, and so do we). A frame stored row after row is
// decoded row by row; an interlaced one (rows in four passes) is held whole
// at one byte a pixel.
class GifSource : public PictureSource {
public:
    // Takes the file; closes it also when the constructor fails.
    explicit GifSource(std::FILE* file) : file_(file) {
        int error = 0;
        gif_.reset(DGifOpen(file_.f, gifRead, &error));
        if (!gif_) refuseGif(error, file_.f);
        const uint64_t bytes = fileSize(file_.f);
        int transparent = NO_TRANSPARENT_COLOR;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) refuseGif(gif_->Error, file_.f);
            if (type == IMAGE_DESC_RECORD_TYPE) break;
            if (type == TERMINATE_RECORD_TYPE) refusePicture("GIF sans image");
            if (type != EXTENSION_RECORD_TYPE) refuseDamaged("GIF");
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR)
                refuseGif(gif_->Error, file_.f);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(4, block + 1, &gcb);
                transparent = gcb.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR)
                    refuseGif(gif_->Error, file_.f);
        }
        if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) refuseGif(gif_->Error, file_.f);
        const GifImageDesc& frame = gif_->Image;
        left_ = frame.Left;
        top_ = frame.Top;
        frameWidth_ = frame.Width;
        frameHeight_ = frame.Height;
        interlaced_ = frame.Interlace;
        // A screen of no size: the frame's extent (viewers do the same).
        pictureWidth_ = gif_->SWidth > 0 ? gif_->SWidth : left_ + frameWidth_;
        pictureHeight_ = gif_->SHeight > 0 ? gif_->SHeight : top_ + frameHeight_;
        // The frame is decoded whole, the screen drawn whole: both must be
        // what the file can back.
        checkDeclaredSize(frameWidth_, frameHeight_, bytes, kGifPixelsPerByte);
        checkDeclaredSize(pictureWidth_, pictureHeight_, bytes, kGifPixelsPerByte);
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif_->SColorMap;
        if (!map) refuseUnsupported("GIF sans palette");
        palette_.fill(0);
        for (int i = 0; i < map->ColorCount && i < 256; ++i) {
            palette_[3 * i] = map->Colors[i].Red;
            palette_[3 * i + 1] = map->Colors[i].Green;
            palette_[3 * i + 2] = map->Colors[i].Blue;
        }
        if (transparent >= 0 && transparent < 256) std::memset(&palette_[3 * transparent], 255, 3);
    }

    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
        line_.assign(static_cast<size_t>(frameWidth_), 0);
        if (!interlaced_) return;
        reserveLarge(whole_, static_cast<size_t>(frameWidth_) * frameHeight_);
        whole_.resize(static_cast<size_t>(frameWidth_) * frameHeight_);
        // The four passes: every 8th row from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < frameHeight_; y += kStep[pass])
                decodeLine(&whole_[static_cast<size_t>(y) * frameWidth_]);
        checkFollowed();
    }

    void readRow(uint8_t* rgb) override {
        const int y = row_++;
        std::memset(rgb, 255, static_cast<size_t>(width_) * 3);
        const int frameRow = y - top_;
        if (frameRow < 0 || frameRow >= frameHeight_) return;
        const uint8_t* indexes;
        if (interlaced_) {
            indexes = &whole_[static_cast<size_t>(frameRow) * frameWidth_];
        } else {
            // Rows of the frame below the screen are never decoded.
            decodeLine(line_.data());
            if (frameRow == frameHeight_ - 1) checkFollowed();
            indexes = line_.data();
        }
        const int from = std::max(0, -left_), to = std::min(frameWidth_, width_ - left_);
        for (int x = from; x < to; ++x)
            std::memcpy(rgb + 3 * (left_ + x), &palette_[3 * indexes[x]], 3);
    }

private:
    // Something must follow the frame (another frame, an extension, the
    // trailer): a file that ends with it was cut short.
    void checkFollowed() {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) refuseGif(gif_->Error, file_.f);
    }
    void decodeLine(uint8_t* out) {
        if (DGifGetLine(gif_.get(), out, frameWidth_) == GIF_ERROR) refuseGif(gif_->Error, file_.f);
    }

    // Closed also when the constructor fails, before the file.
    struct GifClose {
        void operator()(GifFileType* gif) const {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };
    File file_;
    std::unique_ptr<GifFileType, GifClose> gif_;
    int left_ = 0, top_ = 0, frameWidth_ = 0, frameHeight_ = 0;
    bool interlaced_ = false;
    int row_ = 0;
    std::array<uint8_t, 256 * 3> palette_{};
    std::vector<uint8_t> line_, whole_;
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
        if (!module.read) refusePicture(module.why);
        char why[256] = "";
        int32_t w = 0, h = 0;
        uint8_t* rgb = nullptr;
        if (module.read(path.c_str(), &w, &h, &rgb, why, sizeof why) != 0) refusePicture(why);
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
        refusePicture("fichier vide");
    } else if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        return std::make_unique<BmpSource>(file.release());
    } else if (got >= 6 &&
               (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) {
        return std::make_unique<GifSource>(file.release());
    }
    return std::make_unique<QtSource>(path);
}

} // namespace glw
