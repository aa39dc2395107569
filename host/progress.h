// What glw shows while a conversion runs: a progress bar on standard error
// when it is a terminal, fed by the engine's progress events, and Ctrl-C
// handling: the first Ctrl-C asks the conversion to stop at its next event,
// a second one ends glw at once.
#pragma once

#include <functional>

namespace glw::cli {

class ConversionProgress {
public:
    // bar: whether a bar may be drawn (it is only on a terminal). cancel is
    // called once, from the first event after a Ctrl-C.
    ConversionProgress(bool bar, std::function<void()> cancel);
    ~ConversionProgress();
    ConversionProgress(const ConversionProgress&) = delete;
    ConversionProgress& operator=(const ConversionProgress&) = delete;

    // One progress event: the share done in percent.
    void update(float percent);
    // Whether a Ctrl-C came during the conversion.
    bool interrupted() const;
    // Removes the bar, if one is drawn.
    void finish();

    // The C callback the engine calls; user is the ConversionProgress.
    static void onEvent(void* user, float* percent);

private:
    bool bar_;
    bool drawn_ = false;
    bool cancelled_ = false;
    int shown_ = -1;
    std::function<void()> cancel_;
};

} // namespace glw::cli
