// The message service: every message box of every program goes through a
// host-settable handler, so that GUI programs show a dialog, the command line
// prints, and tests record and answer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace glw {

// Icons, buttons and answers keep the classic Basic values.
enum MessageIcon : int {
    kIconNone = 0,
    kIconCritical = 16,
    kIconQuestion = 32,
    kIconExclamation = 48,
    kIconInformation = 64,
};
enum MessageButtons : int {
    kButtonsOk = 0,
    kButtonsOkCancel = 1,
    kButtonsYesNo = 4,
};
enum MessageAnswer : int {
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

// Extra flag a program may add to the icon to ask that the box stays above
// other windows (a census result, say). Handlers may ignore it.
constexpr int kMessageTopMost = 0x40000;

using MessageHandler =
    std::function<int(int icon, int buttons, const std::string& title, const std::string& text)>;

// A handler that is also told the number of the error a box reports (the
// box of showErrorBox, "Erreur n°53"), 0 for any other message, so that it
// never has to read the number back out of the title.
using ErrorMessageHandler = std::function<int(int icon, int buttons, const std::string& title,
                                              const std::string& text, int errorNumber)>;

// Installs a handler for the calling process; an empty handler restores the
// default, which writes "title: text" to stderr and answers OK (or Yes).
// There is one handler: each of these replaces what the other installed.
void setMessageHandler(MessageHandler handler);
void setErrorMessageHandler(ErrorMessageHandler handler);

// Shows a modal message and returns the answer.
int showMessage(int icon, int buttons, const std::string& title, const std::string& text);
// The same for a message that reports error number errorNumber.
int showErrorMessage(int icon, int buttons, const std::string& title, const std::string& text,
                     int errorNumber);

// A message where no window can be shown: "title: text" on standard error. A
// question (Yes/No, OK/Cancel) adds " [o/n]" and takes its answer from a line
// of in: "o", "oui", "y" or "yes" (any case) say Yes (OK); anything else, and
// the end of the input, say No (Cancel). Nothing is ever answered Yes on the
// user's behalf.
int answerOnConsole(int buttons, const std::string& title, const std::string& text,
                    std::FILE* in = stdin);

} // namespace glw
