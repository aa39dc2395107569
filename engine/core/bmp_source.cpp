// BMP by the engine's own row reader (bitmap_reader.h), over the file's
// bytes or the bytes in memory: the headers are read first, then the pixel
// block is checked against the layout before any row is given.
#include "bitmap_header.h"
#include "bitmap_reader.h"
#include "picture_formats.h"
#include "picture_limits.h"

#include <algorithm>
#include <vector>

namespace glw::core {

namespace {

class BmpSource : public PictureSource {
public:
    explicit BmpSource(const PictureBytes& bytes) : bytes_(bytes) {
        const uint64_t fileSize = bytes_.size();
        // The file header, then the information block up to the pixels
        // (header, masks, colour table: 1.2 KiB at most).
        std::vector<uint8_t> head(kFileHeaderSize + 4096);
        const size_t got = bytes_.readAt(0, head.data(), head.size());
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
        if (bytes_.inMemory())
            pixels_ = std::make_unique<BitmapMemory>(bytes_.memory().data() + offBits,
                                                     static_cast<size_t>(fileSize - offBits));
        else
            pixels_ = std::make_unique<BitmapFileBytes>(fileno(bytes_.file()), offBits,
                                                        fileSize - offBits);
        reader_ = std::make_unique<BitmapRowReader>(std::move(layout), *pixels_);
    }
    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
    }
    void readRow(uint8_t* rgb) override { reader_->readRow(rgb); }

private:
    PictureBytes bytes_;
    std::unique_ptr<BitmapBytes> pixels_;
    std::unique_ptr<BitmapRowReader> reader_;
};

} // namespace

std::unique_ptr<PictureSource> openBmpPicture(const PictureBytes& bytes) {
    return std::make_unique<BmpSource>(bytes);
}

} // namespace glw::core
