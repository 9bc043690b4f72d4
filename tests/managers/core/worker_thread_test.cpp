/*
 * Checks when CWorkerThread calls its callback and how it pauses, fails and ends, on a fake clock
 * so that periods show as tick differences. A test hands a Probe to Start as the callback's
 * parameter, and Resume begins the calls. The worker's thread fills the probe while the test's
 * thread polls it, so the tick list is guarded by the probe's mutex. Probes are declared before
 * the workers that call them and so outlive them.
 */
#include "managers/core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/include/errors.h"
#include "platform/clock/clock.h"
#include "platform/com/runtime.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/eventually.h"

namespace {

using velmora::test::Eventually;

// The owner's object: records the fake clock's tick at every call; may throw on chosen calls.
struct Probe {
    // Must be set before Resume: Step uses it without a null check.
    velmora::clock::Clock* clock = nullptr;
    std::mutex mutex;
    std::vector<uint32_t> ticks;
    std::function<void(size_t call)> action;
    std::atomic<int> inside{0};
    std::atomic<int>* shared = nullptr;  // callbacks inside at once, across probes
    // Highest count seen in shared. Set it whenever shared is set, since Step tests only shared.
    std::atomic<int>* most = nullptr;

    size_t Count() {
        std::lock_guard lock(mutex);
        return ticks.size();
    }
    static void Step(void* parameter) {
        auto* self = static_cast<Probe*>(parameter);
        size_t call;
        {
            // Released before the action runs, so an action that blocks does not hold up Count.
            std::lock_guard lock(self->mutex);
            call = self->ticks.size();
            self->ticks.push_back(self->clock->TickCount());
        }
        if (self->shared) {
            const int now = ++*self->shared;
            int seen = self->most->load();
            // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
            // once the stored value is at least now.
            while (now > seen && !self->most->compare_exchange_weak(seen, now)) {
            }
            // Widens the window in which a second callback would be counted. The count drops again
            // before the action, so a throwing action cannot leave it raised.
            std::this_thread::yield();
            --*self->shared;
        }
        if (self->action) self->action(call);
    }
};

class WorkerThreadTest : public ::testing::Test {
protected:
    velmora::clock::FakeClock clock;
    // Declared after clock, so it is destroyed while the clock still exists.
    velmora::clock::ScopedDefault useClock{clock};
};

}  // namespace

TEST_F(WorkerThreadTest, AWorkerThatIsNeverResumedNeverCallsItsCallback) {
    Probe probe;
    probe.clock = &clock;
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &probe));
    EXPECT_EQ(worker.SetPeriod(1), kWorkerDefaultPeriodMs);
    worker.Pause();
    // Stop of a paused worker ends it without a call.
    worker.Stop();
    EXPECT_FALSE(worker.IsStarted());
    EXPECT_EQ(probe.Count(), 0u);
    worker.Stop();  // nothing to do
}

TEST_F(WorkerThreadTest, ResumeCallsAtOnceThenEveryPeriod) {
    Probe probe;
    probe.clock = &clock;
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &probe));
    EXPECT_EQ(worker.SetPeriod(20), kWorkerDefaultPeriodMs);
    const uint32_t start = clock.TickCount();
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return probe.Count() >= 3; }));
    worker.Pause();
    // Declared after the worker, so the mutex is free again before the worker is destroyed, and a
    // callback waiting for it can go on.
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.ticks[0], start);  // no sleep before the first call
    for (size_t i = 1; i < probe.ticks.size(); ++i) EXPECT_GE(probe.ticks[i] - probe.ticks[i - 1], 20u);
}

TEST_F(WorkerThreadTest, ASecondStartKeepsTheFirstAndAStartAfterStopBeginsAfresh) {
    Probe first, second;
    first.clock = second.clock = &clock;
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &first));
    const uint32_t id = worker.ThreadId();
    worker.SetPeriod(5);
    ASSERT_TRUE(worker.Start(&Probe::Step, &second));
    EXPECT_EQ(worker.ThreadId(), id);
    // SetPeriod returns the period it replaces: 5 here shows that the second Start did not restore
    // the default.
    EXPECT_EQ(worker.SetPeriod(5), 5u);
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return first.Count() >= 1; }));
    worker.Stop();
    EXPECT_EQ(second.Count(), 0u);

    ASSERT_TRUE(worker.Start(&Probe::Step, &second));
    EXPECT_EQ(worker.SetPeriod(7), kWorkerDefaultPeriodMs);
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return second.Count() >= 1; }));
    worker.Stop();
}

TEST_F(WorkerThreadTest, AThrowingCallbackIsCalledAgainAtOnce) {
    Probe thrower;
    thrower.clock = &clock;
    thrower.action = [](size_t call) {
        if (call == 0) throw std::runtime_error("first call fails");
    };
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &thrower));
    worker.SetPeriod(1000);
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return thrower.Count() >= 3; }));
    worker.Stop();
    std::lock_guard lock(thrower.mutex);
    // With a period of 1000 the calls come at T, T and T + 1000: only the call that succeeded is
    // followed by a sleep.
    EXPECT_EQ(thrower.ticks[1], thrower.ticks[0]);  // no period slept after the failed call
    EXPECT_EQ(thrower.ticks[2] - thrower.ticks[1], 1000u);
}

// What a failed call was doing is lost (a port's chunk read from its line): the failure is
// reported, never dropped unseen, memory refused as such (and counted for the process).
TEST_F(WorkerThreadTest, AFailedCallIsReportedNeverDroppedUnseen) {
    velmora::test::FakeErrorManager errors;
    // The count is for the whole process, so the test compares against a baseline; of the two
    // failures only the bad_alloc may add to it.
    const uint64_t refusals = velmora::com::MemoryRefusals();
    Probe thrower;
    thrower.clock = &clock;
    thrower.action = [](size_t call) {
        if (call == 0) throw std::bad_alloc();
        if (call == 1) throw std::runtime_error("the line went");
    };
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &thrower));
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return thrower.Count() >= 3; }));
    worker.Stop();
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, u"Failed in a memory allocation call");
    EXPECT_EQ(reports[0].hr, E_OUTOFMEMORY);
    EXPECT_EQ(reports[0].type, ULONG(velmora::framework::kTypeMemory));
    EXPECT_EQ(reports[1].message, u"the line went (Failed in method Execute())");
    EXPECT_EQ(velmora::com::MemoryRefusals(), refusals + 1);
}

TEST_F(WorkerThreadTest, CallbacksOfTheDeliverablesWorkersNeverOverlap) {
    std::atomic<int> inside{0}, most{0};
    Probe one, two;
    one.clock = two.clock = &clock;
    one.shared = two.shared = &inside;
    one.most = two.most = &most;
    one.action = [](size_t call) {
        // Calls 0, 7, 14 and so on throw. A turn not given up on a throw would keep the other
        // worker from reaching its 100 calls.
        if (call % 7 == 0) throw std::runtime_error("a failing call lets the other worker go on");
    };
    CWorkerThread a, b;
    ASSERT_TRUE(a.Start(&Probe::Step, &one));
    ASSERT_TRUE(b.Start(&Probe::Step, &two));
    a.SetPeriod(1);
    b.SetPeriod(1);
    a.Resume();
    b.Resume();
    ASSERT_TRUE(Eventually([&] { return one.Count() >= 100 && two.Count() >= 100; }));
    a.Stop();
    b.Stop();
    EXPECT_EQ(most.load(), 1);
}

// Stop gives up waiting after its limit on the clock; a callback that still runs finishes, and the
// thread ends on the state it kept, without calling again.
TEST_F(WorkerThreadTest, AStopThatCannotWaitLetsTheThreadFinishOnItsOwnState) {
    velmora::sync::Event entered(velmora::sync::ResetMode::kManual), release(velmora::sync::ResetMode::kManual);
    Probe probe;
    probe.clock = &clock;
    probe.action = [&](size_t) {
        entered.Set();
        release.Wait();
    };
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start(&Probe::Step, &probe));
    worker.Resume();
    // Stop must find the callback already running; otherwise it could end the worker without a
    // call.
    ASSERT_TRUE(entered.Wait(20000));
    // Taken before Stop, so that the end of the thread can still be awaited once the worker has
    // let go of it.
    auto state = worker.SharedState();
    auto stopped = std::async(std::launch::async, [&] { worker.Stop(); });
    // Stop blocks on its own thread while this one moves the clock 500 ms per poll, so its limit
    // passes without a real wait of that length.
    ASSERT_TRUE(Eventually([&] {
        clock.Advance(500);
        return stopped.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_FALSE(worker.IsStarted());
    release.Set();
    // The callback uses the probe and both events by reference, so the thread has to end before
    // they go out of scope.
    EXPECT_TRUE(state->m_endedEvent.Wait(20000));
    EXPECT_EQ(probe.Count(), 1u);
}
