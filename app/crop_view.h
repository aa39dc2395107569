// A small view of the picture on which the user drags a rectangle to crop
// it: the part outside the rectangle is dimmed, and each drag, once the
// button is released, gives the rectangle in the picture's own pixels.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace glw::app {

// The rectangle of picture pixels a drag from a to b covers, on a picture of
// `picture` pixels drawn in `shown` (widget coordinates): every pixel the
// dragged area touches, at least one, never outside the picture. Points
// beyond the drawing count as its edge.
QRect cropOfDrag(const QRectF& shown, const QSize& picture, const QPointF& a, const QPointF& b);

class CropView : public QWidget {
    Q_OBJECT
public:
    explicit CropView(QWidget* parent = nullptr);
    // The picture's thumbnail (any size) and its size in pixels; a null
    // thumbnail shows nothing and takes no drag.
    void setPicture(const QImage& thumbnail, const QSize& pictureSize);
    // The rectangle shown (null: the whole picture).
    void setCrop(const QRect& crop);
    QRect crop() const { return crop_; }
    // Where the picture is drawn, in the view's coordinates.
    QRectF shownArea() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag ended on this rectangle of the picture's pixels.
    void cropDragged(const QRect& crop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage thumbnail_;
    QSize picture_;
    QRect crop_;
    bool dragging_ = false;
    QPointF from_, to_;
};

} // namespace glw::app
