// Ensembles per second through the two discharge behaviours, each ensemble taken from a queue of
// the message store, decoded, computed and published, as the runtime manager's task runs them.
// The components come from the build tree's registrations.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/discharge/behaviours/flow_fixture.h"

namespace {

using namespace velmora;
using namespace velmora::test;

void Behaviour(benchmark::State& state, const char16_t* progId, const char16_t* type, int publications) {
    setenv("VELMORA_ROOT", VELMORA_BUILD_ROOT, 1);
    auto app = com::MakeObject<FakeAppManager>();
    std::vector<std::u16string> outs = {u"BenchQ"};
    if (publications > 1) outs.push_back(u"BenchRaw");
    const std::u16string in = u"BenchIn";
    com::ComPtr<IBehavior> b = MakeBehaviour(progId, app.Get(), type, in, outs, u"Queue");
    if (!b) {
        state.SkipWithError("the discharge components are not registered in the build root");
        return;
    }
    const int cells = static_cast<int>(state.range(0));
    std::vector<std::vector<uint8_t>> ensembles;
    for (uint32_t n = 1; n <= 600; ++n) {
        EnsembleSpec s = RiverEnsemble(n, static_cast<uint8_t>(cells), 150, 700);
        s.cellLength = 10;
        s.btRangeCm = {1000, 1000, 1000, 1000};
        ensembles.push_back(BuildEnsemble(s));
    }
    size_t i = 0;
    for (auto _ : state) {
        Post(app->store, in, ensembles[i++ % ensembles.size()]);
        benchmark::DoNotOptimize(Invoke(b.Get(), u"ProcessEnsemble"));
    }
    state.counters["ensembles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void MovingBoat(benchmark::State& state) { Behaviour(state, u"FlowCalc.Discharge2.1", u"Discharge Component", 1); }
void SectionBySection(benchmark::State& state) {
    Behaviour(state, u"FlowCalc.SectionDischarge.1", u"SectionDischarge Component", 2);
}
BENCHMARK(MovingBoat)->Arg(30)->Arg(80);
BENCHMARK(SectionBySection)->Arg(30)->Arg(80);

}  // namespace
