/*
 * Shows a QImage enlarged by a whole zoom from 1 to 32, each image point a zoom-sized square drawn
 * without smoothing; the widget's fixed size is the image size times the zoom, and each paint
 * draws only the image points under the exposed area.
 */
#include "pixel_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace glw::app {

PixelView::PixelView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PixelView::setImage(const QImage& image) {
    image_ = image;
    resize(sizeHint());
    updateGeometry();
    update();
}

void PixelView::setZoom(int zoom) {
    zoom_ = std::clamp(zoom, 1, 32);
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PixelView::sizeHint() const {
    return image_.isNull() ? QSize(1, 1) : image_.size() * zoom_;
}

void PixelView::paintEvent(QPaintEvent* event) {
    if (image_.isNull()) return;
    QPainter p(this);
    // Nearest neighbour: no smoothing, so each character stays one crisp cell.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect exposed = event->rect();
    // The exposed device rectangle is turned into image points, with 2 more across and down so
    // that cells cut by its edges are drawn too: at zoom 4, x 5 and width 10 give points 1 to 4,
    // drawn over 4 to 20, which covers 5 to 14.
    const QRect source(exposed.x() / zoom_, exposed.y() / zoom_, exposed.width() / zoom_ + 2,
                       exposed.height() / zoom_ + 2);
    const QRect clipped = source.intersected(image_.rect());
    p.drawImage(QRect(clipped.topLeft() * zoom_, clipped.size() * zoom_), image_, clipped);
}

} // namespace glw::app
