// The printer as a drawing destination: a print job on one queue, started
// when the surface is made and handed to the queue by endDoc.
#pragma once

#include "painter_surface.h"

#include <QPrinter>

namespace glw::print {

class PrinterSurface : public PainterSurface {
public:
    // Starts the document; error 482 when the printer cannot start one.
    explicit PrinterSurface(QPrinter& printer);
    ~PrinterSurface() override;
    bool isPicture() const override { return false; }
    void cls() override {}
    bool newPage() override;
    // Ends the document and hands it to the print queue; error 482 when the
    // printer refuses it.
    void endDoc();

private:
    QPrinter& printer_;
};

} // namespace glw::print
