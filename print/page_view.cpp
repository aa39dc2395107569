#include "page_view.h"

#include "glw/errors.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <algorithm>
#include <new>

namespace glw::print {

namespace {

constexpr double kTwipsPerCm = 1440.0 / 2.54;
// The shadow lies this far right of and below the page.
constexpr double kShadowLeftTwips = 105;
constexpr double kShadowTopTwips = 120;

} // namespace

double screenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

int twipsToPixels(double twips) {
    return qRound(twips * screenDpi() / 1440.0);
}

PagePicture::PagePicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    foreColor_ = palette().color(QPalette::WindowText);
}

PagePicture::~PagePicture() {
    // The painter must let go of the image before the image goes.
    if (painter_.isActive()) painter_.end();
}

// The picture holds the page at the screen's device pixel ratio, so that a
// text drawn on a 2x screen is as sharp as the screen can show it; what it
// measures and draws is in those device pixels, at that many dots per cm.
void PagePicture::cls() {
    if (painter_.isActive()) painter_.end();
    pixelRatio_ = std::max<qreal>(1, devicePixelRatioF());
    const QSize size = this->size();
    const QSize pixels(qCeil(size.width() * pixelRatio_), qCeil(size.height() * pixelRatio_));
    drawingSheet_ = 0;
    linesDrawn_ = 0;
    sheetFirstLines_.assign(1, 0);
    if (qint64(pixels.width()) * pixels.height() > kMaxPicturePixels) {
        image_ = QImage();
        setDevice(nullptr, 1, QSizeF());
        update();
        raiseError(kCannotCreateAutoRedrawPicture);
    }
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_RGB32);
        if (image_.isNull() && !pixels.isEmpty()) raiseError(kCannotCreateAutoRedrawPicture);
    }
    const double dpi = screenDpi() * pixelRatio_;
    image_.setDotsPerMeterX(qRound(dpi / 0.0254));
    image_.setDotsPerMeterY(qRound(dpi / 0.0254));
    image_.fill(Qt::white);
    setDevice(&image_, dpi / 2.54, QSizeF(pixels));
    currentX = 0;
    currentY = 0;
    update();
}

double PagePicture::sheetLineHeight(double pZoom) const {
    if (printerLineHeight_ > 0) return printerLineHeight_ * pZoom;
    return lineHeight();
}

QRectF PagePicture::sheetArea(double pZoom) const {
    if (printable_.isEmpty()) return {};
    return QRectF(printable_.topLeft() * pZoom, printable_.size() * pZoom);
}

bool PagePicture::newPage() {
    ++drawingSheet_;
    sheetFirstLines_.push_back(linesDrawn_);
    return true;
}

// Lines of the other sheets take their place without showing.
void PagePicture::printLine(const QString& line) {
    if (image_.isNull()) raiseError(kCannotCreateAutoRedrawPicture);
    ++linesDrawn_;
    if (drawingSheet_ != shownSheet_) {
        currentX = 0;
        currentY += lineHeight();
        return;
    }
    if (!painter_.isActive()) {
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::TextAntialiasing);
    }
    PainterSurface::printLine(line);
    update();
}

const QImage& PagePicture::image() {
    if (painter_.isActive()) painter_.end();
    return image_;
}

void PagePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QImage& picture = image();
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / pixelRatio_), picture);
}

void PagePicture::mousePressEvent(QMouseEvent* event) {
    grab_.reset();
    if (event->buttons() == Qt::LeftButton)
        grab_ = mapTo(parentWidget(), event->position().toPoint());
}

// The left button alone drags the whole page window; any other button, or
// the left one with another, leaves it where it is. The grabbed point stays
// inside the workspace, as a pointer held inside a window's client area.
void PagePicture::mouseMoveEvent(QMouseEvent* event) {
    QWidget* page = parentWidget();
    QWidget* workspace = page ? page->parentWidget() : nullptr;
    if (event->buttons() != Qt::LeftButton || !grab_ || !workspace) return;
    QPoint pointer = page->mapToParent(mapTo(page, event->position().toPoint()));
    pointer.setX(qBound(0, pointer.x(), workspace->width() - 1));
    pointer.setY(qBound(0, pointer.y(), workspace->height() - 1));
    page->move(pointer - *grab_);
}

FormPage::FormPage(QWidget* workspace) : QWidget(workspace) {
    setWindowIcon(workspace->window()->windowIcon());
    shape2_ = new QWidget(this);
    shape2_->setAutoFillBackground(true);
    QPalette black = shape2_->palette();
    black.setColor(QPalette::Window, Qt::black);
    shape2_->setPalette(black);
    shape2_->setGeometry(twipsToPixels(kShadowLeftTwips), twipsToPixels(kShadowTopTwips),
                         twipsToPixels(5775), twipsToPixels(6255));
    picture1_ = new PagePicture(this);
    picture1_->setGeometry(0, 0, twipsToPixels(5775), twipsToPixels(6255));
    picture1_->raise();
    resize(twipsToPixels(7275), twipsToPixels(7860));
}

void FormPage::Taille(double pZoom) {
    const double widthTwips = static_cast<float>(dTailleX * pZoom) * kTwipsPerCm;
    const double heightTwips = static_cast<float>(dTailleY * pZoom) * kTwipsPerCm;
    pictureTwips_ = QSizeF(widthTwips, heightTwips);
    const QSize size(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    picture1_->resize(size);
    shape2_->resize(size);
    resize(shape2_->x() + shape2_->width(), shape2_->y() + shape2_->height());
}

QStringList FormPage::splitLines(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(QStringLiteral("\r\n"));
}

const QStringList& FormPage::lines() {
    if (lines_.isEmpty() || linesOf_ != sTxt) {
        lines_ = splitLines(sTxt);
        linesOf_ = sTxt;
    }
    return lines_;
}

// The text is one block: its left edge is placed so that the widest line is
// centred, and every line starts there. A text taller than the printable
// area is laid out from the top of that area on as many sheets as it needs,
// so that no line is lost on paper; the page picture lays it out the same
// way on the printable area of the chosen printer and shows one sheet.
void FormPage::TraceOb(DrawingSurface& oDest, double pZoom) {
    try {
        oDest.setScaleMode(kScaleCentimetres);
        oDest.setFontName(sFontName);
        oDest.setFontSize(static_cast<double>(sSize > 0 ? sSize : kDefaultFontSize) * pZoom);
        if (oDest.isPicture()) oDest.cls();
        const QStringList& text = lines();
        const double height = oDest.textHeight(text);
        const double width = oDest.textWidth(text);
        const QRectF sheet = oDest.sheetArea(pZoom);
        const double sheetStep = oDest.sheetLineHeight(pZoom);
        const bool onSheets =
            !sheet.isEmpty() && static_cast<double>(text.size()) * sheetStep > sheet.height();
        const double left = onSheets ? sheet.left() + (sheet.width() - width) / 2
                                     : (oDest.scaleWidth() - width) / 2;
        oDest.currentY = onSheets ? sheet.top() : (oDest.scaleHeight() - height) / 2;
        double sheetY = sheet.top(); // where the line stands on the sheet of paper
        for (const QString& line : text) {
            // An empty line never starts a sheet: a text ending with CR LF
            // would otherwise push out a blank one.
            if (onSheets && !line.isEmpty() && sheetY > sheet.top() &&
                sheetY + sheetStep > sheet.bottom() && oDest.newPage()) {
                oDest.currentY = sheet.top();
                sheetY = sheet.top();
            }
            oDest.currentX = left;
            oDest.printLine(line);
            sheetY += sheetStep;
        }
    } catch (const BasicError& e) {
        showErrorBox(e);
    } catch (const std::bad_alloc&) {
        showErrorBox(BasicError(kOutOfMemory));
    }
}

} // namespace glw::print
