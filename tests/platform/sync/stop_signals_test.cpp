// Stop requests by signal: they arrive as bytes on the pipe, in order, and the process lives on.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/sync/stop_signals.h"

namespace velmora::sync {
namespace {

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(StopSignals, InterruptAndTerminateBecomeInputAndTheProcessLivesOn) {
    const int fd = InstallStopSignals();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(InstallStopSignals(), fd);  // once per process
    EXPECT_FALSE(Readable(fd, 0));
    EXPECT_EQ(TakeStopSignal(), 0);

    ASSERT_EQ(raise(SIGINT), 0);
    // From another thread too: whichever thread the signal lands on, the pipe gets it.
    std::thread([] { kill(getpid(), SIGTERM); }).join();
    ASSERT_TRUE(Readable(fd, 5000));
    EXPECT_EQ(TakeStopSignal(), SIGINT);
    ASSERT_TRUE(Readable(fd, 5000));
    EXPECT_EQ(TakeStopSignal(), SIGTERM);
    EXPECT_EQ(TakeStopSignal(), 0);
    EXPECT_FALSE(Readable(fd, 0));
}

}  // namespace
}  // namespace velmora::sync
