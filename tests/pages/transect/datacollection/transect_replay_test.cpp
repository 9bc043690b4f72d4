// A transect measured through the real program and then replayed from its raw data file on the
// Playback page of the same program: the replay must give the hydrologist the discharge the live
// transect gave, part by part.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pages/toolkit/xml/config_xml.h"
#include "platform/ui/application.h"
#include "tests/pages/transect/datacollection/program_rig.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages::test {
namespace {

size_t EnsemblesIn(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return simulator::IntactEnsembles(bytes).size();
}

// The parts of a row the History page and the summary file show.
struct Part {
    const char* name;
    double (*of)(const S_HISTORY_RECORD&);
};
constexpr Part kParts[] = {
    {"total", [](const S_HISTORY_RECORD& r) { return +r.TotalQ; }},
    {"top", [](const S_HISTORY_RECORD& r) { return +r.TopQ; }},
    {"measured", [](const S_HISTORY_RECORD& r) { return +r.MeasuredQ; }},
    {"bottom", [](const S_HISTORY_RECORD& r) { return +r.BottomQ; }},
    {"left", [](const S_HISTORY_RECORD& r) { return +r.LeftQ; }},
    {"right", [](const S_HISTORY_RECORD& r) { return +r.RightQ; }},
    {"area", [](const S_HISTORY_RECORD& r) { return +r.TotalArea; }},
    {"width", [](const S_HISTORY_RECORD& r) { return +r.RiverWidth; }},
    {"distance", [](const S_HISTORY_RECORD& r) { return +r.DistanceTraveled; }},
    {"ensembles", [](const S_HISTORY_RECORD& r) { return double(r.TotalEnsembles); }},
    {"bad ensembles", [](const S_HISTORY_RECORD& r) { return double(r.BadEnsembles); }},
};

TEST(TransectReplay, TheRawFileReplaysToTheLiveTransectPartByPart) {
    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) GTEST_SKIP() << "the shared recordings are absent";
    ProgramRig rig;
    ASSERT_TRUE(rig.StartRiver(*ensembles, 40, false)) << rig.Failure();
    // The recording is short: the program, not the instrument's clock, says how far it has got
    // when the end edge is tapped.
    rig.PaceByResults(5);
    ASSERT_TRUE(rig.MeasureTransect(200)) << rig.Describe();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return !rig.Simulator().Pinging(); }));
    const S_HISTORY_RECORD live = rig.HistoryRows().front();
    const std::vector<S_DISCHARGE_RESULT> results = rig.PublishedResults();
    ASSERT_FALSE(results.empty());
    const std::filesystem::path raw = rig.DataFolder() / "River_001r.000";
    const size_t recorded = EnsemblesIn(raw);
    ASSERT_GT(recorded, 150u);
    ASSERT_EQ(live.TotalEnsembles, recorded) << "the raw data file holds more than the transect";

    // The page reads the replay's results when it hears of the end: by then every ensemble of the
    // file has been recomputed (the file port reports its end long before that). The file ends
    // where the stop closed it; results of ensembles that came after may follow live.
    ASSERT_TRUE(rig.Replay(u"River_001r.000")) << rig.Describe();
    ASSERT_LE(recorded, results.size());
    EXPECT_EQ(rig.ReplayedEnsembles(),
              std::make_pair(results.front().m_ulEnsembleNumber, results[recorded - 1].m_ulEnsembleNumber));
    EXPECT_EQ(rig.PublishedResults().size(), recorded);
    // The History page keeps one row per transect name: the live transect's row stays.
    ASSERT_EQ(rig.HistoryRows().size(), 1u);
    EXPECT_EQ(+rig.HistoryRows().front().TotalQ, +live.TotalQ);

    // The same file under another name: that name clears the History page, which then shows the
    // replayed transect alone, with every part the live transect had.
    std::filesystem::copy_file(raw, rig.DataFolder() / "River_101r.000");
    std::filesystem::copy_file(rig.DataFolder() / "River_001w.xml", rig.DataFolder() / "River_101w.xml");
    ASSERT_TRUE(rig.Replay(u"River_101r.000")) << rig.Describe();
    const std::vector<S_HISTORY_RECORD> rows = rig.HistoryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(RecordText(rows[0].Name), u"101");
    for (const Part& part : kParts) EXPECT_EQ(part.of(rows[0]), part.of(live)) << part.name;
}

// A replay loads its configuration into the pages as a change of settings, but it has nothing to
// say to the instrument: no break reaches it, and the load does not wait on the GUI thread for one.
// An exchange with the instrument asked for on the GUI thread runs while the GUI thread serves.
TEST(TransectReplay, AReplayWakesNoInstrumentAndAnExchangeLeavesTheGuiThreadServing) {
    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) GTEST_SKIP() << "the shared recordings are absent";
    ProgramRig rig;
    ASSERT_TRUE(rig.Start(std::make_unique<simulator::RecordedEnsembles>(*ensembles, false), {})) << rig.Failure();
    // The recording with the measurement configuration in use beside it, as a transect leaves them.
    std::filesystem::copy_file(*velmora::test::Recording("river-1200k-5beam-variable-cells.pd0"),
                               rig.DataFolder() / "River_050r.000");
    IUnknown* document = nullptr;
    rig.Page().m_pOwner->GetSetupXMLDoc(&document);
    ASSERT_TRUE(ConfigXml::FromObject(document).Save(
        u"\\My Documents\\Quellin Instruments\\Project Files\\River_050w.xml"));
    const uint32_t wakeUps = rig.Simulator().WakeUps();
    const size_t commands = rig.Simulator().Commands().size();
    ASSERT_TRUE(rig.Replay(u"River_050r.000")) << rig.Describe();
    EXPECT_EQ(rig.Simulator().WakeUps(), wakeUps);
    EXPECT_EQ(rig.Simulator().Commands().size(), commands);

    // A break asked for on the GUI thread: work posted while the instrument answers runs before
    // the break is over.
    std::atomic<bool> over{false}, servedMeanwhile{false};
    std::thread poster([&] {
        ASSERT_TRUE(simulator::PtySimulator::WaitFor([&] { return rig.Simulator().WakeUps() > wakeUps; }, 20000));
        ui::Post([&] { servedMeanwhile = !over; });
    });
    EXPECT_EQ(rig.Page().m_pOwner->Execute(kSendBreak, 0, 0, 1, 0, nullptr), S_OK);
    over = true;
    ASSERT_TRUE(ui::test::JoinPumping(poster));
    ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(servedMeanwhile);
}

}  // namespace
}  // namespace velmora::pages::test
