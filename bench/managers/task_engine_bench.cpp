// Requests per second through one task thread: each request runs a chain of steps through the
// behaviour entries (and the deliverable's Execute lock), as the device manager's task thread runs
// the port, device and hand-on steps for every chunk of received bytes.
//
// And what a hand-off costs at an instrument's pace: a request handed along a row of task threads,
// each asleep until it comes, as an ensemble goes from the device manager to the runtime and
// user-interface managers; the process's processor time and wake-ups per request, with no work in
// the steps. Set beside a live transect's figure per ensemble, the row's cost per thread says how
// much of it the hand-offs alone take on this machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/process_usage.h"
#include "managers/core/task_thread.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

namespace {

// A step that counts its calls; the last step of a chain signals when the wanted count is reached.
class CountingStep : public velmora::com::Object<IBehavior> {
public:
    HRESULT Execute(LPWSTR, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override {
        if (++calls == target) done.Set();
        return S_OK;
    }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG) override { return S_OK; }
    HRESULT GetID(int*) override { return S_OK; }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    std::atomic<int64_t> calls{0};
    std::atomic<int64_t> target{-1};
    velmora::sync::Event done{velmora::sync::ResetMode::kAuto};
};

void BM_TaskThreadRequests(benchmark::State& state) {
    const auto steps = static_cast<int>(state.range(0));
    auto first = velmora::com::MakeObject<CountingStep>();
    auto last = velmora::com::MakeObject<CountingStep>();
    CTaskThread thread;
    thread.Start(u"Bench", 0, 0, 0);
    auto list = thread.SetTaskList(u"Receive");
    for (int i = 0; i + 1 < steps; ++i) list->AddEntry(first.Get(), u"ProcessRxData", u"with a parameter", nullptr);
    list->AddEntry(last.Get(), u"SetTask");
    thread.FirstResume();

    constexpr int kBatch = 1000;
    for (auto _ : state) {
        last->target = last->calls + kBatch;
        for (int i = 0; i < kBatch; ++i) thread.Post(u"Receive", nullptr);
        last->done.Wait();
    }
    thread.Stop();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TaskThreadRequests)->Arg(1)->Arg(3)->Arg(8)->UseRealTime();

// A request every 10 ms handed along a row of `threads` task threads; the last one wakes the
// poster. With no thread, the poster only wakes at its pace: the row's own cost is the difference.
// The requests are markers, which run without the deliverable's Execute lock: each manager of the
// program is a deliverable of its own, so its hand-on step never waits for the one before.
void BM_PacedHandOffCpu(benchmark::State& state) {
    const auto threads = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<CTaskThread>> row;
    for (size_t i = 0; i < threads; ++i) {
        row.push_back(std::make_unique<CTaskThread>());
        row.back()->Start(u"Bench", 0, 0, 0);
        row.back()->FirstResume();
    }
    velmora::sync::Event done{velmora::sync::ResetMode::kAuto};
    // What thread i runs: it hands on to the next, the last wakes the poster.
    std::vector<std::function<void()>> hands(threads);
    for (size_t i = threads; i-- > 0;) {
        if (i + 1 == threads) hands[i] = [&done] { done.Set(); };
        else hands[i] = [&row, &hands, i] { row[i + 1]->PostAction(hands[i + 1]); };
    }

    constexpr auto kPace = std::chrono::milliseconds(10);
    auto tick = std::chrono::steady_clock::now();
    const double cpu0 = velmora::bench::ProcessCpuSeconds();
    const long switches0 = velmora::bench::ProcessWakeUps();
    for (auto _ : state) {
        std::this_thread::sleep_until(tick += kPace);
        if (threads == 0) continue;
        row.front()->PostAction(hands.front());
        done.Wait();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["cpu_us_per_request"] = 1e6 * (velmora::bench::ProcessCpuSeconds() - cpu0) / rounds;
    state.counters["wake_ups_per_request"] = static_cast<double>(velmora::bench::ProcessWakeUps() - switches0) / rounds;
    for (auto& thread : row) thread->Stop();
}
BENCHMARK(BM_PacedHandOffCpu)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Iterations(100)->UseRealTime();

}  // namespace
