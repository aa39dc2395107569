// TraceOb on a destination with simple measures: each character 0.5 cm wide,
// each line 1 cm high, a drawable area of 20 x 10 cm.
#include "folion_fixture.h"
#include "glw/errors.h"
#include "testsupport.h"

#include <QWidget>

namespace {

using glw::print::DrawingSurface;
using glw::print::FormPage;

struct Output {
    int sheet;
    double x, y;
    QString text;
};

class FakeSurface : public DrawingSurface {
public:
    explicit FakeSurface(bool picture) : picture_(picture) {}
    void setScaleMode(int mode) override { scaleMode = mode; }
    void setFontName(const QString& name) override { fontName = name; }
    void setFontSize(double points) override {
        if (points > glw::print::kMaxFontSize) glw::raiseError(glw::kInvalidPropertyValue);
        fontSize = points;
    }
    bool isPicture() const override { return picture_; }
    void cls() override {
        ++cleared;
        outputs.clear();
    }
    double scaleWidth() const override { return 20; }
    double scaleHeight() const override { return 10; }
    double textWidth(const QStringList& lines) const override {
        qsizetype widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, l.size());
        return widest * 0.5;
    }
    double textHeight(const QStringList& lines) const override { return lines.size(); }
    void printLine(const QString& line) override {
        outputs.push_back({sheet, currentX, currentY, line});
        currentX = 0;
        currentY += 1;
    }
    QRectF sheetArea(double zoom) const override {
        if (!picture_) return QRectF(0, 0, 20, 10);
        return QRectF(printable.topLeft() * zoom, printable.size() * zoom);
    }
    bool newPage() override {
        ++sheet;
        return true;
    }

    int scaleMode = 0;
    QRectF printable; // on the picture: the chosen printer's, empty when unknown
    QString fontName;
    double fontSize = 0;
    int cleared = 0;
    int sheet = 0;
    std::vector<Output> outputs;

private:
    bool picture_;
};

class Layout : public testing::Test {
protected:
    Layout() : page(&workspace) {
        page.sFontName = "Courier New";
        page.sSize = 10;
    }
    // Lines "L0".."L<n-1>", each ended by CR LF.
    static QString numberedLines(int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("L%1\r\n").arg(i);
        return text;
    }
    glw::test::MessageRecorder recorder;
    QWidget workspace;
    FormPage page;
};

TEST_F(Layout, OneLineCentredOnBothDestinations) {
    page.sTxt = "abcd";
    for (bool picture : {true, false}) {
        FakeSurface s(picture);
        page.TraceOb(s, 1.0);
        ASSERT_EQ(s.outputs.size(), 1u);
        EXPECT_EQ(s.outputs[0].x, (20 - 2) / 2.0);
        EXPECT_EQ(s.outputs[0].y, (10 - 1) / 2.0);
        EXPECT_EQ(s.scaleMode, glw::print::kScaleCentimetres);
        EXPECT_EQ(s.fontName, "Courier New");
        EXPECT_EQ(s.cleared, picture ? 1 : 0); // the printer is never cleared
    }
}

TEST_F(Layout, LinesShareTheLeftEdgeOfTheWidestOne) {
    page.sTxt = "abcdefgh\r\nab\r\nabcd";
    FakeSurface s(true);
    page.TraceOb(s, 1.0);
    ASSERT_EQ(s.outputs.size(), 3u);
    for (const auto& o : s.outputs)
        EXPECT_EQ(o.x, (20 - 4) / 2.0);
    EXPECT_EQ(s.outputs[0].y, 3.5);
    EXPECT_EQ(s.outputs[1].y, 4.5);
    EXPECT_EQ(s.outputs[2].y, 5.5);
}

// The final CR LF gives a last, empty line, which the block's height counts.
TEST_F(Layout, FinalLineEndGivesAnEmptyLastLine) {
    page.sTxt = "ab\r\n";
    FakeSurface s(true);
    page.TraceOb(s, 1.0);
    ASSERT_EQ(s.outputs.size(), 2u);
    EXPECT_EQ(s.outputs[0].y, 4.0);
    EXPECT_EQ(s.outputs[1].text, "");
}

TEST_F(Layout, EmptyTextClearsAndDrawsNothing) {
    page.sTxt = "";
    FakeSurface s(true);
    page.TraceOb(s, 1.0);
    EXPECT_EQ(s.cleared, 1);
    EXPECT_TRUE(s.outputs.empty());
}

struct SizeCase {
    const char* name;
    float size;
    double zoom;
    double fontSize;
};

const SizeCase kSizes[] = {
    {"zoomed", 10, 0.4, 10 * 0.4},
    {"printed", 10, 1.0, 10},
    {"fraction", 72.5f, 0.45, 72.5 * 0.45},
    // An empty or unreadable size (0) is drawn in the default size.
    {"zeroDrawsDefault", 0, 0.4, 8 * 0.4},
    {"negativeDrawsDefault", -3, 1.0, 8},
};

class LayoutSize : public Layout, public testing::WithParamInterface<SizeCase> {};

TEST_P(LayoutSize, FontSizeIsSizeTimesZoom) {
    page.sSize = GetParam().size;
    page.sTxt = "x";
    FakeSurface s(true);
    page.TraceOb(s, GetParam().zoom);
    EXPECT_DOUBLE_EQ(s.fontSize, GetParam().fontSize);
}

GLW_TEST_TABLE(LayoutSize, kSizes);

// On the page picture of a printer the system does not know, a tall text is
// centred all the same and runs out at both edges.
TEST_F(Layout, TallTextOnThePictureOfAnUnknownPrinterIsCentred) {
    page.sTxt = numberedLines(24).chopped(2);
    FakeSurface s(true);
    page.TraceOb(s, 1.0);
    ASSERT_EQ(s.outputs.size(), 24u);
    EXPECT_EQ(s.outputs.front().y, (10 - 24) / 2.0);
    for (const auto& o : s.outputs)
        EXPECT_EQ(o.sheet, 0);
}

// On the page picture a tall text takes the sheets it takes on paper: laid
// out from the top of the printer's printable area, at the preview's zoom.
TEST_F(Layout, TallTextOnThePictureTakesThePrintersSheets) {
    page.sTxt = numberedLines(24).chopped(2);
    FakeSurface s(true);
    s.printable = QRectF(1, 2, 18, 6);
    page.TraceOb(s, 1.0);
    ASSERT_EQ(s.outputs.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(s.outputs[i].sheet, i / 6) << i;
        EXPECT_EQ(s.outputs[i].y, 2 + i % 6) << i;
        EXPECT_EQ(s.outputs[i].x, 1 + (18 - 1.5) / 2);
    }
    // At a zoom of 2 the area doubles (the fake's lines stay 1 cm high).
    FakeSurface zoomed(true);
    zoomed.printable = QRectF(1, 2, 18, 6);
    page.TraceOb(zoomed, 2.0);
    EXPECT_EQ(zoomed.outputs.front().y, 4);
    EXPECT_EQ(zoomed.outputs[12].y, 4);
    EXPECT_EQ(zoomed.outputs[12].sheet, 1);
}

// On paper a tall text starts at the top of the first sheet and goes on
// over further sheets, every line once.
TEST_F(Layout, TallTextOnPaperGoesOnOverSheets) {
    page.sTxt = numberedLines(24).chopped(2);
    FakeSurface s(false);
    page.TraceOb(s, 1.0);
    ASSERT_EQ(s.outputs.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(s.outputs[i].text, QStringLiteral("L%1").arg(i));
        EXPECT_EQ(s.outputs[i].sheet, i / 10) << i;
        EXPECT_EQ(s.outputs[i].y, i % 10) << i;
        EXPECT_EQ(s.outputs[i].x, (20 - 1.5) / 2);
    }
}

TEST_F(Layout, TextFillingTheSheetsLeavesNoBlankSheet) {
    page.sTxt = numberedLines(20); // 20 lines and the empty one after the last CR LF
    FakeSurface s(false);
    page.TraceOb(s, 1.0);
    EXPECT_EQ(s.sheet, 1);
    ASSERT_EQ(s.outputs.size(), 21u);
    EXPECT_EQ(s.outputs[19].text, "L19");
    EXPECT_EQ(s.outputs[19].sheet, 1);
    EXPECT_EQ(s.outputs[20].text, ""); // below the last sheet's area, drawing nothing
}

TEST_F(Layout, TextAsHighAsTheSheetStaysOnOne) {
    page.sTxt = numberedLines(10).chopped(2);
    FakeSurface s(false);
    page.TraceOb(s, 1.0);
    EXPECT_EQ(s.sheet, 0);
    EXPECT_EQ(s.outputs.front().y, 0);
}

// A 16-bit line counter would overflow past 32767 lines; every line is drawn.
TEST_F(Layout, MoreLinesThanASixteenBitCounter) {
    page.sTxt = numberedLines(40000);
    FakeSurface s(true);
    page.TraceOb(s, 1.0);
    EXPECT_EQ(s.outputs.size(), 40001u);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(Layout, ErrorWhileDrawingIsReportedAndSwallowed) {
    page.sSize = 3000;
    page.sTxt = "x";
    FakeSurface s(false);
    page.TraceOb(s, 1.0);
    EXPECT_TRUE(s.outputs.empty());
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].title, "Erreur n°380");
    EXPECT_EQ(recorder.messages()[0].icon, glw::kIconCritical);
}

} // namespace
