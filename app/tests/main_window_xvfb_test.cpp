// The real window on a real X server (Xvfb) with a window manager (openbox),
// driven by the keyboard through xdotool: a picture opened by argument,
// Ctrl+S, a path typed in the save dialog. Skipped, with the reason, where no
// X server can be started.
#include "testsupport.h"

#include "glw/paths.h"
#include "glw/process.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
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

// Processes started for the test, ended (by their id) at the end.
struct Started {
    std::vector<pid_t> pids;
    ~Started() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it)
            kill(*it, SIGTERM);
    }
};

TEST(Xvfb, OpenByArgumentThenCtrlSIntoATypedPath) {
    const std::string xvfb = which("Xvfb"), openbox = which("openbox"), xdotool = which("xdotool");
    if (xvfb.empty() || openbox.empty() || xdotool.empty())
        GTEST_SKIP() << "Xvfb, openbox ou xdotool absent";
    TempDir work, config, runtime;
    Started started;
    int display = 0;
    std::string why;
    for (int n = 90 + getpid() % 50; n < 200 && !display; ++n) {
        if (fileExists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            fileExists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        const pid_t pid = startProcess(
            xvfb, {":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            &why);
        if (!pid) break;
        for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n));
             ++i)
            usleep(50000);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
            started.pids.push_back(pid);
            display = n;
        } else {
            kill(pid, SIGTERM);
        }
    }
    if (!display) GTEST_SKIP() << "aucun serveur X n'a pu démarrer " << why;
    const std::string d = ":" + std::to_string(display);
    ScopedEnv env({{"DISPLAY", d},
                   {"XDG_CONFIG_HOME", config.path()},
                   {"XDG_RUNTIME_DIR", runtime.path()},
                   {"QT_QPA_PLATFORM", std::nullopt},
                   {"GLW_MESSAGES", "stderr"},
                   {"ASAN_OPTIONS", asanOptionsForX11()}});
    started.pids.push_back(startProcess(openbox, {}, &why));
    auto xdo = [&](const std::vector<std::string>& args) {
        return runProgram(xdotool, args, {{"DISPLAY", d}}, {}, 20);
    };
    // A window mapped while the window manager is still starting is never shown.
    for (int i = 0; i < 100 && xdo({"search", "--name", "^Openbox$"}).status != 0; ++i)
        usleep(50000);
    usleep(500000);

    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x + y) % 256));
    const std::string png = work.file("photo.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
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
    bool dialog = false;
    for (int attempt = 0; attempt < 60 && !dialog; ++attempt) {
        // The keys go to the window that has the focus: it is given again
        // before each press, in case the window manager moved it.
        xdo({"windowactivate", "--sync", id});
        xdo({"windowfocus", "--sync", id});
        xdo({"key", "--clearmodifiers", "--window", id, "ctrl+s"});
        for (int i = 0; i < 10 && !dialog; ++i) {
            dialog = xdo({"search", "--onlyvisible", "--name", "Enregistrer le texte"}).status == 0;
            if (!dialog) usleep(100000);
        }
    }
    ASSERT_TRUE(dialog) << "le dialogue d'enregistrement ne s'est pas ouvert";
    usleep(300000);
    const std::string target = work.file("saisi au clavier.txt");
    xdo({"key", "--clearmodifiers", "ctrl+a"});
    xdo({"type", "--delay", "20", target});
    xdo({"key", "Return"});
    for (int i = 0; i < 400 && !fileExists(target); ++i)
        usleep(50000);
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

} // namespace
} // namespace glw::test
