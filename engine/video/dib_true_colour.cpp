#include "dib_true_colour.h"

#include "core/bitmap_reader.h"
#include "module/video_module.h"

#include "glw/errors.h"

#include <cstring>

namespace glw {

bool needsTrueColour(const core::BitmapInfoHeader& h) {
    return (h.biCompression == core::kBiRgb && (h.biBitCount == 1 || h.biBitCount == 4)) ||
           (h.biCompression == core::kBiRle8 && h.biBitCount == 8) ||
           (h.biCompression == core::kBiRle4 && h.biBitCount == 4);
}

bool expandToTrueColour(const FDIBPointer& dib, FDIBPointer& out) {
    const core::BitmapInfoHeader& h = dib.infoHeader();
    if (!needsTrueColour(h)) return false;
    // RLE pictures are always stored bottom-up.
    if (h.biHeight < 0 && h.biCompression != core::kBiRgb) return false;
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    if (width <= 0 || height <= 0 || width * height > GLW_VIDEO_MAX_FRAME_PIXELS) return false;

    // The rows through the picture reader, top first, into 24-bit rows,
    // bottom first; a frame's pixel block is read as far as it goes. The
    // reader checks the size against the block before the frame exists.
    const int64_t stride = core::dibRowLength(width, 24);
    std::vector<uint8_t> packed;
    try {
        const std::vector<uint8_t>& info = dib.BitmapInfoBytes();
        core::BitmapMemory bits(dib.PixelBytes().data(), dib.PixelBytes().size());
        core::BitmapRowReader reader(core::readBitmapLayout(info.data(), info.size()), bits,
                                     core::BitmapRowReader::ShortPixels::ColourZero);
        packed.assign(core::kInfoHeaderSize + static_cast<size_t>(stride * height), 0);
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
        for (int64_t y = 0; y < height; ++y) {
            reader.readRow(rgb.data());
            uint8_t* bgr = packed.data() + core::kInfoHeaderSize + (height - 1 - y) * stride;
            for (int64_t x = 0; x < width; ++x) {
                bgr[3 * x] = rgb[3 * x + 2];
                bgr[3 * x + 1] = rgb[3 * x + 1];
                bgr[3 * x + 2] = rgb[3 * x];
            }
        }
    } catch (const BasicError&) {
        return false; // a header, colour table or size the reader refuses
    }

    core::BitmapInfoHeader expanded =
        core::infoHeader24(static_cast<int32_t>(width), static_cast<int32_t>(height));
    expanded.biXPelsPerMeter = h.biXPelsPerMeter;
    expanded.biYPelsPerMeter = h.biYPelsPerMeter;
    core::encodeInfoHeader(expanded, packed.data());
    return out.CreateFromPackedDIBPointer(packed.data(), packed.size());
}

} // namespace glw
