// The bitmaps the engine lends the Windows video module, described and
// turned into the uncompressed frames an AVIFile stream takes: 24-bit (or
// 16-bit 555) BI_RGB pixels, bottom row first, at the stream's size. AVIFile
// converts nothing itself, as FFmpeg's converter does on Linux.
#pragma once

#include "core/bitmap_header.h"
#include "video/module/video_module.h"

#include <cstdint>
#include <vector>

namespace glw::vfw {

// A lent bitmap the module can read: 8 bits with its colour table, 16 bits
// (555, or 565 by its masks), 24 bits, 32 bits (BI_RGB or B, G, R masks),
// bottom-up or top-down, its pixel block holding every row.
struct DibSource {
    core::BitmapInfoHeader header;
    int32_t width = 0, height = 0; // height > 0 whatever the order of rows
    bool topDown = false;
    bool rgb565 = false;
    int64_t stride = 0;
    const uint8_t* pixels = nullptr;
    uint32_t palette[256] = {}; // 0x00RRGGBB
    size_t paletteColours = 0;
};

// false for a bitmap of another kind or whose pixel block is cut short.
bool describeDib(const glw_video_bitmap& bitmap, DibSource& source);
// The same from the information block alone (source.pixels stays null).
bool describeFormat(const glw_video_bitmap& bitmap, DibSource& source);

// The source's pixels as a bottom-up BI_RGB frame of bitCount bits (24 or
// 16, 555) at width x height (each pixel of the frame takes the nearest
// pixel of the source when the sizes differ), into out.
void convertFrame(const DibSource& source, int32_t width, int32_t height, uint16_t bitCount,
                  std::vector<uint8_t>& out);

// The 40-byte BI_RGB header of such a frame.
core::BitmapInfoHeader frameHeader(int32_t width, int32_t height, uint16_t bitCount);

} // namespace glw::vfw
