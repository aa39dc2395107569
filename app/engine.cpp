/*
 * Connects the engine's callbacks to the Qt window so that anything visible happens on the
 * window's thread, with a worker blocked until the user answers. MessageCollector instances nest
 * through a thread-local pointer, each restoring the one it replaced when destroyed, so a
 * collector catches only its own thread's messages and must be destroyed in reverse order of
 * creation. The file also renders one ASCII-video frame into a QImage row by row from engine
 * callbacks, and opens the engine, turning a missing library into a null result with a reason.
 */
#include "engine.h"

#include "compression_dialog.h"
#include "glw/messages.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace glw::app {

namespace {

// Innermost live collector of this thread; null means messages are shown instead of kept.
thread_local MessageCollector* tCollector = nullptr;

bool onWindowThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

int defaultAnswer(int buttons) {
    // A yes/no box answers yes, any other button set answers OK.
    return (buttons & 0xF) == kButtonsYesNo ? kAnswerYes : kAnswerOk;
}

} // namespace

int collectOrShow(void*, int icon, int buttons, const char* title, const char* text) {
    const std::string t = title ? title : "";
    const std::string m = text ? text : "";
    // A kept message gets the box's default answer without any user interaction.
    if (tCollector) {
        tCollector->messages_.push_back({icon, t, m});
        return defaultAnswer(buttons);
    }
    // Without an application instance there is no window thread to reach, so the box is shown from
    // here.
    if (onWindowThread() || !QCoreApplication::instance()) return showMessage(icon, buttons, t, m);
    int answer = defaultAnswer(buttons);
    // BlockingQueuedConnection runs the lambda on the application's thread and waits for it, so
    // capturing answer, t and m by reference stays valid; the earlier check ensures this thread is
    // not that one.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = showMessage(icon, buttons, t, m); },
        Qt::BlockingQueuedConnection);
    return answer;
}

// Becomes the innermost collector, remembering the one it hides.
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
    // Same routing as collectOrShow: direct on the window's thread, otherwise run there while this
    // thread waits.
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

QImage asciiVideoFrame(const EngineApi& api, const std::string& source, const std::string& preset,
                       double share, const std::function<bool()>& stop, std::string* why) {
    // stop is held by reference and may be empty, in which case the run never stops from here.
    struct Run {
        QImage image;
        const std::function<bool()>& stop;
        bool stopped() const { return stop && stop(); }
    } run{{}, stop};
    const auto onRow = [](void* user, int32_t row, int32_t rows, const uint8_t* rgb,
                          int32_t width) -> int {
        auto* r = static_cast<Run*>(user);
        // Row 0 sizes the image from the engine's width and row count; a later row outside it or
        // of another width ends the run with 1.
        if (row == 0) r->image = QImage(width, rows, QImage::Format_RGB888);
        if (r->image.isNull() || row >= r->image.height() || width != r->image.width()) return 1;
        // Three bytes per pixel: a row 640 pixels wide copies 1920 bytes.
        std::memcpy(r->image.scanLine(row), rgb, static_cast<size_t>(width) * 3);
        return r->stopped() ? 1 : 0;
    };
    const auto onFrame = [](void* user, int32_t, int32_t) -> int {
        return static_cast<Run*>(user)->stopped() ? 1 : 0;
    };
    // The engine's boxes of this thread are kept, never shown from a worker.
    MessageCollector messages;
    glw_error err{};
    const bool ok = api.glw_AsciiVideoFrame(source.c_str(), preset.c_str(), 0, share, onFrame,
                                            onRow, &run, &err) != 0;
    // Success with no row received still yields a null image.
    if (ok && !run.image.isNull()) return run.image;
    // *why gets the engine's description only when the error has a number, and is emptied
    // otherwise.
    if (why) *why = err.number ? std::string(err.description) : std::string();
    return {};
}

std::unique_ptr<Engine> Engine::open(std::string* why) {
    std::unique_ptr<Engine> engine(new Engine);
    try {
        // Only EngineMissing becomes a null result; any other exception leaves this function.
        engine->engine_ = client::Engine::open();
    } catch (const client::EngineMissing& e) {
        if (why) *why = e.what();
        return nullptr;
    }
    return engine;
}

} // namespace glw::app
