// folion: the print preview of Glyphwright. "folion JOBFILE" reads the print
// job file, deletes it and shows the text as it will be printed.
#include "french_translations.h"
#include "qt_messages.h"
#include "startup.h"

#include "glw/print_job.h"

#include <QApplication>
#include <QWidget>

namespace {

// The window a box belongs to: the active one, else a window on screen (a
// window just shown may not be active yet), so that the box stands over it.
QWidget* ownerWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Who started folion may wait to hear that it reached the display.
    const int ready = glw::takePreviewReadyDescriptor();
    // The arguments are taken before the toolkit sees them: it would take a
    // job path such as "-style" for one of its own options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The job file is read and deleted first: the toolkit ends the program
    // when it cannot reach the display, and the job would stay behind.
    glw::print::TakenJob job = glw::print::takeJob(arguments);
    QApplication app(argc, argv);
    glw::announcePreviewReady(ready);
    QApplication::setApplicationName(QStringLiteral("folion"));
    glw::installFrenchTranslations(app);
    glw::installQtMessageHandler(ownerWindow);
    if (!glw::print::Main(std::move(job))) return 0;
    return QApplication::exec();
}
