// setup_shots OUTDIR: grabs the wizard's five steps (step 3 with its
// installation dialog over it) into OUTDIR/etape0.png .. etape4.png, off
// screen. The pictures in the README come from here.
#include "installation.h"
#include "picture_box.h"
#include "shell_helpers.h"
#include "wizard_window.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <cstdio>

using namespace glw::setup;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Utilisation : setup_shots DOSSIER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The default folder shown is the one of an ordinary user.
    qputenv("HOME", "/home/utilisateur");
    setRunningAsRootForTests(false);
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]) + "/";
    WizardWindow form;
    form.show();
    for (int step = 0; step <= 4; ++step) {
        form.AfficherStep(step);
        QImage shot = form.grab().toImage();
        if (step == 3) {
            InstallationDialog dialog(form);
            dialog.Label1->setText(QStringLiteral("Copie de libglw.so..."));
            DessinerBarre(*dialog.Barre, 42, 100, kGrisBarre);
            // The dialog with a plain title bar, as a window manager would frame it.
            const QImage inner = dialog.grab().toImage();
            const int bar = 18;
            QPainter p(&shot);
            const QPoint at((shot.width() - inner.width()) / 2,
                            (shot.height() - inner.height() - bar) / 2);
            p.fillRect(QRect(at - QPoint(1, 1), QSize(inner.width() + 2, inner.height() + bar + 2)),
                       QColor(0x60, 0x60, 0x60));
            p.fillRect(QRect(at, QSize(inner.width(), bar)), QColor(0x2B, 0x57, 0x9A));
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(at + QPoint(6, 0), QSize(inner.width(), bar)),
                       Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
            p.drawImage(at + QPoint(0, bar), inner);
        }
        const QString file = out + QStringLiteral("etape%1.png").arg(step);
        if (!shot.save(file)) {
            std::fprintf(stderr, "setup_shots : impossible d'écrire %s\n", qPrintable(file));
            return 1;
        }
    }
    form.hide();
    return 0;
}
