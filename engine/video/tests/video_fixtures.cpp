/*
 * Builds BMP byte strings and numbered frame folders for the video tests, measures a forked
 * child's peak memory, and reads a written video back through ffprobe. bmpBytes and
 * indexedBmpBytes lay out the 54-byte file and info headers with putLe32, and writeFrames writes
 * one bmpBytes per frame with the frame number as seed. probeVideo turns ffprobe's key=value lines
 * into a ProbedVideo.
 */
#include "video_fixtures.h"

#include "testsupport.h"

#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glw::test {

// Each char goes through uint8_t before widening, so a byte above 127 is not sign-extended into
// the higher bits.
uint32_t le32At(const std::string& b, size_t o) {
    return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 |
           uint32_t(uint8_t(b[o + 2])) << 16 | uint32_t(uint8_t(b[o + 3])) << 24;
}

// Lowest byte first. The string must already hold offset + 4 bytes.
void putLe32(std::string& b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[o + i] = static_cast<char>(v >> (8 * i));
}

std::string bmpBytes(int width, int height, int bitCount, uint32_t seed, bool topDown) {
    // Rows are rounded up to whole 32-bit words. For example, width 5 at 24 bits is 120 bits,
    // giving 4 words, a 16-byte row: 15 pixel bytes and one pad byte.
    const size_t stride = (size_t(width) * bitCount + 31) / 32 * 4;
    const size_t sizeImage = stride * height;
    std::string b(54 + sizeImage, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, uint32_t(b.size()));
    putLe32(b, 10, 54);
    putLe32(b, 14, 40);
    putLe32(b, 18, uint32_t(width));
    // A negative height is how BMP marks top-down rows.
    putLe32(b, 22, uint32_t(topDown ? -height : height));
    b[26] = 1;
    b[28] = static_cast<char>(bitCount);
    putLe32(b, 34, uint32_t(sizeImage));
    // Pad bytes stay zero. Pixels vary with x, y and seed, so each frame of writeFrames differs.
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < size_t(width) * bitCount / 8; ++x)
            b[54 + y * stride + x] = static_cast<char>((x * 7 + y * 13 + seed * 29) & 0xFF);
    return b;
}

std::string indexedBmpBytes(int width, int height, int bitCount, uint32_t compression,
                            const std::string& pixels) {
    // Room for the headers and a 64-byte table of 16 four-byte entries, before the pixels are
    // appended.
    std::string b(54 + 64, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // i × 17 runs from 0 to 255 in 16 steps; each entry's fourth byte stays zero.
    for (int i = 0; i < 16; ++i) // grey levels
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<char>(i * 17);
    b += pixels;
    putLe32(b, 2, uint32_t(b.size()));
    // The pixels start after the colour table.
    putLe32(b, 10, 54 + 64);
    putLe32(b, 14, 40);
    putLe32(b, 18, uint32_t(width));
    putLe32(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = static_cast<char>(bitCount);
    putLe32(b, 30, compression);
    putLe32(b, 34, uint32_t(pixels.size()));
    putLe32(b, 46, 16);
    return b;
}

int64_t peakKibOfChild(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 both reaps the child and fills in its resource usage.
    if (::wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void writeFrames(const std::string& folder, int count, int width, int height, int bitCount) {
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.bmp", i);
        writeFile(folder + name, bmpBytes(width, height, bitCount, uint32_t(i)));
    }
}

ProbedVideo probeVideo(const std::string& path) {
    ProbedVideo v;
    // -count_frames makes ffprobe decode the stream to fill nb_read_frames.
    auto r = runProgram("/usr/bin/ffprobe",
                        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                         "default=noprint_wrappers=1", path});
    v.raw = r.out + r.err;
    // On failure, ok stays false and frames stays -1, with ffprobe's messages left in raw.
    if (r.status != 0) return v;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") v.codec = value;
        if (key == "width") v.width = std::atoi(value.c_str());
        if (key == "height") v.height = std::atoi(value.c_str());
        if (key == "r_frame_rate") v.rate = value;
        if (key == "nb_read_frames") v.frames = std::atoi(value.c_str());
    }
    // Success is judged only by a codec_name line having been read.
    v.ok = !v.codec.empty();
    return v;
}

} // namespace glw::test
