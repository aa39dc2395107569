#include "bitmap_reader.h"

#include "bitmap_header.h"
#include "file_access.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace glw::core {

namespace {

constexpr size_t kWindowBytes = size_t{256} << 10;
constexpr size_t kCoreHeaderSize = 12;

// An RLE code of two bytes gives at most 255 pixels: a stream of n bytes
// produces at most 128 n of them. A picture fully drawn by its codes never
// declares more; one that would be drawn mostly by skipping is a bomb.
constexpr int64_t kRlePixelsPerByte = 128;

// Walks a byte source forwards through spans it asks for once, so that
// reading a code of two bytes costs a comparison, not a call.
class ByteCursor {
public:
    explicit ByteCursor(BitmapBytes& bytes) : bytes_(bytes), size_(bytes.size()) {}
    // Asks for n bytes at offset now, as the first span.
    void prime(uint64_t offset, size_t n) {
        data_ = bytes_.at(offset, n);
        base_ = offset;
        length_ = n;
    }
    // n bytes at offset (offset + n <= the source's size), valid until the
    // next call.
    const uint8_t* at(uint64_t offset, size_t n) {
        if (offset < base_ || offset + n > base_ + length_)
            prime(offset, static_cast<size_t>(std::max<uint64_t>(
                              n, std::min<uint64_t>(kWindowBytes, size_ - offset))));
        return data_ + (offset - base_);
    }

private:
    BitmapBytes& bytes_;
    uint64_t size_;
    const uint8_t* data_ = nullptr;
    uint64_t base_ = 0;
    size_t length_ = 0;
};

// Codes are two bytes, and every code starts on an even offset (absolute
// runs are padded to a word): from offset, the plain runs (a count that is
// not 0) are passed over eight at a time while no escape code is among
// them. Adds their counts to x; gives the offset of the first code left.
uint64_t skipRuns(ByteCursor& bytes, uint64_t offset, uint64_t size, int64_t& x) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), countByte = _mm_set1_epi16(0x00FF);
    while (offset + 16 <= size) {
        const __m128i codes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.at(offset, 16)));
        const __m128i counts = _mm_and_si128(codes, countByte);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(counts, zero)) != 0) break;
        const __m128i sums = _mm_sad_epu8(counts, zero);
        x += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        offset += 16;
    }
#else
    (void)bytes, (void)size, (void)x;
#endif
    return offset;
}

} // namespace

// ---- Byte sources ----

BitmapFileBytes::BitmapFileBytes(int fd, uint64_t start, uint64_t size)
    : fd_(fd), start_(start), size_(size) {}

const uint8_t* BitmapFileBytes::at(uint64_t offset, size_t n) {
    if (offset >= windowAt_ && offset + n <= windowAt_ + windowLength_)
        return window_.data() + (offset - windowAt_);
    const size_t length = std::max(kWindowBytes, n);
    // Moving backwards (a bottom-up picture), the wanted bytes end the
    // window, which holds nothing past them: those were read before.
    // Otherwise they start it.
    uint64_t from = offset;
    uint64_t end = std::min<uint64_t>(from + length, size_);
    if (offset < windowAt_) {
        end = offset + n;
        from = end > length ? end - length : 0;
    }
    windowAt_ = from;
    windowLength_ = static_cast<size_t>(end - from);
    if (window_.size() < windowLength_) window_.resize(length);
    size_t done = 0;
    while (done < windowLength_) {
        const ssize_t got =
            readFileAt(fd_, window_.data() + done, windowLength_ - done, start_ + from + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raiseError(errorNumberFromErrno(errno));
        // The file became shorter since it was measured.
        if (got == 0) refusePicture(kReasonTruncated);
        done += static_cast<size_t>(got);
    }
    return window_.data() + (offset - windowAt_);
}

// ---- Information block ----

int64_t BitmapLayout::rowBytes() const {
    return dibRowLength(width, bitCount);
}

BitmapLayout readBitmapLayout(const uint8_t* info, size_t size) {
    if (size < 4) refusePicture(kReasonTruncated);
    const uint32_t headerSize = le32(info);
    BitmapLayout layout;
    size_t paletteAt = headerSize;
    size_t entryBytes = 4;
    uint32_t colours = 0;
    int64_t height = 0;
    if (headerSize == kCoreHeaderSize) {
        // OS/2 1.x: 16-bit sizes, always bottom-up, colour table entries of
        // three bytes.
        if (size < kCoreHeaderSize) refuseDamaged("BMP");
        layout.width = le16(info + 4);
        height = le16(info + 6);
        layout.bitCount = le16(info + 10);
        entryBytes = 3;
    } else if (headerSize == 16 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
               headerSize == 64 || headerSize == 108 || headerSize == 124) {
        if (size < headerSize) refuseDamaged("BMP");
        // The OS/2 2.x header (16 or 64 bytes) shares the first fields of
        // the Windows one; its short form leaves the rest at 0.
        uint8_t fields[kInfoHeaderSize] = {};
        std::memcpy(fields, info, std::min<size_t>(headerSize, kInfoHeaderSize));
        const BitmapInfoHeader h = decodeInfoHeader(fields);
        layout.width = h.biWidth;
        height = h.biHeight;
        layout.bitCount = h.biBitCount;
        layout.compression = h.biCompression;
        colours = h.biClrUsed;
        const bool os2 = headerSize == 16 || headerSize == 64;
        // OS/2 gives codes 3 and 4 to Huffman and RLE24 compressions.
        if (os2 && (layout.compression == 3 || layout.compression == 4))
            refuseUnsupported("BMP OS/2 compressé");
    } else {
        if (headerSize < kCoreHeaderSize) refuseNotAPicture("BMP");
        refuseUnsupported("en-tête BMP de " + std::to_string(headerSize) + " octets");
    }

    if (layout.width <= 0 || height == 0 || height == INT32_MIN) refuseDamaged("BMP");
    layout.topDown = height < 0;
    layout.height = static_cast<int>(height < 0 ? -height : height);

    const int bits = layout.bitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        refuseUnsupported("BMP de " + std::to_string(bits) + " bits par point");
    switch (layout.compression) {
    case kBiRgb:
        break;
    case kBiRle8:
    case kBiRle4:
        if (bits != (layout.compression == kBiRle8 ? 8 : 4)) refuseDamaged("BMP");
        break;
    case kBiBitfields:
    case kBiAlphaBitfields: {
        if (bits != 16 && bits != 32) refuseDamaged("BMP");
        // The masks end the header from version 2 on, otherwise follow it.
        size_t at = kInfoHeaderSize;
        const size_t masks = layout.compression == kBiAlphaBitfields ? 4 : 3;
        if (headerSize < kInfoHeaderSize + 4 * masks) {
            at = headerSize;
            paletteAt = headerSize + 4 * masks;
        }
        if (size < at + 12) refuseDamaged("BMP");
        for (int c = 0; c < 3; ++c)
            layout.masks[c] = le32(info + at + 4 * c);
        break;
    }
    case 4:
        refuseUnsupported("BMP contenant un JPEG");
    case 5:
        refuseUnsupported("BMP contenant un PNG");
    default:
        refuseUnsupported("compression BMP " + std::to_string(layout.compression));
    }
    if (layout.compression == kBiRgb && bits == 16) layout.masks = {0x7C00, 0x03E0, 0x001F};
    if (layout.compression == kBiRgb && bits == 32) layout.masks = {0xFF0000, 0xFF00, 0xFF};

    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        if (colours == 0 || colours > most) colours = most;
        // What the block holds before the pixels, if less than the header says.
        const size_t room = size > paletteAt ? (size - paletteAt) / entryBytes : 0;
        colours = static_cast<uint32_t>(std::min<size_t>(colours, room));
        if (colours == 0) refuseDamaged("BMP");
        layout.palette.assign(256 * 3, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* e = info + paletteAt + entryBytes * i;
            layout.palette[3 * i] = e[2];
            layout.palette[3 * i + 1] = e[1];
            layout.palette[3 * i + 2] = e[0];
        }
    }
    return layout;
}

// ---- Rows ----

BitmapRowReader::BitmapRowReader(BitmapLayout layout, BitmapBytes& pixels, ShortPixels shortPixels)
    : layout_(std::move(layout)), pixels_(pixels), shortPixels_(shortPixels) {
    const int64_t w = layout_.width, h = layout_.height;
    const bool rle = layout_.compression == kBiRle8 || layout_.compression == kBiRle4;
    const bool refuse = shortPixels_ == ShortPixels::Refuse;
    // Whichever way a short block is read, the picture is no larger than
    // its bytes can draw: a frame read as far as it goes is filled with
    // colour 0 only where a few bytes are missing, never blown up from a
    // block of a few bytes to a frame of hundreds of megabytes.
    const uint64_t backing = pixels_.size();
    if (!layout_.palette.empty())
        for (size_t i = 0; i < paletteWords_.size(); ++i)
            std::memcpy(paletteWords_[i].data(), layout_.palette.data() + 3 * i, 3);
    if (rle) {
        checkDeclaredSize(w, h, backing, kRlePixelsPerByte);
        // A row of indexes and eight bytes of slack for short runs.
        indexes_.assign(static_cast<size_t>(w) + 8, 0);
        indexRle();
        return;
    }
    // Uncompressed rows must all be there: no more pixels than 8 a byte.
    checkDeclaredSize(w, h, backing, 8);
    if (refuse &&
        pixels_.size() / static_cast<uint64_t>(layout_.rowBytes()) < static_cast<uint64_t>(h))
        refusePicture(kReasonTruncated);
    if (layout_.bitCount == 16 || layout_.bitCount == 32) {
        for (int c = 0; c < 3; ++c) {
            Channel& ch = channels_[c];
            ch.mask = layout_.masks[c];
            if (ch.mask == 0) continue;
            ch.shift = std::countr_zero(ch.mask);
            const int width = std::bit_width(ch.mask >> ch.shift);
            ch.max = (uint64_t{1} << width) - 1;
            if (width <= 12) {
                ch.table.resize(static_cast<size_t>(ch.max) + 1);
                for (uint64_t v = 0; v <= ch.max; ++v)
                    ch.table[v] = static_cast<uint8_t>((v * 255 + ch.max / 2) / ch.max);
            }
        }
    }
}

uint8_t BitmapRowReader::channel(const Channel& c, uint32_t pixel) const {
    const uint32_t v = (pixel & c.mask) >> c.shift;
    if (!c.table.empty()) return c.table[v];
    if (c.max == 0) return 0;
    return static_cast<uint8_t>((v * uint64_t{255} + c.max / 2) / c.max);
}

void BitmapRowReader::readRow(uint8_t* rgb) {
    if (next_ >= layout_.height) return;
    const int y = next_++;
    const int stored = layout_.topDown ? y : layout_.height - 1 - y;
    if (!indexes_.empty()) { // RLE
        decodeRleRow(stored);
        convertIndexes(indexes_.data(), rgb);
        return;
    }
    const auto rowBytes = static_cast<uint64_t>(layout_.rowBytes());
    const uint64_t at = rowBytes * static_cast<uint64_t>(stored);
    if (at + rowBytes > pixels_.size()) {
        // Only with ShortPixels::ColourZero: what the block holds, then zeros.
        partialRow_.assign(static_cast<size_t>(rowBytes), 0);
        if (at < pixels_.size()) {
            const auto n = static_cast<size_t>(pixels_.size() - at);
            std::memcpy(partialRow_.data(), pixels_.at(at, n), n);
        }
        convertUncompressed(partialRow_.data(), rgb);
        return;
    }
    convertUncompressed(pixels_.at(at, rowBytes), rgb);
}

void BitmapRowReader::cutShort() const {
    if (shortPixels_ == ShortPixels::Refuse) refusePicture(kReasonTruncated);
}

void BitmapRowReader::convertIndexes(const uint8_t* indexes, uint8_t* rgb) const {
    // Four bytes a pixel, the fourth overwritten by the next pixel; the
    // last pixel takes its three.
    const int last = layout_.width - 1;
    for (int x = 0; x < last; ++x, rgb += 3)
        std::memcpy(rgb, paletteWords_[indexes[x]].data(), 4);
    std::memcpy(rgb, paletteWords_[indexes[last]].data(), 3);
}

void BitmapRowReader::convertUncompressed(const uint8_t* in, uint8_t* rgb) const {
    const int w = layout_.width;
    const uint8_t* palette = layout_.palette.data();
    switch (layout_.bitCount) {
    case 1:
    case 2:
    case 4: {
        // The leftmost pixel in the highest bits of each byte.
        const int bits = layout_.bitCount, perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < w; ++x, rgb += 3) {
            const int shift = 8 - bits * (x % perByte + 1);
            std::memcpy(rgb, palette + 3 * ((in[x / perByte] >> shift) & mask), 3);
        }
        return;
    }
    case 8:
        convertIndexes(in, rgb);
        return;
    case 24:
        for (int x = 0; x < w; ++x, in += 3, rgb += 3) {
            rgb[0] = in[2];
            rgb[1] = in[1];
            rgb[2] = in[0];
        }
        return;
    case 32:
        if (layout_.masks == std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}) {
            for (int x = 0; x < w; ++x, in += 4, rgb += 3) {
                rgb[0] = in[2];
                rgb[1] = in[1];
                rgb[2] = in[0];
            }
            return;
        }
        for (int x = 0; x < w; ++x, in += 4, rgb += 3) {
            const uint32_t p = le32(in);
            for (int c = 0; c < 3; ++c)
                rgb[c] = channel(channels_[c], p);
        }
        return;
    default: // 16
        for (int x = 0; x < w; ++x, in += 2, rgb += 3) {
            const uint32_t p = le16(in);
            for (int c = 0; c < 3; ++c)
                rgb[c] = channel(channels_[c], p);
        }
        return;
    }
}

// One pass over the stream before the first row: it finds where each stored
// row starts (bottom-up pictures are given top first, the stream's end
// first) and whether the stream is whole. A stream that ends before its
// end-of-bitmap code and before its last row is a file cut short.
void BitmapRowReader::indexRle() {
    const bool rle8 = layout_.compression == kBiRle8;
    const uint64_t size = pixels_.size();
    const int w = layout_.width, h = layout_.height;
    uint64_t offset = 0;
    int y = 0;
    int64_t x = 0;
    bool rowOpen = false;
    ByteCursor bytes(pixels_);
    for (;;) {
        // Past the last row the end-of-bitmap code may be missing, but not
        // half of it.
        if (y >= h) {
            if (size - offset == 1) cutShort();
            return;
        }
        if (offset + 2 > size) return cutShort();
        if (!rowOpen) {
            rleRows_.push_back({y, static_cast<int>(x), offset});
            rowOpen = true;
        }
        offset = skipRuns(bytes, offset, size, x);
        x = std::min<int64_t>(x, w);
        if (offset + 2 > size) return cutShort();
        const uint8_t* code = bytes.at(offset, 2);
        const int count = code[0], value = code[1];
        offset += 2;
        if (count > 0) {
            x = std::min<int64_t>(x + count, w);
            continue;
        }
        if (value == 0) { // end of line
            ++y;
            x = 0;
            rowOpen = false;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta: right and up (further rows)
            if (offset + 2 > size) return cutShort();
            const uint8_t* d = bytes.at(offset, 2);
            offset += 2;
            x = std::min<int64_t>(x + d[0], w);
            if (d[1] > 0) {
                y += d[1];
                rowOpen = false;
            }
        } else { // absolute: value pixels as they are, to a 16-bit boundary
            const uint64_t bytes = rle8 ? value : (value + 1) / 2;
            offset += bytes + (bytes & 1);
            if (offset > size) return cutShort();
            x = std::min<int64_t>(x + value, w);
        }
    }
}

// Pixels the codes skip (by a delta or an early end of line) take the first
// colour of the table, as in a bitmap whose memory starts at zero.
void BitmapRowReader::decodeRleRow(int storedRow) {
    const int64_t w = layout_.width;
    uint8_t* out = indexes_.data();
    const auto found = std::lower_bound(rleRows_.begin(), rleRows_.end(), storedRow,
                                        [](const RleRow& r, int row) { return r.row < row; });
    if (found == rleRows_.end() || found->row != storedRow) {
        std::memset(out, 0, static_cast<size_t>(w));
        return;
    }
    const bool rle8 = layout_.compression == kBiRle8;
    const uint64_t size = pixels_.size();
    // The row's codes are asked for at once, up to a window: rows come
    // bottom-up, so the window, sliding backwards, then holds the rows
    // before it too, and each byte of the stream is read once. Asked for
    // code by code, the window would slide back and forth on every row.
    const uint64_t rowEnd = found + 1 != rleRows_.end() ? (found + 1)->offset : size;
    ByteCursor stream(pixels_);
    if (rowEnd > found->offset)
        stream.prime(found->offset,
                     static_cast<size_t>(std::min<uint64_t>(rowEnd - found->offset, kWindowBytes)));
    int64_t x = found->x;
    std::memset(out, 0, static_cast<size_t>(x));
    // A short run is stored as eight bytes at once, into the slack past the
    // row: the bytes past the run are written again by the codes that
    // follow, or cleared where the codes skip pixels.
    const auto skipTo = [&](int64_t to) {
        std::memset(out + x, 0, static_cast<size_t>(to - x));
        x = to;
    };
    uint64_t offset = found->offset;
    // The index pass has seen every code of the row whole.
    while (offset + 2 <= size) {
        const uint8_t* code = stream.at(offset, 2);
        const int count = code[0], value = code[1];
        offset += 2;
        if (count > 0) {
            if (rle8 && count <= 8) {
                const uint64_t eight = 0x0101010101010101u * static_cast<uint8_t>(value);
                std::memcpy(out + x, &eight, 8);
            } else if (rle8) {
                std::memset(out + x, value, static_cast<size_t>(std::min<int64_t>(count, w - x)));
            } else {
                const int64_t n = std::min<int64_t>(count, w - x);
                for (int64_t i = 0; i < n; ++i)
                    out[x + i] = static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15);
            }
            x = std::min(x + count, w);
            continue;
        }
        if (value == 0 || value == 1) break;
        if (value == 2) {
            if (offset + 2 > size) break;
            const uint8_t* d = stream.at(offset, 2);
            offset += 2;
            if (d[1] > 0) break;
            skipTo(std::min<int64_t>(x + d[0], w));
            continue;
        }
        const uint64_t bytes = rle8 ? value : (value + 1) / 2;
        const uint64_t padded = bytes + (bytes & 1);
        if (offset + padded > size) break;
        const uint8_t* p = stream.at(offset, static_cast<size_t>(padded));
        offset += padded;
        const int64_t n = std::min<int64_t>(value, w - x);
        if (rle8 && n > 0)
            std::memcpy(out + x, p, static_cast<size_t>(n));
        else
            for (int64_t i = 0; i < n; ++i)
                out[x + i] = static_cast<uint8_t>(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15);
        x = std::min<int64_t>(x + value, w);
    }
    skipTo(w);
}

} // namespace glw::core
