// libglwqtpicture.so: Qt's image readers for the formats the engine does not
// decode itself. QImageReader needs no QGuiApplication: its format plugins
// are found through the library paths that QCoreApplication knows without an
// instance, so hosts with no Qt application object can load pictures too.
#include "qt_picture_module.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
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

// Why a picture of that size is refused before it is decoded or converted,
// or nothing. A few bytes can declare a picture of gigabytes.
QString refusal(QSize size, qint64 bytes) {
    if (!size.isValid()) return {};
    const int64_t pixels = int64_t{size.width()} * size.height();
    if (pixels > GLW_QTPICTURE_MAX_PIXELS)
        return QStringLiteral("image trop grande : %1 x %2 pixels")
            .arg(size.width())
            .arg(size.height());
    // Past 16 million pixels, the file must hold a byte for every 4096 of
    // them, more than the best compression of these formats reaches on a
    // plain picture: a GIF of 69 bytes with a screen of 59 million pixels is
    // no real picture, and would cost seconds and hundreds of megabytes.
    if (pixels > (int64_t{1} << 24) && pixels / 4096 > bytes)
        return QStringLiteral("image trop grande pour son fichier : %1 x %2 pixels en %3 octets")
            .arg(size.width())
            .arg(size.height())
            .arg(bytes);
    return {};
}

// Why the reader gave no picture, in French (Qt's own texts are English).
QString readError(const QImageReader& reader) {
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("fichier introuvable");
    case QImageReader::DeviceError:
        return QStringLiteral("fichier illisible");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("format d'image non reconnu");
    case QImageReader::InvalidDataError:
        return QStringLiteral("données d'image incorrectes ou tronquées");
    default:
        // Qt's own text is English: what it says is not shown.
        return QStringLiteral("image illisible");
    }
}

// Reads the picture of a reader set on its file or its bytes, which are
// that many.
int readPicture(QImageReader& reader, qint64 bytes, int32_t* width, int32_t* height, uint8_t** rgb,
                char* why, int whySize) {
    // A few bytes can declare a picture of gigabytes: its size is looked at
    // before anything is decoded.
    if (const QString refused = refusal(reader.size(), bytes); !refused.isEmpty()) {
        setWhy(why, whySize, refused);
        return -1;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setWhy(why, whySize, readError(reader));
        return -1;
    }
    // Some readers (GIF) give the size of the first frame, not that of the
    // screen it is drawn on: the picture read is looked at again.
    if (const QString refused = refusal(image.size(), bytes); !refused.isEmpty()) {
        setWhy(why, whySize, refused);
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

// Only the rarer formats come here (ICO, XPM, PBM, ...): a picture of more
// than 256 MiB decoded (64 million pixels at 32 bits) is no real file of
// theirs, and Qt refuses it before allocating.
void limitAllocation() {
    QImageReader::setAllocationLimit(256);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
glw_qtpicture_read(const char* path, int32_t* width, int32_t* height, uint8_t** rgb, char* why,
                   int whySize) {
    limitAllocation();
    QImageReader reader(QString::fromUtf8(path));
    return readPicture(reader, QFileInfo(QString::fromUtf8(path)).size(), width, height, rgb, why,
                       whySize);
}

extern "C" __attribute__((visibility("default"))) int
glw_qtpicture_read_memory(const uint8_t* data, int64_t size, int32_t* width, int32_t* height,
                          uint8_t** rgb, char* why, int whySize) {
    limitAllocation();
    // Read where they lie: the bytes stay the caller's.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readPicture(reader, size, width, height, rgb, why, whySize);
}

extern "C" __attribute__((visibility("default"))) void glw_qtpicture_free(uint8_t* rgb) {
    std::free(rgb);
}
