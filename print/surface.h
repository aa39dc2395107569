// The drawing members the page layout addresses on a destination: the page
// picture of the preview or the printer. Positions and sizes are in
// centimetres from the top left corner of the drawable area.
#pragma once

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

    // A destination that takes further sheets starts one and returns true;
    // the page picture has one page only and returns false.
    virtual bool newPage() = 0;
};

} // namespace glw::print
