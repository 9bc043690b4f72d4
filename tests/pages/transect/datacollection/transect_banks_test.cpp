// A transect begun at the right bank, through the real program: the instrument simulator streams a
// uniform river on a pseudo-terminal, the operator starts at the right bank and stops at the left
// one, and the site's banks have shapes of their own (the left bank slopes, the right one is a
// wall). Each bank's edge is then computed by hand and compared with what the program shows on the
// History page, live and after the raw file is replayed on the Playback page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "pages/toolkit/xml/config_xml.h"
#include "tests/pages/transect/datacollection/program_rig.h"

namespace velmora::pages::test {
namespace {

// The river: the instrument's default ensemble (earth coordinates, four cells of 50 cm, bottom ranges
// of 10, 11 and 12 m) below a transducer 0.25 m down, the water moving (0.05, 0.62) m/s over ground,
// the boat heading west from the right bank at 1 m/s. The instrument measures the water relative
// to itself and the bottom moving against the boat (mm/s).
constexpr double kDepth = 11.25;
constexpr double kWaterEast = 0.05, kWaterNorth = 0.62;
constexpr int16_t kBoatEast = -1000, kBoatNorth = 20;

EnsembleSpec River() {
    EnsembleSpec s;
    const int16_t east = static_cast<int16_t>(kWaterEast * 1000 - kBoatEast);
    const int16_t north = static_cast<int16_t>(kWaterNorth * 1000 - kBoatNorth);
    s.velocity.assign(s.cells, {east, north, 0, 0});
    s.btVelocity = {static_cast<int16_t>(-kBoatEast), static_cast<int16_t>(-kBoatNorth), 0, 0};
    return s;
}

TEST(TransectBanks, BegunAtTheRightBankEachBankKeepsItsOwnShape) {
    ProgramRig rig;
    simulator::StreamOptions stream;
    stream.pingIntervalMs = 40;
    ASSERT_TRUE(rig.Start(std::make_unique<simulator::SyntheticEnsembles>(River()), stream)) << rig.Failure();
    {
        IUnknown* document = nullptr;
        rig.Page().m_pOwner->GetSetupXMLDoc(&document);
        ConfigXml config = ConfigXml::FromObject(document);
        config.SetText(u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q", u"0.250");
        config.SetText(u"Discharge", u"River_Left_Edge_Type", u"0");   // triangular
        config.SetText(u"Discharge", u"River_Right_Edge_Type", u"1");  // rectangular
        // The measured area along the straight line the boat crossed.
        config.SetText(u"Processing", u"Cross_Area_Type", u"2");
    }

    // The right bank, 12 m, then across; the left bank, 5 m.
    rig.TapTransect(EdgeEntry{1, 5.0f, 12.0f});
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Page().Flow().State() == kInTransect; }))
        << "the start edge did not complete\n" << rig.Describe();
    const uint64_t started = rig.Simulator().EnsemblesSent();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().EnsemblesSent() >= started + 20; }));
    rig.TapTransect(EdgeEntry{0, 5.0f, 12.0f});
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.HistoryRows().size() == 1 && rig.Page().Flow().State() == kIdle; }))
        << "no history row\n" << rig.Describe();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return !rig.Simulator().Pinging(); }));
    const S_HISTORY_RECORD live = rig.HistoryRows().front();
    EXPECT_EQ(uint32_t(live.BeginLeft), 0u);
    EXPECT_EQ(double(live.LeftDistance), 5.0);
    EXPECT_EQ(double(live.RightDistance), 12.0);

    // By hand: each edge is depth x distance x water speed x its bank's coefficient (triangular 0.35,
    // rectangular 0.91), its area depth x distance x one half or one; the measured area is the depth
    // times the distance crossed.
    const double speed = std::hypot(kWaterEast, kWaterNorth);
    const double left = kDepth * 5.0 * speed * 0.35;
    const double right = kDepth * 12.0 * speed * 0.91;
    const double area = kDepth * 5.0 * 0.5 + kDepth * 12.0 + kDepth * double(live.DistanceTraveled);
    EXPECT_NEAR(double(live.LeftQ), left, 1e-9);
    EXPECT_NEAR(double(live.RightQ), right, 1e-9);
    EXPECT_NEAR(double(live.TotalArea), area, 1e-6);
    EXPECT_GT(double(live.MeasuredQ), 0.0);

    // The raw file replayed on the Playback page under a name of its own: its row has the same
    // edges.
    std::filesystem::copy_file(rig.DataFolder() / "River_001r.000", rig.DataFolder() / "River_101r.000");
    std::filesystem::copy_file(rig.DataFolder() / "River_001w.xml", rig.DataFolder() / "River_101w.xml");
    ASSERT_TRUE(rig.Replay(u"River_101r.000")) << rig.Describe();
    const std::vector<S_HISTORY_RECORD> rows = rig.HistoryRows();
    const auto replayed = std::find_if(rows.begin(), rows.end(), [](const S_HISTORY_RECORD& r) { return RecordText(r.Name) == u"101"; });
    ASSERT_NE(replayed, rows.end());
    EXPECT_EQ(uint32_t(replayed->BeginLeft), 0u);
    EXPECT_EQ(double(replayed->LeftDistance), 5.0);
    EXPECT_EQ(double(replayed->RightDistance), 12.0);
    EXPECT_NEAR(double(replayed->LeftQ), left, 1e-9);
    EXPECT_NEAR(double(replayed->RightQ), right, 1e-9);
    EXPECT_EQ(double(replayed->TotalArea), double(live.TotalArea));
}

}  // namespace
}  // namespace velmora::pages::test
