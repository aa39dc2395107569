// The picture readers on their own, without the text conversion around
// them: any bytes opened where they lie in memory, as standard input's are,
// and every row read (the BMP reader, giflib, libjpeg, libpng). A BMP's
// pixel block is also read on its own, as a video frame's is, and must give
// the same rows as the whole picture.
#include "core/bitmap_header.h"
#include "core/bitmap_reader.h"
#include "core/picture_limits.h"
#include "core/picture_reader.h"

#include "glw/errors.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// The rows of a BMP in memory, or nothing when the reader refuses it.
std::vector<uint8_t> bitmapFromMemory(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rows;
    if (size < glw::core::kFileHeaderSize) return rows;
    const uint64_t offBits = glw::core::le32(data + 10);
    if (offBits < glw::core::kFileHeaderSize || offBits > size) return rows;
    try {
        glw::core::BitmapLayout layout = glw::core::readBitmapLayout(
            data + glw::core::kFileHeaderSize,
            std::min<size_t>(static_cast<size_t>(offBits), glw::core::kFileHeaderSize + 4096) -
                glw::core::kFileHeaderSize);
        glw::core::BitmapMemory pixels(data + offBits, size - offBits);
        glw::core::BitmapRowReader reader(std::move(layout), pixels);
        const size_t rowBytes = static_cast<size_t>(reader.layout().width) * 3;
        rows.resize(rowBytes * static_cast<size_t>(reader.layout().height));
        for (int y = 0; y < reader.layout().height; ++y)
            reader.readRow(rows.data() + rowBytes * y);
    } catch (const glw::BasicError&) {
        rows.clear();
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rows;
    bool read = false;
    try {
        auto source =
            glw::core::openPicture(glw::core::PictureInput(std::span<const uint8_t>(data, size)));
        source->begin(0, 0);
        // What was accepted is within the engine's cap.
        if (int64_t{source->width()} * source->height() > glw::core::kMaxPicturePixels)
            std::abort();
        const size_t rowBytes = static_cast<size_t>(source->width()) * 3;
        rows.resize(rowBytes * static_cast<size_t>(source->height()));
        for (int y = 0; y < source->height(); ++y)
            source->readRow(rows.data() + rowBytes * y);
        read = true;
    } catch (const glw::BasicError&) {
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        const std::vector<uint8_t> fromMemory = bitmapFromMemory(data, size);
        // Both readers agree on what they accept and on every pixel (the
        // picture's reader may also refuse a picture whose offset lies past
        // 4 KiB of headers, which the pixel block's one never reads).
        if (read && fromMemory != rows) std::abort();
    }
    return 0;
}
