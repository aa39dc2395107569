/*
 * Writes a raster as a 24-bit BMP through a buffer of about 64 rows: headers first, then rows from
 * the picture's bottom up, each padded with zero bytes to its stride, and the file committed only
 * after the last write.
 */
#include "bitmap_writer.h"

#include "bitmap_header.h"

#include "glw/errors.h"
#include "glw/output_file.h"

#include <algorithm>
#include <vector>

namespace glw::core {

void saveBitmap(const int32_t* pixels, int width, int height, const std::string& path) {
    const auto stride = static_cast<size_t>(dibRowLength(width, 24));
    uint8_t header[kFileHeaderSize + kInfoHeaderSize];
    if (!bitmap24Headers(width, height, header)) raiseError(kOverflow);

    // The old file stays whole until the new one is complete.
    OutputFile file(path);
    std::vector<uint8_t> out;
    // The max keeps room for the headers when rows are short.
    out.reserve(std::max<size_t>(stride * 64, 54));
    auto flush = [&] {
        file.write(out.data(), out.size());
        out.clear();
    };
    out.insert(out.end(), header, header + sizeof header);
    for (int y = height - 1; y >= 0; --y) {
        const int32_t* row = pixels + static_cast<size_t>(y) * width;
        const size_t at = out.size();
        out.resize(at + stride, 0);
        uint8_t* p = out.data() + at;
        for (int x = 0; x < width; ++x, p += 3) {
            const auto c = static_cast<uint32_t>(row[x]);
            p[0] = static_cast<uint8_t>(c >> 16); // blue
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c); // red
        }
        // Flushing before a row would overflow keeps the buffer at its reserved size: with stride
        // 300 and capacity 19200, it flushes after 63 rows.
        if (out.size() + stride > out.capacity()) flush();
    }
    flush();
    file.commit();
}

} // namespace glw::core
