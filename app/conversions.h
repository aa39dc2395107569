// The engine's conversions as the window's workers call them: one object
// made for the call, progress and stop requests through the object's own
// events (a stop request becomes Annule or AnnuleOperation from inside the
// progress event), the engine's messages collected for the window.
#pragma once

#include "engine.h"

#include <functional>
#include <string>
#include <vector>

namespace glw::app {

// Called at every progress event with what is done out of total (total 0:
// unknown); answering true asks the conversion to stop.
using ProgressFn = std::function<bool(double done, double total)>;

struct Outcome {
    bool ok = false;      // the method answered true
    bool stopped = false; // it answered false after a stop request
    glw_error err{};      // an error that reached the host (number 0: none)
    std::vector<EngineMessage> messages;
    // What was left of a stopped job, French, when it is not nothing.
    std::string kept;
    // The first thing to tell the user, French; empty when all went well.
    std::string problem() const;
};

// ownerWindow: the native id of the window that owns the compression dialog.
Outcome bmpToAvi(const EngineApi& api, int32_t ownerWindow, const std::string& firstBitmap,
                 const std::string& video, int fps, const ProgressFn& progress);

Outcome aviToBmp(const EngineApi& api, const std::string& video, const std::string& folder,
                 const ProgressFn& progress);

// The engine's ASCII-art video (api.glw_AsciiVideo must be there).
Outcome asciiVideo(const EngineApi& api, const std::string& videoIn, const std::string& videoOut,
                   const std::string& preset, const ProgressFn& progress);

// The number of .bmp files of the folder of firstBitmap (frames to come).
int countBitmaps(const std::string& firstBitmap);

} // namespace glw::app
