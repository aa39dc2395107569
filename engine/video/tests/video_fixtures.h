// Small BMP files and folders the video tests write themselves, and a look
// at written videos through ffprobe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glw::test {

// A BI_RGB bitmap of 16, 24 or 32 bits whose pixels depend on seed;
// bottom-up unless topDown. SizeImage, bfSize and bfOffBits are filled.
std::string bmpBytes(int width, int height, int bitCount, uint32_t seed, bool topDown = false);

// count frames 00000000.bmp ... in folder (24 bits, pixels by frame number).
void writeFrames(const std::string& folder, int count, int width, int height, int bitCount = 24);

// The first video stream as ffprobe sees it, counting the frames read.
struct ProbedVideo {
    bool ok = false;
    std::string codec;
    int width = 0, height = 0;
    std::string rate; // "24/1"
    int frames = -1;  // pictures decoded
    std::string raw;  // ffprobe's own words
};
ProbedVideo probeVideo(const std::string& path);

// Little-endian fields of a byte string.
uint32_t le32At(const std::string& bytes, size_t offset);
void putLe32(std::string& bytes, size_t offset, uint32_t value);

} // namespace glw::test
