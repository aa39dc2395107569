#include "painter_surface.h"

#include "glw/errors.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>
#include <cmath>

namespace glw::print {

namespace {

// Very long lines (a binary file has no line ends) are measured and drawn in
// pieces: text shaping of one huge run is slow and costly in memory.
constexpr qsizetype kPiece = 1024;

bool isPrintableAscii(const QString& line) {
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

} // namespace

void PainterSurface::setDevice(QPaintDevice* device, double dotsPerCm, QSizeF area) {
    device_ = device;
    dotsPerCm_ = dotsPerCm;
    area_ = area;
    metrics_.reset();
    asciiAdvance_ = -1;
}

void PainterSurface::setScaleMode(int mode) {
    if (mode != kScaleCentimetres) raiseError(kInvalidPropertyValue);
}

// A font the system does not have gives way to what fontconfig names for
// it: the metric twin it knows (Liberation Mono for Courier New), else, with
// the typewriter hint, a monospace face rather than the default proportional
// one, under which ASCII art would come out ragged. Where the hint is not
// heeded and the default face came back, the system's fixed font is taken.
QFont fontForName(const QString& name, QString* substitute) {
    QFont font;
    font.setFamily(name);
    font.setStyleHint(QFont::TypeWriter);
    substitute->clear();
    if (!QFontDatabase::hasFamily(name)) {
        const QFontInfo info(font);
        if (!info.fixedPitch() && info.family() == QFontInfo(QFont()).family())
            font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        *substitute = QFontInfo(font).family();
    }
    return font;
}

void PainterSurface::setFontName(const QString& name) {
    const double points = font_.pointSizeF();
    font_ = fontForName(name, &substitute_);
    if (points > 0) font_.setPointSizeF(points);
    metrics_.reset();
    asciiAdvance_ = -1;
}

void PainterSurface::setFontSize(double points) {
    if (!(points > 0) || points > kMaxFontSize) raiseError(kInvalidPropertyValue);
    font_.setPointSizeF(points);
    metrics_.reset();
    asciiAdvance_ = -1;
}

const QFontMetricsF& PainterSurface::metrics() const {
    if (!metrics_) metrics_.emplace(font_, device_);
    return *metrics_;
}

double PainterSurface::lineWidthDots(const QString& line) const {
    const QFontMetricsF& fm = metrics();
    if (asciiAdvance_ < 0) {
        // In a fixed-pitch font every printable ASCII character has the same
        // advance, so an ASCII line's width is its length times that advance;
        // ASCII art is exactly that and can be tens of megabytes.
        asciiAdvance_ =
            QFontInfo(font_).fixedPitch() && fm.horizontalAdvance(QStringLiteral("M")) ==
                                                 fm.horizontalAdvance(QStringLiteral("i"))
                ? fm.horizontalAdvance(QStringLiteral("M"))
                : 0;
    }
    if (asciiAdvance_ > 0 && isPrintableAscii(line)) return asciiAdvance_ * line.size();
    double width = 0;
    for (qsizetype at = 0; at < line.size(); at += kPiece)
        width += fm.horizontalAdvance(line.mid(at, kPiece));
    return width;
}

double PainterSurface::scaleWidth() const {
    return area_.width() / dotsPerCm_;
}
double PainterSurface::scaleHeight() const {
    return area_.height() / dotsPerCm_;
}

double PainterSurface::textWidth(const QStringList& lines) const {
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, lineWidthDots(line));
    return widest / dotsPerCm_;
}

double PainterSurface::lineHeight() const {
    return metrics().lineSpacing() / dotsPerCm_;
}

double PainterSurface::textHeight(const QStringList& lines) const {
    return static_cast<double>(lines.size()) * lineHeight();
}

void PainterSurface::printLine(const QString& line) {
    const QFontMetricsF& fm = metrics();
    const double top = currentY * dotsPerCm_;
    const double step = fm.lineSpacing();
    // Lines wholly outside the drawable area would not show; skipping them
    // keeps a huge text quick to redraw.
    if (!line.isEmpty() && top + step > 0 && top < area_.height()) {
        painter_.setFont(font_);
        painter_.setPen(foreColor_);
        double x = currentX * dotsPerCm_;
        const double baseline = top + fm.ascent();
        for (qsizetype at = 0; at < line.size() && x < area_.width(); at += kPiece) {
            const QString piece = line.mid(at, kPiece);
            const double width = lineWidthDots(piece);
            if (x + width > 0) painter_.drawText(QPointF(x, baseline), piece);
            x += width;
        }
    }
    currentX = 0;
    currentY += step / dotsPerCm_;
}

} // namespace glw::print
