#include "progress.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace glw::cli {

namespace {

volatile std::sig_atomic_t interrupts = 0;
struct sigaction previous {};

void onInterrupt(int) {
    if (interrupts > 0) {
        static const char message[] = "\nglw : interrompu\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(130);
    }
    interrupts = 1;
}

} // namespace

ConversionProgress::ConversionProgress(bool bar, std::function<void()> cancel)
    : bar_(bar && ::isatty(STDERR_FILENO)), cancel_(std::move(cancel)) {
    interrupts = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
}

ConversionProgress::~ConversionProgress() {
    finish();
    sigaction(SIGINT, &previous, nullptr);
}

bool ConversionProgress::interrupted() const {
    return interrupts > 0;
}

void ConversionProgress::update(float percent) {
    if (interrupted() && !cancelled_) {
        cancelled_ = true;
        if (cancel_) cancel_();
    }
    if (!bar_) return;
    int shown = static_cast<int>(percent);
    if (shown < 0) shown = 0;
    if (shown > 100) shown = 100;
    if (shown == shown_) return;
    shown_ = shown;
    constexpr int kWidth = 40;
    char line[kWidth + 32];
    const int filled = shown * kWidth / 100;
    std::memset(line, ' ', sizeof line);
    line[0] = '\r';
    line[1] = '[';
    std::memset(line + 2, '#', static_cast<size_t>(filled));
    const int n = std::snprintf(line + 2 + kWidth, sizeof line - 2 - kWidth, "] %3d %%", shown);
    std::fwrite(line, 1, static_cast<size_t>(2 + kWidth + n), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ConversionProgress::finish() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

void ConversionProgress::onEvent(void* user, float* percent) {
    static_cast<ConversionProgress*>(user)->update(*percent);
}

} // namespace glw::cli
