// The DataCollection page under a live transect in the real program (offscreen), the instrument
// simulator streaming the recorded river transect again and again on a pseudo-terminal:
//   1. latency: from the moment the simulator has written an ensemble's last byte to the moment the
//      page's values show the result of that ensemble (median, 99th percentile, maximum), over
//      at least 1000 ensembles at 25 ensembles per second, each matched to its own writing by its
//      ensemble number (the simulator numbers on, pass after pass); with fewer matched it prints no
//      figure and fails. Every ensemble written meanwhile is accounted for: each must reach the
//      page's results (those that come together with a newer one are shown as one, and counted),
//      and one that never does gives no figure at all and fails;
//   2. CPU: the process's processor time over wall time while the transect streams at 2 ensembles
//      per second, with the value boxes and with the velocity graph. The simulator runs in the
//      same process; its share (a write every half second) is part of the figure.
//
//     datacollection_bench [ensembles] [cpu seconds] [--line-errors N]     (default 1200 and 30;
//     0 cpu seconds leaves the CPU part out)
//
// --line-errors N plants N line errors, spread over the latency run (one byte of an ensemble
// changed on its way, as a noisy cable does): each is a written ensemble that never arrives.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/support/arguments.h"
#include "bench/support/process_usage.h"
#include "bench/support/scratch_folder.h"
#include "framework/store/memory_manager.h"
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
    const double cpu0 = velmora::bench::ProcessCpuSeconds();
    const auto wall0 = Steady::now();
    Serve(span);
    const double wall = std::chrono::duration<double>(Steady::now() - wall0).count();
    return 100.0 * (velmora::bench::ProcessCpuSeconds() - cpu0) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments =
        bench::ParseArguments(argc, argv, 2, "datacollection_bench [ensembles] [cpu seconds] [--line-errors N]");
    if (!arguments) return 2;
    const uint32_t lineErrors = arguments->lineErrors;
    bench::ScratchFolder scratch;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application application(argc, argv);
    const size_t wanted = std::max(static_cast<size_t>(arguments->Number(0, 1200)), kMinimumEnsembles);
    const int cpuSeconds = static_cast<int>(arguments->Number(1, 30));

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

    // Every result the discharge publishes for the page, by its ensemble's number: what reached the
    // page, one by one or together with a newer one. The ensembles written after the newest result
    // published before the run are the ones to account for.
    CMemoryManager store;
    ULONG resultsSeen = store.GetLastMsgIdentifier(u"DischargeResults");
    std::set<uint32_t> reached;
    const auto numberOf = [&](ULONG id) -> std::optional<uint32_t> {
        const auto message = store.CopyMessageById(u"DischargeResults", id);
        if (!message || message->m_ulSize < sizeof(S_DISCHARGE_RESULT)) return std::nullopt;
        S_DISCHARGE_RESULT result;
        std::memcpy(&result, message->m_pData, sizeof result);
        return result.m_ulEnsembleNumber;
    };
    const auto collect = [&] {
        for (const ULONG last = store.GetLastMsgIdentifier(u"DischargeResults"); resultsSeen < last;)
            if (const auto number = numberOf(++resultsSeen)) reached.insert(*number);
    };
    uint32_t before = numberOf(resultsSeen).value_or(0);
    if (before == 0) {
        std::lock_guard lock(mutex);
        if (!sent.empty()) before = sent.rbegin()->first;
    }

    // 1. Latency: each change of the page's result is matched to the writing of its ensemble, by the
    // ensemble's number. Results that came together show as one: the older ones are counted.
    std::vector<std::pair<uint32_t, Steady::time_point>> shown;  // ensemble number, when shown
    uint32_t seenEnsembles = page.Values().Result().m_ulEnsembles, firstEnsembles = seenEnsembles;
    uint32_t planted = 0;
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
        collect();
        const S_DISCHARGE_RESULT result = page.Values().Result();
        if (result.m_ulEnsembles == seenEnsembles) continue;
        seenEnsembles = result.m_ulEnsembles;
        shown.emplace_back(result.m_ulEnsembleNumber, Steady::now());
        // Planted line errors fall evenly over the run.
        for (; planted < lineErrors && shown.size() * (lineErrors + 1) >= (planted + 1) * wanted; ++planted)
            rig.Simulator().CorruptNext(1);
    }
    keepAlive.stop();
    // Each ensemble written in the run, until the run ended, reaches the results, given ample time
    // for those still on their way.
    std::vector<uint32_t> written;
    {
        std::lock_guard lock(mutex);
        for (auto it = sent.upper_bound(before); it != sent.end(); ++it) written.push_back(it->first);
    }
    const auto unreached = [&] {
        collect();
        return static_cast<size_t>(
            std::count_if(written.begin(), written.end(), [&](uint32_t number) { return reached.count(number) == 0; }));
    };
    ProgramRig::PumpUntil([&] { return unreached() == 0; }, std::chrono::seconds(5));
    const size_t lost = unreached();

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
        "ensemble written -> page values updated, at %.0f/s: %zu written (%u line errors planted), %zu never reached "
        "the page's results; %zu results, %zu of them shown one by one, %zu matched by number (%zu unmatched, %zu "
        "shown before the write returned), %zu came with a newer one\n",
        1000.0 / stream.pingIntervalMs, written.size(), planted, lost, results, shown.size(), latencies.size(),
        unmatched, early, results - std::min(results, shown.size()));
    if (lost != 0) {
        std::printf("datacollection_bench: %zu of the %zu ensembles written never reached the page: no figure\n", lost,
                    written.size());
        return 1;
    }
    if (latencies.size() < kMinimumEnsembles) {
        std::printf("datacollection_bench: only %zu ensembles matched, fewer than the %zu a figure needs: no figure\n",
                    latencies.size(), kMinimumEnsembles);
        return 1;
    }
    std::printf("  median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms over %zu ensembles\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0), latencies.size());

    // 2. CPU at 2 ensembles per second (0 seconds leaves it out: a share over no time is no figure).
    if (cpuSeconds <= 0) {
        std::printf("CPU at 2 ensembles/s: left out (0 s)\n");
        std::fflush(stdout);
        return 0;
    }
    rig.Simulator().SetPingInterval(500);
    const double digits = CpuShare(std::chrono::seconds(cpuSeconds));
    page.OnMenuCommand(datacollection::kCmdVelMagnitude);
    const double graph = CpuShare(std::chrono::seconds(cpuSeconds));
    std::printf("CPU at 2 ensembles/s over %d s: %.1f %% with the value boxes, %.1f %% with the velocity graph\n",
                cpuSeconds, digits, graph);
    std::fflush(stdout);
    return 0;
}
