// libglwqtpicture.so: Qt's image readers for the formats the engine does not
// decode itself. QImageReader needs no QGuiApplication: its format plugins
// are found through the library paths that QCoreApplication knows without an
// instance, so hosts with no Qt application object can load pictures too.
#include "qt_picture_module.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace {

void setWhy(char* why, int whySize, const QString& text) {
    if (!why || whySize <= 0) return;
    const QByteArray utf8 = text.toUtf8();
    const int n = std::min<int>(whySize - 1, static_cast<int>(utf8.size()));
    std::memcpy(why, utf8.constData(), static_cast<size_t>(n));
    why[n] = '\0';
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
glw_qtpicture_read(const char* path, int32_t* width, int32_t* height, uint8_t** rgb, char* why,
                   int whySize) {
    // Qt refuses pictures over 128 MB by default; the engine scales large
    // pictures too.
    if (QImageReader::allocationLimit() < 4096) QImageReader::setAllocationLimit(4096);
    QImageReader reader(QString::fromUtf8(path));
    // A few bytes can declare a picture of gigabytes: its size is looked at
    // before anything is decoded.
    const QSize declared = reader.size();
    if (declared.isValid() &&
        int64_t{declared.width()} * declared.height() > GLW_QTPICTURE_MAX_PIXELS) {
        setWhy(why, whySize,
               QStringLiteral("image trop grande : %1 x %2 pixels")
                   .arg(declared.width())
                   .arg(declared.height()));
        return -1;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setWhy(why, whySize, reader.errorString());
        return -1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 3 + 1));
    if (!out) {
        setWhy(why, whySize, QStringLiteral("mémoire insuffisante"));
        return -1;
    }
    uint8_t* o = out;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Over the buffer's white background.
            auto blend = [a](int c) {
                return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
            };
            *o++ = blend(qRed(p));
            *o++ = blend(qGreen(p));
            *o++ = blend(qBlue(p));
        }
    }
    *width = w;
    *height = h;
    *rgb = out;
    return 0;
}

extern "C" __attribute__((visibility("default"))) void glw_qtpicture_free(uint8_t* rgb) {
    std::free(rgb);
}

// The installer registers every library it installs beside the engine
// (regsvr32 /s); this module has no classes of its own, so there is nothing
// to add to or remove from the component registry.
extern "C" __attribute__((visibility("default"))) int DllRegisterServer(void) {
    return 0;
}
extern "C" __attribute__((visibility("default"))) int DllUnregisterServer(void) {
    return 0;
}
