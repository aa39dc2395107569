#include "glw/messages.h"

#include <cstdio>
#include <mutex>

namespace glw {

namespace {

std::mutex handlerMutex;
MessageHandler& currentHandler() {
    static MessageHandler handler;
    return handler;
}

int defaultHandler(int /*icon*/, int buttons, const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    return (buttons & 0xF) == kButtonsYesNo ? kAnswerYes : kAnswerOk;
}

} // namespace

void setMessageHandler(MessageHandler handler) {
    std::lock_guard lock(handlerMutex);
    currentHandler() = std::move(handler);
}

int showMessage(int icon, int buttons, const std::string& title, const std::string& text) {
    MessageHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = currentHandler();
    }
    if (handler) return handler(icon, buttons, title, text);
    return defaultHandler(icon, buttons, title, text);
}

} // namespace glw
