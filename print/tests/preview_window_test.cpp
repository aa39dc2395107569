// The preview window: its toolbar, the zoom, the page size, the layout on
// the page picture, dragging the page and the typed font size.
#include "folion_fixture.h"
#include "glw/errors.h"
#include "testsupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <cmath>

namespace {

using glw::print::MDIFormApercu;
using glw::print::twipsToPixels;
using glw::test::FolionTest;

class Preview : public FolionTest {
protected:
    MDIFormApercu* open(const std::string& job) {
        auto* apercu = openJob(job);
        EXPECT_NE(apercu, nullptr);
        return apercu;
    }
};

TEST_F(Preview, ToolbarAsDesigned) {
    auto* a = open("x");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->windowTitle(), "Aperçu avant impression");
    EXPECT_TRUE(a->isMaximized());
    EXPECT_EQ(a->Picture1()->height(), twipsToPixels(975));
    EXPECT_EQ(a->Picture1()->width(), a->width());
    EXPECT_EQ(a->Picture1()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(a->Command2()->geometry(), QRect(twipsToPixels(720), twipsToPixels(120),
                                               twipsToPixels(255), twipsToPixels(255)));
    EXPECT_EQ(a->Command2()->text(), "+");
    EXPECT_EQ(a->Command3()->text(), "-");
    EXPECT_EQ(a->Label2()->text(), "40%");
    EXPECT_EQ(a->Label3()->text(), "Taille de la police :");
    EXPECT_EQ(a->Label1()->text(), "Orientation :");
    EXPECT_EQ(a->Command1()->text(), "Imprimer");
    EXPECT_TRUE(a->Command1()->font().bold());
    EXPECT_EQ(a->Command1()->geometry(), QRect(twipsToPixels(5160), twipsToPixels(600),
                                               twipsToPixels(1335), twipsToPixels(315)));
    EXPECT_FALSE(a->Image1()->pixmap().isNull());
    EXPECT_FALSE(a->Image2()->pixmap().isNull());
    ASSERT_EQ(a->Combo2()->count(), 72);
    EXPECT_TRUE(a->Combo2()->isEditable());
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(a->Combo2()->itemText(i), QString::number(i + 1));
    EXPECT_FALSE(a->Combo1()->isEditable());
    EXPECT_EQ(a->Combo1()->itemText(0), "Portrait");
    EXPECT_EQ(a->Combo1()->itemText(1), "Paysage");
    EXPECT_EQ(a->Combo3()->count(), 1);
    EXPECT_EQ(a->Combo3()->currentText(), "Imprimante de test");
    EXPECT_FALSE(a->Combo3()->isEditable());
}

TEST_F(Preview, PortraitPageAtTheStartZoom) {
    auto* a = open("x");
    ASSERT_NE(a, nullptr);
    auto* page = a->formPage();
    EXPECT_NEAR(page->pictureWidthTwips(), 4762.2, 0.5);
    EXPECT_NEAR(page->pictureHeightTwips(), 6735.1, 0.5);
    EXPECT_EQ(page->Picture1()->size(), QSize(twipsToPixels(4762.2), twipsToPixels(6735.1)));
    EXPECT_EQ(page->Shape2()->size(), page->Picture1()->size());
    EXPECT_EQ(page->Shape2()->pos(), QPoint(twipsToPixels(105), twipsToPixels(120)));
    // The page window encloses page and shadow: about 4867 x 6855 twips.
    EXPECT_EQ(page->size(),
              page->Picture1()->size() + QSize(twipsToPixels(105), twipsToPixels(120)));
    EXPECT_EQ(page->Picture1()->image().size(), page->Picture1()->size());
}

TEST_F(Preview, ZoomInStepsByFive) {
    auto* a = open("x");
    ASSERT_NE(a, nullptr);
    const QPoint corner = a->formPage()->pos();
    const int width = a->formPage()->Picture1()->width();
    for (const char* label : {"45%", "50%", "55%", "60%", "65%"}) {
        a->Command2()->click();
        EXPECT_EQ(a->Label2()->text(), label);
    }
    EXPECT_GT(a->formPage()->Picture1()->width(), width);
    EXPECT_EQ(a->formPage()->pos(), corner); // grows from its top left corner
}

TEST_F(Preview, ZoomOutStopsAtFifteen) {
    auto* a = open("x");
    ASSERT_NE(a, nullptr);
    double zoom = 0.4;
    for (const char* label : {"35%", "30%", "25%", "20%", "15%"}) {
        a->Command3()->click();
        zoom -= 0.05;
        EXPECT_EQ(a->Label2()->text(), label);
        EXPECT_EQ(a->pageZoom, zoom);
    }
    EXPECT_EQ(a->pageZoom, 0.15000000000000008);
    const int width = a->formPage()->Picture1()->width();
    a->Command3()->click();
    EXPECT_EQ(a->pageZoom, 0.15000000000000008);
    EXPECT_EQ(a->Label2()->text(), "15%");
    EXPECT_EQ(a->formPage()->Picture1()->width(), width);
    a->Command2()->click();
    EXPECT_EQ(a->Label2()->text(), "20%");
}

TEST_F(Preview, ZoomLabelKeepsFifteenDigits) {
    EXPECT_EQ(MDIFormApercu::zoomText(0.4 + 0.05), "45%");
    EXPECT_EQ(MDIFormApercu::zoomText(0.123456789012345678), "12.3456789012346%");
    EXPECT_EQ(MDIFormApercu::zoomText(1.0), "100%");
}

// A zoom too large for a page picture in memory leaves an empty page and an
// error box; the window stays usable and zooming back draws again.
TEST_F(Preview, ZoomBeyondMemoryIsReportedAndRecoverable) {
    auto* a = open("[Courier New:12]MMMM");
    ASSERT_NE(a, nullptr);
    a->pageZoom = 7;
    a->Command2()->click();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°480");
    a->pageZoom = 1;
    a->Command3()->click();
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(a->formPage()->Picture1()->image().size(), a->formPage()->Picture1()->size());
}

// Rows of the page picture holding ink, grouped into bands (the text lines).
struct Band {
    int top, bottom, left, right;
};

std::vector<Band> inkBands(const QImage& image) {
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) bands.push_back({y, y, left, right});
        Band& b = bands.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        inBand = true;
    }
    return bands;
}

TEST_F(Preview, OneLineIsCentred) {
    auto* a = open("[Courier New:24]MMMMMMMMMM");
    ASSERT_NE(a, nullptr);
    auto* picture = a->formPage()->Picture1();
    const double dotsPerCm = glw::print::screenDpi() / 2.54;
    const double width = picture->textWidth({"MMMMMMMMMM"}) * dotsPerCm;
    const auto bands = inkBands(picture->image());
    ASSERT_EQ(bands.size(), 1u);
    const double left = (picture->width() - width) / 2;
    EXPECT_NEAR(bands[0].left, left, 2.0);
    EXPECT_NEAR(bands[0].right + 1, left + width, 2.0);
    // The ink of capitals sits in the upper part of its line, so the block's
    // centre is looked for within a few pixels.
    EXPECT_NEAR((bands[0].top + bands[0].bottom) / 2.0, picture->height() / 2.0, 4.0);
}

TEST_F(Preview, UnevenLinesKeepOneLeftEdge) {
    auto* a = open("[Courier New:24]MMMMMMMMMM\r\nMM\r\nMMMMM\r\n");
    ASSERT_NE(a, nullptr);
    const auto bands = inkBands(a->formPage()->Picture1()->image());
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_NEAR(bands[1].left, bands[0].left, 1);
    EXPECT_NEAR(bands[2].left, bands[0].left, 1);
    EXPECT_LT(bands[1].right, bands[2].right);
    EXPECT_LT(bands[2].right, bands[0].right);
}

TEST_F(Preview, FontSizeKeepsThePageAndRecentresTheBlock) {
    auto* a = open("[Courier New:12]MMMMMMMMMM");
    ASSERT_NE(a, nullptr);
    const QSize pageSize = a->formPage()->Picture1()->size();
    const auto before = inkBands(a->formPage()->Picture1()->image());
    a->selectCombo2(35);
    EXPECT_EQ(a->formPage()->sSize, 36);
    EXPECT_EQ(a->formPage()->Picture1()->size(), pageSize);
    const auto after = inkBands(a->formPage()->Picture1()->image());
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_GT(after[0].right - after[0].left, 2 * (before[0].right - before[0].left));
    EXPECT_NEAR(after[0].left + after[0].right, before[0].left + before[0].right, 3);
}

TEST_F(Preview, LandscapeSwapsThePageAndRecentres) {
    auto* a = open("[Courier New:20]MMMMMMMMMM");
    ASSERT_NE(a, nullptr);
    auto* page = a->formPage();
    const QSize portrait = page->Picture1()->size();
    page->move(3, 4);
    a->selectCombo1(1);
    EXPECT_EQ(page->dTailleX, 29.7);
    EXPECT_EQ(page->dTailleY, 21);
    EXPECT_NEAR(page->Picture1()->width(), portrait.height(), 1);
    EXPECT_NEAR(page->Picture1()->height(), portrait.width(), 1);
    EXPECT_EQ(page->sSize, 20);
    EXPECT_NEAR(page->x(), (a->workspace()->width() - page->width()) / 2.0, 1);
    EXPECT_NEAR(page->y(), (a->workspace()->height() - page->height()) / 2.0, 1);
    const auto bands = inkBands(page->Picture1()->image());
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR((bands[0].left + bands[0].right + 1) / 2.0, page->Picture1()->width() / 2.0, 2);
    // The same orientation again centres a dragged page all the same.
    page->move(5, 6);
    a->selectCombo1(1);
    EXPECT_NEAR(page->x(), (a->workspace()->width() - page->width()) / 2.0, 1);
}

// The window manager maximises the window after the page was first centred:
// each resize of the workspace centres the page again, both ways.
TEST_F(Preview, ResizeCentresThePageBothWays) {
    auto* a = open("x");
    ASSERT_NE(a, nullptr);
    a->showNormal();
    auto* page = a->formPage();
    page->move(0, 7);
    a->resize(a->width() + 100, a->height() + 50);
    QApplication::processEvents();
    EXPECT_NEAR(page->x(), (a->workspace()->width() - page->width()) / 2.0, 1);
    EXPECT_NEAR(page->y(), (a->workspace()->height() - page->height()) / 2.0, 1);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

struct DragCase {
    const char* name;
    Qt::MouseButtons buttons;
    bool moves;
};

const DragCase kDrags[] = {
    {"leftAlone", Qt::LeftButton, true},
    {"rightAlone", Qt::RightButton, false},
    {"leftAndRight", Qt::LeftButton | Qt::RightButton, false},
    {"middleAlone", Qt::MiddleButton, false},
};

class Drag : public FolionTest, public testing::WithParamInterface<DragCase> {};

TEST_P(Drag, OnlyTheLeftButtonAloneMovesThePage) {
    auto* a = openJob("x");
    ASSERT_NE(a, nullptr);
    auto* page = a->formPage();
    auto* picture = page->Picture1();
    const QPoint start = page->pos();
    const Qt::MouseButtons buttons = GetParam().buttons;
    const Qt::MouseButton first = buttons & Qt::LeftButton    ? Qt::LeftButton
                                  : buttons & Qt::RightButton ? Qt::RightButton
                                                              : Qt::MiddleButton;
    sendMouse(picture, QEvent::MouseButtonPress, {10, 10}, first, buttons);
    sendMouse(picture, QEvent::MouseMove, {60, 40}, Qt::NoButton, buttons);
    EXPECT_EQ(page->pos(), GetParam().moves ? start + QPoint(50, 30) : start);
    sendMouse(picture, QEvent::MouseButtonRelease, {60, 40}, first, Qt::NoButton);
    // Once dropped it stays there until an orientation is chosen.
    a->Command2()->click();
    EXPECT_EQ(page->pos(), GetParam().moves ? start + QPoint(50, 30) : start);
}

GLW_TEST_TABLE(Drag, kDrags);

struct TypedSize {
    const char* name;
    const char* text;
    bool valid;
    float size; // sSize after leaving the box
};

const TypedSize kTyped[] = {
    {"zero", "0", false, 8},
    {"seventyThree", "73", false, 8},
    {"empty", "", false, 8},
    {"letters", "abc", false, 8},
    {"negative", "-4", false, 8},
    {"numberThenLetters", "12pt", false, 8},
    {"tooLargeForADouble", "1e400", false, 8},
    {"fraction", "72.5", true, 72.5f},
    {"justBelowLimit", "72.99", true, 72.99f},
    {"whole", "12", true, 12},
    {"blanksAround", " 12 ", true, 12},
    {"hexadecimal", "&H10", true, 16},
    {"exponent", "1e1", true, 10},
    // Digit groups pass the numeric test; the leading number stops at them.
    {"digitGroups", "1,000", true, 1},
};

class SizeBox : public FolionTest, public testing::WithParamInterface<TypedSize> {};

TEST_P(SizeBox, LeavingTheBoxChecksTheTypedSize) {
    auto* a = openJob("x");
    ASSERT_NE(a, nullptr);
    a->activateWindow();
    QApplication::setActiveWindow(a);
    a->Combo2()->setFocus();
    a->Combo2()->setEditText(GetParam().text);
    // The focus goes elsewhere: the box loses it.
    a->Combo1()->setFocus();
    QApplication::processEvents();
    if (GetParam().valid) {
        EXPECT_TRUE(recorder.messages().empty());
    } else {
        ASSERT_EQ(recorder.texts(), std::vector<std::string>{"Taille incorrecte !"});
        EXPECT_EQ(recorder.messages()[0].icon, glw::kIconExclamation);
        EXPECT_EQ(recorder.messages()[0].title, "Aperçu avant impression");
        EXPECT_EQ(a->Combo2()->currentText(), GetParam().text); // left as typed
    }
    EXPECT_EQ(a->formPage()->sSize, GetParam().size);
    EXPECT_EQ(a->Combo1()->hasFocus(), true);
}

GLW_TEST_TABLE(SizeBox, kTyped);

// Where the comma is the decimal separator "8,5" passes the numeric test, but
// its leading number stops at the comma.
TEST_F(Preview, CommaLocaleTakesTheLeadingNumber) {
    auto* a = openJob("x");
    ASSERT_NE(a, nullptr);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    a->Combo2()->setEditText("8,5");
    a->Combo2_LostFocus();
    QLocale::setDefault(saved);
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(a->formPage()->sSize, 8);
}

// A printer of the list that is no longer installed when "Imprimer" is
// pressed: the error box, no confirmation, and the button usable again.
TEST_F(Preview, PrinterGoneIsReported) {
    auto* a = openJob("x");
    ASSERT_NE(a, nullptr);
    a->Command1()->click();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°484");
    EXPECT_EQ(recorder.messages()[0].icon, glw::kIconCritical);
    EXPECT_TRUE(a->Command1()->isEnabled());
}

// The preview of an ASCII-art picture, kept for the documentation.
TEST_F(Preview, Screenshot) {
    std::string art = "[Courier New:9]";
    for (int y = -12; y <= 12; ++y) {
        for (int x = -30; x <= 30; ++x) {
            const double r = std::hypot(x / 2.0, y);
            art += r < 5 ? '@' : r < 8 ? '#' : r < 10 ? '+' : r < 12 ? ':' : '.';
        }
        art += "\r\n";
    }
    auto* a = open(art);
    ASSERT_NE(a, nullptr);
    a->showNormal();
    a->resize(900, 640);
    QApplication::processEvents();
    a->selectCombo1(0);
    const QImage shot = a->grab().toImage();
    const QString file = QString::fromStdString(glw::test::binFolder() + "folion-preview.png");
    ASSERT_TRUE(shot.save(file));
    const auto bands = inkBands(a->formPage()->Picture1()->image());
    EXPECT_GE(bands.size(), 1u);
}

} // namespace

namespace {

struct FontCase {
    const char* name;
    const char* font;     // as the job names it
    bool fixedPitch;      // the face drawn is fixed-pitch
    const char* tipStart; // how the size box's tooltip starts
};

const FontCase kFonts[] = {
    // Not installed: a monospace face, named, in place of the default
    // proportional one.
    {"missing", "Lucida Console", true, "Police « Lucida Console » absente : « "},
    {"madeUp", "Glyphwright Nulle Part", true, "Police « Glyphwright Nulle Part » absente : « "},
    // The metric twin the system names for it.
    {"metricTwin", "Courier New", true, "Police « Courier New » absente : « Liberation Mono »"},
    // An installed font is used as it is, proportional or not.
    {"installed", "DejaVu Sans", false, "Police : DejaVu Sans"},
};

class PreviewFont : public FolionTest, public testing::WithParamInterface<FontCase> {};

TEST_P(PreviewFont, FaceDrawnAndNamed) {
    const FontCase& c = GetParam();
    if (c.fixedPitch && QFontDatabase::hasFamily(c.font))
        GTEST_SKIP() << c.font << " is installed here";
    auto* a = openJob(std::string("[") + c.font + ":10]@@::..\r\nMMii\r\n");
    ASSERT_NE(a, nullptr);
    auto* picture = a->formPage()->Picture1();
    const QFont& font = static_cast<glw::print::PainterSurface*>(picture)->font();
    EXPECT_EQ(QFontInfo(font).fixedPitch(), c.fixedPitch) << QFontInfo(font).family().toStdString();
    if (c.fixedPitch) {
        // Equal cells: the art's columns line up.
        const QFontMetricsF fm(font, &picture->image());
        for (const char* glyph : {"@", ":", ".", "i", " "})
            EXPECT_EQ(fm.horizontalAdvance(QString::fromLatin1(glyph)),
                      fm.horizontalAdvance(QStringLiteral("M")))
                << glyph;
    }
    const std::string tip = a->Combo2()->toolTip().toStdString();
    EXPECT_EQ(tip.rfind(c.tipStart, 0), 0u) << tip;
    if (!picture->substitute().isEmpty()) {
        EXPECT_NE(tip.find(QFontInfo(font).family().toStdString()), std::string::npos) << tip;
    }
}

GLW_TEST_TABLE(PreviewFont, kFonts);

// The sheet controls appear only for a text the printer prints on several
// sheets; with a printer the system does not know (the tests' list) there
// are none to show.
TEST_F(Preview, OneSheetShowsNoSheetControls) {
    auto* a = open("[Courier New:8]x\r\n");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->formPage()->Picture1()->sheetCount(), 1);
    EXPECT_FALSE(a->nextSheet()->isVisible());
    EXPECT_FALSE(a->sheetLabel()->isVisible());
}

// The list preselects its first entry: the default printer comes first,
// whatever its name's place among the others.
struct DefaultFirstCase {
    const char* name;
    QStringList names;
    const char* defaultName;
    QStringList expected;
};

const DefaultFirstCase kDefaultFirst[] = {
    {"defaultSortsLast", {"Atelier", "Bureau", "Zinc"}, "Zinc", {"Zinc", "Atelier", "Bureau"}},
    {"defaultInTheMiddle", {"Atelier", "Bureau", "Zinc"}, "Bureau", {"Bureau", "Atelier", "Zinc"}},
    {"defaultAlreadyFirst", {"Atelier", "Bureau"}, "Atelier", {"Atelier", "Bureau"}},
    {"noDefault", {"Atelier", "Bureau"}, "", {"Atelier", "Bureau"}},
    {"defaultNotListed", {"Atelier", "Bureau"}, "Ailleurs", {"Atelier", "Bureau"}},
    {"noPrinter", {}, "Zinc", {}},
};

class DefaultFirst : public testing::TestWithParam<DefaultFirstCase> {};

TEST_P(DefaultFirst, TheDefaultLeadsTheList) {
    EXPECT_EQ(glw::print::defaultPrinterFirst(GetParam().names,
                                              QString::fromUtf8(GetParam().defaultName)),
              GetParam().expected);
}

GLW_TEST_TABLE(DefaultFirst, kDefaultFirst);

} // namespace
