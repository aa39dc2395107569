// The installer's pictures, drawn rather than shipped: the tall picture down
// the wizard's left side, the small one beside the census note, the icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace glw::setup {

QPixmap dessinerImage1(QSize size);
QPixmap dessinerImage2(QSize size);
QIcon iconeProduit();

} // namespace glw::setup
