// The walks that count the bytes backing a picture's declared size, for
// the readers of both builds (libjpeg and libpng on Linux, WIC on Windows).
#include "picture_formats.h"

#include <algorithm>
#include <cstring>

namespace glw::core {

uint64_t jpegScanBytes(const PictureBytes& bytes) {
    ByteWalk file(bytes);
    uint64_t scans = 0;
    uint64_t at = 2; // past the start marker
    for (;;) {
        at = file.nextFF(at);
        while (file.at(at) == 0xFF) // fill bytes before a marker
            ++at;
        const int marker = file.at(at++);
        if (marker < 0 || marker == 0xD9) return scans;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) continue;
        const int high = file.at(at), low = file.at(at + 1);
        if (high < 0 || low < 0) return scans;
        at += static_cast<uint64_t>(high << 8 | low);
        if (marker != 0xDA) continue;
        // The entropy-coded data runs to the next marker that is neither a
        // stuffed 0xFF (0xFF 0x00) nor a restart marker.
        const uint64_t begin = at;
        for (;;) {
            at = file.nextFF(at);
            const int next = file.at(at + 1);
            if (next < 0) {
                at = file.size();
                break;
            }
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
        scans += at > begin ? at - begin : 0;
    }
}

uint64_t pngImageDataBytes(const PictureBytes& bytes) {
    ByteWalk file(bytes);
    uint64_t data = 0;
    for (uint64_t at = 8; at + 8 <= file.size();) {
        uint64_t length = 0;
        char type[4];
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<uint64_t>(file.at(at + i));
        for (int i = 0; i < 4; ++i)
            type[i] = static_cast<char>(file.at(at + 4 + i));
        at += 8;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0)
            data += std::min<uint64_t>(length, file.size() > at ? file.size() - at : 0);
        at += length + 4; // and the checksum
    }
    return data;
}

} // namespace glw::core
