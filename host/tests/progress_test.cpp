// The progress bar's Ctrl-C handling, inside this process.
#include "progress.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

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

// Standard error on a pseudo-terminal for the life of the object; what the
// line drew is read from the other side.
class ErrorOnATerminal {
public:
    ErrorOnATerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~ErrorOnATerminal() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ready() const { return saved_ >= 0; }
    std::string drawn() {
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }

private:
    int master_ = -1, saved_ = -1;
};

// Work that ends within half a second shows no line; longer work shows it
// from then on; --progress shows it at once.
TEST(ProgressLine, DrawnAfterHalfASecondOrAtOnce) {
    ErrorOnATerminal terminal;
    ASSERT_TRUE(terminal.ready());
    {
        glw::cli::ProgressLine line(true, nullptr);
        line.update(10);
        EXPECT_EQ(terminal.drawn(), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        line.update(20);
        EXPECT_NE(terminal.drawn().find("20 %"), std::string::npos);
    }
    {
        glw::cli::ProgressLine line(true, nullptr, nullptr, glw::cli::ProgressLine::Timing::AtOnce);
        line.update(10);
        EXPECT_NE(terminal.drawn().find("10 %"), std::string::npos);
    }
}

} // namespace
