// The DataCollection page under a live transect in the real program (offscreen), the instrument
// simulator streaming the recorded river transect again and again on a pseudo-terminal:
//   1. latency: from the moment the simulator has written an ensemble's last byte to the moment the
//      page's values show the result of that ensemble (median, 99th percentile, maximum), over
//      at least 1000 ensembles at 25 ensembles per second;
//   2. CPU: the process's processor time over wall time while the transect streams at 2 ensembles
//      per second, with the value boxes and with the velocity graph. The simulator runs in the
//      same process; its share (a write every half second) is part of the figure.
//
//     datacollection_bench [ensembles] [cpu seconds]     (default 1200 and 30)
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "pages/transect/datacollection/datacollection_ids.h"
#include "platform/ui/application.h"
#include "tests/pages/transect/datacollection/program_rig.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;
using Steady = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Serves the GUI thread for a while, sleeping between events.
void Serve(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

// The CPU share while the page serves a transect at the simulator's current pace.
double CpuShare(std::chrono::seconds span) {
    Serve(std::chrono::seconds(2));  // settle at the new pace
    const double cpu0 = CpuSeconds();
    const auto wall0 = Steady::now();
    Serve(span);
    const double wall = std::chrono::duration<double>(Steady::now() - wall0).count();
    return 100.0 * (CpuSeconds() - cpu0) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application application(argc, argv);
    const size_t wanted = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1200;
    const int cpuSeconds = argc > 2 ? std::atoi(argv[2]) : 30;

    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) {
        std::printf("the shared recordings are absent\n");
        return 0;
    }
    std::vector<uint32_t> numbers;
    for (const auto& e : *ensembles) numbers.push_back(ProgramRig::EnsembleNumberOf(e));

    // When each ensemble (by its number) was written; filled on the simulator's thread, so it
    // outlives the rig.
    std::mutex mutex;
    std::vector<std::pair<uint32_t, Steady::time_point>> sent;
    ProgramRig rig;
    simulator::StreamOptions stream;
    stream.pingIntervalMs = 40;
    if (!rig.Start(std::make_unique<simulator::RecordedEnsembles>(*ensembles, true), stream)) {
        std::printf("the program did not start: %s\n", rig.Failure().c_str());
        return 1;
    }
    rig.Simulator().OnEnsembleSent([&](uint64_t count) {
        const auto now = Steady::now();
        std::lock_guard lock(mutex);
        sent.emplace_back(numbers[(count - 1) % numbers.size()], now);
    });

    CDataCollectionPage& page = rig.Page();
    rig.TapTransect(EdgeEntry{0, 10.0f, 0.0f});
    if (!ProgramRig::PumpUntil([&] { return page.Flow().State() == kInTransect; })) {
        std::printf("the transect did not start (state %u)\n", page.Flow().State());
        return 1;
    }

    // 1. Latency: each change of the page's result is matched to the last writing of its ensemble.
    std::vector<double> latencies;
    size_t unmatched = 0, early = 0;
    const double loopMs = static_cast<double>(stream.pingIntervalMs) * static_cast<double>(numbers.size());
    uint32_t seenEnsembles = page.Values().Result().m_ulEnsembles;
    QTimer keepAlive;
    keepAlive.start(50);
    const auto limit = Steady::now() + std::chrono::milliseconds(stream.pingIntervalMs) * wanted * 3;
    while (latencies.size() < wanted && Steady::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const S_DISCHARGE_RESULT result = page.Values().Result();
        if (result.m_ulEnsembles == seenEnsembles) continue;
        const auto now = Steady::now();
        seenEnsembles = result.m_ulEnsembles;
        std::lock_guard lock(mutex);
        const auto match = std::find_if(sent.rbegin(), sent.rend(),
                                        [&](const auto& s) { return s.first == result.m_ulEnsembleNumber; });
        if (match == sent.rend()) {
            ++unmatched;
            continue;
        }
        // The recording repeats its numbers every loop: a match a loop old means the result came
        // before the simulator's write call had returned (and marked the ensemble written).
        const double latency = std::chrono::duration<double, std::milli>(now - match->second).count();
        if (latency > loopMs / 2) {
            ++early;
            continue;
        }
        latencies.push_back(latency);
    }
    keepAlive.stop();
    if (latencies.empty()) {
        std::printf("no result reached the page\n");
        return 1;
    }
    std::printf("ensemble written -> page values updated, %zu ensembles at %.0f/s (%zu unmatched, %zu before the"
                " write returned):\n",
                latencies.size(), 1000.0 / stream.pingIntervalMs, unmatched, early);
    std::printf("  median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.99), Percentile(latencies, 1.0));

    // 2. CPU at 2 ensembles per second.
    rig.Simulator().SetPingInterval(500);
    const double digits = CpuShare(std::chrono::seconds(cpuSeconds));
    page.OnMenuCommand(datacollection::kCmdVelMagnitude);
    const double graph = CpuShare(std::chrono::seconds(cpuSeconds));
    std::printf("CPU at 2 ensembles/s over %d s: %.1f %% with the value boxes, %.1f %% with the velocity graph\n",
                cpuSeconds, digits, graph);
    std::fflush(stdout);
    return 0;
}
