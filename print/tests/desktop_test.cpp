// The preview on a real X server under a window manager (Xvfb and openbox):
// what an offscreen run cannot show, the window maximised by the window
// manager after the page was first laid out, and a screen of twice the
// pixels. Each test runs this program again where its fault shows (on that
// server, or at a device pixel ratio of 2) with only itself selected; there
// it opens the preview as the program does and looks at it.
#include "folion_fixture.h"
#include "glw/process.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using glw::print::MDIFormApercu;

// The one test of this program named, run again with env; gives its run.
glw::test::RunResult runAgain(const std::string& test,
                              const std::map<std::string, std::string>& env) {
    return glw::test::runProgram(fs::read_symlink("/proc/self/exe").string(),
                                 {"--gtest_filter=" + test}, env, {}, 120);
}

// Xvfb and openbox on a display of their own while it lives; reason() says
// why not when they could not start.
class XServer {
public:
    XServer() {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox")) {
            why_ = "Xvfb or openbox is not installed (scripts/install-deps.sh)";
            return;
        }
        // Another test may take a free number at the same moment: the
        // server that cannot have it ends, and the next number is tried.
        std::string error;
        for (int n = 90 + getpid() % 50; n < 200 && display_.empty(); ++n) {
            const std::string number = std::to_string(n);
            if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists("/tmp/.X11-unix/X" + number))
                continue;
            const pid_t pid = glw::startProcess(
                "/usr/bin/Xvfb", {":" + number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                &error, glw::StandardStreams::Null);
            if (!pid) break;
            if (waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + number); }) &&
                ::kill(pid, 0) == 0) {
                xvfb_ = pid;
                display_ = ":" + number;
            } else {
                kill(pid, SIGTERM);
            }
        }
        if (display_.empty()) {
            why_ = "no X server could start " + error;
            return;
        }
        {
            glw::test::ScopedEnv env({{"DISPLAY", display_}});
            openbox_ =
                glw::startProcess("/usr/bin/openbox", {}, &error, glw::StandardStreams::Null);
        }
        // openbox is ready once it has named itself on the root window.
        if (!openbox_ || !waitFor([&] {
                return glw::test::runProgram("/usr/bin/xprop",
                                             {"-root", "_NET_SUPPORTING_WM_CHECK"},
                                             {{"DISPLAY", display_}})
                           .out.find("window id") != std::string::npos;
            }))
            why_ = "openbox did not start on " + display_ + " " + error;
    }
    ~XServer() {
        for (pid_t pid : {openbox_, xvfb_})
            if (pid > 0) kill(pid, SIGTERM);
    }
    const std::string& reason() const { return why_; }
    const std::string& display() const { return display_; }

private:
    template <class Ready>
    static bool waitFor(Ready ready) {
        for (int i = 0; i < 100; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string display_, why_;
    pid_t xvfb_ = 0, openbox_ = 0;
};

// Lets the window manager finish: until the window is maximised and its
// size has not changed for half a second (ten seconds at most).
void settle(QWidget* window) {
    QElapsedTimer total, still;
    total.start();
    still.start();
    QSize last = window->size();
    // A loaded machine may take a while to map and maximise a window.
    while (total.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (window->size() != last) {
            last = window->size();
            still.restart();
        }
        if (window->isMaximized() && still.elapsed() > 500) return;
    }
}

class Desktop : public glw::test::FolionTest {};

TEST_F(Desktop, PageCentredUnderTheToolbarOnceMaximised) {
    if (QGuiApplication::platformName() != "xcb") {
        XServer x;
        if (!x.reason().empty()) GTEST_SKIP() << x.reason();
        const auto r = runAgain("Desktop.PageCentredUnderTheToolbarOnceMaximised",
                                {{"DISPLAY", x.display()},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"ASAN_OPTIONS", glw::test::asanOptionsForX11()}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    MDIFormApercu* a = openJob("[Courier New:8]@@::..\r\n::..@@\r\n");
    ASSERT_NE(a, nullptr);
    settle(a);
    ASSERT_TRUE(a->isMaximized());
    const QRect screen = a->screen()->availableGeometry();
    // Maximised by the window manager: the screen's width, and far more than
    // the design height.
    EXPECT_EQ(a->frameGeometry().width(), screen.width());
    EXPECT_GT(a->height(), screen.height() * 3 / 4);
    const QWidget* page = a->formPage();
    const QWidget* workspace = a->workspace();
    // The page's top edge lies below the toolbar, the page centred in the
    // workspace both ways.
    const QPoint top = page->mapTo(a, QPoint(0, 0));
    EXPECT_GE(top.y(), a->Picture1()->geometry().bottom() + 1);
    EXPECT_NEAR(page->x(), (workspace->width() - page->width()) / 2.0, 1);
    EXPECT_NEAR(page->y(), (workspace->height() - page->height()) / 2.0, 1);
    EXPECT_GT(page->y(), 0);
}

// On a screen of twice the pixels the page picture holds twice as many in
// each direction, and the text is drawn at that resolution.
TEST_F(Desktop, PagePictureAtTheScreensPixelRatio) {
    if (qApp->devicePixelRatio() == 1) {
        const auto r = runAgain("Desktop.PagePictureAtTheScreensPixelRatio",
                                {{"QT_SCALE_FACTOR", "2"}, {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    ASSERT_EQ(qApp->devicePixelRatio(), 2);
    MDIFormApercu* a = openJob("[Courier New:20]MMMM\r\n");
    ASSERT_NE(a, nullptr);
    auto* picture = a->formPage()->Picture1();
    const QImage& image = picture->image();
    EXPECT_EQ(image.size(), picture->size() * 2);
    // The inked rows of the line: its glyphs are twice as tall in pixels as
    // the same font measured in the widget's own units.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    ASSERT_GE(first, 0) << "nothing drawn";
    const QFont font = static_cast<glw::print::PainterSurface*>(picture)->font();
    const double capLogical = QFontMetricsF(font, picture).capHeight();
    EXPECT_NEAR(last - first + 1, 2 * capLogical, 3);
}

} // namespace
