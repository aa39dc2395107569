// glyphwright_bench: how fast the main window answers, driven offscreen.
//   glyphwright_bench preview PICTURE COLUMNS RUNS [STYLE]
//     a width change (COLUMNS-1 <-> COLUMNS) to the repainted preview, median;
//     STYLE classique (the default here), ramp, dither or shape
//   glyphwright_bench startup RUNS
//     process start to the shown window (the same steps as glyphwright), median
#include "engine.h"
#include "image_tab.h"
#include "main_window.h"
#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// Sorts a copy of the times and takes the middle one, or for an even count the mean of the two
// middle ones: {3,1,4,2} sorts to {1,2,3,4} and gives 2.5; an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds since this process started, from the kernel's start time.
double sinceProcessStart() {
    // After the loop, field holds the 22nd blank-separated field of /proc/self/stat, which is the
    // process start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 22 && stat >> field; ++i) {
    }
    const double startTicks = std::stod(field);
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    // Subtracts the start time, in seconds, from the uptime and converts the result to
    // milliseconds: an uptime of 1000.5 s and a start of 100000 ticks at 100 ticks per second give
    // (1000.5 - 1000) * 1000 = 500 ms.
    return (uptime - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose another, so the bench runs without a
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    // Each run starts this program again in startup-once mode, so every time measured includes a
    // whole process start; the child prints its own time.
    if (mode == "startup" && argc > 2) {
        std::vector<double> times;
        for (int i = 0; i < std::atoi(argv[2]); ++i) {
            QProcess p;
            p.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("startup-once")});
            p.waitForFinished(30000);
            // A child that prints no number counts as 0 ms here.
            times.push_back(p.readAllStandardOutput().trimmed().toDouble());
        }
        std::printf(
            "démarrage jusqu'à la fenêtre affichée : médiane %.0f ms sur %zu (but <= 500 ms)\n",
            median(times), times.size());
        return 0;
    }
    QApplication app(argc, argv);
    std::string why;
    auto engine = glw::app::Engine::open(&why);
    if (!engine) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    glw::app::installEngineMessageHandler(engine->api());
    glw::app::Preferences preferences;
    // The child builds and shows the window with the same steps as the program, waits until it is
    // exposed, then prints the kernel-based time since its start.
    if (mode == "startup-once") {
        glw::app::registerAsMainProgram();
        glw::app::MainWindow window(*engine, preferences);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        std::printf("%.1f\n", sinceProcessStart());
        return 0;
    }
    if (mode != "preview" || argc < 5) {
        std::fprintf(stderr, "Utilisation : glyphwright_bench preview IMAGE COLONNES ESSAIS "
                             "[STYLE]\n"
                             "              glyphwright_bench startup ESSAIS\n");
        return 2;
    }
    const int columns = std::atoi(argv[3]);
    const int runs = std::atoi(argv[4]);
    // The style the user last chose would decide what is timed: it is set.
    const QString style = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    const QString saved = preferences.style();
    // classique is stored as an empty style; the saved style is put back after the runs.
    preferences.setStyle(style == QStringLiteral("classique") ? QString() : style);
    glw::app::MainWindow window(*engine, preferences);
    window.show();
    auto* tab = window.imageTab();
    // The box starts at one column fewer, so the first timed change, to columns, really changes
    // the value.
    tab->columnsBox()->setValue(columns - 1);
    if (!window.openFile(QString::fromLocal8Bit(argv[2]))) return 1;
    (void)QTest::qWaitFor([&] { return !tab->busy() && tab->hasText(); }, 60000);
    bool repainted = false;
    // Each preview shown is repainted at once, so the time measured includes the painting as well
    // as the conversion.
    QObject::connect(tab, &glw::app::ImageTab::previewShown, tab, [&] {
        tab->view()->viewport()->repaint();
        repainted = true;
    });
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        repainted = false;
        QElapsedTimer t;
        t.start();
        // Alternates between the two widths so that every run is a real change: with columns 80
        // the values go 80, 79, 80, 79 and so on.
        tab->columnsBox()->setValue(i % 2 ? columns - 1 : columns);
        // Blocks on the event loop until the connection above has repainted the new preview.
        while (!repainted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%s, %d colonnes, style %s : changement de largeur -> aperçu repeint, médiane "
                "%.1f ms (min %.1f, max %.1f) sur %d\n",
                argv[2], columns, style.isEmpty() ? "classique" : argv[5], median(times),
                *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), runs);
    preferences.setStyle(saved);
    return 0;
}
