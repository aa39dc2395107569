// A picture box that keeps what is drawn on it: drawing goes into an image the
// size of the box, and every repaint shows that image (with a thin frame).
#pragma once

#include <QImage>
#include <QWidget>

namespace glw::setup {

class PictureBox : public QWidget {
public:
    PictureBox(QWidget* parent, QSize size, QColor background = Qt::white);

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QColor background_;
};

} // namespace glw::setup
