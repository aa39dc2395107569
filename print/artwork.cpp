/*
 * Draws the toolbar pictures and the window icon with QPainter instead of loading image files.
 * Each drawing starts from canvas, which returns a transparent pixmap with the caller's painter
 * already begun on it and scaled to a 16 x 16 grid. The drawing function paints in grid units and
 * must call end() before it uses or returns the pixmap.
 */
#include "artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace glw::print {

namespace {

// Drawings are made on a 16 x 16 grid and scaled to the size asked for.
QPixmap canvas(QSize size, QPainter& p) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    p.begin(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // For a 32 x 32 size the factor is 2, so the glass centre (9, 8) lands on pixel (18, 16).
    p.scale(size.width() / 16.0, size.height() / 16.0);
    return pixmap;
}

void sheet(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(90, 90, 90), 0.7));
    // The rules start 2 units below the top and stop 1 unit short of the bottom. The sheet from
    // 0.5 to 12.5 gets rules at 2.5, 4.5, 6.5, 8.5 and 10.5.
    for (double y = r.top() + 2; y < r.bottom() - 1; y += 2)
        p.drawLine(QPointF(r.left() + 1.5, y), QPointF(r.right() - 1.5, y));
}

} // namespace

QPixmap pageUnderMagnifier(QSize size) {
    QPainter p;
    QPixmap pixmap = canvas(size, p);
    sheet(p, QRectF(1, 0.5, 9, 12));
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    p.setBrush(QColor(170, 210, 255, 150));
    // The fill is translucent, so the sheet's rules show through the lens.
    p.drawEllipse(QPointF(9, 8), 3.6, 3.6);
    p.setPen(QPen(QColor(120, 70, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.7, 10.7), QPointF(15, 14.5));
    p.end();
    return pixmap;
}

QPixmap printerDrawing(QSize size) {
    QPainter p;
    QPixmap pixmap = canvas(size, p);
    sheet(p, QRectF(4, 0.5, 8, 6));
    p.setPen(QPen(QColor(40, 40, 40), 0.8));
    p.setBrush(QColor(150, 150, 160));
    // The printer body is drawn after the upper sheet, so it hides that sheet's lower part.
    p.drawRoundedRect(QRectF(0.5, 5.5, 15, 6.5), 1.2, 1.2);
    p.setBrush(QColor(90, 90, 100));
    p.drawRect(QRectF(3, 10, 10, 2));
    sheet(p, QRectF(4, 11, 8, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 60));
    p.drawEllipse(QPointF(13.5, 7.5), 0.8, 0.8);
    p.end();
    return pixmap;
}

QIcon folionIcon() {
    QIcon icon;
    // Each side gets its own drawing; the 4-unit font becomes 8 pixels at side 32.
    for (int side : {16, 32, 48}) {
        QPainter p;
        QPixmap pixmap = canvas(QSize(side, side), p);
        p.setPen(QPen(QColor(40, 40, 40), 0.6));
        p.setBrush(QColor(20, 20, 20));
        p.drawRect(QRectF(3.5, 1.5, 11, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 0.5, 11, 14));
        QFont font(QStringLiteral("Courier New"));
        font.setPixelSize(4);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(2.5, 1.5, 10, 12), Qt::AlignCenter, QStringLiteral("@#:\n#@.\n:. "));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace glw::print
