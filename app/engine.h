// How glyphwright reaches the engine: libglw.so found the way every host
// finds it (component registry, then beside the program), its entry points
// taken once, its objects owned by the thread that made them, its messages
// shown on the window's thread.
#pragma once

#include "glw.h"
#include "loader.h"

#include <memory>
#include <string>
#include <vector>

namespace glw::app {

// The entry points the main program calls. asciiVideo is null with an
// engine older than the ASCII-art video.
struct EngineApi {
    decltype(&glw_CreateObject) createObject = nullptr;
    decltype(&glw_Release) release = nullptr;
    decltype(&glw_FreeString) freeString = nullptr;
    decltype(&glw_SetMessageHandler) setMessageHandler = nullptr;
    decltype(&glw_Application_OnProgression) onProgression = nullptr;
    decltype(&glw_Application_About) about = nullptr;
    decltype(&glw_Application_Annule) annule = nullptr;
    decltype(&glw_Application_ConvImgVersASCII) convImgVersAscii = nullptr;
    decltype(&glw_Application_ConvASCIIVersImg) convAsciiVersImg = nullptr;
    decltype(&glw_Application_GenerateurTexte) generateurTexte = nullptr;
    decltype(&glw_PictureSize) pictureSize = nullptr;
    decltype(&glw_RenderText) renderText = nullptr;
    decltype(&glw_RenderPicture) renderPicture = nullptr;
    decltype(&glw_Video_OnProgressionBMP2AVI) onProgressionBmp2Avi = nullptr;
    decltype(&glw_Video_OnProgressionAVI2BMP) onProgressionAvi2Bmp = nullptr;
    decltype(&glw_Video_AnnuleOperation) annuleOperation = nullptr;
    decltype(&glw_SetCompressionChooser) setCompressionChooser = nullptr;
    decltype(&glw_VideoCodecs) videoCodecs = nullptr;
    decltype(&glw_Video_Bmp2Avi) bmp2Avi = nullptr;
    decltype(&glw_Video_Avi2Bmp) avi2Bmp = nullptr;
    decltype(&glw_AsciiVideo) asciiVideo = nullptr;
};

class Engine {
public:
    // Opens the engine; null with the French reason in *why when it cannot be
    // found, opened, or lacks an entry point the window needs.
    static std::unique_ptr<Engine> open(std::string* why);
    const EngineApi& api() const { return api_; }
    const std::string& path() const { return library_->path(); }

private:
    std::unique_ptr<EngineLibrary> library_;
    EngineApi api_;
};

// One engine object, released with its owner. Made, called and released on
// one thread: the engine keeps one picture raster per thread.
class EngineObject {
public:
    EngineObject(const EngineApi& api, const char* className);
    ~EngineObject();
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;
    glw_object* get() const { return object_; }

private:
    const EngineApi& api_;
    glw_object* object_;
};

// A message the engine gave on a worker thread.
struct EngineMessage {
    int icon = 0;
    std::string title;
    std::string text;
};

// While it lives on a worker thread, the engine's messages of that thread
// are kept here (answered with the box's default) instead of being shown:
// the window shows them when the job reports back. Messages of the window's
// own thread are shown as boxes at once.
class MessageCollector {
public:
    MessageCollector();
    ~MessageCollector();
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;
    std::vector<EngineMessage> take();

private:
    std::vector<EngineMessage> messages_;
    MessageCollector* outer_;
    friend int collectOrShow(void*, int, int, const char*, const char*);
};

// Routes the engine's messages: collected on workers, glw::showMessage on the
// window's thread, and from a worker without a collector, shown on the
// window's thread while the worker waits.
void installEngineMessageHandler(const EngineApi& api);

// The compression dialog of Bmp2Avi, shown on the window's thread (owned by
// the window whose id the engine passes) whatever thread the video runs on.
void installCompressionDialog(const EngineApi& api);

} // namespace glw::app
