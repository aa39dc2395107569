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
    api.setMessageHandler(&collectOrShow, nullptr);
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
    api.setCompressionChooser(&chooseOnWindowThread, nullptr);
}

std::unique_ptr<Engine> Engine::open(std::string* why) {
    auto library = EngineLibrary::open(why);
    if (!library) return nullptr;
    std::unique_ptr<Engine> engine(new Engine);
    EngineApi& a = engine->api_;
    std::string missing;
    auto take = [&](auto& slot, const char* name) {
        slot = library->function<std::remove_reference_t<decltype(slot)>>(name);
        if (!slot) missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    take(a.createObject, "glw_CreateObject");
    take(a.release, "glw_Release");
    take(a.freeString, "glw_FreeString");
    take(a.setMessageHandler, "glw_SetMessageHandler");
    take(a.onProgression, "glw_Application_OnProgression");
    take(a.about, "glw_Application_About");
    take(a.annule, "glw_Application_Annule");
    take(a.convImgVersAscii, "glw_Application_ConvImgVersASCII");
    take(a.convAsciiVersImg, "glw_Application_ConvASCIIVersImg");
    take(a.generateurTexte, "glw_Application_GenerateurTexte");
    take(a.pictureSize, "glw_PictureSize");
    take(a.renderText, "glw_RenderText");
    take(a.renderPicture, "glw_RenderPicture");
    take(a.onProgressionBmp2Avi, "glw_Video_OnProgressionBMP2AVI");
    take(a.onProgressionAvi2Bmp, "glw_Video_OnProgressionAVI2BMP");
    take(a.annuleOperation, "glw_Video_AnnuleOperation");
    take(a.setCompressionChooser, "glw_SetCompressionChooser");
    take(a.videoCodecs, "glw_VideoCodecs");
    take(a.bmp2Avi, "glw_Video_Bmp2Avi");
    take(a.avi2Bmp, "glw_Video_Avi2Bmp");
    if (!missing.empty()) {
        if (why)
            *why = "Le moteur " + library->path() + " est trop ancien : il lui manque " + missing +
                   ".";
        return nullptr;
    }
    // Optional: the ASCII-art video came after the rest.
    a.asciiVideo = library->function<decltype(&glw_AsciiVideo)>("glw_AsciiVideo");
    engine->library_ = std::move(library);
    return engine;
}

EngineObject::EngineObject(const EngineApi& api, const char* className)
    : api_(api), object_(api.createObject(className)) {}

EngineObject::~EngineObject() {
    if (object_) api_.release(object_);
}

} // namespace glw::app
