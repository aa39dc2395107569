// The two headers of a BMP file and the little-endian fields they are made
// of: what the engine's bitmaps and the video module both read and write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glw::core {

// BITMAPFILEHEADER, 14 bytes at file offset 0.
struct BitmapFileHeader {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

// BITMAPINFOHEADER, 40 bytes at file offset 14.
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

constexpr uint16_t kBitmapType = 0x4D42; // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline BitmapInfoHeader decodeInfoHeader(const uint8_t* b) {
    BitmapInfoHeader h;
    h.biSize = le32(b);
    h.biWidth = static_cast<int32_t>(le32(b + 4));
    h.biHeight = static_cast<int32_t>(le32(b + 8));
    h.biPlanes = le16(b + 12);
    h.biBitCount = le16(b + 14);
    h.biCompression = le32(b + 16);
    h.biSizeImage = le32(b + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(le32(b + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(le32(b + 28));
    h.biClrUsed = le32(b + 32);
    h.biClrImportant = le32(b + 36);
    return h;
}

inline void encodeInfoHeader(const BitmapInfoHeader& h, uint8_t* b) {
    put32(b, h.biSize);
    put32(b + 4, static_cast<uint32_t>(h.biWidth));
    put32(b + 8, static_cast<uint32_t>(h.biHeight));
    put16(b + 12, h.biPlanes);
    put16(b + 14, h.biBitCount);
    put32(b + 16, h.biCompression);
    put32(b + 20, h.biSizeImage);
    put32(b + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    put32(b + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    put32(b + 32, h.biClrUsed);
    put32(b + 36, h.biClrImportant);
}

inline void encodeFileHeader(const BitmapFileHeader& h, uint8_t* b) {
    put16(b, h.bfType);
    put32(b + 2, h.bfSize);
    put16(b + 6, h.bfReserved1);
    put16(b + 8, h.bfReserved2);
    put32(b + 10, h.bfOffBits);
}

// Bytes of one pixel row, whole 4-byte words: ((width x bits + 31) div 32) x 4.
inline int64_t dibRowLength(int64_t width, int64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// The information header of a 24-bit bitmap of width x height pixels (a
// negative height: top row first), its image size that of its rows; the
// caller keeps that size within 32 bits.
inline BitmapInfoHeader infoHeader24(int32_t width, int32_t height) {
    BitmapInfoHeader h;
    h.biSize = kInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    h.biSizeImage = static_cast<uint32_t>(dibRowLength(width, 24) * rows);
    return h;
}

// The headers of a 24-bit bitmap of width x height pixels as the engine
// writes them (bottom row first, 96 dpi), into header; false when its size
// does not fit the format's 32-bit sizes.
inline bool bitmap24Headers(int width, int height, uint8_t* header) {
    const uint64_t imageSize =
        static_cast<uint64_t>(dibRowLength(width, 24)) * static_cast<uint64_t>(height);
    if (imageSize + kFileHeaderSize + kInfoHeaderSize > 0xFFFFFFFFu) return false;
    BitmapFileHeader file;
    file.bfType = kBitmapType;
    file.bfSize = static_cast<uint32_t>(imageSize + kFileHeaderSize + kInfoHeaderSize);
    file.bfOffBits = kFileHeaderSize + kInfoHeaderSize;
    BitmapInfoHeader info = infoHeader24(width, height); // positive: bottom row first
    info.biXPelsPerMeter = info.biYPelsPerMeter = 3780;  // 96 dpi
    encodeFileHeader(file, header);
    encodeInfoHeader(info, header + kFileHeaderSize);
    return true;
}

} // namespace glw::core
