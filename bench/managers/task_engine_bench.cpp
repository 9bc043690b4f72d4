// Requests per second through one task thread: each request runs a chain of steps through the
// behaviour entries (and the deliverable's Execute lock), as the device manager's task thread runs
// the port, device and hand-on steps for every chunk of received bytes.
#include <benchmark/benchmark.h>

#include <atomic>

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

}  // namespace
