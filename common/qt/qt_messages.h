// The message service for Qt programs: boxes become modal QMessageBox dialogs.
#pragma once

class QWidget;

namespace glw {

// Installs a handler that shows every message as a QMessageBox (parent: the
// widget parentProvider() returns at the time, or none). With the environment
// variable GLW_MESSAGES=stderr the handler prints "title: text" on standard
// error instead, and a question takes its answer from standard input
// (answerOnConsole: "o" for Yes, anything else No), which is how tests and
// scripts run the Qt programs without a person at the screen.
void installQtMessageHandler(QWidget* (*parentProvider)() = nullptr);

} // namespace glw
