#include "qt_messages.h"

#include "glw/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glw {

namespace {

QMessageBox::Icon qtIcon(int icon) {
    switch (icon & 0x70) {
    case kIconCritical: return QMessageBox::Critical;
    case kIconQuestion: return QMessageBox::Question;
    case kIconExclamation: return QMessageBox::Warning;
    case kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

void installQtMessageHandler(QWidget* (*parentProvider)()) {
    const char* mode = std::getenv("GLW_MESSAGES");
    if (mode && std::strcmp(mode, "stderr") == 0) {
        setMessageHandler([](int, int buttons, const std::string& title, const std::string& text) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            std::fflush(stderr);
            return (buttons & 0xF) == kButtonsYesNo ? kAnswerYes : kAnswerOk;
        });
        return;
    }
    setMessageHandler([parentProvider](int icon, int buttons, const std::string& title,
                                       const std::string& text) {
        QMessageBox box(qtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                        QMessageBox::NoButton, parentProvider ? parentProvider() : nullptr);
        if (icon & kMessageTopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        switch (buttons & 0xF) {
        case kButtonsYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText("Oui");
            box.button(QMessageBox::No)->setText("Non");
            break;
        case kButtonsOkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.button(QMessageBox::Cancel)->setText("Annuler");
            break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return kAnswerYes;
        case QMessageBox::No: return kAnswerNo;
        case QMessageBox::Cancel: return kAnswerCancel;
        default: return kAnswerOk;
        }
    });
}

} // namespace glw
