#include "qt_messages.h"

#include "glw/message_box.h"
#include "glw/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace glw {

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
        return showMessageBox(icon, buttons, title, text, parentProvider ? parentProvider() : nullptr);
    });
}

} // namespace glw
