#include "crop_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace glw::app {

namespace {

// A press and release closer than this (in points) is a click, not a drag.
constexpr double kLeastDrag = 3;

} // namespace

QRect cropOfDrag(const QRectF& shown, const QSize& picture, const QPointF& a, const QPointF& b) {
    if (shown.isEmpty() || picture.isEmpty()) return {};
    // A position across the drawing, in picture pixels (0 to the size).
    const auto across = [&](double at, double start, double length, int pixels) {
        return std::clamp((at - start) / length * pixels, 0.0, double(pixels));
    };
    const double x0 = across(std::min(a.x(), b.x()), shown.x(), shown.width(), picture.width());
    const double x1 = across(std::max(a.x(), b.x()), shown.x(), shown.width(), picture.width());
    const double y0 = across(std::min(a.y(), b.y()), shown.y(), shown.height(), picture.height());
    const double y1 = across(std::max(a.y(), b.y()), shown.y(), shown.height(), picture.height());
    // Every pixel the area touches: the edges rounded outwards, one pixel
    // at least, inside the picture.
    int left = std::min(int(std::floor(x0)), picture.width() - 1);
    int top = std::min(int(std::floor(y0)), picture.height() - 1);
    int right = std::max(int(std::ceil(x1)), left + 1);
    int bottom = std::max(int(std::ceil(y1)), top + 1);
    return QRect(left, top, right - left, bottom - top);
}

CropView::CropView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::CrossCursor);
    setToolTip(QStringLiteral("Glissez sur l'image pour n'en convertir qu'une partie"));
    setAccessibleName(QStringLiteral("Recadrage de l'image"));
}

void CropView::setPicture(const QImage& thumbnail, const QSize& pictureSize) {
    thumbnail_ = thumbnail;
    picture_ = pictureSize;
    crop_ = {};
    dragging_ = false;
    // As high as the picture drawn across the view's width asks, within
    // bounds: a tall picture never pushes the buttons below out of sight.
    const int high = thumbnail_.isNull() || picture_.isEmpty()
                         ? 72
                         : int(std::lround(double(sizeHint().width() - 2) * picture_.height() /
                                           picture_.width())) +
                               2;
    setMaximumHeight(std::clamp(high, 72, 320));
    updateGeometry();
    update();
}

void CropView::setCrop(const QRect& crop) {
    crop_ = crop;
    update();
}

QSize CropView::sizeHint() const {
    return {180, 135};
}

QSize CropView::minimumSizeHint() const {
    return {96, 72};
}

QRectF CropView::shownArea() const {
    if (thumbnail_.isNull() || picture_.isEmpty()) return {};
    // The whole picture, its proportions kept, centred.
    const QSizeF size =
        QSizeF(picture_).scaled(QSizeF(width() - 2, height() - 2), Qt::KeepAspectRatio);
    return QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                  size.height());
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF shown = shownArea();
    if (shown.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, thumbnail_);
    // The rectangle: the drag under way, else the crop.
    QRect part = crop_;
    if (dragging_) part = cropOfDrag(shown, picture_, from_, to_);
    if (part.isNull()) return;
    const double sx = shown.width() / picture_.width(), sy = shown.height() / picture_.height();
    const QRectF kept(shown.x() + part.x() * sx, shown.y() + part.y() * sy, part.width() * sx,
                      part.height() * sy);
    // Outside the rectangle dimmed, its edge drawn.
    QPainterPath outside;
    outside.addRect(shown);
    QPainterPath inside;
    inside.addRect(kept);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));
    painter.setPen(QPen(QColor(255, 200, 0), 1.5));
    painter.drawRect(kept);
}

void CropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || shownArea().isEmpty()) return;
    dragging_ = true;
    from_ = to_ = event->position();
    update();
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    to_ = event->position();
    update();
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    to_ = event->position();
    update();
    const QPointF moved = to_ - from_;
    if (std::abs(moved.x()) < kLeastDrag && std::abs(moved.y()) < kLeastDrag) return;
    emit cropDragged(cropOfDrag(shownArea(), picture_, from_, to_));
}

} // namespace glw::app
