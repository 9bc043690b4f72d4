// Ensembles per second through the moving-boat discharge engine, for a typical river ensemble
// (40 cells) and a deep one (132 cells).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "discharge/engine/discharge_engine.h"

namespace {

// One engine and one ensemble serve the whole run: the profile is built once outside the timed
// loop, and each iteration changes just the number and time before calling Process.
void EngineEnsembles(benchmark::State& state) {
    const int bins = static_cast<int>(state.range(0));
    const double binLength = 0.25, depth = bins * binLength + 1.5;
    std::vector<double> depths(bins), east(bins), north(bins);
    for (int i = 0; i < bins; ++i) {
        depths[i] = 0.6 + i * binLength;
        east[i] = 0.05 * std::sin(i);
        // The deepest bin lies 1.15 above the bed whatever the bin count, so the base of the power
        // stays positive.
        north[i] = 0.8 * std::pow((depth - depths[i]) / depth, 1.0 / 6.0);
    }
    velmora::discharge::DischargeEngine engine;
    DischargeProcessingParamsType p = engine.Params();
    p.m_sTopQMethod = 2;
    p.m_sBotQMethod = 2;
    engine.SetParams(p);
    velmora::discharge::DischargeEngine::Ensemble e;
    e.bins = static_cast<int16_t>(bins);
    e.riverDepth = depth;
    e.eastShip = 1.2;
    e.northShip = 0.2;
    // With 40 bins this is 10.81, below the last bin at 10.35; with 132 it is 32.43, so the four
    // deepest bins lie beyond it.
    e.sideLobe = depth * 0.94;
    e.binLength = binLength;
    e.binDepths = depths.data();
    e.eastWater = east.data();
    e.northWater = north.data();
    uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        e.number = n;
        // Time advances one second per ensemble; n = 3600 wraps to 0:00, as the hour is never set.
        e.time.wSecond = static_cast<uint16_t>(n % 60);
        e.time.wMinute = static_cast<uint16_t>(n / 60 % 60);
        benchmark::DoNotOptimize(engine.Process(e));
    }
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EngineEnsembles)->Arg(40)->Arg(132);

}  // namespace
