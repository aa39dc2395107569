/*
 * Keeps one process-wide message handler and sends every message through it. showMessage and
 * showErrorMessage call the handler set last, or defaultMessageHandler when none is set.
 * setMessageHandler adapts a handler that takes no error number to the stored form.
 * answerOnConsole is the text form of a box, for use where no window can be seen.
 */
#include "glw/messages.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace glw {

// The box shown when no handler is set: "title: text" on standard error
// here, a Windows message box on Windows (messages_windows.cpp).
int defaultMessageHandler(int icon, int buttons, const std::string& title, const std::string& text);

namespace {

// Guards the stored handler only while it is copied or replaced, never while it runs.
std::mutex handlerMutex;
// A function-local static, so the handler exists at first use whatever the order of static
// initialisation.
ErrorMessageHandler& currentHandler() {
    static ErrorMessageHandler handler;
    return handler;
}

} // namespace

#ifndef _WIN32
// Nothing is asked here: a Yes/No box answers Yes, and every other kind answers Ok.
int defaultMessageHandler(int /*icon*/, int buttons, const std::string& title,
                          const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    return (buttons & 0xF) == kButtonsYesNo ? kAnswerYes : kAnswerOk;
}
#endif

void setMessageHandler(MessageHandler handler) {
    // An empty handler clears the stored one, so messages go back to the default.
    if (!handler) return setErrorMessageHandler(nullptr);
    setErrorMessageHandler(
        [handler = std::move(handler)](int icon, int buttons, const std::string& title,
                                       const std::string& text,
                                       int) { return handler(icon, buttons, title, text); });
}

void setErrorMessageHandler(ErrorMessageHandler handler) {
    std::lock_guard lock(handlerMutex);
    currentHandler() = std::move(handler);
}

int showMessage(int icon, int buttons, const std::string& title, const std::string& text) {
    return showErrorMessage(icon, buttons, title, text, 0);
}

int showErrorMessage(int icon, int buttons, const std::string& title, const std::string& text,
                     int errorNumber) {
    ErrorMessageHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // The handler is copied under the lock and called after it is released. A handler may then
        // set a handler or show a message itself without deadlock, and a replacement made
        // meanwhile does not destroy the running copy.
        handler = currentHandler();
    }
    if (handler) return handler(icon, buttons, title, text, errorNumber);
    return defaultMessageHandler(icon, buttons, title, text);
}

// Only Yes/No and OK/Cancel are questions; any other kind returns Ok without reading. One line is
// read and lowercased, keeping at most 16 characters, with trailing CR and blanks dropped. "o",
// "oui", "y" and "yes" agree; anything else, an empty line, end of input or a null in refuses. For
// example, "Oui\r\n" gives "oui", and a Yes/No box answers kAnswerYes.
int answerOnConsole(int buttons, const std::string& title, const std::string& text, std::FILE* in) {
    const int kind = buttons & 0xF;
    const bool question = kind == kButtonsYesNo || kind == kButtonsOkCancel;
    std::fprintf(stderr, "%s: %s%s\n", title.c_str(), text.c_str(), question ? " [o/n]" : "");
    std::fflush(stderr);
    if (!question) return kAnswerOk;
    std::string line;
    for (int c; in && (c = std::fgetc(in)) != EOF && c != '\n';)
        if (line.size() < 16) line += static_cast<char>(std::tolower(c));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    const bool yes = line == "o" || line == "oui" || line == "y" || line == "yes";
    if (kind == kButtonsYesNo) return yes ? kAnswerYes : kAnswerNo;
    return yes ? kAnswerOk : kAnswerCancel;
}

} // namespace glw
