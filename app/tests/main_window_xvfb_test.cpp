// The real window on a real X server (Xvfb) with a window manager (openbox),
// driven by the keyboard through xdotool: a picture opened by argument,
// Ctrl+S, a path typed in the save dialog. Skipped, with the reason, where no
// X server can be started.
#include "testsupport.h"

#include "glw/paths.h"
#include "glw/process.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace glw::test {
namespace {

std::string which(const char* program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(dir) + program).c_str(), X_OK) == 0)
            return std::string(dir) + program;
    return {};
}

// True while process pid runs (not ended, nor a zombie: a program started
// by startProcess is not our child, so its end is read in /proc).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(") ");
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

// Processes started for the test, ended (by their id) at the end.
struct Started {
    std::vector<pid_t> pids;
    ~Started() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it)
            kill(*it, SIGTERM);
    }
};

// An X server of width x height with openbox on it, for one test; skipped
// (display empty) where none can be started.
struct Desktop {
    std::string display;
    std::string skipped;
    TempDir config, runtime;
    Started started;
    std::string xdotool;
    std::optional<ScopedEnv> env;

    Desktop(int width, int height) {
        const std::string xvfb = which("Xvfb"), openbox = which("openbox");
        xdotool = which("xdotool");
        if (xvfb.empty() || openbox.empty() || xdotool.empty()) {
            skipped = "Xvfb, openbox ou xdotool absent";
            return;
        }
        std::string why;
        int n = 90 + getpid() % 50;
        for (; n < 200 && display.empty(); ++n) {
            if (fileExists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                fileExists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            const pid_t pid = startProcess(
                xvfb, {":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp"}, &why);
            if (!pid) break;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
                usleep(50000);
            // Another test may have started a server on the same number at the
            // same moment: then this one ends at once, and the next number is
            // tried.
            usleep(300000);
            const bool alive = running(pid);
            if (alive && std::filesystem::exists(socket)) {
                started.pids.push_back(pid);
                display = ":" + std::to_string(n);
            } else if (alive) {
                kill(pid, SIGTERM);
            }
        }
        if (display.empty()) {
            skipped = "aucun serveur X n'a pu démarrer " + why;
            return;
        }
        env.emplace(std::map<std::string, std::optional<std::string>>{
            {"DISPLAY", display},
            {"XDG_CONFIG_HOME", config.path()},
            {"XDG_RUNTIME_DIR", runtime.path()},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"GLW_MESSAGES", "stderr"},
            {"ASAN_OPTIONS", asanOptionsForX11()}});
        started.pids.push_back(startProcess(openbox, {}, &why));
        // A window mapped while the window manager is still starting is never shown.
        for (int i = 0; i < 100 && xdo({"search", "--name", "^Openbox$"}).status != 0; ++i)
            usleep(50000);
        usleep(500000);
    }

    RunResult xdo(const std::vector<std::string>& args) const {
        return runProgram(xdotool, args, {{"DISPLAY", display}}, {}, 20);
    }
};

// A picture of 120 x 80 points in work.
std::string writePicture(const TempDir& work) {
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    const std::string png = work.file("photo.png");
    EXPECT_TRUE(picture.save(QString::fromStdString(png)));
    return png;
}

TEST(Xvfb, OpenByArgumentThenCtrlSIntoATypedPath) {
    Desktop desktop(1280, 800);
    if (desktop.display.empty()) GTEST_SKIP() << desktop.skipped;
    TempDir work;
    std::string why;
    const auto xdo = [&](const std::vector<std::string>& args) { return desktop.xdo(args); };
    const std::string png = writePicture(work);
    const TempDir& config = desktop.config;
    Started& started = desktop.started;
    const pid_t app = startProcess(binFolder() + "glyphwright", {png}, &why);
    ASSERT_NE(app, 0) << why;
    started.pids.push_back(app);

    const auto found = xdo({"search", "--sync", "--onlyvisible", "--name", "photo.png"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string id = found.out.substr(0, found.out.find('\n'));
    xdo({"windowactivate", "--sync", id});
    usleep(300000);
    // « Enregistrer » waits for the preview's text: on a loaded machine the
    // first Ctrl+S may come before it, and is pressed again until the dialog
    // shows.
    const auto openDialog = [&] {
        for (int attempt = 0; attempt < 60; ++attempt) {
            // The keys go to the window that has the focus: it is given
            // again before each press, in case the window manager moved it.
            xdo({"windowactivate", "--sync", id});
            xdo({"windowfocus", "--sync", id});
            xdo({"key", "--clearmodifiers", "--window", id, "ctrl+s"});
            for (int i = 0; i < 10; ++i) {
                const auto shown =
                    xdo({"search", "--onlyvisible", "--name", "Enregistrer le texte"});
                if (shown.status == 0) return shown.out.substr(0, shown.out.find('\n'));
                usleep(100000);
            }
        }
        return std::string();
    };
    const std::string target = work.file("saisi au clavier.txt");
    // On a loaded machine keys typed as the dialog shows may be lost, and
    // the name typed wrong: while nothing is saved, the dialog is opened
    // again (if it closed) and the name typed again.
    for (int attempt = 0; attempt < 4 && !fileExists(target); ++attempt) {
        const std::string box = openDialog();
        ASSERT_FALSE(box.empty()) << "le dialogue d'enregistrement ne s'est pas ouvert";
        xdo({"windowactivate", "--sync", box});
        usleep(300000);
        xdo({"key", "--clearmodifiers", "ctrl+a"});
        xdo({"type", "--delay", "20", target});
        xdo({"key", "Return"});
        for (int i = 0; i < 160 && !fileExists(target); ++i)
            usleep(50000);
    }
    ASSERT_TRUE(fileExists(target));

    const std::string expected = work.file("expected.txt");
    const auto r = runProgram(binFolder() + "glw",
                              {"img2txt", png, expected, "--style", "shape", "--width", "100",
                               "--deform", "0.5", "--no-progress"},
                              {{"XDG_CONFIG_HOME", config.path()}});
    ASSERT_EQ(r.status, 0) << r.err;
    // A new user's preview is in the shape style, of printable ASCII: the
    // text file is Windows-1252 with CR LF, as glw writes it.
    EXPECT_EQ(readFile(target), readFile(expected));
}

// On a 1024 x 600 screen the whole window, status bar included, is on the
// screen, and its controls wrap to fit.
TEST(Xvfb, TheWholeWindowFitsA1024By600Screen) {
    Desktop desktop(1024, 600);
    if (desktop.display.empty()) GTEST_SKIP() << desktop.skipped;
    TempDir work;
    std::string why;
    const std::string png = writePicture(work);
    const pid_t app = startProcess(binFolder() + "glyphwright", {png}, &why);
    ASSERT_NE(app, 0) << why;
    desktop.started.pids.push_back(app);
    const auto found = desktop.xdo({"search", "--sync", "--onlyvisible", "--name", "photo.png"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string id = found.out.substr(0, found.out.find('\n'));
    // The window fits itself once the window manager has framed it.
    struct Geometry {
        int x = -1, y = -1, width = 0, height = 0;
    } g;
    // xwininfo's absolute position (xdotool's counts the frame twice).
    const std::string xwininfo = which("xwininfo");
    if (xwininfo.empty()) GTEST_SKIP() << "xwininfo absent";
    const auto fits = [&] {
        const auto r = runProgram(xwininfo, {"-id", id}, {{"DISPLAY", desktop.display}}, {}, 20);
        if (r.status != 0) return false;
        const auto value = [&](const char* key) {
            const size_t at = r.out.find(key);
            return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + strlen(key));
        };
        g = {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
             value("Height:")};
        return g.x >= 0 && g.y >= 0 && g.width > 0 && g.x + g.width <= 1024 &&
               g.y + g.height <= 600;
    };
    bool fitted = false;
    for (int i = 0; i < 100 && !fitted; ++i) {
        fitted = fits();
        if (!fitted) usleep(100000);
    }
    EXPECT_TRUE(fitted) << g.x << "," << g.y << " " << g.width << " x " << g.height;
    // Made smaller still, it stays within the screen: no control asks for
    // more room than the screen has.
    desktop.xdo({"windowsize", "--sync", id, "600", "400"});
    usleep(500000);
    EXPECT_TRUE(fits()) << g.x << "," << g.y << " " << g.width << " x " << g.height;
}

} // namespace
} // namespace glw::test
