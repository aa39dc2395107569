/*
 * Chooses how a Qt program's messages reach the user. When GLW_MESSAGES is "stderr", questions are
 * asked and answered on the console; otherwise each message is shown as a modal box.
 */
#include "qt_messages.h"

#include "glw/message_box.h"
#include "glw/messages.h"

#include <cstdlib>
#include <cstring>

namespace glw {

void installQtMessageHandler(QWidget* (*parentProvider)()) {
    const char* mode = std::getenv("GLW_MESSAGES");
    if (mode && std::strcmp(mode, "stderr") == 0) {
        setMessageHandler([](int, int buttons, const std::string& title, const std::string& text) {
            return answerOnConsole(buttons, title, text);
        });
        return;
    }
    setMessageHandler(
        [parentProvider](int icon, int buttons, const std::string& title, const std::string& text) {
            // The parent is fetched for each message, so it is whichever widget the provider
            // returns at that moment.
            return showMessageBox(icon, buttons, title, text,
                                  parentProvider ? parentProvider() : nullptr);
        });
}

} // namespace glw
