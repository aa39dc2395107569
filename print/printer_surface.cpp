#include "printer_surface.h"

#include "glw/errors.h"

namespace glw::print {

PrinterSurface::PrinterSurface(QPrinter& printer) : printer_(printer) {
    if (!painter_.begin(&printer_)) raiseError(kPrinterError);
    const int dpi = printer_.resolution();
    // The painter's origin is the top left corner of the printable area.
    const QRect printable = printer_.pageLayout().paintRectPixels(dpi);
    setDevice(&printer_, dpi / 2.54, QSizeF(printable.size()));
    foreColor_ = Qt::black;
}

PrinterSurface::~PrinterSurface() {
    // A document left unfinished by an error is abandoned, not printed.
    if (painter_.isActive()) {
        printer_.abort();
        painter_.end();
    }
}

bool PrinterSurface::newPage() {
    if (!printer_.newPage()) raiseError(kPrinterError);
    return true;
}

void PrinterSurface::endDoc() {
    if (!painter_.end() || printer_.printerState() == QPrinter::Error) raiseError(kPrinterError);
}

} // namespace glw::print
