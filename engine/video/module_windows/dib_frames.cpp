// Reads the bitmaps the engine lends the Windows video module pixel by pixel
// and writes them as the bottom-up frames an AVIFile stream takes.
#include "dib_frames.h"

#include <cstring>

namespace glw::vfw {

namespace {

// The biCompression values for plain pixels (BI_RGB) and for pixels described by three colour
// masks (BI_BITFIELDS).
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Reads the little-endian word at offset in the information block. It gives 0 when there is no
// block or fewer than 4 bytes remain, so a short colour table reads as black and short masks match
// no accepted layout.
uint32_t wordAt(const glw_video_bitmap& b, size_t offset) {
    // Written so that a huge offset cannot wrap round (32-bit size_t).
    if (!b.info || offset > b.infoSize || b.infoSize - offset < 4) return 0;
    return core::le32(b.info + offset);
}

// The pixel (x, y), y counted from the top, as 0x00RRGGBB.
uint32_t pixelAt(const DibSource& s, int32_t x, int32_t y) {
    // A bottom-up bitmap stores its last row first: with 10 rows, y = 0 reads stored row 9.
    const int32_t row = s.topDown ? y : s.height - 1 - y;
    const uint8_t* p = s.pixels + row * s.stride;
    switch (s.header.biBitCount) {
    case 8: {
        const uint8_t i = p[x];
        // An index past the table's colours gives black, and the table entry's top byte is
        // dropped.
        return i < s.paletteColours ? s.palette[i] & 0xFFFFFF : 0;
    }
    case 16: {
        const uint32_t v = core::le16(p + 2 * x);
        uint32_t r, g, b;
        if (s.rgb565) {
            r = (v >> 11) & 31;
            g = (v >> 5) & 63;
            b = v & 31;
            // Widens the channel to 8 bits by repeating its top bits, so full stays full and zero
            // stays zero: 6-bit 63 becomes 252 | 3 = 255, and 5-bit 31 becomes 248 | 7 = 255.
            g = (g << 2) | (g >> 4);
        } else {
            r = (v >> 10) & 31;
            g = (v >> 5) & 31;
            b = v & 31;
            g = (g << 3) | (g >> 2);
        }
        r = (r << 3) | (r >> 2);
        b = (b << 3) | (b >> 2);
        return (r << 16) | (g << 8) | b;
    }
    case 24:
        // Stored as B, G, R.
        return (uint32_t(p[3 * x + 2]) << 16) | (uint32_t(p[3 * x + 1]) << 8) | p[3 * x];
    default: // 32
        // 32-bit pixels reach here only as BI_RGB or with B, G, R masks, so the low three bytes
        // are the colour and the top byte is ignored.
        return core::le32(p + 4 * x) & 0xFFFFFF;
    }
}

} // namespace

bool describeFormat(const glw_video_bitmap& bitmap, DibSource& s) {
    const core::BitmapInfoHeader h = core::decodeInfoHeader(bitmap.infoHeader);
    s.header = h;
    // INT32_MIN is refused because negating it overflows.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    s.width = h.biWidth;
    s.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    s.topDown = h.biHeight < 0;
    // The product is taken in 64 bits so that it cannot overflow before the limit check.
    if (int64_t{s.width} * s.height > GLW_VIDEO_MAX_FRAME_PIXELS) return false;
    // The colour table follows the header at the size biSize declares, never before 40 bytes.
    const size_t tableAt = h.biSize >= core::kInfoHeaderSize ? h.biSize : core::kInfoHeaderSize;
    if (h.biCompression == kBiRgb) {
        if (h.biBitCount == 8) {
            // A biClrUsed of 0 or of 256 and above means a full table of 256. A value of 16 reads
            // 16 entries, and pixelAt blacks out any higher index.
            s.paletteColours = h.biClrUsed && h.biClrUsed < 256 ? h.biClrUsed : 256;
            for (size_t i = 0; i < s.paletteColours; ++i)
                s.palette[i] = wordAt(bitmap, tableAt + 4 * i);
        } else if (h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) {
            return false;
        }
    } else if (h.biCompression == kBiBitfields) {
        // Masks follow a 40-byte header, or sit inside a longer one.
        const size_t at = h.biSize > core::kInfoHeaderSize ? core::kInfoHeaderSize : tableAt;
        const uint32_t r = wordAt(bitmap, at), g = wordAt(bitmap, at + 4),
                       b = wordAt(bitmap, at + 8);
        // Only three exact mask sets pass: 16-bit 565, 16-bit 555 and 32-bit B, G, R. Anything
        // else fails.
        if (h.biBitCount == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
            s.rgb565 = true;
        else if (!(h.biBitCount == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) &&
                 !(h.biBitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF))
            return false;
    } else {
        return false;
    }
    s.stride = core::dibRowLength(s.width, h.biBitCount);
    return true;
}

bool describeDib(const glw_video_bitmap& bitmap, DibSource& s) {
    if (!describeFormat(bitmap, s)) return false;
    // Division avoids multiplying height by stride. With pixelSize 1000 and stride 100, a height
    // of 11 fails because 11 > 10.
    if (!bitmap.pixels || s.height > static_cast<int64_t>(bitmap.pixelSize) / s.stride)
        return false;
    s.pixels = bitmap.pixels;
    return true;
}

core::BitmapInfoHeader frameHeader(int32_t width, int32_t height, uint16_t bitCount) {
    core::BitmapInfoHeader h;
    h.biSize = core::kInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = kBiRgb;
    h.biSizeImage = static_cast<uint32_t>(core::dibRowLength(width, bitCount) * height);
    return h;
}

void convertFrame(const DibSource& s, int32_t width, int32_t height, uint16_t bitCount,
                  std::vector<uint8_t>& out) {
    const int64_t stride = core::dibRowLength(width, bitCount);
    // Zero-filled, so the padding bytes at each row's end stay 0.
    out.assign(static_cast<size_t>(stride * height), 0);
    for (int32_t y = 0; y < height; ++y) {
        // Picks the nearest source row: a 120-row source written at 60 rows reads row 20 for y =
        // 10.
        const auto sy = static_cast<int32_t>(int64_t{y} * s.height / height);
        // Output row y, counted from the top, goes to buffer row height - 1 - y, which makes the
        // frame bottom-up.
        uint8_t* row = out.data() + (height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = pixelAt(s, static_cast<int32_t>(int64_t{x} * s.width / width), sy);
            if (bitCount == 24) {
                row[3 * x] = static_cast<uint8_t>(c);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            } else {
                // Keeps the top 5 bits of each channel for 555, so white 0xFFFFFF becomes 0x7FFF.
                const uint32_t v = ((c >> 19 & 31) << 10) | ((c >> 11 & 31) << 5) | (c >> 3 & 31);
                core::put16(row + 2 * x, static_cast<uint16_t>(v));
            }
        }
    }
}

} // namespace glw::vfw
