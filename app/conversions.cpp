/*
 * Runs the engine's three conversions (bitmaps to AVI, AVI to bitmaps, ASCII-art video)
 * synchronously on the calling thread, each with a MessageCollector alive for the whole call so
 * the engine's messages are kept rather than shown. Progress reaches the caller's ProgressFn
 * through small watch structs passed as the engine callback's user pointer. For a Video object a
 * stop answer becomes one AnnuleOperation call, while the ASCII video stops when its callback
 * returns non-zero. finish folds the engine's result, error, stop flag and collected messages into
 * one Outcome.
 */
#include "conversions.h"

#include "glw/errors.h"
#include "glw/paths.h"

#include <QDir>
#include <QFileInfo>

namespace glw::app {

namespace {

// What a progress event needs: the caller's function and the object to stop
// (by Annule for an Application, AnnuleOperation for a Video).
struct Watch {
    const EngineApi& api;
    glw_object* object;
    const ProgressFn& progress;
    // Chooses AnnuleOperation (Video) over Annule (Application) when a stop is asked.
    bool video = false;
    // Set at the first stop answer, so the object is cancelled at most once.
    bool stopAsked = false;
};

// done of total to the caller; a stop it asks for cancels the object, once.
void report(Watch& w, double done, double total) {
    // Without a ProgressFn nothing is reported and nothing stops; once stopAsked is set, later
    // true answers call nothing more.
    if (w.progress && w.progress(done, total) && !w.stopAsked) {
        w.stopAsked = true;
        if (w.video)
            w.api.glw_Video_AnnuleOperation(w.object, nullptr);
        else
            w.api.glw_Application_Annule(w.object, nullptr);
    }
}

void onPercent(void* user, float* percent) {
    // Percent events are passed on as done out of 100.
    report(*static_cast<Watch*>(user), *percent, 100.0);
}

struct FrameWatch {
    Watch watch;
    int total;
};

void onFrame(void* user, int32_t* frame) {
    auto* f = static_cast<FrameWatch*>(user);
    // The total is raised to the current frame so done never exceeds it: with 10 bitmaps counted
    // and frame 12 reported, 12 of 12 is sent.
    report(f->watch, *frame, std::max(f->total, int(*frame)));
}

Outcome finish(int16_t ok, const glw_error& err, bool stopAsked, MessageCollector& messages) {
    Outcome out;
    out.ok = ok != 0;
    // A false result counts as stopped only after a stop request; other failures keep stopped
    // false.
    out.stopped = !out.ok && stopAsked;
    out.err = err;
    out.messages = messages.take();
    return out;
}

} // namespace

std::string Outcome::problem() const {
    // An error number takes precedence over messages, and only the first message is used.
    if (err.number) return formatError(err.number, err.description);
    if (!messages.empty()) return messages.front().text;
    return {};
}

Outcome bmpToAvi(const EngineApi& api, int32_t ownerWindow, const std::string& firstBitmap,
                 const std::string& video, int fps, const ProgressFn& progress) {
    MessageCollector messages;
    EngineObject v(api, "GLW.Video");
    // The .bmp count of the folder is the expected frame total before the run starts.
    FrameWatch f{{api, v.get(), progress, true}, countBitmaps(firstBitmap)};
    api.glw_Video_OnProgressionBMP2AVI(v.get(), &onFrame, &f);
    glw_error err{};
    // A local copy, because the entry point takes the owner by pointer.
    int32_t owner = ownerWindow;
    const int16_t ok = api.glw_Video_Bmp2Avi(v.get(), &owner, firstBitmap.c_str(), video.c_str(),
                                             int16_t(fps), &err);
    // The handler is removed before f, which lives in this frame, goes out of scope.
    api.glw_Video_OnProgressionBMP2AVI(v.get(), nullptr, nullptr);
    return finish(ok, err, f.watch.stopAsked, messages);
}

Outcome aviToBmp(const EngineApi& api, const std::string& video, const std::string& folder,
                 const ProgressFn& progress) {
    MessageCollector messages;
    EngineObject v(api, "GLW.Video");
    Watch w{api, v.get(), progress, true};
    api.glw_Video_OnProgressionAVI2BMP(v.get(), &onPercent, &w);
    glw_error err{};
    const int16_t ok = api.glw_Video_Avi2Bmp(v.get(), video.c_str(), folder.c_str(), &err);
    api.glw_Video_OnProgressionAVI2BMP(v.get(), nullptr, nullptr);
    return finish(ok, err, w.stopAsked, messages);
}

namespace {
struct AsciiWatch {
    const ProgressFn& progress;
    bool stopAsked = false;
};
int onAsciiFrame(void* user, int32_t done, int32_t total) {
    auto* w = static_cast<AsciiWatch*>(user);
    // No engine call is needed here: 1 is returned at this frame and every later one once a stop
    // was asked.
    if (w->progress && w->progress(done, total)) w->stopAsked = true;
    return w->stopAsked ? 1 : 0;
}
} // namespace

Outcome asciiVideo(const EngineApi& api, const std::string& videoIn, const std::string& videoOut,
                   const std::string& preset, const ProgressFn& progress) {
    MessageCollector messages;
    AsciiWatch w{progress};
    glw_asciivideo_options options{};
    // WebM takes VP9 only: the user chose it by choosing a WebM file. Other
    // files keep the preset's codec, or a message says it does not fit.
    const std::string lowered = QString::fromStdString(videoOut).toLower().toStdString();
    // The check ignores case: "Clip.WEBM" lowers to end in ".webm" and forces vp9; a name shorter
    // than five characters never matches.
    if (lowered.size() >= 5 && lowered.compare(lowered.size() - 5, 5, ".webm") == 0)
        options.codec = "vp9";
    glw_error err{};
    const int16_t ok = api.glw_AsciiVideoSized(videoIn.c_str(), videoOut.c_str(), preset.c_str(),
                                               &options, sizeof options, &onAsciiFrame, &w, &err);
    return finish(ok, err, w.stopAsked, messages);
}

int countBitmaps(const std::string& firstBitmap) {
    const QDir folder = QFileInfo(QString::fromStdString(firstBitmap)).absoluteDir();
    // Every .bmp of that folder counts, also files outside the sequence, so onFrame may still
    // raise the total.
    return int(folder.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name).size());
}

} // namespace glw::app
