// folion: the print preview of Glyphwright. "folion JOBFILE" reads the print
// job file, deletes it and shows the text as it will be printed.
#include "module1.h"
#include "qt_message_box.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The arguments are taken before the toolkit sees them: it would take a
    // job path such as "-style" for one of its own options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("folion"));
    glw::print::installMessageBoxHandler();
    if (!glw::print::Main(arguments)) return 0;
    return QApplication::exec();
}
