// Which reader reads a picture is told by its first bytes, never by its
// name: a picture from standard input has none, and a file named .jpg may
// hold a PNG. The formats the engine decodes itself each have a reader of
// their own (jpeg_reader.cpp, png_reader.cpp, gif_reader.cpp,
// bmp_source.cpp); whatever none of them claims goes to Qt's readers
// (qt_picture_source.cpp), which know more formats and tell them apart the
// same way.
#include "file_access.h"
#include "picture_formats.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <cerrno>

namespace glw::core {

namespace {

// clang-format off
const PictureFormat kFormats[] = {
    {"JPEG", std::string_view("\xFF\xD8\xFF", 3), openJpegPicture},
    {"PNG", std::string_view("\x89PNG\r\n\x1a\n", 8), openPngPicture},
    {"BMP", "BM", openBmpPicture},
    {"GIF", "GIF87a", openGifPicture},
    {"GIF", "GIF89a", openGifPicture},
};
// clang-format on

// The first bytes of a file, without moving its stream; a read error is the
// file's error.
size_t readHead(const PictureBytes& bytes, const std::string& path, uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = readFileAt(fileno(bytes.file()), out + got, n - got, got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) raiseFileError(errno, path);
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// path: the file's, or empty for bytes in memory.
std::unique_ptr<PictureSource> openBytes(const PictureBytes& bytes, const std::string& path) {
    uint8_t magic[8] = {};
    const std::span<const uint8_t> head =
        bytes.inMemory()
            ? bytes.memory().first(std::min(bytes.memory().size(), sizeof magic))
            : std::span<const uint8_t>(magic, readHead(bytes, path, magic, sizeof magic));
    if (head.empty()) refusePicture("fichier vide");
    if (const PictureFormat* format = sniffPicture(head))
        if (auto source = format->open(bytes)) return source;
#ifdef _WIN32
    return openWicPicture(bytes);
#else
    return openQtPicture(bytes, path);
#endif
}

} // namespace

const PictureFormat* sniffPicture(std::span<const uint8_t> head) {
    for (const PictureFormat& format : kFormats) {
        const std::string_view magic = format.magic;
        if (head.size() >= magic.size() &&
            std::equal(magic.begin(), magic.end(), head.begin(),
                       [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; }))
            return &format;
    }
    return nullptr;
}

std::unique_ptr<PictureSource> openPicture(const PictureInput& input) {
    if (input.inMemory()) return openBytes(PictureBytes(input.bytes()), input.path());
    return openBytes(PictureBytes::open(input.path()), input.path());
}

std::unique_ptr<PictureSource> openPicture(const std::string& path) {
    return openBytes(PictureBytes::open(path), path);
}

} // namespace glw::core
