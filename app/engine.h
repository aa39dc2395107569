// How glyphwright reaches the engine: libglw.so found and its entry points
// resolved as every C++ host does (client.h), its objects owned by the
// thread that made them, its messages shown on the window's thread.
#pragma once

#include "client.h"
#include "glw.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glw::app {

// The entry points of the engine, resolved once (engine/component/client.h).
using EngineApi = client::Api;

class Engine {
public:
    // Opens the engine; null with the French reason in *why when it cannot be
    // found, opened, or lacks an entry point the window needs.
    static std::unique_ptr<Engine> open(std::string* why);
    const EngineApi& api() const { return engine_->api(); }
    const std::string& path() const { return engine_->path(); }

private:
    std::unique_ptr<client::Engine> engine_;
};

// One engine object, released with its owner. Made, called and released on
// one thread: the engine keeps one picture raster per thread.
using EngineObject = client::Object;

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

// One frame of the ASCII-art video of source drawn with preset (a .glwcfg
// file; "" the default one), the source frame shown at share of the clip
// (0 the first), at the video's own size. Called on a worker: stop() is
// asked on the way and ends the run. A null image on failure, with the
// French reason in *why (empty when stop() ended it).
QImage asciiVideoFrame(const EngineApi& api, const std::string& source, const std::string& preset,
                       double share, const std::function<bool()>& stop, std::string* why);

} // namespace glw::app
