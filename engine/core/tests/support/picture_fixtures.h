// Small pictures the picture tests write for themselves, through Qt's
// writers (an encoder independent of the engine's readers), and pictures
// read back whole through the engine's readers. The Windows build of the
// tests has no Qt: it writes them through the encoders of the Windows
// Imaging Component.
#pragma once

#include "core/raster.h"
#include "record_boxes.h"

#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <QImage>
#endif

namespace glw::test {

#ifndef _WIN32

// width x height colours 0x00BBGGRR, rows top first, as a QImage.
inline QImage makeImage(int width, int height, const std::vector<int32_t>& colours) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = static_cast<uint32_t>(colours[static_cast<size_t>(y) * width + x]);
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    return image;
}

// Writes the picture in the format the name's ending gives (png, jpg, gif,
// bmp); JPEG at the highest quality.
inline void writePicture(const std::string& path, int width, int height,
                         const std::vector<int32_t>& colours) {
    const QImage image = makeImage(width, height, colours);
    const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
    if (!image.save(QString::fromStdString(path), nullptr, jpeg ? 100 : -1))
        throw std::runtime_error("cannot write fixture " + path);
}

#else

// Writes the picture in the format the name's ending gives (png, jpg, bmp,
// tif); JPEG at the highest quality. WIC writes no GIF here (Qt writes
// none either): GIF fixtures are checked in.
void writePicture(const std::string& path, int width, int height,
                  const std::vector<int32_t>& colours);

#endif

// A picture of one colour.
inline void writeFlat(const std::string& path, int width, int height, int32_t colour) {
    writePicture(path, width, height,
                 std::vector<int32_t>(static_cast<size_t>(width) * height, colour));
}

inline int32_t grey(int level) {
    return level | (level << 8) | (level << 16);
}

// Decodes a picture file whole (BMP, PNG, JPEG, GIF and the other formats
// Qt's readers know) through the reader the engine picks for it. Raises 53,
// 70, 75 or invalid picture (481), out of memory (7) beyond the largest
// raster.
glw::core::Raster loadPictureFile(const std::string& path);

} // namespace glw::test
