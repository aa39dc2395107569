#include "dib_true_colour.h"

#include "video_module.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace glw {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2;

// The picture being filled: colour indexes, one byte per pixel, bottom row
// first, then turned into 24-bit rows through the table.
class IndexedPicture {
public:
    IndexedPicture(int64_t width, int64_t height)
        : width_(width), height_(height), indexes_(static_cast<size_t>(width * height), 0) {}

    void set(int64_t x, int64_t y, uint8_t index) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            indexes_[static_cast<size_t>(y * width_ + x)] = index;
    }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

    std::vector<uint8_t> toBgr(std::span<const uint8_t> table) const {
        const int64_t stride = dibRowLength(width_, 24);
        std::vector<uint8_t> out(static_cast<size_t>(stride * height_), 0);
        for (int64_t y = 0; y < height_; ++y)
            for (int64_t x = 0; x < width_; ++x) {
                const size_t entry = size_t{indexes_[static_cast<size_t>(y * width_ + x)]} * 4;
                if (entry + 3 > table.size()) continue; // black
                std::memcpy(&out[static_cast<size_t>(y * stride + x * 3)], &table[entry], 3);
            }
        return out;
    }

private:
    int64_t width_, height_;
    std::vector<uint8_t> indexes_;
};

// Rows of 1 or 4 bits per pixel as they stand; bottom-up unless topDown.
void readPacked(std::span<const uint8_t> bits, int bitCount, bool topDown, IndexedPicture& pic) {
    const int64_t stride = dibRowLength(pic.width(), bitCount);
    const int perByte = 8 / bitCount;
    const uint8_t mask = static_cast<uint8_t>((1 << bitCount) - 1);
    for (int64_t row = 0; row < pic.height(); ++row) {
        const int64_t y = topDown ? pic.height() - 1 - row : row;
        for (int64_t x = 0; x < pic.width(); ++x) {
            const size_t at = static_cast<size_t>(row * stride + x / perByte);
            if (at >= bits.size()) return; // a short pixel block: the rest stays colour 0
            const int shift = 8 - bitCount * static_cast<int>(x % perByte + 1);
            pic.set(x, y, static_cast<uint8_t>((bits[at] >> shift) & mask));
        }
    }
}

// Run-length encoded rows, bottom row first: runs of (count, colour), and
// after a 0 byte, 0 end of line, 1 end of picture, 2 a move by (dx, dy), or
// n >= 3 literal colours padded to a whole 16-bit word. RLE4 runs alternate
// the two halves of their colour byte.
void readRle(std::span<const uint8_t> data, bool four, IndexedPicture& pic) {
    int64_t x = 0, y = 0;
    size_t at = 0;
    auto nibbleOf = [four](uint8_t byte, int64_t i) -> uint8_t {
        if (!four) return byte;
        return static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    while (at + 1 < data.size() && y < pic.height()) {
        const uint8_t first = data[at], second = data[at + 1];
        at += 2;
        if (first > 0) {
            for (int64_t i = 0; i < first; ++i)
                pic.set(x++, y, nibbleOf(second, i));
            continue;
        }
        if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            if (at + 1 >= data.size()) return;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            const int64_t count = second;
            const size_t bytes = four ? static_cast<size_t>(count + 1) / 2 : size_t(count);
            for (int64_t i = 0; i < count; ++i) {
                const size_t from = at + (four ? static_cast<size_t>(i / 2) : size_t(i));
                if (from >= data.size()) return;
                pic.set(x++, y, nibbleOf(data[from], i));
            }
            at += (bytes + 1) & ~size_t{1};
        }
    }
}

} // namespace

bool needsTrueColour(const BitmapInfoHeader& h) {
    return (h.biCompression == kBiRgb && (h.biBitCount == 1 || h.biBitCount == 4)) ||
           (h.biCompression == kBiRle8 && h.biBitCount == 8) ||
           (h.biCompression == kBiRle4 && h.biBitCount == 4);
}

bool expandToTrueColour(const FDIBPointer& dib, FDIBPointer& out) {
    const BitmapInfoHeader& h = dib.infoHeader();
    if (!needsTrueColour(h)) return false;
    const bool topDown = h.biHeight < 0;
    // RLE pictures are always stored bottom-up.
    if (topDown && h.biCompression != kBiRgb) return false;
    const int64_t width = h.biWidth;
    const int64_t height = topDown ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    if (width <= 0 || height <= 0 || width * height > GLW_VIDEO_MAX_FRAME_PIXELS) return false;

    // The colour table follows the header; it holds biClrUsed entries, or
    // all 2^bits when that is 0 (or more than the depth allows).
    const std::vector<uint8_t>& info = dib.BitmapInfoBytes();
    const size_t tableAt = h.biSize >= kInfoHeaderSize ? h.biSize : kInfoHeaderSize;
    const size_t full = size_t{1} << h.biBitCount;
    const size_t colours = h.biClrUsed > 0 && h.biClrUsed < full ? h.biClrUsed : full;
    if (info.size() < tableAt) return false;
    const size_t tableBytes = std::min(colours * 4, info.size() - tableAt);
    const std::span<const uint8_t> table(info.data() + tableAt, tableBytes);

    IndexedPicture pic(width, height);
    const std::span<const uint8_t> bits(dib.PixelBytes());
    if (h.biCompression == kBiRgb)
        readPacked(bits, h.biBitCount, topDown, pic);
    else
        readRle(bits, h.biCompression == kBiRle4, pic);

    const std::vector<uint8_t> pixels = pic.toBgr(table);
    BitmapInfoHeader expanded;
    expanded.biSize = kInfoHeaderSize;
    expanded.biWidth = static_cast<int32_t>(width);
    expanded.biHeight = static_cast<int32_t>(height);
    expanded.biPlanes = 1;
    expanded.biBitCount = 24;
    expanded.biSizeImage = static_cast<uint32_t>(pixels.size());
    expanded.biXPelsPerMeter = h.biXPelsPerMeter;
    expanded.biYPelsPerMeter = h.biYPelsPerMeter;
    std::vector<uint8_t> packed(kInfoHeaderSize + pixels.size());
    encodeInfoHeader(expanded, packed.data());
    std::memcpy(packed.data() + kInfoHeaderSize, pixels.data(), pixels.size());
    return out.CreateFromPackedDIBPointer(packed.data(), packed.size());
}

} // namespace glw
