// The real program (offscreen) with the instrument simulator on a pseudo-terminal, streaming the
// recorded river transect again and again, numbered on from 1:
//   1. memory: the process's resident size over a transect of `rss ensembles` at 200 ensembles per
//      second (the figure: its growth after the first 1000 ensembles);
//   2. recording: the simulator as fast as the line takes (no ping interval) for `record seconds`
//      of a transect: the rate the program records at, and the raw file checked whole (every
//      ensemble the simulator sent after the transect began, once, in order, nothing between);
//   3. playback: a raw file of `playback MiB` (the recording again and again, renumbered) replayed
//      on the Playback page from the file dialog's OK to the completion box, with the GUI thread's
//      answer to work posted to it every 20 ms throughout (the time from the post to its run), and
//      a page switch every 100 ms (the History page put on show and drawn, then the Playback page
//      again: the time from the request to the History page drawn).
//
//     program_bench [rss ensembles] [record seconds] [playback MiB] [--line-errors N]
//                                                                 (default 20000, 20, 100)
//
// A part given 0 is left out (0 record seconds: the transect is stopped at once). --line-errors N
// plants N line errors in the recording (one byte of an ensemble changed on its way, as a noisy
// cable does): the raw file then misses those ensembles, and a raw file that is not whole gives no
// recording figure and fails. Every part ends within a time of its own size, and so does the run.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/arguments.h"
#include "bench/support/scratch_folder.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "tests/integration/integration_support.h"
#include "tests/pages/transect/datacollection/program_rig.h"
#include "tests/support/test_support.h"
#include "tools/simulator/ensemble_source.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;
using Steady = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kHistoryTab = 3;

namespace {

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// The resident set of the process, in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a raw file holds: its ensembles, and whether they are numbered on without a gap or a
// repeat with nothing else between them.
struct RawCheck {
    size_t ensembles = 0;
    uint32_t first = 0, last = 0;
    size_t breaks = 0;        // places where the number does not follow the one before
    size_t strayBytes = 0;    // bytes that are no ensemble
};

RawCheck CheckRaw(const Bytes& file) {
    RawCheck check;
    const auto ensembles = simulator::IntactEnsembles(file);
    size_t bytes = 0;
    for (const Bytes& e : ensembles) {
        const uint32_t n = ProgramRig::EnsembleNumberOf(e);
        if (check.ensembles == 0) check.first = n;
        else if (n != check.last + 1) ++check.breaks;
        check.last = n;
        ++check.ensembles;
        bytes += e.size();
    }
    check.strayBytes = file.size() - bytes;
    return check;
}

bool WaitForState(ProgramRig& rig, uint32_t state, std::chrono::seconds limit) {
    return ProgramRig::PumpUntil([&] { return rig.Page().Flow().State() == state; }, limit);
}

// 1. Memory at 200 ensembles per second, over `rssEnsembles`.
void MeasureMemory(ProgramRig& rig, long rssEnsembles) {
    auto& simulator = rig.Simulator();
    const uint64_t begun = simulator.EnsemblesSent();
    ProgramRig::PumpUntil([&] { return simulator.EnsemblesSent() >= begun + 1000; }, std::chrono::seconds(60));
    const long rss0 = ResidentKb();
    const uint64_t from = simulator.EnsemblesSent();
    const auto t0 = Steady::now();
    long rssMax = rss0;
    while (simulator.EnsemblesSent() < from + static_cast<uint64_t>(rssEnsembles)) {
        ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
        rssMax = std::max(rssMax, ResidentKb());
        if (Steady::now() - t0 > std::chrono::seconds(rssEnsembles / 100 + 60)) break;
    }
    const long rss1 = ResidentKb();
    const double rssSpan = Seconds(Steady::now() - t0);
    const uint64_t rssSent = simulator.EnsemblesSent() - from;
    std::printf("memory over %llu ensembles at %.0f ensembles/s: resident %.1f MB -> %.1f MB (%+.1f MB, at most "
                "%.1f MB)\n",
                static_cast<unsigned long long>(rssSent), rssSent / rssSpan, rss0 / 1024.0, rss1 / 1024.0,
                (rss1 - rss0) / 1024.0, rssMax / 1024.0);
}

// Stops the transect at the far bank; false when it did not stop.
bool StopTransect(ProgramRig& rig) {
    rig.TapTransect(EdgeEntry{1, 10.0f, 5.0f});
    if (WaitForState(rig, kIdle, std::chrono::seconds(120))) return true;
    std::printf("program_bench: the transect did not stop\n%s", rig.Describe().c_str());
    return false;
}

// 2. Recording as fast as the line takes, for `recordSeconds` (with `lineErrors` planted over it),
// then the transect stopped and its raw file checked. False when the transect did not stop or the
// raw file is not whole.
bool MeasureRecording(ProgramRig& rig, const std::vector<Bytes>& river, int recordSeconds, uint32_t lineErrors) {
    auto& simulator = rig.Simulator();
    const auto rawPath = rig.DataFolder() / "River_001r.000";
    // The file's growth in bytes, over the recording's mean ensemble size, counts what was
    // recorded in the window (the whole file is checked ensemble by ensemble at the end).
    double meanSize = 0.0;
    for (const Bytes& e : river) meanSize += static_cast<double>(e.size()) / static_cast<double>(river.size());
    simulator.SetPingInterval(0);
    ProgramRig::PumpUntil([] { return false; }, std::chrono::seconds(2));  // at the new pace
    const uint64_t sent0 = simulator.EnsemblesSent();
    const auto bytes0 = std::filesystem::file_size(rawPath);
    const auto r0 = Steady::now();
    for (uint32_t planted = 0; planted < lineErrors; ++planted) {
        ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(1000L * recordSeconds) / (lineErrors + 1));
        simulator.CorruptNext(1);
    }
    ProgramRig::PumpUntil([&] { return Steady::now() - r0 >= std::chrono::seconds(recordSeconds); },
                          std::chrono::seconds(recordSeconds));
    const double recordSpan = Seconds(Steady::now() - r0);
    const uint64_t sent1 = simulator.EnsemblesSent();
    const auto bytes1 = std::filesystem::file_size(rawPath);
    const double recorded = static_cast<double>(bytes1 - bytes0) / meanSize;
    simulator.SetPingInterval(5);
    if (!StopTransect(rig)) return false;
    const RawCheck raw = CheckRaw(ReadFile(rawPath));
    const bool whole = raw.breaks == 0 && raw.strayBytes == 0 && raw.ensembles > 0 && raw.first == 1 &&
                       raw.last == raw.ensembles;
    std::printf("raw file: %zu ensembles numbered %u to %u, %zu breaks, %zu stray bytes (%u line errors planted): "
                "%s\n",
                raw.ensembles, raw.first, raw.last, raw.breaks, raw.strayBytes, lineErrors,
                whole ? "whole, nothing lost" : "NOT whole");
    if (!whole) {
        std::printf("program_bench: ensembles written were not recorded: no recording figure\n");
        return false;
    }
    const double sentRate = (sent1 - sent0) / recordSpan, recordRate = recorded / recordSpan;
    std::printf("recording with the simulator as fast as the line takes, %.0f s: sent %.0f ensembles/s, recorded "
                "%.0f ensembles/s\n",
                recordSpan, sentRate, recordRate);
    std::printf("highest sustained rate recorded without loss: %.0f ensembles/s (%.1f MB/s)\n", recordRate,
                recordRate * meanSize / 1e6);
    return true;
}

// 3. Playback of a large file (`playbackMib`) from the file dialog to the completion box. False
// when the replay did not end with its completion box.
bool MeasurePlayback(ProgramRig& rig, const std::vector<Bytes>& river, double playbackMib) {
    const auto target = static_cast<size_t>(playbackMib * 1024 * 1024);
    size_t bytes = 0, count = 0;
    {
        std::ofstream file(rig.DataFolder() / "Replay_000r.000", std::ios::binary);
        for (uint32_t n = 1; bytes < target; ++n) {
            Bytes e = river[(n - 1) % river.size()];
            velmora::test::Renumber(e, n);
            file.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
            bytes += e.size();
            ++count;
        }
    }
    std::mutex lateLock;
    std::vector<double> late, switches;
    std::atomic<bool> probing{true};
    CTabView& view = rig.TabView();
    std::thread prober([&] {
        for (int n = 1; probing; ++n) {
            const auto posted = Steady::now();
            const bool pageSwitch = n % 5 == 0;
            ui::Post([&, posted, pageSwitch] {
                const auto elapsed = [&] {
                    return std::chrono::duration<double, std::milli>(Steady::now() - posted).count();
                };
                if (!pageSwitch) {
                    std::lock_guard lock(lateLock);
                    late.push_back(elapsed());
                    return;
                }
                const int shown = view.CurrentPage();
                view.SelectPage(kHistoryTab);
                if (QWidget* history = view.PageWindow(kHistoryTab)) history->repaint();
                const double ms = elapsed();
                view.SelectPage(shown);
                std::lock_guard lock(lateLock);
                switches.push_back(ms);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto p0 = Steady::now();
    // Ample for the slowest machine: a minute, and a few seconds for each MiB.
    const auto limit = std::chrono::seconds(60 + static_cast<long>(playbackMib * 3));
    const bool replayed = rig.Replay(u"Replay_000r.000", limit);
    const double replaySpan = Seconds(Steady::now() - p0);
    probing = false;
    prober.join();
    ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    if (!replayed) {
        std::printf("program_bench: the replay did not end with the completion box\n%s", rig.Describe().c_str());
        return false;
    }
    const auto [firstReplayed, lastReplayed] = rig.ReplayedEnsembles();
    std::lock_guard lock(lateLock);
    std::sort(late.begin(), late.end());
    std::sort(switches.begin(), switches.end());
    const auto at = [&](double p) { return late.empty() ? 0.0 : late[std::min(late.size() - 1, static_cast<size_t>(p * (late.size() - 1)))]; };
    const double slowestSwitch = switches.empty() ? 0.0 : switches.back();
    std::printf("playback of %.1f MiB (%zu ensembles) from the file dialog's OK to \"Loading File Completed.\": %.2f s, "
                "%.0f ensembles/s; the page read ensembles %u to %u\n",
                bytes / 1048576.0, count, replaySpan, count / replaySpan, firstReplayed, lastReplayed);
    std::printf("GUI thread meanwhile, %zu posts 20 ms apart: answered in %.1f ms median, %.1f ms at the 99th "
                "percentile, %.1f ms at most\n",
                late.size(), at(0.5), at(0.99), at(1.0));
    std::printf("page switches meanwhile: %zu, the History page on show and drawn within %.1f ms of the request at "
                "most (goal: within 100 ms: %s)\n",
                switches.size(), slowestSwitch, !switches.empty() && slowestSwitch <= 100.0 ? "met" : "NOT met");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = bench::ParseArguments(
        argc, argv, 3, "program_bench [rss ensembles] [record seconds] [playback MiB] [--line-errors N]");
    if (!arguments) return 2;
    bench::ScratchFolder scratch;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application application(argc, argv);
    const auto rssEnsembles = static_cast<long>(arguments->Number(0, 20000));
    const auto recordSeconds = static_cast<int>(arguments->Number(1, 20));
    const double playbackMib = arguments->Number(2, 100.0);

    const auto river = ProgramRig::RiverEnsembles();
    if (!river) {
        std::printf("program_bench: the shared recordings are absent\n");
        return 0;
    }
    ProgramRig rig;
    simulator::StreamOptions stream;
    stream.pingIntervalMs = 5;  // 200 ensembles per second
    stream.renumber = true;     // every ensemble of the transect has a number of its own
    if (!rig.Start(std::make_unique<simulator::RecordedEnsembles>(*river, true), stream)) {
        std::printf("program_bench: the program did not start: %s\n", rig.Failure().c_str());
        return 1;
    }
    rig.TapTransect(EdgeEntry{0, 10.0f, 0.0f});
    if (!WaitForState(rig, kInTransect, std::chrono::seconds(120))) {
        std::printf("program_bench: the transect did not start\n%s", rig.Describe().c_str());
        return 1;
    }

    if (rssEnsembles > 0) MeasureMemory(rig, rssEnsembles);
    if (recordSeconds > 0 ? !MeasureRecording(rig, *river, recordSeconds, arguments->lineErrors) : !StopTransect(rig)) return 1;
    if (playbackMib > 0 && !MeasurePlayback(rig, *river, playbackMib)) return 1;
    std::fflush(stdout);
    return 0;
}
