// The drawing members the page layout addresses on a destination: the page
// picture of the preview or the printer. Positions and sizes are in
// centimetres from the top left corner of the drawable area.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

namespace glw::print {

// Scale mode of the destination; only centimetres are used by the layout.
constexpr int kScaleCentimetres = 7;

// The largest font size a destination accepts, in points; a larger one is an
// invalid property value (380), as the toolkit's fonts had it.
constexpr double kMaxFontSize = 2160.0;

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    // Only kScaleCentimetres is accepted; anything else is error 380.
    virtual void setScaleMode(int mode) = 0;
    virtual void setFontName(const QString& name) = 0;
    // Points; above kMaxFontSize is error 380.
    virtual void setFontSize(double points) = 0;

    // True for the page picture, which the layout clears; the printer is not.
    virtual bool isPicture() const = 0;
    // Erases the drawing and puts the position at the top left.
    virtual void cls() = 0;

    virtual double scaleWidth() const = 0;
    virtual double scaleHeight() const = 0;
    // Width of the widest line of the text.
    virtual double textWidth(const QStringList& lines) const = 0;
    // Height of all the lines together.
    virtual double textHeight(const QStringList& lines) const = 0;

    double currentX = 0;
    double currentY = 0;
    // Draws line at the current position, then moves to the start of the
    // next line: x back to 0, y down by one line height.
    virtual void printLine(const QString& line) = 0;

    // The area on which a text taller than it is laid out sheet after sheet
    // from its top, in centimetres of this destination at the zoom pZoom:
    // on the printer its printable area, on the page picture the printable
    // area of the chosen printer on the page, so that the preview shows the
    // sheets the printer will print. Empty: a tall text is centred as any.
    virtual QRectF sheetArea(double pZoom) const {
        (void)pZoom;
        return QRectF(0, 0, scaleWidth(), scaleHeight());
    }

    // The line step that decides where a sheet ends, in centimetres at the
    // zoom pZoom: the printer's own; the page picture's is the chosen
    // printer's, so that its sheets break where the paper's do although
    // the screen measures the font a little differently.
    virtual double sheetLineHeight(double pZoom) const {
        (void)pZoom;
        return textHeight(QStringList{QString()});
    }

    // Starts the next sheet and returns true; false when the destination
    // takes no further sheet.
    virtual bool newPage() = 0;
};

} // namespace glw::print
