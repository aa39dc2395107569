/*
 * Paints the installer's pictures at run time with QPainter instead of loading image files: a tall
 * banner of falling character columns with the product name in block letters, a small blue globe,
 * and a rounded-square icon at three sizes. The banner's columns come from a generator with a
 * fixed seed, so two calls with the same size draw the same picture. Each function owns its own
 * pixmap and painter and returns the finished image, and the calls share no state.
 */
#include "artwork.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>

namespace glw::setup {

namespace {

// A fixed sequence, so the picture is the same on every run.
uint32_t nextRandom(uint32_t& state) {
    // Linear congruential step in which unsigned arithmetic wraps modulo 2^32; the low bits of
    // such a generator repeat quickly, so only the upper 24 bits are returned.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Sized in pixels rather than points, so character cells keep their size whatever the screen's
// DPI; the family list gives fallbacks, and the style hint covers a system that has none of them.
QFont mono(int pixels, bool bold = false) {
    QFont f;
    f.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Courier New"});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QPixmap dessinerImage1(QSize size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The gradient covers the whole pixmap, since a newly made QPixmap has undefined contents.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x0B, 0x1E, 0x2D));
    sky.setColorAt(1, QColor(0x02, 0x08, 0x0C));
    p.fillRect(pixmap.rect(), sky);

    // Falling columns of characters from the darkest-to-lightest ramp.
    const QString ramp = QStringLiteral("MH#%*+=:-. @W8&$");
    const QFont small = mono(10);
    p.setFont(small);
    const int cell = QFontMetrics(small).height();
    uint32_t state = 0x474C57;
    // One column every 9 pixels. Each column draws its random numbers in a fixed order (length,
    // head, then one per character), so changing any count here changes every column after it.
    for (int x = 2; x < size.width(); x += 9) {
        const int length = 6 + static_cast<int>(nextRandom(state) % 18);
        // The head row falls between 0 and rows+length-1, so a head can lie below the bottom edge
        // with only its tail showing. Example: height 400 and cell 13 give 30 rows, and with
        // length 10 the head falls in 0..39.
        const int head = static_cast<int>(nextRandom(state) % (size.height() / cell + length));
        for (int k = 0; k < length; ++k) {
            const int row = head - k;
            // The tail is drawn upward from the head, and rows above the top are cut off.
            if (row < 0) break;
            // Alpha fades linearly with distance from the head: with length 10, k=0 gives 255 and
            // k=9 gives 255-207=48, so the tail never becomes fully transparent.
            const int alpha = 255 - k * 230 / length;
            p.setPen(k == 0 ? QColor(0xD8, 0xFF, 0xD8, alpha) : QColor(0x3C, 0xD0, 0x6A, alpha));
            p.drawText(x, row * cell, ramp.at(static_cast<int>(nextRandom(state) % ramp.size())));
        }
    }

    // The product's name, in block letters made of characters.
    static const char* const kLetters[] = {
        " ###  #     #   #", "#     #     #   #", "#  ## #     # # #",
        "#   # #     # # #", " ###  #####  # # ",
    };
    const QFont block = mono(11, true);
    p.setFont(block);
    const QFontMetrics fm(block);
    // Each block row is 17 characters, so the panel is 17 advances wide and centred; rows are set
    // 2 pixels closer than the font's line height.
    const int cw = fm.horizontalAdvance('#');
    const int ch = fm.height() - 2;
    const int width = 17 * cw;
    const int left = (size.width() - width) / 2;
    const int top = size.height() / 3;
    // drawText places text by its baseline, so the backdrop begins one row height plus a margin
    // above top to cover the first row's glyphs; alpha 170 lets the rain show through dimly.
    p.fillRect(QRect(left - 8, top - ch - 6, width + 16, 5 * ch + 12), QColor(0, 0, 0, 170));
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    for (int r = 0; r < 5; ++r)
        p.drawText(left, top + r * ch, QString::fromLatin1(kLetters[r]));

    QFont name;
    name.setFamilies({"Verdana", "DejaVu Sans"});
    name.setPixelSize(15);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(0xE8, 0xF4, 0xEA));
    p.drawText(QRect(0, size.height() - 58, size.width(), 22), Qt::AlignCenter,
               QStringLiteral("Glyphwright"));
    name.setPixelSize(10);
    name.setBold(false);
    p.setFont(name);
    p.setPen(QColor(0x8C, 0xC8, 0x9C));
    p.drawText(QRect(0, size.height() - 36, size.width(), 16), Qt::AlignCenter,
               QStringLiteral("l'atelier d'art ASCII"));
    return pixmap;
}

QPixmap dessinerImage2(QSize size) {
    // A globe: the census reports to a server.
    QPixmap pixmap(size);
    // The white fill keeps the corners outside the round globe from being left undefined.
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF globe = QRectF(pixmap.rect()).adjusted(3, 3, -3, -3);
    // The gradient centre is moved 4 pixels up and left to give a lit spot, and its radius of 0.7
    // of the width reaches past the rim, so the rim is not the darkest blue.
    QRadialGradient sea(globe.center() - QPointF(4, 4), globe.width() * 0.7);
    sea.setColorAt(0, QColor(0x7F, 0xC4, 0xF5));
    sea.setColorAt(1, QColor(0x1F, 0x5F, 0xA8));
    p.setBrush(sea);
    p.setPen(QPen(QColor(0x16, 0x3F, 0x70), 1.2));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 190), 1));
    // A narrower ellipse, set 30% in from each side, draws a pair of meridians; the lines then add
    // the central meridian, the equator and two parallels a quarter of the height away, each inset
    // 3 pixels at both ends.
    p.drawEllipse(globe.adjusted(globe.width() * 0.3, 0, -globe.width() * 0.3, 0));
    p.drawLine(QPointF(globe.center().x(), globe.top()),
               QPointF(globe.center().x(), globe.bottom()));
    p.drawLine(QPointF(globe.left(), globe.center().y()),
               QPointF(globe.right(), globe.center().y()));
    const double h = globe.height() * 0.25;
    p.drawLine(QPointF(globe.left() + 3, globe.center().y() - h),
               QPointF(globe.right() - 3, globe.center().y() - h));
    p.drawLine(QPointF(globe.left() + 3, globe.center().y() + h),
               QPointF(globe.right() - 3, globe.center().y() + h));
    return pixmap;
}

QIcon iconeProduit() {
    QIcon icon;
    // One pixmap for each size lets QIcon choose the nearest one instead of scaling a single
    // image.
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x0B, 0x1E, 0x2D));
        p.setPen(Qt::NoPen);
        // Corner radius and font size grow with the side: 32 gives a radius of about 5.3 and a
        // 20-pixel bold font, while 16 gives a 10-pixel font.
        p.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
        p.setFont(mono(side * 5 / 8, true));
        p.setPen(QColor(0x3C, 0xD0, 0x6A));
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("G#"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace glw::setup
