// The small drawings of the toolbar and the window icon, drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace glw::print {

// A sheet with a few text lines under a magnifying glass.
QPixmap pageUnderMagnifier(QSize size);
// A printer with a sheet coming out.
QPixmap printerDrawing(QSize size);
// The program's icon: a printed sheet of characters.
QIcon folionIcon();

} // namespace glw::print
