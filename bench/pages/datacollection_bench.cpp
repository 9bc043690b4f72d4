// The DataCollection page under a live transect in the real program (offscreen), the instrument
// simulator streaming the recorded river transect again and again on a pseudo-terminal:
//   1. latency: from the moment the simulator has written an ensemble's last byte to the moment the
//      page's values show the result of that ensemble (median, 99th percentile, maximum), over
//      at least 1000 ensembles at 25 ensembles per second, each matched to its own writing by its
//      ensemble number (the simulator numbers on, pass after pass); with fewer matched it prints no
//      figure and fails;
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
#include <map>
#include <mutex>
#include <vector>

#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "platform/ui/application.h"
#include "tests/pages/transect/datacollection/program_rig.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;
using Steady = std::chrono::steady_clock;

namespace {

// The fewest ensembles a latency figure is made of.
constexpr size_t kMinimumEnsembles = 1000;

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
    const size_t wanted = std::max<size_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1200, kMinimumEnsembles);
    const int cpuSeconds = argc > 2 ? std::atoi(argv[2]) : 30;

    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) {
        std::printf("the shared recordings are absent\n");
        return 0;
    }
    // When each ensemble (by its number: the simulator numbers on, pass after pass) was written;
    // filled on the simulator's thread, so it outlives the rig.
    std::mutex mutex;
    std::map<uint32_t, Steady::time_point> sent;
    ProgramRig rig;
    simulator::StreamOptions stream;
    stream.pingIntervalMs = 40;
    if (!rig.Start(std::make_unique<simulator::RecordedEnsembles>(*ensembles, true), stream)) {
        std::printf("the program did not start: %s\n", rig.Failure().c_str());
        return 1;
    }
    rig.Simulator().OnEnsembleNumberSent([&](uint64_t, uint32_t number) {
        const auto now = Steady::now();
        std::lock_guard lock(mutex);
        sent[number] = now;
    });

    CDataCollectionPage& page = rig.Page();
    rig.TapTransect(EdgeEntry{0, 10.0f, 0.0f});
    if (!ProgramRig::PumpUntil([&] { return page.Flow().State() == kInTransect; })) {
        std::printf("the transect did not start (state %u)\n", page.Flow().State());
        return 1;
    }

    // 1. Latency: each change of the page's result is matched to the writing of its ensemble, by the
    // ensemble's number. Results that came together show as one: the older ones are counted.
    std::vector<std::pair<uint32_t, Steady::time_point>> shown;  // ensemble number, when shown
    uint32_t seenEnsembles = page.Values().Result().m_ulEnsembles, firstEnsembles = seenEnsembles;
    const auto matchedSoFar = [&] {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [&](const auto& s) {
            const auto it = sent.find(s.first);
            return it != sent.end() && it->second <= s.second;
        }));
    };
    QTimer keepAlive;
    keepAlive.start(50);
    const auto limit = Steady::now() + std::chrono::milliseconds(stream.pingIntervalMs) * wanted * 3;
    while (Steady::now() < limit && (shown.size() < wanted || matchedSoFar() < wanted)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const S_DISCHARGE_RESULT result = page.Values().Result();
        if (result.m_ulEnsembles == seenEnsembles) continue;
        seenEnsembles = result.m_ulEnsembles;
        shown.emplace_back(result.m_ulEnsembleNumber, Steady::now());
    }
    keepAlive.stop();
    std::vector<double> latencies;
    size_t unmatched = 0, early = 0;
    {
        std::lock_guard lock(mutex);
        for (const auto& [number, when] : shown) {
            const auto match = sent.find(number);
            if (match == sent.end()) {
                ++unmatched;  // a number the simulator never wrote
            } else if (match->second > when) {
                ++early;  // shown before the simulator's write call had returned
            } else {
                latencies.push_back(std::chrono::duration<double, std::milli>(when - match->second).count());
            }
        }
    }
    const size_t results = seenEnsembles - firstEnsembles;
    std::printf(
        "ensemble written -> page values updated, at %.0f/s: %zu results, %zu of them shown one by one, %zu "
        "matched by number (%zu unmatched, %zu shown before the write returned), %zu came with a newer one\n",
        1000.0 / stream.pingIntervalMs, results, shown.size(), latencies.size(), unmatched, early,
        results - std::min(results, shown.size()));
    if (latencies.size() < kMinimumEnsembles) {
        std::printf("datacollection_bench: only %zu ensembles matched, fewer than the %zu a figure needs: no figure\n",
                    latencies.size(), kMinimumEnsembles);
        return 1;
    }
    std::printf("  median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms over %zu ensembles\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0), latencies.size());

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
