// The drawing members over a QPainter: shared by the page picture and the
// printer, which differ only in their device, its resolution and its
// drawable area.
#pragma once

#include "surface.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QSizeF>
#include <optional>

namespace glw::print {

// The font a name gives on this system (see setFontName); *substitute gets
// the face that stands for a name that is not installed, else is emptied.
QFont fontForName(const QString& name, QString* substitute);

class PainterSurface : public DrawingSurface {
public:
    void setScaleMode(int mode) override;
    void setFontName(const QString& name) override;
    void setFontSize(double points) override;
    double scaleWidth() const override;
    double scaleHeight() const override;
    double textWidth(const QStringList& lines) const override;
    double textHeight(const QStringList& lines) const override;
    void printLine(const QString& line) override;

    const QFont& font() const { return font_; }
    // The face that stands for a font name that is not installed (a metric
    // twin the system names for it, or a monospace face); empty when the
    // named font is installed.
    const QString& substitute() const { return substitute_; }
    // The height of one line in centimetres.
    double lineHeight() const;

protected:
    // device: where the text is measured and drawn; dotsPerCm its resolution;
    // area the drawable area in device dots. The painter must be active on
    // device before printLine is called.
    void setDevice(QPaintDevice* device, double dotsPerCm, QSizeF area);
    QPainter painter_;
    QColor foreColor_ = Qt::black;

private:
    const QFontMetricsF& metrics() const;
    double lineWidthDots(const QString& line) const;
    QPaintDevice* device_ = nullptr;
    double dotsPerCm_ = 1;
    QSizeF area_;
    QFont font_;
    QString substitute_;
    mutable std::optional<QFontMetricsF> metrics_;
    mutable double asciiAdvance_ = -1; // advance of printable ASCII in a fixed-pitch font
};

} // namespace glw::print
