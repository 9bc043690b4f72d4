// Replaying a raw file of about 100 MiB (the shared river transect again and again, renumbered,
// with a few damaged frames): from the page's load through the playback port, the device and the
// moving-boat discharge behaviour to the history row, in ensembles per second; beside it the
// discharge behaviour alone (codec and engine) on the same ensembles already in memory, unpaced.
// Both run on the settings the program ships with (the factory default of config/TAVO_CE_Setup.xml,
// written as the file's configuration copy), so that the engine alone does what the program does.
// The replay's totals (its last result) must be the behaviour alone's, to the bit: a replay that
// loses or repeats an ensemble shows here.
//
//     playback_bench [MiB] [folder]      (default 100; the file and its configuration copy are left in
//                                          folder, when one is given, for the program to replay them)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "bench/support/process_usage.h"
#include "bench/support/scratch_folder.h"
#include "discharge/behaviours/discharge_result.h"
#include "framework/configxml/config_keys.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/integration/integration_support.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"
#include "tests/pages/toolkit/playback/replay_chain.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;
using Clock = std::chrono::steady_clock;

namespace {

// The settings the program ships with: the factory-default measurement configuration of the setup
// file in config/ ("Factory Default" on the Setup page), as the measurement's configuration copy.
std::u16string ShippedSettings() {
    const auto document = xml::Document::Create();
    if (!document->LoadFile(std::filesystem::path(VELMORA_SOURCE_DIR) / "config" / "TAVO_CE_Setup.xml")) return {};
    xml::Node settings = document->SelectSingleNode(keys::kFactoryDefaultPath);
    if (!settings) return {};
    settings.Parent().RemoveChild(settings);
    document->ReplaceChild(settings, document->DocumentElement());
    // the copy holds the configuration alone, as the program writes it (no declaration, no comment)
    for (const xml::Node& node : document->DocumentNode().Children())
        if (node.Type() != xml::NodeType::Element) document->RemoveChild(node);
    return document->Xml();
}

// Every this many ensembles one frame of the file is damaged (its checksum no longer holds).
constexpr size_t kDamageEvery = 25000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of the process so far and the times its threads went to sleep.
struct Usage {
    double seconds = 0.0;
    long sleeps = 0;
};
Usage ProcessUsage() { return {velmora::bench::ProcessCpuSeconds(), velmora::bench::ProcessWakeUps()}; }

// The discharge behaviour alone: each ensemble queued and processed as the runtime manager runs it.
// Its time, and its last result.
std::pair<double, ChainBytes> BehaviourAlone(const std::vector<ChainBytes>& ensembles, std::u16string_view settings) {
    ChainApp app;
    app.document->Document()->Load(settings);
    app.store().CreateMessageArray(u"Queue", u"AloneIn", 16);
    auto b = MakeDischarge(app, false, u"AloneIn", u"AloneResults", u"");
    if (!b) return {0.0, {}};
    RunStep(b.Get(), u"Initialize Control", reinterpret_cast<BYTE*>(static_cast<IUnknown*>(app.document.Get())));
    const auto start = Clock::now();
    for (const ChainBytes& e : ensembles) {
        app.store().AddMessage(u"AloneIn", store::MakeMessage(e.data(), static_cast<ULONG>(e.size())).release());
        RunStep(b.Get(), u"ProcessEnsemble");
    }
    const double seconds = Seconds(Clock::now() - start);
    ChainBytes last;
    if (auto m = app.store().CopyLastMessage(u"AloneResults")) last.assign(m->m_pData, m->m_pData + m->m_ulSize);
    return {seconds, last};
}

S_DISCHARGE_RESULT ResultOf(const ChainBytes& bytes) {
    S_DISCHARGE_RESULT r{};
    if (bytes.size() >= sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    velmora::bench::ScratchFolder scratch;
    const double mib = argc > 1 ? std::atof(argv[1]) : 100.0;
    const std::filesystem::path keepIn = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path();
    const auto river = velmora::test::RecordedEnsembles("river-1200k-5beam-variable-cells.pd0");
    if (!river) {
        std::printf("playback_bench: the shared recordings are absent\n");
        return 0;
    }
    const std::u16string settings = ShippedSettings();
    if (settings.empty()) {
        std::printf("playback_bench: the shipped setup file's factory default could not be read\n");
        return 1;
    }
    velmora::test::TestRoot root;
    // The file: the transect again and again, numbered on, a frame damaged now and then.
    const auto target = static_cast<size_t>(mib * 1024 * 1024);
    std::vector<ChainBytes> intact;
    size_t damaged = 0, bytes = 0;
    std::filesystem::create_directories(root.path() / "Data");
    {
        std::ofstream file(root.path() / "Data" / "100r.000", std::ios::binary);
        for (uint32_t n = 1; bytes < target; ++n) {
            ChainBytes e = (*river)[(n - 1) % river->size()];
            velmora::test::Renumber(e, n);
            if (n % kDamageEvery == 0) {
                e[e.size() / 2] ^= 0x5A;
                ++damaged;
            } else {
                intact.push_back(e);
            }
            file.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
            bytes += e.size();
        }
    }
    std::ofstream(root.path() / "Data" / "100w.xml", std::ios::binary) << text::ToUtf8(settings);
    std::printf("file: %.1f MiB, %zu ensembles, %zu of them damaged\n", bytes / 1048576.0, intact.size() + damaged,
                damaged);
    if (!keepIn.empty()) {
        std::error_code failed;
        for (const char* name : {"100r.000", "100w.xml"}) {
            std::filesystem::copy_file(root.path() / "Data" / name, keepIn / name,
                                       std::filesystem::copy_options::overwrite_existing, failed);
            if (failed) {
                std::printf("playback_bench: %s could not be left in %s: %s\n", name, keepIn.c_str(),
                            failed.message().c_str());
                return 1;
            }
        }
    }

    // The discharge behaviour alone first: the message store is the process's, and its owner
    // empties it when it goes.
    const auto [alone, aloneLast] = BehaviourAlone(intact, settings);

    // The replay: the page's load, the chain, the page's run to the history row.
    ReplayChain chain(false);
    if (!chain.Ready()) {
        std::printf("playback_bench: the components are not registered in the build root\n");
        return 1;
    }
    PlaybackRig rig(false);
    rig.owner.document = chain.Document();
    rig.owner.onExecute = [&](const OwnerCall& c) { chain.OwnerCommand(c.name, c.size1, c.data1, c.size2); };
    rig.view.choice = u"\\Data\\100r.000";
    const Usage usageStart = ProcessUsage();
    const auto start = Clock::now();
    rig.page.OnLoad();
    // A box on the way means the page did not start the replay (it said why).
    if (!rig.view.boxes.empty()) {
        for (const Box& box : rig.view.boxes)
            std::printf("playback_bench: the page said: %s\n", text::ToUtf8(box.text).c_str());
        return 1;
    }
    if (!chain.WaitForEnd(std::chrono::seconds(3600))) {
        std::printf("playback_bench: the replay did not end\n");
        return 1;
    }
    rig.owner.results = chain.Results();
    rig.page.Execute({u"InitPlaybackControls"});
    const double replay = Seconds(Clock::now() - start);
    const Usage usageEnd = ProcessUsage();
    const ULONG published = chain.Store().GetLastMsgIdentifier(chain.results);
    if (rig.owner.history.size() != 1 || published != intact.size()) {
        std::printf("playback_bench: %u results for %zu intact ensembles, %zu rows\n", static_cast<unsigned>(published),
                    intact.size(), rig.owner.history.size());
        return 1;
    }
    const double replayRate = intact.size() / replay, aloneRate = intact.size() / alone;
    std::printf(
        "replay through port, device and discharge behaviour to the history row: %.2f s, %.0f ensembles/s "
        "(processor time %.2f s, %ld wake-ups)\n",
        replay, replayRate, usageEnd.seconds - usageStart.seconds, usageEnd.sleeps - usageStart.sleeps);
    std::printf("discharge behaviour alone (codec and engine), same ensembles in memory: %.2f s, %.0f ensembles/s\n",
                alone, aloneRate);
    const double ratio = 100.0 * replayRate / aloneRate;
    std::printf("replay / alone: %.0f %% (goal: at least 30 %%: %s)\n", ratio, ratio >= 30.0 ? "met" : "NOT met");
    const auto results = chain.Results();
    const ChainBytes replayLast = results.empty() ? ChainBytes{} : results.back();
    const S_DISCHARGE_RESULT r = ResultOf(replayLast), a = ResultOf(aloneLast);
    const bool same = !replayLast.empty() && replayLast == aloneLast;
    std::printf("totals of the replay: Q %.6f m3/s, area %.3f m2, distance %.3f m, %u ensembles (%u lost, %u bad)\n",
                r.m_dTotalQ, r.m_dArea, r.m_dDistance, static_cast<unsigned>(r.m_ulEnsembles),
                static_cast<unsigned>(r.m_ulLostEnsembles), static_cast<unsigned>(r.m_ulBadEnsembles));
    std::printf("totals of the behaviour alone: Q %.6f m3/s, area %.3f m2, distance %.3f m, %u ensembles (%u lost, %u "
                "bad): %s\n",
                a.m_dTotalQ, a.m_dArea, a.m_dDistance, static_cast<unsigned>(a.m_ulEnsembles),
                static_cast<unsigned>(a.m_ulLostEnsembles), static_cast<unsigned>(a.m_ulBadEnsembles),
                same ? "equal, to the bit" : "DIFFERENT");
    return same ? 0 : 1;
}
