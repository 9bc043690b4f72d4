// Whole replays: the page loads a raw file, its owner points the real playback port at it, the
// port, device and discharge behaviours recompute every ensemble on the chain's thread, and at the
// end the page reads the results into history rows. A recorded river transect (moving-boat build)
// and a section-by-section measurement made by the test, also replayed from its ordered copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "discharge/behaviours/station_info.h"
#include "link/codec/ensemble_builder.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/integration/integration_support.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"
#include "tests/pages/toolkit/playback/replay_chain.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

constexpr char kRiver[] = "river-1200k-5beam-variable-cells.pd0";

std::filesystem::path DevicePath(std::u16string_view path) { return fs::MapDevicePath(path).path; }

void WriteDeviceFile(std::u16string_view path, const std::string& bytes) {
    std::filesystem::create_directories(DevicePath(path).parent_path());
    std::ofstream(DevicePath(path), std::ios::binary) << bytes;
}

std::u16string Text(const char16_t (&field)[260]) { return std::u16string(RecordText(field)); }

struct RecordedStation;

// A page over a fake owner whose commands reach the real chain.
struct Replay {
    explicit Replay(bool stationMode) : chain(stationMode), rig(stationMode) {
        rig.owner.document = chain.Document();
        rig.owner.onExecute = [this](const OwnerCall& c) { chain.OwnerCommand(c.name, c.size1, c.data1, c.size2); };
    }
    // Loads the file, waits for the replay to end, and reports the end as the owner does.
    void Run(const std::u16string& path, uint32_t endSize = 0) {
        rig.view.choice = path;
        rig.view.boxes.clear();
        rig.page.OnLoad();
        ASSERT_TRUE(rig.view.boxes.empty()) << text::ToUtf8(rig.view.boxes.at(0).text);
        ASSERT_TRUE(chain.WaitForEnd());
        rig.owner.results = chain.Results();
        rig.page.Execute({u"InitPlaybackControls", endSize});
    }
    // A section-by-section measurement of these stations, recorded as "\\Data\\007r.000".
    void Record(const std::vector<RecordedStation>& stations);
    std::vector<S_HISTORY_RECORD> Rows() const {
        std::vector<S_HISTORY_RECORD> rows;
        for (const Bytes& b : rig.owner.history) rows.push_back(RecordOf<S_HISTORY_RECORD>(b));
        return rows;
    }

    velmora::test::TestRoot root;
    velmora::test::FakeErrorManager errors;
    ReplayChain chain;
    PlaybackRig rig;
};

constexpr char16_t kTransectSettings[] =
    u"<Configuration><Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg><Power_Curve_Coef>0.1667</Power_Curve_Coef>"
    u"<Top_Discharge_Estimate>0</Top_Discharge_Estimate><Bottom_Discharge_Estimate>0</Bottom_Discharge_Estimate>"
    u"</Discharge><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.1</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
    u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank><Begin_Shore_Distance>3</Begin_Shore_Distance>"
    u"<End_Shore_Distance>4</End_Shore_Distance></Edge_Estimates></Configuration>";

TEST(PlaybackReplay, ARecordedTransectGivesOneRowWithTheLiveBehavioursResult) {
    const auto recording = velmora::test::Recording(kRiver);
    if (!recording) GTEST_SKIP() << "the recordings are absent";
    // The live behaviour first: the message store is the process's, and its owner empties it.
    const auto live = [] {
        velmora::test::TestRoot root;
        return LiveResults(false, *velmora::test::RecordedEnsembles(kRiver), kTransectSettings);
    }();
    Replay replay(false);
    ASSERT_TRUE(replay.chain.Ready());
    // The recording itself, linked into the device root (never copied).
    std::filesystem::create_directories(DevicePath(u"\\Data"));
    std::filesystem::create_symlink(*recording, DevicePath(u"\\Data") / "001r.000");
    WriteDeviceFile(u"\\Data\\001w.xml", text::ToUtf8(kTransectSettings));
    replay.Run(u"\\Data\\001r.000");

    ASSERT_EQ(live.size(), 273u);
    ASSERT_EQ(replay.rig.owner.results.size(), live.size());
    const auto last = RecordOf<S_DISCHARGE_RESULT>(Bytes(live.back().begin(), live.back().begin() + 224));
    double maxSpeed = 0.0, maxDepth = 0.0;
    for (const auto& m : live) {
        const auto r = RecordOf<S_DISCHARGE_RESULT>(Bytes(m.begin(), m.begin() + 224));
        maxSpeed = std::max(maxSpeed, +r.m_dMeanWaterSpeed);
        maxDepth = std::max(maxDepth, +r.m_dDepth);
    }

    ASSERT_EQ(replay.rig.owner.history.size(), 1u);
    const auto row = replay.Rows()[0];
    EXPECT_EQ(+row.TotalQ, +last.m_dTotalQ);
    // With these settings (no edge or bottom methods of note), the beam velocities turned by the
    // transformation the instrument records for its head and levelled by each ensemble's pitch and
    // roll (1309.486 unlevelled).
    EXPECT_NEAR(+row.TotalQ, 1309.897, 0.001);

    // The whole 1996 bytes: the transect row the page builds from the live behaviour's last result.
    S_HISTORY_RECORD expected{};
    SetRecordText(expected.Name, u"001");
    SetRecordText(expected.RawDataFile, u"\\Data\\001r.000");
    SetRecordText(expected.ConfigFile, u"\\Data\\001w.xml");
    SetRecordText(expected.StartTime, HistoryTime(last.m_stBegTime));
    SetRecordText(expected.EndTime, HistoryTime(last.m_stEndTime));
    expected.TopQ = last.m_dTopQ;
    expected.BottomQ = last.m_dBottomQ;
    expected.LeftQ = last.m_dLeftQ;
    expected.RightQ = last.m_dRightQ;
    expected.MeasuredQ = last.m_dMidQ;
    expected.TotalQ = last.m_dTotalQ;
    expected.LeftDistance = 3.0;
    expected.RightDistance = 4.0;
    expected.RiverWidth = last.m_dWidth;
    expected.DistanceTraveled = last.m_dDistance;
    expected.TimeTraveled = last.m_dTotalTime;
    expected.AvgVelocity = last.m_dMeanRiverVel;
    expected.TotalArea = last.m_dArea;
    expected.MaxWaterSpeed = maxSpeed;
    expected.MaxDepth = maxDepth;
    expected.FlowDirStdDev = last.m_dBoatStepEast;
    expected.Use = 1;
    expected.TotalEnsembles = last.m_ulEnsembles;
    expected.LostEnsembles = last.m_ulLostEnsembles;
    expected.BadEnsembles = last.m_ulBadEnsembles;
    expected.PercentGoodBins = last.m_sPercentGood;
    expected.BinSize = static_cast<uint16_t>(last.m_sCellSize);
    expected.BeginLeft = 1;
    EXPECT_EQ(replay.rig.owner.history[0], BytesOf(expected));
    const std::u16string_view begin = RecordText(expected.StartTime), end = RecordText(expected.EndTime);
    EXPECT_EQ(begin.size(), 17u);
    EXPECT_EQ(end.size(), 17u);
    EXPECT_EQ(+expected.TotalEnsembles, 273u);

    // Axes at 1.2 times the extremes, the ruler over every result.
    EXPECT_DOUBLE_EQ(replay.rig.page.m_pVelocityAxes->m_dMax[0], 1.2 * last.m_dDistance);
    EXPECT_DOUBLE_EQ(replay.rig.page.m_pVelocityAxes->m_dMax[1], 1.2 * maxDepth);
    EXPECT_DOUBLE_EQ(replay.rig.page.m_pVelocityAxes->m_dMax[2], 1.2 * maxSpeed);
    EXPECT_EQ(replay.rig.page.m_scroll.max, 28 + 273 - 1);
    EXPECT_TRUE(replay.errors.Reports().empty());

    // Replayed again: the same row once more, and a second report of the same end adds none.
    replay.rig.owner.history.clear();
    replay.Run(u"\\Data\\001r.000");
    replay.rig.page.Execute({u"InitPlaybackControls"});
    ASSERT_EQ(replay.rig.owner.history.size(), 1u);
    EXPECT_EQ(replay.rig.owner.history[0], BytesOf(expected));
}

TEST(PlaybackReplay, DamagedFramesArePassedOverAndTheReplayGoesOnToTheEnd) {
    const auto river = velmora::test::RecordedEnsembles(kRiver);
    if (!river) GTEST_SKIP() << "the recordings are absent";
    Replay replay(false);
    ASSERT_TRUE(replay.chain.Ready());
    // The transect with its 50th and 200th frames damaged (their checksums no longer hold).
    std::string bytes;
    for (size_t i = 0; i < river->size(); ++i) {
        auto e = (*river)[i];
        if (i == 49 || i == 199) e[e.size() / 2] ^= 0x5A;
        bytes.append(reinterpret_cast<const char*>(e.data()), e.size());
    }
    WriteDeviceFile(u"\\Data\\002r.000", bytes);
    WriteDeviceFile(u"\\Data\\002w.xml", text::ToUtf8(kTransectSettings));
    replay.Run(u"\\Data\\002r.000");

    ASSERT_EQ(replay.rig.owner.results.size(), river->size() - 2);
    ASSERT_EQ(replay.rig.owner.history.size(), 1u);
    const auto result = [&](size_t i) {
        const Bytes& m = replay.rig.owner.results[i];
        return RecordOf<S_DISCHARGE_RESULT>(Bytes(m.begin(), m.begin() + sizeof(S_DISCHARGE_RESULT)));
    };
    const auto last = result(replay.rig.owner.results.size() - 1);
    EXPECT_EQ(last.m_ulEnsembleNumber, result(0).m_ulEnsembleNumber + river->size() - 1);  // the last one too
    EXPECT_EQ(+replay.Rows()[0].TotalQ, +last.m_dTotalQ);
}

// --- A section-by-section measurement made by the test ---------------------------------------------

struct RecordedStation {
    double distance;
    const char16_t* validation;
    uint32_t ensembles;
    int16_t northMm;
    bool inserted = false;
};

ChainBytes StationBlock(double distance) {
    ::sSTATIONINFO s{};
    s.m_usID = ::eStationInfoID;
    s.m_dStationDistance = distance;
    s.m_dSpare1 = s.m_dSpare2 = -32768.0;
    ChainBytes bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

// The raw file of the stations in recording order, and their list for the configuration.
std::pair<std::string, std::u16string> Measurement(const std::vector<RecordedStation>& stations) {
    std::string raw;
    std::u16string list;
    int n = 0;
    uint8_t second = 0;
    for (const RecordedStation& st : stations) {
        const size_t begin = raw.size();
        for (uint32_t k = 1; k <= st.ensembles; ++k) {
            EnsembleSpec s;
            s.number = k;
            s.cells = 8;
            s.cellLength = 25;
            s.distCell1 = 50;
            s.pulseLength = 30;
            s.lag = 20;
            s.time = {9, 3, 15, 12, static_cast<uint8_t>(10 + n), second, 0};
            second = static_cast<uint8_t>((second + 2) % 60);
            s.velocity.assign(8, {0, st.northMm, 0, 0});
            s.btRangeCm = {400, 400, 400, 400};
            s.btVelocity = {0, 0, 0, 0};
            s.extraBlocks = {StationBlock(st.distance)};
            const auto e = BuildEnsemble(s);
            raw.append(e.begin(), e.end());
        }
        ++n;
        list += text::Format(u"<Meas_%d><Validation>%s</Validation><DistanceFromIP>%g</DistanceFromIP>"
                             u"<BeginFilePtr>%d</BeginFilePtr><EndFilePtr>%d</EndFilePtr>",
                             n, st.validation, st.distance, static_cast<int>(begin), static_cast<int>(raw.size()));
        if (st.inserted) list += u"<SectionInserted>YES</SectionInserted>";
        if (std::u16string_view(st.validation) == u"MadeUp") list += u"<MadeUpDepth>2</MadeUpDepth><VelCorFactor>0.9</VelCorFactor>";
        list += text::Format(u"</Meas_%d>", n);
    }
    return {raw, list};
}

std::u16string SectionConfig(const std::u16string& stations) {
    return u"<Configuration><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank></Edge_Estimates>"
           u"<SiteConfiguration><LeftEdgeDistance>0</LeftEdgeDistance><RightEdgeDistance>20</RightEdgeDistance>"
           u"<LeftEdgeDepth>0.4</LeftEdgeDepth><RightEdgeDepth>0.5</RightEdgeDepth><LeftEdgeVelCor>0.8</LeftEdgeVelCor>"
           u"<RightEdgeVelCor>0.9</RightEdgeVelCor><SpacingDistance>4</SpacingDistance><SectFlowAngle>0</SectFlowAngle>"
           u"<LastEdgeDone>YES</LastEdgeDone></SiteConfiguration>"
           u"<Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate><Power_Curve_Coef>0.1667</Power_Curve_Coef>"
           u"<River_Left_Edge_Type>0</River_Left_Edge_Type><River_Right_Edge_Type>1</River_Right_Edge_Type>"
           u"</Discharge><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.25</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
           u"<Stations>" + stations + u"</Stations></Configuration>";
}

void Replay::Record(const std::vector<RecordedStation>& stations) {
    ASSERT_TRUE(chain.Ready());
    const auto [raw, list] = Measurement(stations);
    WriteDeviceFile(u"\\Data\\007r.000", raw);
    WriteDeviceFile(u"\\Data\\007w.xml", text::ToUtf8(SectionConfig(list)));
}

// What each of the six rows must be, from the stations' own rows: the edges and the made-up
// station are estimated from them.
void ExpectSixRows(const std::vector<S_HISTORY_RECORD>& rows, const std::vector<uint32_t>& flags) {
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(Text(rows[i].Name), text::Format(u"%03d", static_cast<int>(i + 1)));
    const S_HISTORY_RECORD &begin = rows[0], &first = rows[1], &madeUp = rows[2], &fourth = rows[3],
                           &last = rows[4], &end = rows[5];
    // Stations measured by the behaviour: 0.6 m/s north over the whole profile.
    for (const S_HISTORY_RECORD* station : {&first, &fourth, &last}) {
        EXPECT_NEAR(+station->AvgVelocity, 0.6, 0.05);
        EXPECT_GT(+station->MeasuredQ, 0.0);
        EXPECT_EQ(+station->VelocityCV, 0.0);  // every ensemble alike
    }
    EXPECT_EQ(+first.DistanceTraveled, 4.0);
    EXPECT_EQ(+fourth.DistanceTraveled, 12.0);
    EXPECT_EQ(+last.DistanceTraveled, 16.0);
    // The made-up station: 0.9 of the last accepted station's velocity over its width and 2 m.
    EXPECT_EQ(+madeUp.DistanceTraveled, 8.0);
    EXPECT_EQ(+madeUp.MaxDepth, 2.0);
    EXPECT_NEAR(+madeUp.AvgVelocity, 0.9 * first.AvgVelocity, 1e-7);  // the factor is held in single precision
    EXPECT_DOUBLE_EQ(+madeUp.TotalArea, madeUp.StationWidth * 2.0);
    EXPECT_DOUBLE_EQ(+madeUp.MeasuredQ, madeUp.AvgVelocity * madeUp.TotalArea);
    EXPECT_EQ(+madeUp.VelocityCV, kNoValue);  // an estimate has no coefficient of variation (BAD)
    // The begin edge: half the way to the first station at 0.4 m, 0.8 of its velocity.
    EXPECT_EQ(+begin.DistanceTraveled, 0.0);
    EXPECT_DOUBLE_EQ(+begin.StationWidth, 2.0);
    EXPECT_DOUBLE_EQ(+begin.MeasuredQ, 0.4 * 2.0 * 0.8 * first.AvgVelocity);
    // The end edge, of type 1: half the 4 m to the bank, as every edge type; half of 0.5 m deep.
    EXPECT_EQ(+end.DistanceTraveled, 20.0);
    EXPECT_DOUBLE_EQ(+end.StationWidth, 2.0);
    EXPECT_DOUBLE_EQ(+end.TotalArea, 0.5);
    EXPECT_DOUBLE_EQ(+end.MeasuredQ, 0.5 * 0.9 * last.AvgVelocity);
    for (const S_HISTORY_RECORD& row : rows) {
        EXPECT_EQ(+row.TransducerDepth, 99.999);
        EXPECT_EQ(+row.RiverWidth, 20.0);
        EXPECT_EQ(Text(row.RawDataFile), u"\\Data\\007r.000");
        EXPECT_EQ(Text(row.ConfigFile), u"\\Data\\007w.xml");
    }
}

TEST(PlaybackReplay, ASectionMeasurementGivesItsStationsAndEdgesInSixRows) {
    Replay replay(true);
    replay.Record({{4, u"Accepted", 3, 600},
                   {8, u"MadeUp", 3, 200},
                   {10, u"Not_Accepted", 2, 900},
                   {12, u"Accepted", 3, 600},
                   {16, u"Accepted", 3, 600}});
    replay.Run(u"\\Data\\007r.000", 1);
    EXPECT_FALSE(replay.rig.page.m_bUseInsertFile);
    EXPECT_EQ(replay.rig.owner.results.size(), 14u);
    ExpectSixRows(replay.Rows(), replay.rig.owner.historyFlags);
    // The configuration says the last edge was measured: the box says nothing of a missing one.
    EXPECT_EQ(replay.rig.view.Texts().back(), u"Loading File Completed.");
    EXPECT_EQ(replay.rig.page.m_pStationRecs.size(), 6u);

    // A second replay of the same file: the same rows, not twice as many.
    const std::vector<Bytes> first = replay.rig.owner.history;
    replay.Run(u"\\Data\\007r.000", 1);
    EXPECT_EQ(replay.rig.owner.history, first);
    EXPECT_TRUE(replay.errors.Reports().empty());
}

TEST(PlaybackReplay, AnInsertedStationIsReplayedInItsPlaceAndTheMadeUpStationStays) {
    Replay replay(true);
    // The made-up station at 8 m was measured last, inserted between 4 and 12 m.
    replay.Record({{4, u"Accepted", 3, 600}, {12, u"Accepted", 3, 600}, {16, u"Accepted", 3, 600},
                   {8, u"MadeUp", 3, 200, true}});
    replay.Run(u"\\Data\\007r.000", 1);
    EXPECT_TRUE(replay.rig.page.m_bUseInsertFile);
    ExpectSixRows(replay.Rows(), replay.rig.owner.historyFlags);
    EXPECT_FALSE(std::filesystem::exists(DevicePath(u"\\Data\\007_TempIns_r.000")));
    EXPECT_TRUE(replay.errors.Reports().empty());
}

}  // namespace
