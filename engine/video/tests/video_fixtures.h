// Small BMP files and folders the video tests write themselves, and a look
// at written videos through ffprobe.
#pragma once

#include <cstdint>
#include <functional>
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

// A bitmap whose header declares width x height pixels of bitCount bits
// (compression 0, 1 or 2) with a 16-colour table, followed by the pixel
// block as given; biSizeImage is the block's size.
std::string indexedBmpBytes(int width, int height, int bitCount, uint32_t compression,
                            const std::string& pixels);

// Runs body in a child process (a fork of this one) and gives the child's
// peak resident memory in KiB (getrusage through wait4), or -1 when body
// threw or the child died.
int64_t peakKibOfChild(const std::function<void()>& body);
inline constexpr int64_t kMiB = 1024; // in KiB

// Little-endian fields of a byte string.
uint32_t le32At(const std::string& bytes, size_t offset);
void putLe32(std::string& bytes, size_t offset, uint32_t value);

} // namespace glw::test
