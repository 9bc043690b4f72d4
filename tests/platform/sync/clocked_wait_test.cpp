#include "platform/sync/clocked_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace velmora;

TEST(ClockedWait, AFakeClockDecidesWhenTheLimitHasPassed) {
    clock::FakeClock fake;
    sync::Event event(sync::ResetMode::kManual);
    auto waiting = std::async(std::launch::async, [&] { return sync::WaitFor(event, 1000, fake); });
    // Real time passes, fake time does not: the wait goes on.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    fake.Advance(999);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    fake.Advance(1);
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
