// BMP pixels decoded row by row, top row first, into 8-bit red, green, blue:
// 1, 2, 4, 8, 16, 24 and 32 bits a pixel, RLE4 and RLE8, bit fields, rows
// stored top-down or bottom-up, the 12-byte OS/2 header, colour tables. The
// reader works over any random-access byte source, a BMP file on disk as
// well as a DIB in memory (a video frame), and never holds the picture:
// uncompressed rows are read where they lie, RLE rows through an index of
// where each row's codes start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace glw::core {

// Where the pixel block's bytes come from.
class BitmapBytes {
public:
    virtual ~BitmapBytes() = default;
    // Bytes in the block.
    virtual uint64_t size() const = 0;
    // n bytes at offset (offset + n <= size()), valid until the next call.
    virtual const uint8_t* at(uint64_t offset, size_t n) = 0;
};

// A pixel block in memory.
class BitmapMemory : public BitmapBytes {
public:
    BitmapMemory(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    const uint8_t* at(uint64_t offset, size_t) override { return data_ + offset; }

private:
    const uint8_t* data_;
    size_t size_;
};

// The part of a file from start on, read through a window of 256 KiB (or one
// row, if longer) that slides forwards or backwards: a bottom-up picture is
// read from its end without seeking for every row.
class BitmapFileBytes : public BitmapBytes {
public:
    // fd stays the caller's; size is what the file holds past start.
    BitmapFileBytes(int fd, uint64_t start, uint64_t size);
    uint64_t size() const override { return size_; }
    const uint8_t* at(uint64_t offset, size_t n) override;

private:
    int fd_;
    uint64_t start_, size_;
    uint64_t windowAt_ = 0;
    size_t windowLength_ = 0;
    std::vector<uint8_t> window_;
};

// The compression codes of the information header.
enum BitmapCompression : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

// What the information block says, checked: a picture the row reader can
// decode.
struct BitmapLayout {
    int width = 0;
    int height = 0; // rows, always positive
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kBiRgb;
    // Red, green and blue masks of 16- and 32-bit pixels (the defaults
    // 5-5-5 and 8-8-8 unless the file gives bit fields).
    std::array<uint32_t, 3> masks{};
    // Red, green, blue of each colour of the table, 256 entries; entries the
    // file does not give are black.
    std::vector<uint8_t> palette;
    // Bytes of one uncompressed row, whole 4-byte words.
    int64_t rowBytes() const;
};

// Decodes an information block: the bytes from the end of the 14-byte file
// header (or the start of a packed DIB) up to the pixels, that is the
// information header and whatever follows it (masks, colour table). Raises
// the invalid picture error (481) with a French reason for what it cannot
// read.
BitmapLayout readBitmapLayout(const uint8_t* info, size_t size);

// Gives the rows of the picture, top first. The constructor checks the pixel
// block against the layout before anything of the picture's size exists: a
// block too short for the rows (or an RLE stream cut before its end) is
// refused as truncated, an RLE stream that cannot produce the pixels it
// declares as too large for its file; both are the invalid picture error.
class BitmapRowReader {
public:
    // What a pixel block that holds less than its picture gives: the
    // picture is refused as a file cut short, or (a video's frames) read
    // with the missing pixels in colour 0 of the table, or black. Either
    // way the declared size must be one the block's bytes can back (8
    // pixels a byte uncompressed, 128 a byte in RLE, any size up to 4096
    // pixels): a larger one is refused as too large for its file.
    enum class ShortPixels { Refuse, ColourZero };

    BitmapRowReader(BitmapLayout layout, BitmapBytes& pixels,
                    ShortPixels shortPixels = ShortPixels::Refuse);
    const BitmapLayout& layout() const { return layout_; }
    // The next row: width x 3 bytes of red, green, blue. The colour
    // channels as stored: a fourth channel (alpha) is ignored.
    void readRow(uint8_t* rgb);

private:
    // Where one stored row of an RLE stream starts: its first code and the
    // column it starts at (a delta may enter a row in its middle).
    struct RleRow {
        int row;
        int x;
        uint64_t offset;
    };
    void indexRle();
    // A stream cut short: refused, or (ShortPixels::ColourZero) read up to
    // where it ends.
    void cutShort() const;
    void decodeRleRow(int storedRow);
    void convertIndexes(const uint8_t* indexes, uint8_t* rgb) const;
    void convertUncompressed(const uint8_t* in, uint8_t* rgb) const;

    BitmapLayout layout_;
    BitmapBytes& pixels_;
    ShortPixels shortPixels_;
    int next_ = 0;                    // rows given
    std::vector<uint8_t> partialRow_; // a stored row the block holds only part of
    std::vector<RleRow> rleRows_;
    std::vector<uint8_t> indexes_; // one stored row of colour indexes (RLE)
    // The colour table as red, green, blue and a spare byte, for stores of
    // a word a pixel.
    std::array<std::array<uint8_t, 4>, 256> paletteWords_{};
    // Masked channels to 8 bits: value >> shift, then a table of 2^bits
    // entries (or the arithmetic, past 12 bits).
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        uint64_t max = 0;
        std::vector<uint8_t> table;
    };
    std::array<Channel, 3> channels_;
    uint8_t channel(const Channel& c, uint32_t pixel) const;
};

} // namespace glw::core
