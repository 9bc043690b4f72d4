// The message store on the live path: a producer publishing chunks to a full list of the default
// size, and a reader taking a copy of the newest message (an ensemble of typical size).
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/store/memory_manager.h"

namespace {

void PublishToFullList(benchmark::State& state) {
    CMemoryManager store;
    store.CreateMessageArray(u"List", u"RxData", 100);
    const std::vector<BYTE> chunk(static_cast<size_t>(state.range(0)), 0x7F);
    for (auto _ : state) {
        auto m = velmora::store::MakeMessage(chunk.data(), static_cast<ULONG>(chunk.size()));
        if (store.AddMessage(u"RxData", m.get())) m.release();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PublishToFullList)->Arg(64)->Arg(1024);

void CopyNewest(benchmark::State& state) {
    CMemoryManager store;
    store.CreateMessageArray(u"List", u"Ensembles", 100);
    const std::vector<BYTE> ensemble(static_cast<size_t>(state.range(0)), 0x11);
    for (int i = 0; i < 100; ++i)
        store.AddMessage(u"Ensembles",
                         velmora::store::MakeMessage(ensemble.data(), static_cast<ULONG>(ensemble.size())).release());
    for (auto _ : state) {
        auto copy = store.CopyLastMessage(u"Ensembles");
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CopyNewest)->Arg(1500)->Arg(6000);

}  // namespace
