// The progress bar's Ctrl-C handling, inside this process.
#include "progress.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, FirstCtrlCCancelsAtTheNextEventSecondEndsAtOnce) {
    int cancels = 0;
    glw::cli::ProgressLine progress(false, [&] { ++cancels; });
    progress.update(10);
    EXPECT_FALSE(progress.interrupted());
    std::raise(SIGINT);
    EXPECT_TRUE(progress.interrupted());
    EXPECT_EQ(cancels, 0); // nothing happens before the next event
    progress.update(20);
    progress.update(30);
    EXPECT_EQ(cancels, 1); // asked once
    EXPECT_EXIT(std::raise(SIGINT), testing::ExitedWithCode(130), "interrompu");
}

TEST(ProgressLine, CtrlCKeepsItsMeaningOutsideAConversion) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    { glw::cli::ProgressLine progress(false, nullptr); }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
