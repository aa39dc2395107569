#include "engine.h"

#include "compression_dialog.h"
#include "glw/messages.h"

#include <QCoreApplication>
#include <QThread>

namespace glw::app {

namespace {

thread_local MessageCollector* tCollector = nullptr;

bool onWindowThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

int defaultAnswer(int buttons) {
    return (buttons & 0xF) == kButtonsYesNo ? kAnswerYes : kAnswerOk;
}

} // namespace

int collectOrShow(void*, int icon, int buttons, const char* title, const char* text) {
    const std::string t = title ? title : "";
    const std::string m = text ? text : "";
    if (tCollector) {
        tCollector->messages_.push_back({icon, t, m});
        return defaultAnswer(buttons);
    }
    if (onWindowThread() || !QCoreApplication::instance()) return showMessage(icon, buttons, t, m);
    int answer = defaultAnswer(buttons);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = showMessage(icon, buttons, t, m); },
        Qt::BlockingQueuedConnection);
    return answer;
}

MessageCollector::MessageCollector() : outer_(tCollector) {
    tCollector = this;
}
MessageCollector::~MessageCollector() {
    tCollector = outer_;
}
std::vector<EngineMessage> MessageCollector::take() {
    return std::move(messages_);
}

void installEngineMessageHandler(const EngineApi& api) {
    api.glw_SetMessageHandler(&collectOrShow, nullptr);
}

namespace {
int chooseOnWindowThread(void*, int32_t owner, const char* codecs,
                         glw_compression_options* options) {
    if (onWindowThread() || !QCoreApplication::instance())
        return compressionDialogChooser(nullptr, owner, codecs, options);
    int answer = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] { answer = compressionDialogChooser(nullptr, owner, codecs, options); },
        Qt::BlockingQueuedConnection);
    return answer;
}
} // namespace

void installCompressionDialog(const EngineApi& api) {
    api.glw_SetCompressionChooser(&chooseOnWindowThread, nullptr);
}

std::unique_ptr<Engine> Engine::open(std::string* why) {
    std::unique_ptr<Engine> engine(new Engine);
    try {
        engine->engine_ = client::Engine::open();
    } catch (const client::EngineMissing& e) {
        if (why) *why = e.what();
        return nullptr;
    }
    return engine;
}

} // namespace glw::app
