// The serial link under the port behaviour: how long an ensemble takes from the simulator's write
// to a driver that is read every millisecond (as the receive worker does), and what reading an
// idle line every millisecond costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/support/benchmark_main.h"
#include "bench/support/process_usage.h"
#include "link/serial/serial_port.h"
#include "platform/serial/ports.h"
#include "tools/simulator/pty_simulator.h"

namespace {

namespace sim = velmora::simulator;
using Steady = std::chrono::steady_clock;

constexpr int kPort = 9;

// A device root of its own (in the run's scratch folder), so that the port mapping goes to a fresh
// registry; removed at exit.
struct FreshRoot {
    FreshRoot() {
        std::string dir = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        ::setenv("VELMORA_ROOT", dir.c_str(), 1);
        path = dir;
    }
    ~FreshRoot() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void UseFreshRoot() {
    static FreshRoot root;
}

struct Link {
    std::unique_ptr<sim::PtySimulator> simulator;
    velmora::com::ComPtr<velmora::link::CSerialPort> driver;
};

Link OpenLink(sim::StreamOptions stream) {
    UseFreshRoot();
    Link link;
    link.simulator = sim::PtySimulator::Start({}, stream, std::make_unique<sim::SyntheticEnsembles>());
    if (!link.simulator || !velmora::serial::MapPort(kPort, link.simulator->DevicePath())) return {};
    link.driver = velmora::com::MakeObject<velmora::link::CSerialPort>();
    S_SERIAL_PORT_CONFIG config{};
    config.m_dwPort = kPort;
    config.m_dwBaudRate = 115200;
    config.m_ucDataBits = 8;
    if (!link.driver || link.driver->Open(sizeof config, reinterpret_cast<BYTE*>(&config), 0) != S_OK) return {};
    return link;
}

// One receive step: what the driver has, freed as the port behaviour frees it.
LONG ReadOnce(velmora::link::CSerialPort& driver) {
    LONG n = 0;
    BYTE* block = nullptr;
    driver.Read(1024, &n, &block);
    CoTaskMemFree(block);
    return n;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_EnsembleLatency(benchmark::State& state) {
    // When each ensemble was written: filled on the simulator's thread, so it outlives the link.
    constexpr size_t kMost = 1 << 16;
    auto written = std::make_unique<std::array<std::atomic<int64_t>, kMost>>();
    auto link = OpenLink({.pingIntervalMs = 10});
    if (!link.driver) {
        state.SkipWithError("no link");
        return;
    }
    const auto size = static_cast<uint64_t>(sim::SyntheticEnsembles().Next()->size());
    link.simulator->OnEnsembleSent([&](uint64_t k) {
        if (k < kMost) (*written)[k] = Steady::now().time_since_epoch().count();
    });
    link.simulator->StartPinging();

    std::vector<double> latencies;
    uint64_t bytes = 0;
    uint64_t next = 1;
    for (auto _ : state) {
        while (bytes < next * size) {
            const LONG n = ReadOnce(*link.driver.Get());
            if (n > 0) bytes += static_cast<uint64_t>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto arrived = Steady::now().time_since_epoch().count();
        while (next < kMost && (*written)[next] == 0) std::this_thread::yield();
        if (next < kMost) latencies.push_back(std::max<double>(0, double(arrived - (*written)[next]) / 1e3));
        ++next;
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["ensemble_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EnsembleLatency)->Iterations(300)->Unit(benchmark::kMillisecond);

// The receive worker's polling of an idle line: one read each millisecond, nothing arriving.
void BM_IdleLinkCpu(benchmark::State& state) {
    auto link = OpenLink({});
    if (!link.driver) {
        state.SkipWithError("no link");
        return;
    }
    const double cpuBefore = velmora::bench::ProcessCpuSeconds();
    const auto wallBefore = Steady::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadOnce(*link.driver.Get()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = std::chrono::duration<double>(Steady::now() - wallBefore).count();
    state.counters["cpu_percent"] = 100.0 * (velmora::bench::ProcessCpuSeconds() - cpuBefore) / wall;
}
BENCHMARK(BM_IdleLinkCpu)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return velmora::bench::BenchmarkMain(argc, argv); }
