#include "platform/sync/sync.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using namespace velmora::sync;
using namespace std::chrono_literals;

TEST(Thread, StartedSuspendedRunsOnlyAfterResume) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    Thread thread([ran] { ran->store(true); }, Thread::Start::kSuspended, "suspended");
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_FALSE(thread.Join(50));
    EXPECT_FALSE(ran->load());
    thread.Resume();
    EXPECT_TRUE(thread.Join(kInfinite));
    EXPECT_TRUE(ran->load());
    EXPECT_TRUE(thread.Join(0));  // joining again answers at once
}

TEST(Thread, JoinWithATimeLimitReturnsInTimeAndTheThreadGoesOn) {
    auto release = std::make_shared<Event>(ResetMode::kManual);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Thread thread([release, finished] {
        release->Wait(kInfinite);
        finished->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.Join(50));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 10s);
    EXPECT_FALSE(finished->load());
    release->Set();
    EXPECT_TRUE(thread.Join(10'000));
    EXPECT_TRUE(finished->load());
}

TEST(Thread, DestroyedWhileRunningLeavesTheThreadToFinish) {
    auto release = std::make_shared<Event>(ResetMode::kManual);
    auto done = std::make_shared<Event>(ResetMode::kManual);
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    {
        Thread thread([release, done, captured] {
            release->Wait(kInfinite);
            done->Set();
        });
        captured.reset();
        EXPECT_FALSE(thread.Join(10));
    }  // the object goes while its function still waits
    EXPECT_FALSE(watch.expired());
    release->Set();
    EXPECT_TRUE(done->Wait(10'000));
    // what the function captured is released on its own thread once it returns
    for (int i = 0; i < 10'000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
}

TEST(Thread, NeverResumedThreadEndsWithoutRunningAtDestruction) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    {
        Thread thread([ran, captured] { ran->store(true); }, Thread::Start::kSuspended);
        captured.reset();
    }
    EXPECT_FALSE(ran->load());
    EXPECT_TRUE(watch.expired());
}

TEST(Thread, HasItsOwnIdAndTheNameDebuggersShow) {
    auto seenId = std::make_shared<std::atomic<uint32_t>>(0);
    auto seenName = std::make_shared<std::string>();
    Thread thread(
        [seenId, seenName] {
            seenId->store(CurrentThreadId());
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            *seenName = name;
        },
        Thread::Start::kRunning, "DeviceManagerWorker");
    ASSERT_TRUE(thread.Join(10'000));
    EXPECT_EQ(seenId->load(), thread.Id());
    EXPECT_NE(thread.Id(), CurrentThreadId());
    EXPECT_EQ(thread.Name(), "DeviceManagerWorker");
    EXPECT_EQ(*seenName, "DeviceManagerWo");  // the kernel keeps 15 bytes
}

TEST(Thread, AnExceptionEndsOnlyThatThread) {
    Thread thread([] { throw std::runtime_error("port gone"); }, Thread::Start::kRunning, "thrower");
    EXPECT_TRUE(thread.Join(10'000));
}

TEST(Thread, ThreadJoiningItselfGetsFalseInsteadOfADeadlock) {
    auto result = std::make_shared<std::atomic<int>>(-1);
    auto self = std::make_shared<Thread*>(nullptr);
    auto ready = std::make_shared<Event>(ResetMode::kManual);
    Thread thread(
        [result, self, ready] {
            ready->Wait(kInfinite);
            result->store((*self)->Join(kInfinite) ? 1 : 0);
        },
        Thread::Start::kRunning);
    *self = &thread;
    ready->Set();
    ASSERT_TRUE(thread.Join(10'000));
    EXPECT_EQ(result->load(), 0);
}
