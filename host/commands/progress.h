// What long commands share: a progress line on stderr when it is a terminal,
// messages that do not land in the middle of it, and Ctrl-C turned into the
// engine's cancel request at the next progress event.
#pragma once

#include "cli.h"

#include <string>

namespace glw::cli {

class ProgressLine {
public:
    // Draws only when wanted and stderr is a terminal. While it lives, the
    // engine's messages go to stderr on a line of their own.
    ProgressLine(Engine& engine, bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // "label [#####.....] detail", share in [0, 1].
    void show(const std::string& label, double share, const std::string& detail);
    // Ends the line, if one was drawn.
    void finish();

private:
    Engine& engine_;
    bool enabled_;
    bool drawn_ = false;
};

// For progress handlers: the engine's cancel request for the Video object,
// once Ctrl-C was pressed.
void cancelOnInterrupt(Engine& engine, glw_object* video);

// The end of a video command: the method's error, else its Boolean as the
// exit status, saying so when Ctrl-C made it false.
int videoExitStatus(const char* command, int16_t ok, const glw_error& err);

// Frame-sized buffers (a megabyte each, one or two per frame) come and go
// hundreds of times in a video command; glibc would hand them back to the
// system after each frame and fault them in again for the next, which costs
// more than the work itself. Keeps freed memory in the process instead.
void keepFrameBuffersInProcess();

} // namespace glw::cli
