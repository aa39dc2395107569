/*
 * Draws a progress bar on stderr for long commands, turns Ctrl-C into the engine's cancel call,
 * and prints the engine's messages on stderr. A ProgressLine, while it lives, clears the interrupt
 * flag, records itself in gLine, and installs the SIGINT handler and the engine message handler;
 * its destructor undoes each. Progress handlers call cancelOnInterrupt at each event, and
 * videoExitStatus reads the same flag once the method returns.
 */
#include "progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace glw::cli {

namespace {

// Set only by onInterrupt and cleared by each ProgressLine constructor, so a Ctrl-C stays recorded
// until the next ProgressLine.
volatile std::sig_atomic_t gInterrupted = 0;
// The last constructed ProgressLine, so printMessage can end its bar before writing; the
// destructor clears it.
ProgressLine* gLine = nullptr;

extern "C" void onInterrupt(int) {
    gInterrupted = 1;
}

int printMessage(void* /*user*/, int /*icon*/, int buttons, const char* title, const char* text) {
    if (gLine) gLine->finish();
    // Lines end the terminal's way.
    std::string line;
    // Drops the CR of each CR LF pair ("a\r\nb" gives "a\nb"); a lone CR is kept.
    for (const char* c = text; *c; ++c)
        if (!(c[0] == '\r' && c[1] == '\n')) line += *c;
    std::fprintf(stderr, "%s: %s\n", title, line.c_str());
    std::fflush(stderr);
    return (buttons & 0xF) == 4 ? 6 : 1; // Yes for a question, else OK
}

} // namespace

ProgressLine::ProgressLine(Engine& engine, bool wanted)
    : engine_(engine), enabled_(wanted && ::isatty(STDERR_FILENO)) {
    // Without this reset, a Ctrl-C from an earlier ProgressLine would cancel the new work at its
    // first event.
    gInterrupted = 0;
    gLine = this;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // SA_RESETHAND restores the default action after the first delivery, which is what lets a
    // second Ctrl-C kill the process; SA_RESTART resumes interrupted system calls instead of
    // failing them with EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART; // a second Ctrl-C ends the program
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    engine_.fn<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler")(printMessage, nullptr);
}

ProgressLine::~ProgressLine() {
    finish();
    gLine = nullptr;
    // Puts back the default action, not whatever handler was there before.
    std::signal(SIGINT, SIG_DFL);
    if (auto reset = engine_.fn<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler"))
        reset(nullptr, nullptr);
}

void ProgressLine::show(const std::string& label, double share, const std::string& detail) {
    if (!enabled_) return;
    constexpr int kWidth = 30;
    // Rounds to the nearest cell: share 0.5 gives 15.5, so 15 '#' and 15 '.'.
    const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * kWidth + 0.5);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    // \r returns to the start of the line and \033[K clears what is left, so a shorter detail
    // leaves no old characters behind.
    std::fprintf(stderr, "\r%s [%s] %s\033[K", label.c_str(), bar.c_str(), detail.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::finish() {
    if (!drawn_) return;
    // The newline leaves the last bar on screen and moves the cursor below it.
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

void cancelOnInterrupt(Engine& engine, glw_object* video) {
    if (gInterrupted)
        engine.fn<decltype(&glw_Video_AnnuleOperation)>("glw_Video_AnnuleOperation")(video,
                                                                                     nullptr);
}

int videoExitStatus(const char* command, int16_t ok, const glw_error& err) {
    if (err.number) return reportMethodError(err);
    // An engine error wins; "interrompu" is printed only for a false result after Ctrl-C.
    if (!ok && gInterrupted) std::fprintf(stderr, "glw %s : interrompu\n", command);
    return ok ? kExitTrue : kExitFalse;
}

void keepFrameBuffersInProcess() {
    // Allocations under 32 MiB come from the heap rather than mmap, and freed memory is not
    // returned to the system until 128 MiB of it sits at the heap's top.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

} // namespace glw::cli
