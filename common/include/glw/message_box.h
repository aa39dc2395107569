// Message boxes as Qt dialogs: the message service's handler for Qt programs.
// Lives in its own library (glwmessagebox) so that programs without a window
// do not pull in Qt Widgets.
#pragma once

#include <memory>
#include <string>

class QApplication;
class QMessageBox;
class QWidget;

namespace glw {

// The dialog for a message: icon and buttons from their classic values, the
// title, the text shown as plain text. kMessageTopMost added to the icon keeps
// the box above other windows. Needs a QApplication.
std::unique_ptr<QMessageBox> makeMessageBox(int icon, int buttons, const std::string& title,
                                            const std::string& text, QWidget* parent = nullptr);

// Shows the dialog and returns the answer. On a platform where no window can
// be seen or answered (offscreen, minimal) it writes "title: text" to standard
// error instead, and a question takes its answer from standard input
// (answerOnConsole).
int showMessageBox(int icon, int buttons, const std::string& title, const std::string& text,
                   QWidget* parent = nullptr);

// True when a QApplication can be brought up: a platform is named in
// QT_QPA_PLATFORM or an X11 or Wayland display is there. Without one Qt
// aborts, so a program without a window checks this before showing a box.
bool windowSystemAvailable();

// For programs without a window that show a box only now and then: while it
// lives, the message service shows dialogs, and the QApplication is created
// the first time one is shown. Without a window system it keeps the default
// handler, which writes to standard error; a display that cannot be reached
// gives way to the offscreen platform. argc and argv must outlive it.
class LazyMessageBoxes {
public:
    LazyMessageBoxes(int& argc, char** argv);
    ~LazyMessageBoxes();
    LazyMessageBoxes(const LazyMessageBoxes&) = delete;
    LazyMessageBoxes& operator=(const LazyMessageBoxes&) = delete;

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
};

} // namespace glw
