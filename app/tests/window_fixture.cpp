/*
 * Gives each window test one shared engine and a fresh, shown main window. The engine sits in a
 * static pointer that is opened only once per run; its message handler and compression dialog are
 * installed at that same moment. SetUp builds new record boxes, new preferences and a window on
 * them. TearDown closes and destroys the window, then clears the saved user settings so no test
 * sees another's choices. The helpers run glw, draw a test picture, wait while events are
 * processed, open a picture, pick a style, and turn engine bytes into displayed text.
 */
#include "window_fixture.h"

#include "image_tab.h"

#include "glw/cp1252.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace glw::test {

std::unique_ptr<app::Engine> WindowTest::engine_;

void WindowTest::SetUpTestSuite() {
    // SetUpTestSuite runs again for each suite built on this fixture, so this early return keeps a
    // single engine, and a single set of handlers, for the whole run.
    if (engine_) return;
    std::string why;
    engine_ = app::Engine::open(&why);
    ASSERT_TRUE(engine_) << why;
    // The handler and dialog are installed on the engine's api only when the engine is first
    // opened.
    app::installEngineMessageHandler(engine_->api());
    app::installCompressionDialog(engine_->api());
}

void WindowTest::SetUp() {
    ASSERT_TRUE(engine_);
    boxes = std::make_unique<RecordBoxes>();
    preferences = std::make_unique<app::Preferences>();
    window = std::make_unique<app::MainWindow>(*engine_, *preferences);
    // Printing does not hang on the printers of the machine running the tests.
    window->setPrinterCheck([] { return true; });
    window->show();
}

void WindowTest::TearDown() {
    // The window is closed before it is destroyed so its close handling runs; it goes before the
    // boxes that record what it shows.
    if (window) window->close();
    window.reset();
    boxes.reset();
    // Clears what the test saved in the user-scope settings, so the next test starts from empty
    // preferences.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Glyphwright", "glyphwright").clear();
}

std::string WindowTest::runGlw(const std::vector<std::string>& args) {
    const auto r = runProgram(binFolder() + "glw", args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string WindowTest::makePicture(const std::string& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Eight grey steps across the top third. For width 80, step i fills from x = i*10 with width
    // 11, one extra point so integer division leaves no gap, in values 0 to 224.
    for (int i = 0; i < 8; ++i)
        p.fillRect(i * width / 8, 0, width / 8 + 1, height / 3, QColor::fromHsv(0, 0, i * 32));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(width * 0.35, height * 0.65), width * 0.2, height * 0.25);
    p.setBrush(QColor(150, 60, 200));
    p.drawRect(QRectF(width * 0.6, height * 0.45, width * 0.3, height * 0.4));
    p.end();
    // The file is written in the work folder, and the .png name picks the format image.save uses.
    const std::string path = work.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
}

bool WindowTest::waitFor(const std::function<bool()>& pred, int ms) {
    return QTest::qWaitFor(pred, ms);
}

void WindowTest::openAndWait(const std::string& picture) {
    app::ImageTab* tab = window->imageTab();
    ASSERT_TRUE(window->openFile(QString::fromStdString(picture)));
    // Waits, up to the default 20 s, until the tab is idle and holds text.
    ASSERT_TRUE(waitFor([&] { return !tab->busy() && tab->hasText(); }));
}

void WindowTest::chooseStyle(const char* style) {
    app::ImageTab* tab = window->imageTab();
    // Styles are found by their item data; the test fails at once if the box has no such style.
    const int index = tab->styleBox()->findData(QString::fromUtf8(style));
    ASSERT_GE(index, 0) << style;
    tab->styleBox()->setCurrentIndex(index);
    ASSERT_TRUE(waitFor([&] { return !tab->busy(); }));
}

// Every CR is dropped, not only those before LF, and then at most one final LF.
std::string shownText(const std::string& bytes1252) {
    std::string text = cp1252ToUtf8(bytes1252), out;
    for (char c : text)
        if (c != '\r') out += c;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace glw::test
