/*
 * Shows the message service's boxes through Qt. makeMessageBox builds a plain-text,
 * application-modal QMessageBox from the icon and button codes, and showMessageBox runs it and
 * maps the button pressed back to an answer code. On a platform that draws nothing (offscreen or
 * minimal), the box goes to the console instead. LazyMessageBoxes installs a Qt handler only when
 * the environment names a reachable window system, and makes the QApplication on the first message
 * rather than at startup.
 */
#include "glw/message_box.h"

#include "glw/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace glw {

namespace {

// Only the bits kept by 0xF0 choose the icon, so other flags carried in icon never change it; an
// unknown value gives no icon.
QMessageBox::Icon qtIcon(int icon) {
    switch (icon & 0xF0) {
    case kIconCritical:
        return QMessageBox::Critical;
    case kIconQuestion:
        return QMessageBox::Question;
    case kIconExclamation:
        return QMessageBox::Warning;
    case kIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Ok and any button not listed answer kAnswerOk.
int answerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Cancel:
        return kAnswerCancel;
    case QMessageBox::Yes:
        return kAnswerYes;
    case QMessageBox::No:
        return kAnswerNo;
    default:
        return kAnswerOk;
    }
}

// These platforms put nothing on a screen, so a box run there with exec() could be neither seen
// nor closed.
bool platformShowsNothing() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// True only for a variable that is set and not empty.
bool hasText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(int icon, int buttons, const std::string& title,
                                            const std::string& text, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(qtIcon(icon));
    box->setWindowTitle(QString::fromStdString(title));
    // Plain text, so characters that look like markup in a message are shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    // The first button is the default one, as in the classic message box.
    switch (buttons & 0xF) {
    case kButtonsOkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case kButtonsYesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    }
    box->setWindowModality(Qt::ApplicationModal);
    // The topmost request travels in the icon argument, not in buttons.
    if (icon & kMessageTopMost) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

int showMessageBox(int icon, int buttons, const std::string& title, const std::string& text,
                   QWidget* parent) {
    auto box = makeMessageBox(icon, buttons, title, text, parent);
    // Nobody sees the box: it is written out, and a question is answered
    // from standard input, never on the user's behalf.
    if (platformShowsNothing()) return answerOnConsole(buttons, title, text);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // Closing the box with Escape or its title bar answers like its escape button.
    if (!clicked) clicked = box->escapeButton();
    // With neither a clicked nor an escape button the answer is Ok. For example, an OK/Cancel box
    // closed with Escape answers as Qt's escape button for it.
    return answerOf(clicked ? box->standardButton(clicked) : QMessageBox::Ok);
}

// Decided from the environment alone, before any Qt platform is loaded. Options after ':' are cut
// off, and any wayland variant such as "wayland-egl" needs WAYLAND_DISPLAY. Any other named
// platform, offscreen included, counts as available.
bool windowSystemAvailable() {
    const char* named = std::getenv("QT_QPA_PLATFORM");
    std::string platform = named ? named : "";
    platform = platform.substr(0, platform.find(':'));
    if (platform.empty()) return hasText("DISPLAY") || hasText("WAYLAND_DISPLAY");
    if (platform == "xcb") return hasText("DISPLAY");
    if (platform.starts_with("wayland")) return hasText("WAYLAND_DISPLAY");
    return true;
}

// argc is kept by reference and argv as given, because QApplication is made later, inside the
// handler. With no window system no handler is set, and messages keep the default handler.
LazyMessageBoxes::LazyMessageBoxes(int& argc, char** argv) : argc_(argc), argv_(argv) {
    if (!windowSystemAvailable()) return;
    setMessageHandler(
        [this](int icon, int buttons, const std::string& title, const std::string& text) {
            // The QApplication is made once, on the first message, and app_ owns it for every
            // later one.
            if (!QApplication::instance()) {
                // A display that cannot be reached makes Qt abort; offscreen
                // comes last, where the box is written to standard error.
                if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                                   ? "xcb;offscreen"
                                                   : "wayland;xcb;offscreen");
                app_ = std::make_unique<QApplication>(argc_, argv_);
            }
            return showMessageBox(icon, buttons, title, text);
        });
}

// The handler captures this, so it must be removed before the object goes away.
LazyMessageBoxes::~LazyMessageBoxes() {
    setMessageHandler(nullptr);
}

} // namespace glw
