// GIF through giflib, from a file or from memory: the first frame, and the
// screen it is drawn on, checked against the bytes that must back them.
#include "large_memory.h"
#include "picture_formats.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include <gif_lib.h>

namespace glw::core {

namespace {

// What giflib reads from: the file's stream, or the bytes in memory from
// where it left them.
class GifInput {
public:
    explicit GifInput(const PictureBytes& bytes) : bytes_(bytes) {}
    const PictureBytes& bytes() const { return bytes_; }
    size_t read(uint8_t* out, size_t n) {
        if (std::FILE* file = bytes_.file()) return std::fread(out, 1, n, file);
        const std::span<const uint8_t> memory = bytes_.memory();
        const size_t got = std::min(n, memory.size() - at_);
        std::memcpy(out, memory.data() + at_, got);
        at_ += got;
        if (got < n) ended_ = true;
        return got;
    }
    // Whether a read met the end of the bytes.
    bool ended() const {
        if (std::FILE* file = bytes_.file()) return std::feof(file) != 0;
        return ended_;
    }

private:
    PictureBytes bytes_;
    size_t at_ = 0;
    bool ended_ = false;
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
    return static_cast<int>(
        static_cast<GifInput*>(gif->UserData)->read(out, static_cast<size_t>(n)));
}

// giflib's error codes, each with its French reason. giflib tells a read
// that found the file's end by the record it was reading: the file says.
[[noreturn]] void refuseGif(int code, const GifInput& input) {
    if (input.ended()) refusePicture(kReasonTruncated);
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
    // Keeps the bytes; closes the decoder also when the constructor fails.
    explicit GifSource(const PictureBytes& picture) : input_(picture) {
        int error = 0;
        gif_.reset(DGifOpen(&input_, gifRead, &error));
        if (!gif_) refuseGif(error, input_);
        const uint64_t bytes = input_.bytes().size();
        int transparent = NO_TRANSPARENT_COLOR;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) refuseGif(gif_->Error, input_);
            if (type == IMAGE_DESC_RECORD_TYPE) break;
            if (type == TERMINATE_RECORD_TYPE) refusePicture("GIF sans image");
            if (type != EXTENSION_RECORD_TYPE) refuseDamaged("GIF");
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR)
                refuseGif(gif_->Error, input_);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(4, block + 1, &gcb);
                transparent = gcb.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR)
                    refuseGif(gif_->Error, input_);
        }
        if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) refuseGif(gif_->Error, input_);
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
        if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) refuseGif(gif_->Error, input_);
    }
    void decodeLine(uint8_t* out) {
        if (DGifGetLine(gif_.get(), out, frameWidth_) == GIF_ERROR) refuseGif(gif_->Error, input_);
    }

    // Closed also when the constructor fails, before its input.
    struct GifClose {
        void operator()(GifFileType* gif) const {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };
    GifInput input_;
    std::unique_ptr<GifFileType, GifClose> gif_;
    int left_ = 0, top_ = 0, frameWidth_ = 0, frameHeight_ = 0;
    bool interlaced_ = false;
    int row_ = 0;
    std::array<uint8_t, 256 * 3> palette_{};
    std::vector<uint8_t> line_, whole_;
};

} // namespace

std::unique_ptr<PictureSource> openGifPicture(const PictureBytes& bytes) {
    return std::make_unique<GifSource>(bytes);
}

} // namespace glw::core
