#include "platform/sync/clocked_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

using namespace velmora;

namespace {
// A fake clock that tells when the waiter has first read it, i.e. has taken its start time:
// advancing before that would move the start instead of the elapsed time.
class WatchedClock final : public clock::Clock {
public:
    uint32_t TickCount() override {
        const uint32_t ticks = fake.TickCount();
        std::call_once(once_, [this] { firstRead_.set_value(); });
        return ticks;
    }
    SYSTEMTIME LocalTime() override { return fake.LocalTime(); }
    void Sleep(uint32_t ms) override { fake.Sleep(ms); }
    void WaitForFirstRead() { firstRead_.get_future().wait(); }

    clock::FakeClock fake;

private:
    std::once_flag once_;
    std::promise<void> firstRead_;
};
}  // namespace

TEST(ClockedWait, AFakeClockDecidesWhenTheLimitHasPassed) {
    WatchedClock watched;
    sync::Event event(sync::ResetMode::kManual);
    auto waiting = std::async(std::launch::async, [&] { return sync::WaitFor(event, 1000, watched); });
    watched.WaitForFirstRead();
    // Real time passes, fake time does not: the wait goes on.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    watched.fake.Advance(999);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    watched.fake.Advance(1);
    EXPECT_FALSE(waiting.get());
}

TEST(ClockedWait, ASignalEndsTheWaitAndTakesTheObject) {
    clock::FakeClock fake;
    sync::Semaphore semaphore(0, 5);
    auto waiting = std::async(std::launch::async, [&] { return sync::WaitFor(semaphore, 1000, fake); });
    semaphore.Release(2);
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(sync::WaitFor(semaphore, 0, fake));
    EXPECT_FALSE(sync::WaitFor(semaphore, 0, fake));
}

TEST(ClockedWait, TheRealClockWaitsPlainly) {
    clock::RealClock real;
    sync::Event event(sync::ResetMode::kAuto, true);
    EXPECT_TRUE(sync::WaitFor(event, 10, real));
    EXPECT_FALSE(sync::WaitFor(event, 10, real));
}
