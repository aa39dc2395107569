#include "preview_window.h"

#include "artwork.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/number.h"
#include "page_view.h"
#include "painter_surface.h"
#include "printer_surface.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

namespace glw::print {

namespace {

MDIFormApercu* openApercu = nullptr;

PrinterNames& printerSource() {
    static PrinterNames source;
    return source;
}

// What the zoom steps by, and below what (in per cent) "-" stops.
constexpr double kZoomStep = 0.05;
constexpr double kZoomFloorPercent = 15;

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

QPushButton* whiteButton(QWidget* parent, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    QPalette white = button->palette();
    white.setColor(QPalette::Button, Qt::white);
    button->setPalette(white);
    button->setAutoFillBackground(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* transparentLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// A label sized to its text at (left, top). The toolbar was laid out for a
// narrow system font: where the text would run into the next control, the
// label's font is made smaller until the text fits its designed width.
void placeSizedLabel(QLabel* label, int left, int top, int designWidth) {
    label->move(twipsToPixels(left), twipsToPixels(top));
    const int width = twipsToPixels(designWidth);
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > width && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
    label->adjustSize();
}

// The font the toolbar was designed with, or its nearest metric twin.
QFont toolbarFont() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

QString windowTitleText() {
    return QString::fromUtf8(kTitreApercu);
}

void warn(const char* text) {
    showMessage(kIconExclamation, kButtonsOk, kTitreApercu, text);
}

} // namespace

void setPrinterNamesSource(PrinterNames source) {
    printerSource() = std::move(source);
}

QStringList defaultPrinterFirst(QStringList names, const QString& defaultName) {
    const qsizetype at = defaultName.isEmpty() ? -1 : names.indexOf(defaultName);
    if (at > 0) names.move(at, 0);
    return names;
}

QStringList installedPrinterNames() {
    if (printerSource()) return printerSource()();
    return defaultPrinterFirst(QPrinterInfo::availablePrinterNames(),
                               QPrinterInfo::defaultPrinterName());
}

MDIFormApercu* MDIFormApercu::current() {
    return openApercu;
}

MDIFormApercu::MDIFormApercu() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(windowTitleText());
    setWindowIcon(folionIcon());
    openApercu = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    picture1_ = new QWidget(this);
    picture1_->setAutoFillBackground(true);
    QPalette white = picture1_->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture1_->setPalette(white);
    picture1_->setFixedHeight(twipsToPixels(975));
    picture1_->setFont(toolbarFont());
    layout->addWidget(picture1_);

    image1_ = new QLabel(picture1_);
    image1_->setGeometry(twipsRect(240, 120, 240, 225));
    image1_->setPixmap(pageUnderMagnifier(image1_->size()));

    command2_ = whiteButton(picture1_, QStringLiteral("+"));
    command2_->setGeometry(twipsRect(720, 120, 255, 255));

    label2_ = transparentLabel(picture1_, QStringLiteral("40%"));
    label2_->setAlignment(Qt::AlignCenter);
    label2_->setGeometry(twipsRect(960, 150, 540, 195));

    command3_ = whiteButton(picture1_, QStringLiteral("-"));
    command3_->setGeometry(twipsRect(1440, 120, 255, 255));

    label3_ = transparentLabel(picture1_, QStringLiteral("Taille de la police :"));
    placeSizedLabel(label3_, 2040, 150, 1320);

    combo2_ = new QComboBox(picture1_);
    combo2_->setEditable(true);
    combo2_->setInsertPolicy(QComboBox::NoInsert);
    combo2_->setGeometry(twipsRect(3480, 120, 735, 315));

    label1_ = transparentLabel(picture1_, QStringLiteral("Orientation :"));
    placeSizedLabel(label1_, 4440, 150, 855);

    combo1_ = new QComboBox(picture1_);
    combo1_->addItems({QStringLiteral("Portrait"), QStringLiteral("Paysage")});
    combo1_->setCurrentIndex(-1);
    combo1_->setGeometry(twipsRect(5400, 120, 1095, 315));

    image2_ = new QLabel(picture1_);
    image2_->setGeometry(twipsRect(240, 630, 240, 210));
    image2_->setPixmap(printerDrawing(image2_->size()));

    combo3_ = new QComboBox(picture1_);
    combo3_->setGeometry(twipsRect(600, 600, 3615, 315));

    command1_ = whiteButton(picture1_, QStringLiteral("Imprimer"));
    QFont bold = toolbarFont();
    bold.setBold(true);
    command1_->setFont(bold);
    command1_->setGeometry(twipsRect(5160, 600, 1335, 315));

    // Beyond the designed controls, where the toolbar has room.
    previousSheet_ = whiteButton(picture1_, QStringLiteral("<"));
    previousSheet_->setGeometry(twipsRect(6720, 120, 255, 255));
    previousSheet_->setToolTip(QStringLiteral("Feuille précédente"));
    sheetLabel_ = transparentLabel(picture1_, QString());
    sheetLabel_->setAlignment(Qt::AlignCenter);
    sheetLabel_->setGeometry(twipsRect(7000, 150, 1300, 195));
    nextSheet_ = whiteButton(picture1_, QStringLiteral(">"));
    nextSheet_->setGeometry(twipsRect(8320, 120, 255, 255));
    nextSheet_->setToolTip(QStringLiteral("Feuille suivante"));
    for (QWidget* w : {static_cast<QWidget*>(previousSheet_), static_cast<QWidget*>(sheetLabel_),
                       static_cast<QWidget*>(nextSheet_)})
        w->hide();

    workspace_ = new QWidget(this);
    // The toolkit's colour of an application workspace: what a multiple
    // document area shows behind its windows.
    workspace_->setAutoFillBackground(true);
    QPalette dark = workspace_->palette();
    dark.setColor(QPalette::Window, dark.color(QPalette::Dark));
    workspace_->setPalette(dark);
    layout->addWidget(workspace_, 1);
    workspace_->installEventFilter(this);

    formPage_ = new FormPage(workspace_);

    connect(combo1_, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(combo2_, &QComboBox::activated, this, [this] { Combo2_Click(); });
    combo2_->installEventFilter(this);
    if (combo2_->lineEdit()) combo2_->lineEdit()->installEventFilter(this);
    connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(command2_, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(command3_, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // The sheets a tall text takes depend on the printer's printable area.
    connect(combo3_, &QComboBox::activated, this, [this] { redraw(); });
    connect(previousSheet_, &QPushButton::clicked, this,
            [this] { showSheet(formPage_->Picture1()->shownSheet() - 1); });
    connect(nextSheet_, &QPushButton::clicked, this,
            [this] { showSheet(formPage_->Picture1()->shownSheet() + 1); });

    // The design size, centred on the screen, is what the window returns to
    // when it is restored from maximised.
    resize(twipsToPixels(9870), twipsToPixels(6915));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MDIFormApercu::~MDIFormApercu() {
    if (openApercu == this) openApercu = nullptr;
}

bool MDIFormApercu::showApercu() {
    Form_Load();
    if (printers_.isEmpty()) return false;
    showMaximized();
    return true;
}

void MDIFormApercu::Form_Load() {
    for (int size = 1; size <= 72; ++size)
        combo2_->addItem(QString::number(size));
    combo2_->setCurrentIndex(-1);
    combo2_->setEditText(QString());
    printers_ = installedPrinterNames();
    combo3_->addItems(printers_);
    if (printers_.isEmpty()) {
        warn("Aucune imrimante trouvée !");
        close();
        return;
    }
    combo3_->setCurrentIndex(0);
}

bool MDIFormApercu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == workspace_ && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if ((watched == combo2_ || watched == combo2_->lineEdit()) &&
               event->type() == QEvent::FocusOut) {
        // The focus leaving for the box's own list, or for another
        // application, is not the box losing it.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            !combo2_->hasFocus() && !combo2_->isAncestorOf(QApplication::focusWidget()))
            Combo2_LostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void MDIFormApercu::centrePage(bool vertically) {
    const float left = workspace_->width() / 2.0f - formPage_->width() / 2.0f;
    const float top = workspace_->height() / 2.0f - formPage_->height() / 2.0f;
    formPage_->move(qRound(left), vertically ? qRound(top) : formPage_->y());
}

// The window reaches its final size only once the window manager has
// maximised it, after the page was first centred for the design size: the
// page is centred again, both ways, whenever the workspace changes size, so
// that it never starts half under the toolbar.
void MDIFormApercu::Form_Resize() {
    centrePage(true);
}

void MDIFormApercu::redraw() {
    PagePicture* picture = formPage_->Picture1();
    picture->setPrintableArea(printableArea());
    double printerLine = 0;
    if (printer_) {
        QString ignored;
        QFont font = fontForName(formPage_->sFontName, &ignored);
        const float size = formPage_->sSize > 0 ? formPage_->sSize : kDefaultFontSize;
        if (size <= kMaxFontSize) {
            font.setPointSizeF(size);
            printerLine =
                QFontMetricsF(font, printer_.get()).lineSpacing() / (printer_->resolution() / 2.54);
        }
    }
    picture->setPrinterLineHeight(printerLine);
    formPage_->TraceOb(*picture, pageZoom);
    if (picture->shownSheet() >= picture->sheetCount()) {
        // The text now takes fewer sheets: its last one is shown.
        picture->setShownSheet(picture->sheetCount() - 1);
        formPage_->TraceOb(*picture, pageZoom);
    }
    showFontUsed();
    showSheetControls();
}

void MDIFormApercu::showSheet(int sheet) {
    PagePicture* picture = formPage_->Picture1();
    if (sheet < 0 || sheet >= picture->sheetCount() || sheet == picture->shownSheet()) return;
    picture->setShownSheet(sheet);
    redraw();
}

void MDIFormApercu::showSheetControls() {
    const PagePicture* picture = formPage_->Picture1();
    const int count = picture->sheetCount(), shown = picture->shownSheet();
    const bool several = count > 1;
    previousSheet_->setVisible(several);
    sheetLabel_->setVisible(several);
    nextSheet_->setVisible(several);
    sheetLabel_->setText(QStringLiteral("Feuille %1 / %2").arg(shown + 1).arg(count));
    previousSheet_->setEnabled(shown > 0);
    nextSheet_->setEnabled(shown + 1 < count);
}

// The face a missing font gave way to is named where the size is chosen.
void MDIFormApercu::showFontUsed() {
    const QString& name = formPage_->sFontName;
    const QString& used = formPage_->Picture1()->substitute();
    const QString tip =
        used.isEmpty()
            ? QStringLiteral("Police : %1").arg(name)
            : QStringLiteral("Police « %1 » absente : « %2 » la remplace").arg(name, used);
    combo2_->setToolTip(tip);
    label3_->setToolTip(tip);
}

// The printable area of the chosen printer in the chosen orientation, in
// centimetres on the paper; empty when the printing system does not know
// the printer (a tall text is then centred on the page as any other).
QRectF MDIFormApercu::printableArea() {
    const int index = combo3_->currentIndex();
    const QString name = index >= 0 && index < printers_.size() ? printers_[index] : QString();
    const bool landscape = combo1_->currentIndex() == 1;
    const QString key = name + (landscape ? u'L' : u'P');
    if (key == printableOf_) return printable_;
    printableOf_ = key;
    printable_ = QRectF();
    printer_.reset();
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
    if (!info.isNull()) {
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF mm = printer_->pageLayout().paintRect(QPageLayout::Millimeter);
        printable_ = QRectF(mm.topLeft() / 10, mm.size() / 10);
    }
    return printable_;
}

void MDIFormApercu::selectCombo1(int index) {
    if (index < -1 || index >= combo1_->count()) raiseError(kInvalidPropertyValue);
    combo1_->setCurrentIndex(index);
    if (index >= 0) Combo1_Click();
}

void MDIFormApercu::selectCombo2(int index) {
    if (index < -1 || index >= combo2_->count()) raiseError(kInvalidPropertyValue);
    combo2_->setCurrentIndex(index);
    if (index >= 0) Combo2_Click();
}

void MDIFormApercu::Combo1_Click() {
    const bool landscape = combo1_->currentIndex() == 1;
    formPage_->dTailleX = landscape ? 29.7 : 21;
    formPage_->dTailleY = landscape ? 21 : 29.7;
    formPage_->Taille(pageZoom);
    redraw();
    centrePage(true);
}

void MDIFormApercu::Combo2_Click() {
    formPage_->sSize = static_cast<float>(combo2_->currentIndex() + 1);
    redraw();
}

bool MDIFormApercu::isNumeric(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return false;
    if (text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const bool hex = text[1].toUpper() == u'H';
        bool ok = false;
        text.mid(2).toULongLong(&ok, hex ? 16 : 8);
        return ok;
    }
    const QLocale locale;
    const QChar point = locale.decimalPoint().at(0);
    const QChar group = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    qsizetype i = 0;
    if (text[i] == u'+' || text[i] == u'-') ++i;
    bool digits = false, seenPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // Digit groups may be marked before the decimal separator (1,000 in
        // English, 1 000 in French).
        const bool groupMark = !group.isNull() && c == group && !seenPoint && digits;
        if (c.isDigit() && c.unicode() < 0x80) {
            digits = true;
        } else if (c == point && !seenPoint) {
            seenPoint = true;
        } else if (!groupMark) {
            break;
        }
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
        const qsizetype first = i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
            ++i;
        if (i == first) return false;
    }
    return i == text.size();
}

void MDIFormApercu::Combo2_LostFocus() {
    const QString text = combo2_->currentText();
    double value = 0;
    bool valid = isNumeric(text);
    if (valid) {
        try {
            value = leadingNumberValue(text.toStdString());
        } catch (const BasicError&) {
            valid = false; // too large to be a number at all
        }
    }
    if (!valid || !(value > 0 && value < 73)) {
        warn("Taille incorrecte !");
        return;
    }
    formPage_->sSize = static_cast<float>(value);
    redraw();
}

QString MDIFormApercu::zoomText(double zoom) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.15g", zoom * 100);
    return QString::fromLatin1(digits) + u'%';
}

void MDIFormApercu::Command2_Click() {
    pageZoom = pageZoom + kZoomStep;
    formPage_->Taille(pageZoom);
    redraw();
    label2_->setText(zoomText(pageZoom));
}

void MDIFormApercu::Command3_Click() {
    if ((pageZoom - kZoomStep) * 100 > kZoomFloorPercent) pageZoom = pageZoom - kZoomStep;
    formPage_->Taille(pageZoom);
    redraw();
    label2_->setText(zoomText(pageZoom));
}

// One press is one print job on the printer of the list, in the orientation
// of the list, at the printed size; the button stays disabled while it is
// being built.
void MDIFormApercu::Command1_Click() {
    command1_->setEnabled(false);
    QString deviceName;
    try {
        const int index = combo3_->currentIndex();
        if (index < 0 || index >= printers_.size()) raiseError(kSubscriptOutOfRange);
        // The printer is found by the name the list shows, so that a printer
        // added or removed since the window was loaded cannot shift the choice.
        const QPrinterInfo info = QPrinterInfo::printerInfo(printers_[index]);
        if (info.isNull()) raiseError(kPrinterInformationUnavailable);
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("folion"));
        const int orientation = combo1_->currentIndex() + 1;
        if (orientation != 1 && orientation != 2) raiseError(kInvalidPropertyValue);
        if (!printer.setPageOrientation(orientation == 2 ? QPageLayout::Landscape
                                                         : QPageLayout::Portrait))
            raiseError(kPrinterPropertyNotSupported);
        deviceName = printer.printerName();
        PrinterSurface surface(printer);
        double zoom = 1.0;
        formPage_->TraceOb(surface, zoom);
        surface.endDoc();
    } catch (const BasicError& e) {
        command1_->setEnabled(true);
        showErrorBox(e);
        return;
    }
    command1_->setEnabled(true);
    showMessage(kIconInformation, kButtonsOk, kTitreApercu,
                "Impression lancée sur '" + deviceName.toStdString() + "' !");
}

} // namespace glw::print
