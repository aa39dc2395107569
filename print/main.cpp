// folion: the print preview of Glyphwright. "folion JOBFILE" reads the print
// job file, deletes it and shows the text as it will be printed.
#include "french_translations.h"
#include "qt_messages.h"
#include "startup.h"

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
    // The arguments are taken before the toolkit sees them: it would take a
    // job path such as "-style" for one of its own options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("folion"));
    glw::installFrenchTranslations(app);
    glw::installQtMessageHandler(ownerWindow);
    if (!glw::print::Main(arguments)) return 0;
    return QApplication::exec();
}
