// What glw shows while a long command runs: a progress line on standard
// error when it is a terminal, fed by the engine's progress events; the
// engine's messages on a line of their own; and Ctrl-C: the first asks the
// conversion to stop at its next event (glw ends by itself, 130, when none
// comes within a few seconds), a second ends glw at once (130).
#pragma once

#include "cli.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace glw::cli {

class ProgressLine {
public:
    // When a wanted line is first drawn: once the work has run for half a
    // second (work done sooner shows none), or at once (--progress).
    enum class Timing { AfterHalfASecond, AtOnce };

    // wanted: whether a line may be drawn (it is only on a terminal). cancel is
    // called once, from the first event after a Ctrl-C. With an engine, its
    // messages are printed so that they never land inside the line.
    ProgressLine(bool wanted, std::function<void()> cancel, Engine* engine = nullptr,
                 Timing timing = Timing::AfterHalfASecond);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // One progress event: "label [#####.....] detail", share in [0, 1].
    void show(const std::string& label, double share, const std::string& detail);
    // One event in percent, with no label.
    void update(float percent);
    // The engine's Progression callback; user is the ProgressLine.
    static void onPercentEvent(void* user, float* percent);

    // Whether a Ctrl-C came while the line lived.
    bool interrupted() const;
    // Removes the line, if one is drawn.
    void finish();

private:
    void passInterruptOn();
    bool enabled_;
    std::chrono::steady_clock::time_point drawFrom_;
    bool drawn_ = false;
    bool cancelled_ = false;
    std::string shown_;
    std::function<void()> cancel_;
    Engine* engine_;
};

// Whether a Ctrl-C came during this run of glw: a command working through
// several files stops at the first.
bool interruptedByUser();

// The timing --progress asks for: at once, whatever standard output is.
inline ProgressLine::Timing progressTiming(bool forced) {
    return forced ? ProgressLine::Timing::AtOnce : ProgressLine::Timing::AfterHalfASecond;
}

// Whether a progress line may go beside a command's output: always when the
// output goes to a file; when it goes to standard output, only if that is a
// file too. A pipe may lead to a pager (less) on the very terminal the line
// would be drawn on, and a terminal shows the output itself.
bool progressBesideOutput(bool outputOnStdout);

// The engine's messages on standard error the way glw writes them ("Erreur
// n°N : description"), clearing a progress line first; for commands that run
// without a ProgressLine.
void printEngineMessages(Engine& engine);

// The end of a video command: the method's error, else its Boolean as the
// exit status, saying so when Ctrl-C made it false.
int videoExitStatus(const char* command, int16_t ok, const glw_error& err, bool interrupted);

// Frame-sized buffers (a megabyte each, one or two per frame) come and go
// hundreds of times in a video command; glibc would hand them back to the
// system after each frame and fault them in again for the next, which costs
// more than the work itself. Keeps freed memory in the process instead.
void keepFrameBuffersInProcess();

} // namespace glw::cli
