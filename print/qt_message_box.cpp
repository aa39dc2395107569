/*
 * Installs a message handler that shows each request as a modal QMessageBox. The icon bits (mask
 * 0xF0) and button bits (mask 0xF) of the request map to Qt's icons and standard buttons. The
 * button pressed maps back to the answer codes. Each box is parented to the active window, else to
 * a visible, unminimised plain window, else to none.
 */
#include "qt_message_box.h"

#include "glw/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace glw::print {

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

void installMessageBoxHandler() {
    setMessageHandler([](int icon, int buttons, const std::string& title, const std::string& text) {
        QMessageBox box(ownerWindow());
        // Only the high nibble of icon is compared, so other bits are ignored; an unknown value
        // shows no icon.
        switch (icon & 0xF0) {
        case kIconCritical:
            box.setIcon(QMessageBox::Critical);
            break;
        case kIconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case kIconExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case kIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        box.setWindowTitle(QString::fromStdString(title));
        box.setText(QString::fromStdString(text));
        // Any other button code, OK included, gets a single OK button.
        switch (buttons & 0xF) {
        case kButtonsOkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case kButtonsYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        // Any result other than Cancel, Yes or No answers OK.
        switch (box.exec()) {
        case QMessageBox::Cancel:
            return int(kAnswerCancel);
        case QMessageBox::Yes:
            return int(kAnswerYes);
        case QMessageBox::No:
            return int(kAnswerNo);
        default:
            return int(kAnswerOk);
        }
    });
}

} // namespace glw::print
