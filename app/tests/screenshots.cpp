// glyphwright_screenshots OUTFOLDER PICTURE [VIDEO [PRESET]]: the window with each tab in
// use, grabbed to OUTFOLDER/<tab>.png for the README. Run it on a real X
// server (Xvfb and a window manager) to see the real fonts and frames. The
// files are first copied to /tmp/exemples/, so that the paths the window
// shows say nothing of the machine they were taken on.
#include "banner_tab.h"
#include "engine.h"
#include "image_tab.h"
#include "main_window.h"
#include "render_tab.h"
#include "video_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "Utilisation : glyphwright_screenshots DOSSIER IMAGE [VIDEO [REGLAGE]]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // A neutral folder for the files the window names.
    const QString samples = QStringLiteral("/tmp/exemples");
    QDir().mkpath(samples);
    auto neutral = [&](const char* path) {
        const QString from = QString::fromLocal8Bit(path);
        const QString to = samples + QLatin1Char('/') + QFileInfo(from).fileName();
        QFile::remove(to);
        QFile::copy(from, to);
        return to;
    };
    std::string why;
    auto engine = glw::app::Engine::open(&why);
    if (!engine) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    glw::app::installEngineMessageHandler(engine->api());
    glw::app::Preferences preferences;
    glw::app::MainWindow window(*engine, preferences);
    window.resize(1100, 760);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    auto* image = window.imageTab();
    window.openFile(neutral(argv[2]));
    image->columnsBox()->setValue(150);
    (void)QTest::qWaitFor([&] { return !image->busy() && image->hasText(); }, 20000);
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/image-texte.png"));

    window.renderTab()->takeTextOf(*image);
    window.tabs()->setCurrentWidget(window.renderTab());
    window.renderTab()->modeBox()->setCurrentIndex(3);
    (void)QTest::qWaitFor([&] { return !window.renderTab()->busy(); }, 20000);
    window.renderTab()->zoom(1);
    window.renderTab()->zoom(1);
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/texte-image.png"));

    window.tabs()->setCurrentWidget(window.bannerTab());
    window.bannerTab()->fontBox()->setCurrentIndex(1);
    window.bannerTab()->textField()->setText(QStringLiteral("Glyphwright"));
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/banniere.png"));

    window.tabs()->setCurrentWidget(window.videoTab());
    if (argc > 3) window.videoTab()->openVideo(neutral(argv[3]));
    if (argc > 4) window.videoTab()->openPreset(neutral(argv[4]));
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/video.png"));
    return 0;
}
