// The registry file as the operator may leave it: a million lines the reader does not understand
// (15 MB) among the program's keys. Reading it is what every start of every program of the device
// root does first; writing it back what every change does.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/registry/store_text.h"

namespace {

namespace reg = velmora::registry::detail;

std::string MillionLines(int64_t lines) {
    std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]\n\"Schema\"=sz:\"\\\\Windows\\\\\"\n";
    for (int64_t i = 0; i < lines; ++i) text += "no value " + std::to_string(i % 100000) + "\n";
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts]\n\"COM3\"=sz:\"/dev/ttyUSB5\"\n";
    return text;
}

void ReadLinesNotUnderstood(benchmark::State& state) {
    const std::string text = MillionLines(state.range(0));
    for (auto _ : state) {
        reg::Findings findings;
        benchmark::DoNotOptimize(reg::Parse(text, &findings));
        if (findings.count != static_cast<size_t>(state.range(0))) state.SkipWithError("lines miscounted");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ReadLinesNotUnderstood)->Arg(1000000)->Unit(benchmark::kMillisecond);

void WriteLinesNotUnderstood(benchmark::State& state) {
    const reg::Tree tree = reg::Parse(MillionLines(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(reg::Serialize(tree));
}
BENCHMARK(WriteLinesNotUnderstood)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
