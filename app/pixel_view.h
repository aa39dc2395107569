// A picture shown at a whole zoom, every point a sharp square (nearest
// neighbour), the same on a high-density screen: one picture point is
// `zoom` device-independent pixels.
#pragma once

#include <QImage>
#include <QWidget>

namespace glw::app {

class PixelView : public QWidget {
public:
    explicit PixelView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setZoom(int zoom);
    int zoom() const { return zoom_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    int zoom_ = 1;
};

} // namespace glw::app
