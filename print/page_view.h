// FormPage: the page window inside the preview's workspace. It shows the page
// picture, a white sheet at the zoom of the preview, over a black shadow, and
// holds the document (text, font, size, page size) with the two procedures
// everything rests on: Taille sizes the page for a zoom, TraceOb lays the
// text out on a destination (the page picture or the printer).
#pragma once

#include "painter_surface.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <vector>

namespace glw::print {

// The size a job without header is printed in; also what a size of 0 or less
// (an empty or unreadable size in the header) is drawn in.
constexpr float kDefaultFontSize = 8.0f;

// The largest page picture kept in memory, in pixels; a bigger zoom shows an
// empty page and reports error 480 instead of exhausting memory.
constexpr qint64 kMaxPicturePixels = qint64(32) * 1024 * 1024;

// Twips (1/1440 inch) at the screen's logical resolution.
double screenDpi();
int twipsToPixels(double twips);

// Picture1 of FormPage: an off-screen image that keeps what was drawn on it
// until the next Cls, painted into the widget whenever it is uncovered.
class PagePicture : public QWidget, public PainterSurface {
public:
    explicit PagePicture(QWidget* parent);
    ~PagePicture() override;
    bool isPicture() const override { return true; }
    void cls() override;
    void printLine(const QString& line) override;
    QRectF sheetArea(double pZoom) const override;
    double sheetLineHeight(double pZoom) const override;
    bool newPage() override;
    const QImage& image();

    // The printable area of the chosen printer on the page, in centimetres
    // of the paper (zoom 1); empty when unknown.
    void setPrintableArea(const QRectF& cm) { printable_ = cm; }
    // The chosen printer's line height for the text's font and size, in
    // centimetres; 0 when unknown (the picture's own is used).
    void setPrinterLineHeight(double cm) { printerLineHeight_ = cm; }
    // The sheet shown (from 0), and what the last drawing found: how many
    // sheets the text takes on paper (1 when it fits one) and the index of
    // the first line of each.
    void setShownSheet(int sheet) { shownSheet_ = sheet; }
    int shownSheet() const { return shownSheet_; }
    int sheetCount() const { return drawingSheet_ + 1; }
    const std::vector<int>& sheetFirstLines() const { return sheetFirstLines_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage image_; // at the screen's device pixel ratio
    qreal pixelRatio_ = 1;
    QRectF printable_;
    double printerLineHeight_ = 0;
    int shownSheet_ = 0;
    int drawingSheet_ = 0;
    int linesDrawn_ = 0;
    std::vector<int> sheetFirstLines_{0};
    std::optional<QPoint> grab_; // where the page window was taken, in its own coordinates
};

class FormPage : public QWidget {
public:
    explicit FormPage(QWidget* workspace);

    double dTailleX = 0;
    double dTailleY = 0;
    QString sFontName;
    float sSize = 0;
    QString sTxt;

    void Taille(double pZoom);
    void TraceOb(DrawingSurface& oDest, double pZoom);

    PagePicture* Picture1() const { return picture1_; }
    QWidget* Shape2() const { return shape2_; }
    // The sizes Taille gave the page picture, in twips.
    double pictureWidthTwips() const { return pictureTwips_.width(); }
    double pictureHeightTwips() const { return pictureTwips_.height(); }

    // The lines of sTxt: split at CR LF; a final CR LF gives a last empty
    // line, an empty text no line at all.
    static QStringList splitLines(const QString& text);

private:
    const QStringList& lines();
    PagePicture* picture1_;
    QWidget* shape2_;
    QSizeF pictureTwips_;
    QString linesOf_;
    QStringList lines_;
};

} // namespace glw::print
