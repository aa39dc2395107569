/*
 * Each ProgressLine, for its lifetime, replaces the SIGINT and SIGALRM handlers, keeping the
 * previous ones for its destructor, and points `current` at itself so engine messages clear the
 * bar first. A first Ctrl-C only sets `interrupts` and arms a three-second alarm; the next show()
 * passes it on through the cancel callback, which also sets `passedOn` and disarms the alarm. If
 * no event comes in time, or Ctrl-C is pressed again, the process exits at once with status 130.
 * show() draws a 30-cell bar once a start delay has passed and redraws only on change; update()
 * and onPercentEvent() feed it from a percentage.
 */
#include "progress.h"
#include "standard_input.h"

#include "glw/errors.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::cli {

namespace {

// Nonzero once Ctrl-C was pressed; cleared by each constructor.
volatile std::sig_atomic_t interrupts = 0;
// Set when the interrupt reached the cancel callback, which makes onAlarm leave the process
// running.
volatile std::sig_atomic_t passedOn = 0;
struct sigaction previous {
}, previousAlarm{};
ProgressLine* current = nullptr;

// The most a Ctrl-C waits for the conversion's next event before glw ends
// without it: a call that blocks (a slow disk, a stalled network file) must
// not swallow it.
constexpr unsigned kSecondsToPassOn = 3;

// Uses only write and _exit, which POSIX allows inside a signal handler; no destructors or stdio
// flushing run. 130 is 128 plus SIGINT's number, the shell's status for a process ended by Ctrl-C.
[[noreturn]] void endInterrupted() {
    static const char message[] = "\nglw : interrompu\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(130);
}

void onInterrupt(int) {
    // A second Ctrl-C ends glw at once, even after the first one was passed on.
    if (interrupts > 0) endInterrupted();
    interrupts = 1;
    ::alarm(kSecondsToPassOn);
}

void onAlarm(int) {
    // Fires kSecondsToPassOn seconds after the first Ctrl-C; if no event has passed it on by then,
    // glw ends.
    if (interrupts > 0 && !passedOn) endInterrupted();
}

int printMessage(void* /*user*/, int /*icon*/, int buttons, const char* title, const char* text,
                 int32_t error) {
    if (current) current->finish();
    // Lines end the terminal's way.
    std::string line;
    for (const char* c = text; *c; ++c)
        if (!(c[0] == '\r' && c[1] == '\n')) line += *c;
    line = withNamesShown(line);
    // An error box reads as every error glw reports: "Erreur n°N : description".
    const std::string shown = error ? formatError(error, line) : std::string(title) + ": " + line;
    std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
    return (buttons & 0xF) == 4 ? 6 : 1; // Yes for a question, else OK
}

void setEngineMessageHandler(Engine& engine, glw_error_message_handler handler) {
    engine.api().glw_SetErrorMessageHandler(handler, nullptr);
}

} // namespace

// True when the output goes elsewhere; otherwise only when stdout is a regular file, so the bar is
// not drawn while the output goes to a terminal or a pipe, or when fstat fails.
bool progressBesideOutput(bool outputOnStdout) {
    if (!outputOnStdout) return true;
    struct stat st {};
    return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

ProgressLine::ProgressLine(bool wanted, std::function<void()> cancel, Engine* engine, Timing timing)
    : enabled_(wanted && ::isatty(STDERR_FILENO)),
      drawFrom_(std::chrono::steady_clock::now() + (timing == Timing::AtOnce
                                                        ? std::chrono::milliseconds(0)
                                                        : std::chrono::milliseconds(500))),
      cancel_(std::move(cancel)), engine_(engine) {
    interrupts = 0;
    passedOn = 0;
    current = this;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // No SA_RESETHAND here: onInterrupt handles the second Ctrl-C itself.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, &previousAlarm);
    if (engine_) setEngineMessageHandler(*engine_, printMessage);
}

ProgressLine::~ProgressLine() {
    finish();
    current = nullptr;
    ::alarm(0);
    sigaction(SIGINT, &previous, nullptr);
    sigaction(SIGALRM, &previousAlarm, nullptr);
    if (engine_) setEngineMessageHandler(*engine_, nullptr);
}

bool ProgressLine::interrupted() const {
    return interrupts > 0;
}

bool interruptedByUser() {
    return interrupts > 0;
}

void ProgressLine::passInterruptOn() {
    // cancelled_ limits the callback to one call per line, however many events follow.
    if (interrupted() && !cancelled_) {
        cancelled_ = true;
        // Set before the alarm is disarmed, so an alarm firing in between sees the interrupt as
        // handled.
        passedOn = 1;
        ::alarm(0);
        if (cancel_) cancel_();
    }
}

void ProgressLine::show(const std::string& label, double share, const std::string& detail) {
    // Runs before the enabled_ check, so Ctrl-C reaches the cancel callback even when nothing is
    // drawn.
    passInterruptOn();
    if (!enabled_) return;
    // Work that ends within half a second shows no line at all.
    if (!drawn_ && std::chrono::steady_clock::now() < drawFrom_) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * kWidth + 0.5);
    std::string text = label.empty() ? "[" : label + " [";
    text.append(static_cast<size_t>(filled), '#');
    text.append(static_cast<size_t>(kWidth - filled), '.');
    text += "] " + detail;
    // Events can come thousands of times a second; the terminal only needs a change.
    if (text == shown_) return;
    shown_ = text;
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::update(float percent) {
    // 42.9 becomes 42, a share of 0.42 (12.6 + 0.5 gives 13 '#') and the detail "42 %"; values
    // below 0 or above 100 are clamped.
    const int whole = std::clamp(static_cast<int>(percent), 0, 100);
    show("", whole / 100.0, std::to_string(whole) + " %");
}

// A static function for a C callback; user must point to the ProgressLine.
void ProgressLine::onPercentEvent(void* user, float* percent) {
    static_cast<ProgressLine*>(user)->update(*percent);
}

void ProgressLine::finish() {
    if (!drawn_) return;
    // Erases the bar and leaves the cursor at column 0 for the next text.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    // Cleared so the first show() after finish draws even if its text matches the last one.
    shown_.clear();
}

void printEngineMessages(Engine& engine) {
    // Installs the handler without a progress line and leaves it installed; `current` may then be
    // null, and printMessage skips finishing a bar.
    setEngineMessageHandler(engine, printMessage);
}

int videoExitStatus(const char* command, int16_t ok, const glw_error& err, bool interrupted) {
    if (err.number) return reportMethodError(err);
    if (!ok && interrupted) std::fprintf(stderr, "glw %s : interrompu\n", command);
    return ok ? kExitTrue : kExitFalse;
}

void keepFrameBuffersInProcess() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

} // namespace glw::cli
