#include "platform/sync/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora::sync;
using namespace std::chrono_literals;

namespace {

// Takes every count a semaphore has without waiting, and returns how many there were.
int32_t Drain(Waitable& object) {
    int32_t taken = 0;
    while (object.Wait(0)) ++taken;
    return taken;
}

int32_t CountOf(Semaphore& semaphore) {
    // Releasing 0 is refused, so read the count as the previous value of a release of one and
    // undo it.
    int32_t previous = -1;
    if (!semaphore.Release(1, &previous)) return semaphore.MaximumCount();
    EXPECT_TRUE(semaphore.Wait(0));
    return previous;
}

}  // namespace

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CriticalSection section;
    {
        CriticalSection::Guard outer(section);
        CriticalSection::Guard inner(section);
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
        bool otherEntered = true;
        std::thread([&] { otherEntered = section.TryEnter(); }).join();
        EXPECT_FALSE(otherEntered);
    }
    bool otherEntered = false;
    std::thread([&] {
        otherEntered = section.TryEnter();
        if (otherEntered) section.Leave();
    }).join();
    EXPECT_TRUE(otherEntered);
}

TEST(Event, ManualAndAutoResetStates) {
    struct Case {
        ResetMode mode;
        bool initiallySet;
        bool first, second;  // results of two waits without time
    };
    const Case cases[] = {
        {ResetMode::kManual, false, false, false},
        {ResetMode::kManual, true, true, true},
        {ResetMode::kAuto, false, false, false},
        {ResetMode::kAuto, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "auto=" << (c.mode == ResetMode::kAuto) << " set=" << c.initiallySet);
        Event event(c.mode, c.initiallySet);
        EXPECT_EQ(event.Wait(0), c.first);
        EXPECT_EQ(event.Wait(0), c.second);
        event.Set();
        EXPECT_TRUE(event.Wait(0));
        EXPECT_EQ(event.Wait(0), c.mode == ResetMode::kManual);
        event.Set();
        event.Reset();
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(Event, AutoResetLetsOneOfTwoWaitersThrough) {
    auto event = std::make_shared<Event>(ResetMode::kAuto);
    Semaphore woke(0, 10);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event->Wait(kInfinite)) woke.Release();
        });
    event->Set();
    EXPECT_TRUE(woke.Wait(10'000));
    EXPECT_FALSE(woke.Wait(100));  // the second waiter is still waiting
    event->Set();
    EXPECT_TRUE(woke.Wait(10'000));
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(event->Wait(0));
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    Event event(ResetMode::kManual);
    Semaphore woke(0, 10);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(kInfinite)) woke.Release();
        });
    event.Set();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(woke.Wait(10'000));
    for (auto& t : waiters) t.join();
    EXPECT_TRUE(event.Wait(0));
}

TEST(Semaphore, ReleaseRespectsTheMaximum) {
    struct Case {
        int32_t initial, maximum, release;
        bool accepted;
        int32_t countAfter;
    };
    const Case cases[] = {
        {0, 5, 1, true, 1},          {0, 5, 5, true, 5},           {3, 5, 2, true, 5},
        {3, 5, 3, false, 3},         {5, 5, 1, false, 5},          {0, 5, 0, false, 0},
        {2, 5, -1, false, 2},        {0, 100000, 100000, true, 100000},
        {1, 0x7FFFFFFF, 0x7FFFFFFF, false, 1},  // no overflow past the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum << " +" << c.release);
        Semaphore semaphore(c.initial, c.maximum);
        int32_t previous = -7;
        EXPECT_EQ(semaphore.Release(c.release, &previous), c.accepted);
        EXPECT_EQ(previous, c.accepted ? c.initial : -7);
        EXPECT_EQ(CountOf(semaphore), c.countAfter);
    }
}

TEST(Semaphore, EachWaitTakesOneCount) {
    Semaphore semaphore(0, 10);
    ASSERT_TRUE(semaphore.Release(3));
    EXPECT_EQ(Drain(semaphore), 3);
    EXPECT_FALSE(semaphore.Wait(0));
}

TEST(Semaphore, RefusesImpossibleCounts) {
    EXPECT_THROW(Semaphore(0, 0), std::invalid_argument);
    EXPECT_THROW(Semaphore(-1, 5), std::invalid_argument);
    EXPECT_THROW(Semaphore(6, 5), std::invalid_argument);
}

TEST(Wait, TimesOutNoEarlierThanAskedAndNotMuchLater) {
    Semaphore semaphore(0, 1);
    Event event(ResetMode::kManual);
    for (uint32_t timeout : {0u, 30u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(semaphore.Wait(timeout));
        Waitable* objects[] = {&semaphore, &event};
        const WaitResult result = WaitForAny(objects, timeout);
        EXPECT_TRUE(result.TimedOut());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(2 * timeout));
        EXPECT_LT(elapsed, 10s);
    }
}

TEST(Wait, SixtyThreeSemaphoresAndAnEventGiveTheLowestSignalledIndex) {
    std::vector<std::shared_ptr<Waitable>> objects;
    std::vector<std::shared_ptr<Semaphore>> semaphores;
    for (int i = 0; i < 63; ++i) {
        semaphores.push_back(std::make_shared<Semaphore>(0, 100000));
        objects.push_back(semaphores.back());
    }
    auto stop = std::make_shared<Event>(ResetMode::kAuto);
    objects.push_back(stop);
    ASSERT_EQ(objects.size(), kMaximumWaitObjects);

    EXPECT_TRUE(WaitForAny(objects, 0).TimedOut());

    stop->Set();
    ASSERT_TRUE(semaphores[40]->Release(1));
    ASSERT_TRUE(semaphores[10]->Release(2));
    ASSERT_TRUE(semaphores[62]->Release(1));

    const size_t expected[] = {10, 10, 40, 62, 63};
    for (size_t index : expected) {
        const WaitResult result = WaitForAny(objects, 0);
        ASSERT_TRUE(result.Signalled());
        EXPECT_EQ(result.index, index);
        if (index == 10) {
            // only the winner gave a count
            EXPECT_EQ(CountOf(*semaphores[40]), 1);
            EXPECT_EQ(CountOf(*semaphores[62]), 1);
            EXPECT_TRUE(stop->Wait(0));
            stop->Set();
        }
    }
    EXPECT_TRUE(WaitForAny(objects, 0).TimedOut());
}

TEST(Wait, ManualEventInTheSetStaysSet) {
    Semaphore semaphore(0, 10);
    Event manual(ResetMode::kManual, true);
    Waitable* objects[] = {&semaphore, &manual};
    for (int i = 0; i < 3; ++i) {
        const WaitResult result = WaitForAny(objects, 0);
        ASSERT_TRUE(result.Signalled());
        EXPECT_EQ(result.index, 1u);
    }
    ASSERT_TRUE(semaphore.Release(1));
    EXPECT_EQ(WaitForAny(objects, 0).index, 0u);
    EXPECT_EQ(WaitForAny(objects, 0).index, 1u);
}

TEST(Wait, ABlockedWaitWakesForTheObjectThatIsSignalled) {
    std::vector<std::shared_ptr<Semaphore>> semaphores;
    std::vector<std::shared_ptr<Waitable>> objects;
    for (int i = 0; i < 8; ++i) {
        semaphores.push_back(std::make_shared<Semaphore>(0, 10));
        objects.push_back(semaphores.back());
    }
    for (size_t signalled : {5u, 0u, 7u}) {
        Event waiting(ResetMode::kManual);
        WaitResult result;
        std::thread waiter([&] {
            waiting.Set();
            result = WaitForAny(objects, kInfinite);
        });
        ASSERT_TRUE(waiting.Wait(10'000));
        semaphores[signalled]->Release(1);
        waiter.join();
        ASSERT_TRUE(result.Signalled());
        EXPECT_EQ(result.index, signalled);
        EXPECT_EQ(CountOf(*semaphores[signalled]), 0);
    }
}

TEST(Wait, RefusesWhatCannotBeWaitedFor) {
    std::vector<std::shared_ptr<Waitable>> tooMany;
    for (size_t i = 0; i < kMaximumWaitObjects + 1; ++i)
        tooMany.push_back(std::make_shared<Event>(ResetMode::kManual, true));
    EXPECT_TRUE(WaitForAny(tooMany, 0).Failed());
    EXPECT_TRUE(WaitForAll(tooMany, 0).Failed());
    // nothing was taken
    for (auto& object : tooMany) EXPECT_TRUE(object->Wait(0));

    EXPECT_TRUE(WaitForAny(std::span<Waitable* const>(), 0).Failed());
    Event event(ResetMode::kManual, true);
    Waitable* withNull[] = {&event, nullptr};
    EXPECT_TRUE(WaitForAny(withNull, 0).Failed());
    Semaphore semaphore(2, 2);
    Waitable* twice[] = {&semaphore, &semaphore};
    EXPECT_TRUE(WaitForAll(twice, 0).Failed());
    EXPECT_EQ(CountOf(semaphore), 2);
    EXPECT_TRUE(WaitForAny(twice, 0).Signalled());
}

TEST(Wait, WaitForAllTakesNothingUntilEveryObjectIsSignalled) {
    Semaphore semaphore(1, 10);
    Event autoEvent(ResetMode::kAuto);
    Event manualEvent(ResetMode::kManual);
    Waitable* objects[] = {&semaphore, &autoEvent, &manualEvent};

    autoEvent.Set();
    EXPECT_TRUE(WaitForAll(objects, 20).TimedOut());
    EXPECT_EQ(CountOf(semaphore), 1);

    WaitResult result;
    std::thread waiter([&] { result = WaitForAll(objects, kInfinite); });
    manualEvent.Set();
    waiter.join();
    EXPECT_TRUE(result.Signalled());
    EXPECT_EQ(CountOf(semaphore), 0);
    EXPECT_FALSE(autoEvent.Wait(0));
    EXPECT_TRUE(manualEvent.Wait(0));
}

TEST(Wait, ManyThreadsReleasingAndWaitingLoseNoCount) {
    constexpr int kProducers = 6;
    constexpr int kConsumers = 4;
    constexpr int kReleasesEach = 2000;
    std::vector<std::shared_ptr<Semaphore>> semaphores;
    std::vector<std::shared_ptr<Waitable>> objects;
    for (int i = 0; i < kProducers; ++i) {
        semaphores.push_back(std::make_shared<Semaphore>(0, 16));  // small: producers meet the maximum
        objects.push_back(semaphores.back());
    }
    auto stop = std::make_shared<Event>(ResetMode::kManual);
    objects.push_back(stop);

    std::atomic<int> taken{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            for (;;) {
                const WaitResult result = WaitForAny(objects, kInfinite);
                if (!result.Signalled()) return;
                if (result.index == static_cast<size_t>(kProducers)) return;
                taken.fetch_add(1);
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kReleasesEach; ++i) {
                while (!semaphores[p]->Release(1)) {
                    refused.fetch_add(1);
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : producers) t.join();
    // wait until the consumers took everything, then stop them
    for (int spin = 0; spin < 100000 && taken.load() < kProducers * kReleasesEach; ++spin)
        std::this_thread::sleep_for(1ms);
    stop->Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), kProducers * kReleasesEach);
    for (auto& s : semaphores) EXPECT_EQ(CountOf(*s), 0);
}

TEST(WaitableHandles, CarryObjectsThroughThirtyTwoBitIds) {
    auto semaphore = std::make_shared<Semaphore>(0, 100000);
    const velmora::Handle32 handle = WaitableHandles().Insert(semaphore);
    EXPECT_NE(handle, 0u);
    std::shared_ptr<Waitable> found = WaitableHandles().Get(handle);
    ASSERT_EQ(found, semaphore);
    semaphore->Release(1);
    EXPECT_TRUE(found->Wait(0));
    EXPECT_EQ(std::dynamic_pointer_cast<Semaphore>(found), semaphore);
    // the waiter keeps the object alive after its owner removed the id
    EXPECT_EQ(WaitableHandles().Remove(handle), semaphore);
    semaphore.reset();
    EXPECT_FALSE(found->Wait(0));
    EXPECT_EQ(WaitableHandles().Get(handle), nullptr);
}

// Waits that time out while the object is being set: a wake that comes once the setter has let
// go of the state finds a waiter that may have left already, and must neither touch what it left
// behind nor be lost for a waiter that still waits.
TEST(Wait, WakesRacingWithTimeOutsAreNeitherLostNorLeftDangling) {
    constexpr int kRounds = 2000;
    auto ping = std::make_shared<Event>(ResetMode::kAuto);
    auto pong = std::make_shared<Semaphore>(0, 1 << 20);
    std::atomic<bool> done{false};
    std::atomic<int> timedOut{0};
    // The waiter takes every ping, with time-outs of 0 and 1 ms between them, and answers each.
    std::thread waiter([&] {
        for (int taken = 0; taken < kRounds && !done;) {
            if (ping->Wait(static_cast<uint32_t>(taken % 2))) {
                ++taken;
                pong->Release(1);
            } else {
                timedOut.fetch_add(1);
            }
        }
        done = true;
    });
    // Short-lived waiters come and go on the same event meanwhile, each with a time-out.
    std::vector<std::thread> passers;
    std::atomic<int> passed{0};
    for (int p = 0; p < 3; ++p)
        passers.emplace_back([&] {
            while (!done) {
                if (ping->Wait(1)) pong->Release(1);
                passed.fetch_add(1);
            }
        });
    // Every set is taken and answered, by the waiter or by a passer, until the waiter has its own.
    bool lost = false;
    for (int i = 0; !done && !lost; ++i) {
        ping->Set();
        lost = !pong->Wait(10000);
        EXPECT_FALSE(lost) << "a set was lost at round " << i;
    }
    if (lost) done = true, ping->Set();  // lets every thread end
    waiter.join();
    for (auto& t : passers) t.join();
    EXPECT_TRUE(done.load());
    EXPECT_GT(passed.load(), 0);
}
