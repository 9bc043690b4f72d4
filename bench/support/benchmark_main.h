// The main of a Google Benchmark program whose files go into a scratch folder of the run's own
// (scratch_folder.h): `int main(int argc, char** argv) { return velmora::bench::BenchmarkMain(argc, argv); }`.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/scratch_folder.h"

namespace velmora::bench {

inline int BenchmarkMain(int argc, char** argv) {
    ScratchFolder scratch;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace velmora::bench
