#include "picture_box.h"

#include <QPainter>

namespace glw::setup {

PictureBox::PictureBox(QWidget* parent, QSize size, QColor background)
    : QWidget(parent), image_(size, QImage::Format_RGB32), background_(background) {
    setFixedSize(size);
    image_.fill(background_);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace glw::setup
