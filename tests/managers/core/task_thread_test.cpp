#include "managers/core/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "tests/managers/core/eventually.h"
#include "platform/sync/sync.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/include/memory_report.h"
#include "tests/managers/core/fake_behavior.h"
#include "tools/allocations/refuse_allocations.h"

using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::sync::Event;
using velmora::sync::ResetMode;
using velmora::test::ExecuteCall;
using velmora::test::FakeBehavior;
using velmora::test::MakeBlocker;

namespace {

using velmora::test::Eventually;

std::vector<BYTE> TextBytes(std::u16string_view text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2 + 1, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

class TaskThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(thread.Start(u"Test", 0, 0x55, 0)); }
    void TearDown() override { thread.Stop(); }

    // Posts and waits until `behavior` has seen `calls` calls in all.
    void RunTask(std::u16string_view task, IUnknown* caller, FakeBehavior& behavior, size_t calls) {
        ASSERT_TRUE(thread.Post(task, caller));
        ASSERT_TRUE(Eventually([&] { return behavior.CallCount() >= calls; }));
        ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet(); }));
    }

    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock{clock};
    CTaskThread thread;
};

}  // namespace

TEST_F(TaskThreadTest, AStepsResultOneEndsTheChainAndTwoKeepsTheCaller) {
    auto ender = MakeObject<FakeBehavior>([](auto&&...) { return kExecuteEndChain; });
    auto keeper = MakeObject<FakeBehavior>([](auto&&...) { return kExecuteKeepCaller; });
    auto failer = MakeObject<FakeBehavior>([](auto&&...) { return E_FAIL; });
    auto plain = MakeObject<FakeBehavior>();
    auto posted = MakeObject<FakeBehavior>();
    thread.SetPause(40);

    auto ends = thread.SetTaskList(u"Ends");
    ends->AddEntry(ender.Get(), u"First");
    ends->AddEntry(plain.Get(), u"Never");
    auto keeps = thread.SetTaskList(u"Keeps");
    keeps->AddEntry(keeper.Get(), u"One");
    keeps->AddEntry(failer.Get(), u"Two");   // gets the posted caller: step one kept it
    keeps->AddEntry(plain.Get(), u"Three");  // failures do not end a chain; caller: the failer
    keeps->AddEntry(plain.Get(), u"Four");   // caller: the plain behaviour itself
    thread.FirstResume();

    const uint32_t before = clock.TickCount();
    RunTask(u"Ends", nullptr, *ender.Get(), 1);
    EXPECT_EQ(plain->CallCount(), 0u);
    EXPECT_EQ(ender->Calls()[0].caller, nullptr);
    EXPECT_EQ(ender->Calls()[0].hMainWindow, 0x55u);
    // The pause follows the chain.
    EXPECT_TRUE(Eventually([&] { return clock.TickCount() - before >= 40; }));

    RunTask(u"Keeps", posted->AsUnknown(), *plain.Get(), 2);
    EXPECT_EQ(keeper->Calls()[0].caller, posted->AsUnknown());
    EXPECT_EQ(failer->Calls()[0].caller, posted->AsUnknown());
    auto calls = plain->Calls();
    EXPECT_EQ(calls[0].method, u"Three");
    EXPECT_EQ(calls[0].caller, failer->AsUnknown());
    EXPECT_EQ(calls[1].method, u"Four");
    EXPECT_EQ(calls[1].caller, plain->AsUnknown());
}

TEST_F(TaskThreadTest, ParametersReplaceBothBuffersAndEmptyOnesKeepThem) {
    // The first step writes into buffer 1 and changes its size; the next step without parameters
    // sees that; a step with only a first parameter replaces both buffers.
    auto writer = MakeObject<FakeBehavior>([](FakeBehavior&, const ExecuteCall&, LONG* size1, BYTE* data1, LONG*, BYTE*) {
        if (data1 && *size1 >= 2) data1[0] = 'Z';
        *size1 = 2;
        return S_OK;
    });
    auto reader = MakeObject<FakeBehavior>();
    auto list = thread.SetTaskList(u"T");
    list->AddEntry(writer.Get(), u"Write", u"AB", u"CD");
    list->AddEntry(reader.Get(), u"Read");
    list->AddEntry(reader.Get(), u"Only1", u"X", nullptr);
    list->AddEntry(reader.Get(), u"Long", u"0123456789012345678901234567890123456789012345678901234567890", u"");
    thread.FirstResume();
    RunTask(u"T", nullptr, *reader.Get(), 3);

    auto w = writer->Calls();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].size1, 6);
    EXPECT_EQ(w[0].data1, TextBytes(u"AB"));
    EXPECT_EQ(w[0].data2, TextBytes(u"CD"));

    auto r = reader->Calls();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].size1, 2);
    EXPECT_EQ(r[0].data1[0], 'Z');
    EXPECT_EQ(r[0].size2, 6);
    EXPECT_EQ(r[1].size1, 4);
    EXPECT_EQ(r[1].data1, TextBytes(u"X"));
    EXPECT_EQ(r[1].size2, 2);
    EXPECT_EQ(r[1].data2, TextBytes(u""));
    // Texts longer than 49 characters are cut, never overrun.
    EXPECT_EQ(r[2].size1, 100);
    EXPECT_EQ(r[2].data1, TextBytes(u"0123456789012345678901234567890123456789012345678"));
}

namespace {
// A payload that counts how many of its kind are alive.
class CountedPayload : public CTaskPayload {
public:
    explicit CountedPayload(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) { ++live; }
    ~CountedPayload() override { --live; }
    std::span<const BYTE> Bytes() const override { return bytes_; }
    static inline std::atomic<int> live{0};

private:
    std::vector<BYTE> bytes_;
};
}  // namespace

// Each request that carries data hands its chain exactly its own bytes, however many wait behind
// it; the data goes when its request has run or has been dropped, and never reaches a later chain.
TEST_F(TaskThreadTest, ARequestsOwnDataReachesOnlyItsChain) {
    auto handler = MakeObject<FakeBehavior>();
    auto list = thread.SetTaskList(u"Handle");
    list->AddEntry(handler.Get(), u"First");
    list->AddEntry(handler.Get(), u"Second");
    for (char c : std::string("abc"))
        ASSERT_TRUE(thread.Post(u"Handle", nullptr, std::make_unique<CountedPayload>(std::vector<BYTE>{BYTE(c), 1, 2})));
    EXPECT_EQ(CountedPayload::live.load(), 3);
    thread.FirstResume();
    ASSERT_TRUE(Eventually([&] { return handler->CallCount() == 6; }));
    ASSERT_TRUE(Eventually([&] { return CountedPayload::live.load() == 0; }));
    const auto calls = handler->Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].size1, 3);
        EXPECT_EQ(calls[i].data1, (std::vector<BYTE>{BYTE("abc"[i / 2]), 1, 2, 0})) << i;
        EXPECT_EQ(calls[i].size2, 0);
    }
    // A plain request afterwards finds the buffers empty.
    RunTask(u"Handle", nullptr, *handler.Get(), 8);
    EXPECT_EQ(handler->Calls()[6].size1, 0);
    EXPECT_TRUE(handler->Calls()[6].data1.empty());

    // Dropped requests take their data with them.
    thread.Pause();
    ASSERT_TRUE(thread.Post(u"Handle", nullptr, std::make_unique<CountedPayload>(std::vector<BYTE>{1})));
    ASSERT_TRUE(thread.Post(u"Unknown", nullptr, std::make_unique<CountedPayload>(std::vector<BYTE>{2})));
    thread.Flush();
    EXPECT_EQ(CountedPayload::live.load(), 0);
    ASSERT_TRUE(thread.Post(u"Handle", nullptr, std::make_unique<CountedPayload>(std::vector<BYTE>{3})));
    thread.Stop();
    EXPECT_EQ(CountedPayload::live.load(), 0);
}

TEST_F(TaskThreadTest, AnUnknownTaskRunsNothingAndTheThreadGoesOn) {
    auto plain = MakeObject<FakeBehavior>();
    thread.SetTaskList(u"Known")->AddEntry(plain.Get(), u"Run");
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Unknown", nullptr));
    RunTask(u"Known", nullptr, *plain.Get(), 1);
    EXPECT_EQ(plain->CallCount(), 1u);
}

// A request that fails on the way (memory refused between a chain's steps, a marker that throws) is
// reported and dropped, and the thread goes on with the next: it is never ended by it.
TEST_F(TaskThreadTest, ARequestThatFailsOnTheWayIsReportedAndTheThreadGoesOn) {
    velmora::test::FakeErrorManager errors;
    auto failing = MakeObject<FakeBehavior>([](auto&&...) -> HRESULT { throw std::bad_alloc(); });
    auto plain = MakeObject<FakeBehavior>();
    thread.SetTaskList(u"Failing")->AddEntry(failing.Get(), u"Run");
    thread.SetTaskList(u"Known")->AddEntry(plain.Get(), u"Run");
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Failing", nullptr));
    ASSERT_TRUE(thread.PostAction([] { throw std::runtime_error("the marker failed"); }));
    RunTask(u"Known", nullptr, *plain.Get(), 1);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, u"Failed in a memory allocation call");
    EXPECT_EQ(reports[0].hr, E_OUTOFMEMORY);
    EXPECT_EQ(reports[1].message, u"the marker failed (Failed in method Execute())");
}

// Memory refused while the thread takes in its sources: reported, and the thread waits again, for
// them too; the source's count starts its task.
TEST_F(TaskThreadTest, MemoryRefusedWhileWaitingForASourceIsReportedAndTheThreadWaitsAgain) {
    velmora::test::FakeErrorManager errors;
    auto semaphore = std::make_shared<velmora::sync::Semaphore>(0, 1000);
    auto receive = MakeObject<FakeBehavior>();
    thread.SetTaskList(u"Receive")->AddEntry(receive.Get(), u"Run");
    thread.FirstResume();
    // The thread's ("Test") next allocation is refused: the sources it takes in when it wakes.
    const uint64_t refusedBefore = velmora::test::RefusedAllocations();
    velmora::test::RefuseOnThreads("Test", 1, 1);
    ASSERT_TRUE(thread.SetSources({{semaphore, u"Receive"}}));
    ASSERT_TRUE(Eventually([&] { return velmora::test::RefusedAllocations() > refusedBefore; }));
    velmora::test::RefuseOnThreads("", 0, 0);
    ASSERT_TRUE(semaphore->Release(1));
    ASSERT_TRUE(Eventually([&] { return receive->CallCount() == 1; }));
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet(); }));
    velmora::test::ExpectOneMemoryReport(errors, u"Failed in a memory allocation call");
}

TEST_F(TaskThreadTest, ATaskPostedOnceWaitsOnceAndAMarkerRunsInItsTurn) {
    // The chain takes whatever is new when it runs: posts that come while one waits are answered
    // by it. Other requests keep their places, and a marker runs after what was posted before it.
    std::vector<std::string> order;
    std::mutex orderLock;
    auto note = [&](std::string what) {
        std::lock_guard lock(orderLock);
        order.push_back(std::move(what));
    };
    auto drain = MakeObject<FakeBehavior>([&](auto&&...) {
        note("drain");
        return S_OK;
    });
    auto each = MakeObject<FakeBehavior>([&](auto&&...) {
        note("each");
        return S_OK;
    });
    thread.SetTaskList(u"Drain")->AddEntry(drain.Get(), u"Run");
    thread.SetTaskList(u"Each")->AddEntry(each.Get(), u"Run");
    // Not resumed yet: everything waits.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(thread.PostOnce(u"Drain"));
    ASSERT_TRUE(thread.Post(u"Each", nullptr));
    ASSERT_TRUE(thread.Post(u"Each", nullptr));
    ASSERT_TRUE(thread.PostAction([&] { note("marker"); }));
    ASSERT_TRUE(thread.PostOnce(u"Drain"));  // the waiting one stands for it
    EXPECT_EQ(thread.QueuedCount(), 4u);
    thread.FirstResume();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(orderLock);
        return order.size() == 4;
    }));
    ASSERT_TRUE(thread.PostOnce(u"Drain"));  // nothing waits now: a new request
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(orderLock);
        return order.size() == 5;
    }));
    // The chain that noted it ends before the behaviours and the order go.
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet(); }));
    EXPECT_EQ(drain->CallCount(), 2u);
    std::lock_guard lock(orderLock);
    EXPECT_EQ(order, (std::vector<std::string>{"drain", "each", "each", "marker", "drain"}));
}

TEST_F(TaskThreadTest, APacedHandOffGetsNoFurtherAheadThanOneWaitingRequest) {
    // A producer hands work to a chain that is slow. A hand-off that finds no request waiting goes
    // on at once, the chain running or not: a thread that keeps up never makes its producer wait.
    // One that joins the waiting request goes on only once that request has been taken, so one
    // request waits at most and the producer is never further ahead than the chain that runs and
    // that request.
    Event entered(ResetMode::kAuto), release(ResetMode::kAuto);
    std::atomic<int> begun{0};
    auto slow = MakeObject<FakeBehavior>([&](auto&&...) {
        ++begun;
        entered.Set();
        release.Wait();
        return S_OK;
    });
    thread.SetTaskList(u"Process")->AddEntry(slow.Get(), u"Run");
    thread.FirstResume();
    ASSERT_TRUE(thread.PostPaced(u"Process"));  // nothing waits: at once
    ASSERT_TRUE(entered.Wait(20000));           // chain 1 runs
    ASSERT_TRUE(thread.PostPaced(u"Process"));  // nothing waits while it runs: at once
    EXPECT_EQ(thread.QueuedCount(), 1u);

    // A hand-off now joins the waiting request: it returns once chain 2 has begun, not before.
    std::atomic<bool> handedOver{false};
    std::thread producer([&] {
        EXPECT_TRUE(thread.PostPaced(u"Process"));
        handedOver = true;
    });
    ASSERT_TRUE(Eventually([&] { return thread.WaitingHandOffs() == 1; }));  // it joined and waits
    EXPECT_FALSE(handedOver.load());
    EXPECT_EQ(thread.QueuedCount(), 1u);
    EXPECT_EQ(begun.load(), 1);
    release.Set();
    ASSERT_TRUE(entered.Wait(20000));  // chain 2 runs: it took the waiting request
    ASSERT_TRUE(Eventually([&] { return handedOver.load(); }));
    producer.join();
    EXPECT_EQ(thread.WaitingHandOffs(), 0u);
    EXPECT_EQ(thread.QueuedCount(), 0u);  // the joined post needed no request of its own
    release.Set();
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet() && thread.QueuedCount() == 0; }));
    EXPECT_EQ(begun.load(), 2);

    // A paused thread takes nothing: a hand-off joins the waiting request and does not wait.
    thread.Pause();
    ASSERT_TRUE(thread.PostPaced(u"Process"));
    ASSERT_TRUE(thread.PostPaced(u"Process"));
    EXPECT_EQ(thread.QueuedCount(), 1u);
    thread.Resume();
    ASSERT_TRUE(entered.Wait(20000));
    release.Set();
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet(); }));
}

TEST_F(TaskThreadTest, ASourcesCountsStartItsTaskOnTheThreadOnceForWhatCameWhileItRan) {
    // A port's semaphore counts its chunks; the thread waits for it beside its queue and runs the
    // port's task itself. Counts that come while the task runs stand for data the next run takes
    // at once: they make one run, behind what was queued meanwhile.
    auto semaphore = std::make_shared<velmora::sync::Semaphore>(0, 1000);
    Event entered(ResetMode::kAuto), release(ResetMode::kAuto);
    std::atomic<int> receives{0}, others{0};
    std::atomic<uint32_t> ranOn{0};
    auto receive = MakeObject<FakeBehavior>([&](auto&&...) {
        ranOn = velmora::sync::CurrentThreadId();
        ++receives;
        entered.Set();
        release.Wait();
        return S_OK;
    });
    auto other = MakeObject<FakeBehavior>([&](auto&&...) {
        ++others;
        return S_OK;
    });
    thread.SetTaskList(u"Receive")->AddEntry(receive.Get(), u"Run");
    thread.SetTaskList(u"Other")->AddEntry(other.Get(), u"Run");
    ASSERT_TRUE(thread.SetSources({{semaphore, u"Receive"}}));
    thread.FirstResume();

    ASSERT_TRUE(semaphore->Release(1));
    ASSERT_TRUE(entered.Wait(20000));
    EXPECT_EQ(ranOn.load(), thread.ThreadId());
    ASSERT_TRUE(semaphore->Release(5));
    ASSERT_TRUE(thread.Post(u"Other", nullptr));
    release.Set();
    ASSERT_TRUE(entered.Wait(20000));  // the second run, for all five
    EXPECT_EQ(others.load(), 1);       // queued before the counts were seen: it ran first
    release.Set();
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet() && thread.QueuedCount() == 0; }));
    EXPECT_FALSE(semaphore->Wait(0));  // every count taken
    EXPECT_EQ(receives.load(), 2);

    // Paused, the thread takes no count; resumed, it runs the task for what came meanwhile.
    thread.Pause();
    ASSERT_TRUE(semaphore->Release(3));
    thread.Resume();
    ASSERT_TRUE(entered.Wait(20000));
    release.Set();
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet() && thread.QueuedCount() == 0; }));
    EXPECT_EQ(receives.load(), 3);
    EXPECT_FALSE(semaphore->Wait(0));
}

TEST_F(TaskThreadTest, ASourceThatLeftTheListStartsNothingAndTheListHasALimit) {
    auto semaphore = std::make_shared<velmora::sync::Semaphore>(0, 10);
    std::atomic<int> receives{0};
    auto receive = MakeObject<FakeBehavior>([&](auto&&...) {
        ++receives;
        return S_OK;
    });
    thread.SetTaskList(u"Receive")->AddEntry(receive.Get(), u"Run");
    ASSERT_TRUE(thread.SetSources({{semaphore, u"Receive"}}));
    thread.FirstResume();
    ASSERT_TRUE(semaphore->Release(1));
    ASSERT_TRUE(Eventually([&] { return receives.load() == 1; }));

    // Replaced while the thread waits for it: a later count is left where it is.
    ASSERT_TRUE(thread.SetSources({}));
    ASSERT_TRUE(semaphore->Release(1));
    std::atomic<bool> marked{false};
    ASSERT_TRUE(thread.PostAction([&] { marked = true; }));
    ASSERT_TRUE(Eventually([&] { return marked.load(); }));
    EXPECT_TRUE(semaphore->Wait(0));
    EXPECT_EQ(receives.load(), 1);

    // One wait covers the queue and at most kMaximumTaskSources more; a longer list changes nothing.
    std::vector<CTaskSource> tooMany(kMaximumTaskSources + 1, CTaskSource{semaphore, u"Receive"});
    EXPECT_FALSE(thread.SetSources(tooMany));
    tooMany.pop_back();
    EXPECT_TRUE(thread.SetSources(tooMany));
    ASSERT_TRUE(semaphore->Release(1));
    ASSERT_TRUE(Eventually([&] { return receives.load() == 2; }));
}

TEST_F(TaskThreadTest, PauseAsksTheChainToEndWaitsForItAndASecondPauseReturnsAtOnce) {
    Event entered(ResetMode::kManual);
    std::atomic<bool> sawPauseRequest{false}, finish{false};
    auto looper = MakeObject<FakeBehavior>([&](FakeBehavior&, const ExecuteCall& call, auto&&...) {
        entered.Set();
        if (finish) return kExecuteEndChain;
        // A long chain that ends early when the engine passes the pause request.
        if (call.flags == 1) {
            sawPauseRequest = true;
            return kExecuteEndChain;
        }
        return S_OK;
    });
    auto list = thread.SetTaskList(u"Loop");
    for (int i = 0; i < 100000; ++i) list->AddEntry(looper.Get(), u"Step");
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Loop", nullptr));
    ASSERT_TRUE(entered.Wait(20000));
    thread.Pause();
    EXPECT_TRUE(thread.IsPaused());
    EXPECT_TRUE(sawPauseRequest);
    EXPECT_TRUE(thread.Data()->m_idleEvent.IsSet());
    thread.Pause();  // at once

    // Paused: a posted request waits until Resume.
    const size_t before = looper->CallCount();
    ASSERT_TRUE(thread.Post(u"Loop", nullptr));
    thread.Resume();
    EXPECT_FALSE(thread.IsPaused());
    EXPECT_TRUE(Eventually([&] { return looper->CallCount() > before; }));
    finish = true;
    thread.Stop();
}

TEST_F(TaskThreadTest, PauseGivesUpAfterItsTimeLimitOnTheClock) {
    Event entered(ResetMode::kManual), release(ResetMode::kManual);
    auto blocker = MakeBlocker(entered, release);
    thread.SetTaskList(u"Block")->AddEntry(blocker.Get(), u"Step");
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Block", nullptr));
    ASSERT_TRUE(entered.Wait(20000));

    auto paused = std::async(std::launch::async, [&] { thread.Pause(); });
    // The fake clock moves; Pause returns once the limit has passed on it, the chain still running.
    ASSERT_TRUE(Eventually([&] {
        clock.Advance(500);
        return paused.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_FALSE(thread.Data()->m_idleEvent.IsSet());
    release.Set();
    EXPECT_TRUE(Eventually([&] { return thread.Data()->m_idleEvent.IsSet(); }));
}

TEST_F(TaskThreadTest, ResetDropsWaitingRequestsAndEmptiesTheMap) {
    auto plain = MakeObject<FakeBehavior>();
    thread.SetTaskList(u"T")->AddEntry(plain.Get(), u"Run");
    // Not resumed yet: the requests wait in the queue.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(thread.Post(u"T", nullptr));
    EXPECT_TRUE(thread.Reset());
    EXPECT_TRUE(thread.Data()->Queue().IsEmpty());
    EXPECT_FALSE(thread.Data()->Queue().Semaphore().Wait(0));
    EXPECT_EQ(thread.TaskMap()->GetCount(), 0u);

    // Reloaded and started again, the thread runs the new tasks only.
    thread.SetTaskList(u"T")->AddEntry(plain.Get(), u"Again");
    thread.FirstResume();
    RunTask(u"T", nullptr, *plain.Get(), 1);
    ASSERT_EQ(plain->CallCount(), 1u);
    EXPECT_EQ(plain->Calls()[0].method, u"Again");
}

// A reset while a chain runs waits for the chain to end before anything the chain uses goes; the
// chain's later steps run on entries that are still alive (ASan sees any use of a freed one).
TEST_F(TaskThreadTest, ResetWhileAChainRunsNeverFreesWhatTheChainUses) {
    Event entered(ResetMode::kManual), release(ResetMode::kManual);
    auto blocker = MakeBlocker(entered, release);
    auto after = MakeObject<FakeBehavior>();
    auto list = thread.SetTaskList(u"Chain");
    list->AddEntry(blocker.Get(), u"Block");
    list->AddEntry(after.Get(), u"After", u"a parameter", nullptr);
    std::weak_ptr<CTaskList> watch = list;
    list.reset();
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Chain", nullptr));
    ASSERT_TRUE(entered.Wait(20000));

    auto reset = std::async(std::launch::async, [&] { return thread.Reset(); });
    // The reset has asked the chain to end early before the chain is let go; without that the
    // chain could end on its own before the reset began.
    ASSERT_TRUE(Eventually([&] { return thread.Data()->m_ucPauseRequest.load() == 1; }));
    // Well past a second on the clock the map is intact and the reset still waits.
    for (int i = 0; i < 15; ++i) {
        clock.Advance(100);
        EXPECT_NE(reset.wait_for(std::chrono::milliseconds(2)), std::future_status::ready);
    }
    EXPECT_EQ(thread.TaskMap()->GetCount(), 1u);
    release.Set();
    EXPECT_TRUE(reset.get());
    ASSERT_EQ(after->CallCount(), 1u);
    EXPECT_EQ(after->Calls()[0].method, u"After");
    EXPECT_EQ(after->Calls()[0].flags, 1u);  // the reset asked the chain to end early
    EXPECT_EQ(thread.TaskMap()->GetCount(), 0u);
    EXPECT_TRUE(watch.expired());
}

TEST_F(TaskThreadTest, AResetThatCannotWaitForTheChainChangesNothing) {
    Event entered(ResetMode::kManual), release(ResetMode::kManual);
    auto blocker = MakeBlocker(entered, release);
    thread.SetTaskList(u"Chain")->AddEntry(blocker.Get(), u"Block");
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Chain", nullptr));
    ASSERT_TRUE(entered.Wait(20000));

    auto reset = std::async(std::launch::async, [&] { return thread.Reset(); });
    ASSERT_TRUE(Eventually([&] {
        clock.Advance(500);
        return reset.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_FALSE(reset.get());
    EXPECT_EQ(thread.TaskMap()->GetCount(), 1u);
    release.Set();
    // The thread goes on taking requests.
    RunTask(u"Chain", nullptr, *blocker.Get(), 2);
}

TEST(TaskThread, StopOfAThreadThatWasNeverResumedEndsIt) {
    CTaskThread thread;
    ASSERT_TRUE(thread.Start(u"Never", 0, 0, 0));
    EXPECT_TRUE(thread.IsSuspended());
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.Post(u"T", nullptr));
    thread.Stop();  // nothing to do
}

TEST(TaskThread, ALatchedRunEventIsNeverReset) {
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock(clock);
    CTaskThread thread;
    ASSERT_TRUE(thread.Start(u"Latched", 1, 0, 1));
    EXPECT_TRUE(thread.Data()->m_runEvent.IsSet());
    thread.FirstResume();
    thread.Pause();
    EXPECT_TRUE(thread.Data()->m_runEvent.IsSet());
    thread.Stop();
}

TEST(TaskQueue, PostAndFlushKeepTheCountWithTheRequests) {
    CTaskQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop().m_strTask, u"");
    EXPECT_TRUE(queue.Post({u"A", nullptr}));
    EXPECT_TRUE(queue.Post({u"B", nullptr}));
    EXPECT_EQ(queue.Pop().m_strTask, u"A");
    ASSERT_TRUE(queue.Semaphore().Wait(0));
    queue.Flush();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Semaphore().Wait(0));
}

TEST(TaskQueue, AFullQueueRefusesFurtherRequests) {
    CTaskQueue queue;
    for (int32_t i = 0; i < kTaskQueueMaximum; ++i) ASSERT_TRUE(queue.Post({u"T", nullptr}));
    EXPECT_FALSE(queue.Post({u"T", nullptr}));
    queue.Flush();
    EXPECT_TRUE(queue.Post({u"T", nullptr}));
}

TEST(TaskThreadData, SetBuffersAddsAZeroByteAndLeavesEmptyBuffersNull) {
    CTaskThreadData data;
    const BYTE bytes[] = {1, 2, 3};
    data.SetBuffers(3, bytes, 0, bytes);
    ASSERT_NE(data.m_pData1, nullptr);
    EXPECT_EQ(data.m_lSize1, 3);
    EXPECT_EQ(data.m_pData1[2], 3);
    EXPECT_EQ(data.m_pData1[3], 0);
    EXPECT_EQ(data.m_pData2, nullptr);
    EXPECT_EQ(data.m_lSize2, 0);
}

// Stop gives up waiting after its limit on the clock; the thread that still runs keeps what it
// uses until it ends.
TEST(TaskThread, AStopThatCannotWaitLetsTheThreadFinishOnItsOwnData) {
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock(clock);
    Event entered(ResetMode::kManual), release(ResetMode::kManual);
    auto blocker = MakeBlocker(entered, release);
    auto after = MakeObject<FakeBehavior>();
    CTaskThread thread;
    ASSERT_TRUE(thread.Start(u"Stuck", 0, 0, 0));
    auto list = thread.SetTaskList(u"Chain");
    list->AddEntry(blocker.Get(), u"Block");
    list->AddEntry(after.Get(), u"After", u"text", nullptr);
    list.reset();
    thread.FirstResume();
    ASSERT_TRUE(thread.Post(u"Chain", nullptr));
    ASSERT_TRUE(entered.Wait(20000));

    auto data = thread.SharedData();
    auto stopped = std::async(std::launch::async, [&] { thread.Stop(); });
    ASSERT_TRUE(Eventually([&] {
        clock.Advance(500);
        return stopped.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    }));
    EXPECT_FALSE(thread.IsStarted());
    release.Set();
    // The chain goes on to its second step on the data the thread kept.
    EXPECT_TRUE(data->m_endedEvent.Wait(20000));
    ASSERT_EQ(after->CallCount(), 1u);
    EXPECT_EQ(after->Calls()[0].size1, 10);
}
