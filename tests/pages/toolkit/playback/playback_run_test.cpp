// The processing run over stored results held by a fake owner: the transect pass with its history
// row, axes and broadcasts; the station pass with accepted, made-up and rejected stations, both
// edges and the numbering of their rows; and one clean pass per replay.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

std::u16string Text(const char16_t (&field)[260]) { return std::u16string(RecordText(field)); }
std::u16string Text(const char16_t (&field)[25]) { return std::u16string(RecordText(field)); }

// --- Transect pass -------------------------------------------------------------------------------

std::vector<ResultSpec> Transect(uint32_t n) {
    std::vector<ResultSpec> specs;
    for (uint32_t i = 0; i < n; ++i) {
        ResultSpec s;
        s.ensemble = 500 + i;
        s.depth = i == 7 ? 4.2 : 2.0;
        s.speed = i == 11 ? 1.5 : (i == 12 ? -32768.0 : 0.9);
        s.distance = 120.0 * (i + 1) / n;
        s.total = 10.0 + i;
        specs.push_back(s);
    }
    return specs;
}

TEST(PlaybackTransectPass, RulerAxesBroadcastsAndOneHistoryRow) {
    PlaybackRig rig(false);
    rig.page.m_strRawFile = u"\\Data.old\\004r.000";
    rig.Results(Transect(25));
    rig.EndOfReplay();

    EXPECT_EQ(rig.page.m_scroll.min, 0);
    EXPECT_EQ(rig.page.m_scroll.max, 27);
    EXPECT_EQ(rig.page.m_scroll.page, 3u);
    EXPECT_EQ(rig.page.m_scroll.pos, 0);
    EXPECT_EQ(rig.page.m_nStartEnsemble, 500u);
    EXPECT_EQ(rig.page.m_nEndEnsemble, 524u);
    EXPECT_DOUBLE_EQ(rig.page.m_pVelocityAxes->m_dMax[0], 144.0);
    EXPECT_DOUBLE_EQ(rig.page.m_pDischargeAxes->m_dMax[0], 144.0);
    EXPECT_DOUBLE_EQ(rig.page.m_pVelocityAxes->m_dMax[1], 5.04);
    EXPECT_DOUBLE_EQ(rig.page.m_pDischargeAxes->m_dMax[1], 5.04);
    EXPECT_DOUBLE_EQ(rig.page.m_pVelocityAxes->m_dMax[2], 1.8);
    EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.500 (500-524)");

    const std::vector<std::u16string> broadcasts = {u"MaxStreamDepth", u"SetScrollInfo", u"SetStartEnsembleNmb",
                                                    u"SetEndEnsembleNmb", u"Change Ruler"};
    EXPECT_EQ(rig.owner.Names(true), broadcasts);
    EXPECT_EQ(RecordOf<float>(rig.owner.Calls(u"MaxStreamDepth")[0]->bytes1), 4.2f);
    const auto scroll = RecordOf<SCROLLINFO>(rig.owner.Calls(u"SetScrollInfo")[0]->bytes1);
    EXPECT_EQ(scroll.cbSize, 28u);
    EXPECT_EQ(scroll.fMask, 7u);
    EXPECT_EQ(scroll.nMax, 27);
    EXPECT_EQ(scroll.nPage, 3u);
    EXPECT_EQ(scroll.nPos, 0);
    EXPECT_EQ(RecordOf<uint32_t>(rig.owner.Calls(u"SetStartEnsembleNmb")[0]->bytes1), 500u);
    EXPECT_EQ(RecordOf<uint32_t>(rig.owner.Calls(u"SetEndEnsembleNmb")[0]->bytes1), 524u);
    EXPECT_EQ(rig.owner.Calls(u"Change Ruler")[0]->data1, 0u);

    EXPECT_EQ(rig.owner.Names(false), (std::vector<std::u16string>{u"UpdateHistory", u"SetTabStatus"}));
    EXPECT_EQ(rig.owner.Calls(u"SetTabStatus")[0]->size1, 0u);
    ASSERT_EQ(rig.owner.history.size(), 1u);
    EXPECT_EQ(rig.owner.historyFlags[0], 0u);
    const auto row = RecordOf<S_HISTORY_RECORD>(rig.owner.history[0]);
    EXPECT_EQ(Text(row.Name), u"004");  // from the file name, not the folder's "."
    EXPECT_EQ(+row.TotalQ, 34.0);
    EXPECT_EQ(+row.DistanceTraveled, 120.0);
    EXPECT_EQ(+row.MaxWaterSpeed, 1.5);
    EXPECT_EQ(+row.MaxDepth, 4.2);

    EXPECT_EQ(rig.view.Texts(), std::vector<std::u16string>{u"Loading File Completed."});
    EXPECT_EQ(rig.view.boxes[0].caption, u"File Load Information");
    EXPECT_EQ(rig.page.m_fileText, (PlaybackText{u"\\Data.old\\004r.000", kBlue, kWhite}));
    EXPECT_TRUE(rig.page.m_bControlsEnabled);
    EXPECT_EQ(rig.page.m_velocityText.text, u"0.900 ");
}

TEST(PlaybackTransectPass, BadDepthsGiveZeroAxesAndNoResultsChangeNothing) {
    PlaybackRig rig(false);
    auto specs = Transect(4);
    for (auto& s : specs) s.depth = -32768.0;
    rig.Results(specs);
    rig.EndOfReplay();
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_dMax[1], 0.0);
    EXPECT_EQ(RecordOf<float>(rig.owner.Calls(u"MaxStreamDepth")[0]->bytes1), 0.0f);

    // A file of which the discharge took no ensemble (no bottom track) gives no row and changes
    // nothing, and the operator is told why before the file counts as loaded.
    PlaybackRig empty(false);
    empty.page.m_strRawFile = u"\\Data\\007r.000";
    empty.EndOfReplay();
    EXPECT_EQ(empty.owner.Names(false), std::vector<std::u16string>{u"SetTabStatus"});
    EXPECT_TRUE(empty.owner.Names(true).empty());
    EXPECT_EQ(empty.page.m_pVelocityAxes->m_dMax[0], 15.0);
    EXPECT_EQ(empty.view.Texts(),
              (std::vector<std::u16string>{u"\\Data\\007r.000 holds no ensemble the discharge can use (a moving-boat "
                                           u"transect needs bottom track): no transect was computed.",
                                           u"Loading File Completed."}));
    EXPECT_EQ(empty.view.boxes[0].caption, u"File Loading Error");
}

// A bottom track invalid throughout: the discharge gave a result per ensemble and counted every
// one as bad. No row of zeros goes to the History page; the operator is told why, as for a file
// without a bottom track block.
TEST(PlaybackTransectPass, AFileOfWhichEveryEnsembleWasBadGivesNoRowAndSaysWhy) {
    PlaybackRig rig(false);
    rig.page.m_strRawFile = u"\\Data\\008r.000";
    auto specs = Transect(6);
    for (ResultSpec& s : specs) {
        s.total = 0.0;
        s.distance = 0.0;
        s.speed = -32768.0;
        s.goodBins = 0;
        s.ensembles = s.ensemble - 499;
        s.bad = s.ensembles;
    }
    rig.Results(specs);
    rig.EndOfReplay();
    EXPECT_TRUE(rig.owner.history.empty());
    EXPECT_EQ(rig.view.Texts(),
              (std::vector<std::u16string>{u"\\Data\\008r.000 holds no ensemble the discharge can use (a moving-boat "
                                           u"transect needs bottom track): no transect was computed.",
                                           u"Loading File Completed."}));
    // One good ensemble among them is a transect.
    PlaybackRig one(false);
    specs.back().bad -= 1;
    one.Results(specs);
    one.EndOfReplay();
    EXPECT_EQ(one.owner.history.size(), 1u);
}

// The store keeps the newest results of a long file: the ensemble line names the ensembles the
// ruler walks (the first one stored, never one it cannot reach), and the completion box says where
// the file began. The first ensemble's discharge, a hair below zero, reads 0.000.
TEST(PlaybackTransectPass, TheEnsembleLineNamesTheEnsemblesTheRulerWalks) {
    struct Case {
        const char* name;
        std::optional<uint32_t> fileFirst;
        const char16_t* box;
    };
    const Case cases[] = {
        {"the file's first ensembles not stored", 1,
         u"Loading File Completed.\nThe page shows ensembles 500 to 524; the file begins at ensemble 1."},
        {"every ensemble stored", 500, u"Loading File Completed."},
        {"the reader gave no first ensemble", std::nullopt, u"Loading File Completed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig(false);
        rig.page.m_fileFirstEnsemble = c.fileFirst;
        auto specs = Transect(25);  // ensembles 500 to 524 stored
        specs[0].total = -0.0002;
        rig.Results(specs);
        rig.EndOfReplay();
        EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.500 (500-524)");
        EXPECT_EQ(RecordOf<uint32_t>(rig.owner.Calls(u"SetStartEnsembleNmb")[0]->bytes1), 500u);
        EXPECT_EQ(rig.view.Texts(), std::vector<std::u16string>{c.box});
        EXPECT_EQ(rig.page.m_dischargeText.text, u"0.000 ");
        // The ruler's last place is the line's last ensemble.
        rig.page.OnHScroll(SB_THUMBTRACK, rig.page.m_scroll.LastResult());
        EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.524 (500-524)");
    }
}

// The end of a replay reported twice (or an end of data no replay of this page started) reads
// nothing again: the Part's page ran its pass, sent its rows and showed its box every time.
TEST(PlaybackTransectPass, OnePassPerReplay) {
    PlaybackRig rig(false);
    rig.Results(Transect(5));
    rig.page.Execute({u"InitPlaybackControls"});
    EXPECT_TRUE(rig.owner.calls.empty());
    EXPECT_TRUE(rig.view.boxes.empty());
    rig.EndOfReplay();
    rig.page.Execute({u"InitPlaybackControls"});
    EXPECT_EQ(rig.owner.history.size(), 1u);
    EXPECT_EQ(rig.view.boxes.size(), 1u);
}

TEST(PlaybackTransectPass, TheTransectRowField) {
    PlaybackRig rig(false);
    rig.page.m_strRawFile = u"\\My Documents\\002r.000";
    rig.page.m_strConfigFile = u"\\My Documents\\002w.xml";
    rig.page.m_fLeftEdgeDistance = 3.5f;
    rig.page.m_fRightEdgeDistance = 7.0f;
    rig.page.m_bBeginLeftBank = false;
    S_DISCHARGE_RESULT r{};
    r.m_dTopQ = 1.0;
    r.m_dBottomQ = 2.0;
    r.m_dLeftQ = 3.0;
    r.m_dRightQ = 4.0;
    r.m_dMidQ = 5.0;
    r.m_dTotalQ = 15.0;
    r.m_dWidth = 30.5;
    r.m_dDistance = 33.0;
    r.m_dTotalTime = 120.25;
    r.m_dMeanRiverVel = 0.75;
    r.m_dArea = 44.0;
    r.m_dBoatStepEast = 0.125;
    r.m_ulEnsembles = 300;
    r.m_ulLostEnsembles = 2;
    r.m_ulBadEnsembles = 9;
    r.m_sPercentGood = -3;
    r.m_sCellSize = 25;
    r.m_stBegTime = SYSTEMTIME{9, 3, 0, 15, 10, 4, 55, 0};
    r.m_stEndTime = SYSTEMTIME{9, 3, 0, 15, 10, 6, 55, 0};
    S_HISTORY_RECORD expected{};
    SetRecordText(expected.Name, u"002");
    SetRecordText(expected.RawDataFile, u"\\My Documents\\002r.000");  // the files the row was replayed from
    SetRecordText(expected.ConfigFile, u"\\My Documents\\002w.xml");
    SetRecordText(expected.StartTime, u"03/15/09 10:04:55");
    SetRecordText(expected.EndTime, u"03/15/09 10:06:55");
    expected.TopQ = 1.0;
    expected.BottomQ = 2.0;
    expected.LeftQ = 3.0;
    expected.RightQ = 4.0;
    expected.MeasuredQ = 5.0;
    expected.TotalQ = 15.0;
    expected.LeftDistance = 3.5;
    expected.RightDistance = 7.0;
    expected.RiverWidth = 30.5;
    expected.DistanceTraveled = 33.0;
    expected.TimeTraveled = 120.25;
    expected.AvgVelocity = 0.75;
    expected.TotalArea = 44.0;
    expected.MaxWaterSpeed = 1.25;
    expected.MaxDepth = 6.5;
    expected.FlowDirStdDev = 0.125;
    expected.Use = 1;
    expected.TotalEnsembles = 300;
    expected.LostEnsembles = 2;
    expected.BadEnsembles = 9;
    expected.PercentGoodBins = -3;
    expected.BinSize = 25;
    expected.BeginLeft = 0;
    EXPECT_EQ(BytesOf(rig.page.TransectRow(r, 1.25, 6.5)), BytesOf(expected));
}

// --- Station pass --------------------------------------------------------------------------------

constexpr char16_t kSite[] =
    u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank></Edge_Estimates>"
    u"<SiteConfiguration><LeftEdgeDistance>0</LeftEdgeDistance><RightEdgeDistance>20</RightEdgeDistance>"
    u"<LeftEdgeDepth>0.4</LeftEdgeDepth><RightEdgeDepth>0.5</RightEdgeDepth><LeftEdgeVelCor>0.8</LeftEdgeVelCor>"
    u"<RightEdgeVelCor>0.9</RightEdgeVelCor><SpacingDistance>4</SpacingDistance></SiteConfiguration>"
    u"<Discharge><River_Left_Edge_Type>0</River_Left_Edge_Type><River_Right_Edge_Type>1</River_Right_Edge_Type>"
    u"</Discharge>";

std::u16string Entry(int n, const char16_t* validation, const char16_t* extra = u"") {
    return text::Format(u"<Meas_%d><Validation>%s</Validation>%s</Meas_%d>", n, validation, extra, n);
}

struct StationRig : PlaybackRig {
    explicit StationRig(const std::u16string& stations) : PlaybackRig(true) {
        EXPECT_TRUE(static_cast<bool>(owner.Config().Load(u"<Configuration>" + std::u16string(kSite) + u"<Stations>" +
                                                          stations + u"</Stations></Configuration>")));
        page.m_strRawFile = u"\\Data\\007r.000";
        page.m_strConfigFile = u"\\Data\\007w.xml";
        EXPECT_EQ(page.ReadConfiguration(ConfigXml::FromObject(owner.document.Get())),
                  CPlaybackModel::ConfigVerdict::kUsable);
        owner.calls.clear();
    }
    velmora::test::TestRoot root;
    std::vector<S_HISTORY_RECORD> Rows() const {
        std::vector<S_HISTORY_RECORD> rows;
        for (const Bytes& b : owner.history) rows.push_back(RecordOf<S_HISTORY_RECORD>(b));
        return rows;
    }
};

// A station's results as the section-by-section behaviour publishes them: ensembles numbered from
// 1 at one distance, each with the station's running values.
void AddStation(std::vector<ResultSpec>& out, double distance, std::vector<double> speeds, double velocity, double q,
                double width = 4.0, uint32_t first = 1) {
    uint32_t n = first;
    for (const double speed : speeds) {
        ResultSpec s;
        s.ensemble = n++;
        s.depth = 2.0;
        s.distance = distance;
        s.speed = speed;
        s.meanVelocity = velocity;
        s.midQ = q;
        s.width = width;
        s.area = 2.0 * width;
        s.ensembles = n - first;
        s.begin = SYSTEMTIME{9, 1, 0, 1, 23, 59, 50, 0};
        s.end = SYSTEMTIME{9, 1, 0, 1, 23, 59, 55, 0};
        s.totalTime = 20.0;
        out.push_back(s);
    }
}

std::vector<ResultSpec> FiveStations() {
    std::vector<ResultSpec> r;
    AddStation(r, 4.0, {0.5, 0.7}, 0.5, 1.0);
    AddStation(r, 8.0, {0.3, 0.3}, 0.3, 0.9, 3.0);  // made up
    AddStation(r, 8.0, {0.2, 0.2}, 0.3, 0.9);       // rejected: the behaviour keeps the station before's distance
    AddStation(r, 12.0, {0.6, 0.6, 0.6}, 0.6, 1.5);
    AddStation(r, 16.0, {0.4, 0.6}, 0.4, 0.8);
    return r;
}

const std::u16string kFiveEntries = Entry(1, u"Accepted") +
                                    Entry(2, u"MadeUp", u"<MadeUpDepth>2</MadeUpDepth><VelCorFactor>0.9</VelCorFactor>") +
                                    Entry(3, u"Not_Accepted") + Entry(4, u"Accepted") + Entry(5, u"Accepted");

// A replay of which the discharge missed ensembles (they went from its list before it took them)
// computed figures without them: no transect and no stations of the file. The operator is told so
// before the file counts as loaded, and no History row passes the figures off as the file's.
TEST(PlaybackRun, AReplayThatMissedEnsemblesGivesNoRowAndSaysSo) {
    PlaybackRig transect(false);
    transect.page.m_strRawFile = u"\\Data\\009r.000";
    auto specs = Transect(25);
    for (size_t i = 10; i < specs.size(); ++i) specs[i].missed = 113;
    transect.Results(specs);
    transect.EndOfReplay();
    EXPECT_TRUE(transect.owner.history.empty());
    EXPECT_EQ(transect.view.Texts(),
              (std::vector<std::u16string>{u"\\Data\\009r.000 was not replayed whole: 113 of its ensembles were lost "
                                           u"before the discharge took them, and its figures would leave them out. No "
                                           u"transect was computed: please load the file again.",
                                           u"Loading File Completed."}));
    EXPECT_EQ(transect.view.boxes[0].caption, u"File Loading Error");

    StationRig stations(kFiveEntries);
    auto five = FiveStations();
    five.back().missed = 2;
    stations.Results(five);
    stations.EndOfReplay(1);
    EXPECT_TRUE(stations.Rows().empty());
    EXPECT_EQ(stations.view.Texts(),
              (std::vector<std::u16string>{u"\\Data\\007r.000 was not replayed whole: 2 of its ensembles were lost "
                                           u"before the discharge took them, and its figures would leave them out. No "
                                           u"station was computed: please load the file again.",
                                           u"Loading File Completed.\nNo End Edge of Water Detected!!"}));
}

TEST(PlaybackStationPass, StationsAndEdgesGiveRowsNumberedOneToSix) {
    StationRig rig(kFiveEntries);
    rig.Results(FiveStations());
    rig.EndOfReplay(1);

    const auto rows = rig.Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rig.owner.historyFlags, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(rig.owner.Names(false).front(), u"ClearHistory");
    struct Expected {
        const char16_t* name;
        double q, left, right, distance, velocity, area, depth, width, cv;
    };
    const double cv1 = 100.0 * std::sqrt(0.02) / 0.6, cv5 = 100.0 * std::sqrt(0.02) / 0.5;
    const Expected expected[] = {
        {u"001", 0.32, 0.0, 4.0, 0.0, 0.4, 0.8, 0.4, 2.0, cv1},    // begin edge: half the way to 4 m
        {u"002", 1.0, 2.0, 6.0, 4.0, 0.5, 8.0, 2.0, 4.0, cv1},     // station 1
        {u"003", 2.7, 6.0, 8.0, 8.0, 0.45, 6.0, 2.0, 3.0, 0.0},    // made up: 0.9 x 0.5 m/s over 3 m x 2 m (single)
        {u"004", 1.5, 8.0, 14.0, 12.0, 0.6, 8.0, 2.0, 4.0, 0.0},   // station 4 (3 was rejected)
        {u"005", 0.8, 14.0, 20.0, 16.0, 0.4, 8.0, 2.0, 4.0, cv5},  // the last station
        {u"006", 0.18, 20.0, 16.0, 20.0, 0.36, 0.5, 0.5, 2.0, cv5},  // end edge, type 1: half the way, half the area
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const S_HISTORY_RECORD& row = rows[i];
        const Expected& e = expected[i];
        EXPECT_EQ(Text(row.Name), e.name);
        EXPECT_EQ(Text(row.RawDataFile), u"\\Data\\007r.000");
        EXPECT_EQ(Text(row.ConfigFile), u"\\Data\\007w.xml");
        EXPECT_NEAR(+row.MeasuredQ, e.q, 1e-6);
        EXPECT_NEAR(+row.TotalQ, i == 0 || i == 2 || i == 5 ? e.q : 0.0, 1e-6);
        EXPECT_NEAR(+row.LeftDistance, e.left, 1e-6);
        EXPECT_NEAR(+row.RightDistance, e.right, 1e-6);
        EXPECT_NEAR(+row.DistanceTraveled, e.distance, 1e-6);
        EXPECT_NEAR(+row.AvgVelocity, e.velocity, 1e-6);
        EXPECT_NEAR(+row.TotalArea, e.area, 1e-6);
        EXPECT_NEAR(+row.MaxDepth, e.depth, 1e-6);
        EXPECT_NEAR(+row.StationWidth, e.width, 1e-6);
        EXPECT_NEAR(+row.VelocityCV, e.cv, 1e-9);
        EXPECT_EQ(+row.RiverWidth, 20.0);
        EXPECT_EQ(+row.TransducerDepth, 99.999);
        EXPECT_EQ(+row.FlowAngleCF, 1.0);
        EXPECT_EQ(+row.Use, 1u);
        EXPECT_EQ(+row.BeginLeft, 1u);
        EXPECT_EQ(+row.TimeTraveled, i == 0 || i == 5 ? 0.0 : 20.0);
        EXPECT_EQ(Text(row.StartTime), i == 5 ? u"01/02/09 00:00:10" : u"01/01/09 23:59:50");
        EXPECT_EQ(Text(row.EndTime), i == 5 ? u"01/02/09 00:00:15" : u"01/01/09 23:59:55");
    }
    ASSERT_EQ(rig.page.m_pStationRecs.size(), 6u);
    EXPECT_NEAR(rig.page.m_pStationRecs[2].StationQ, 2.7, 1e-6);  // its factor is held in single precision
    // Each vertical's pings are numbered from 1: the line's bounds are the smallest and the largest
    // number the ruler shows (not the count of results, 11, which no ensemble bears).
    EXPECT_EQ(rig.page.m_nStartEnsemble, 1u);
    EXPECT_EQ(rig.page.m_nEndEnsemble, 3u);
    EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.1 (1-3)");
    EXPECT_EQ(RecordOf<uint32_t>(rig.owner.Calls(u"SetEndEnsembleNmb")[0]->bytes1), 3u);
    rig.page.OnHScroll(SB_THUMBTRACK, rig.page.m_scroll.LastResult());
    EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.2 (1-3)");
    // The configuration's last edge was not done: no end edge was detected.
    EXPECT_EQ(rig.view.Texts(), std::vector<std::u16string>{u"Loading File Completed.\nNo End Edge of Water Detected!!"});
}

// A measurement whose last take was rejected: the file ends with that take's results (at the
// distance of the station before, numbered from 1 again). The closing edge still closes the
// stations that were kept, beside the last of them, as it did in the live measurement.
TEST(PlaybackStationPass, AFileEndingWithARejectedTakeStillGivesTheClosingEdge) {
    StationRig rig(Entry(1, u"Accepted") + Entry(2, u"Accepted") + Entry(3, u"Not_Accepted"));
    std::vector<ResultSpec> results;
    AddStation(results, 4.0, {0.5, 0.5}, 0.5, 1.0);
    AddStation(results, 8.0, {0.4, 0.6}, 0.6, 1.2);
    AddStation(results, 8.0, {3.0, 3.0}, 3.0, 9.0);  // the rejected take
    rig.Results(results);
    rig.EndOfReplay(1);

    const auto rows = rig.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rig.owner.historyFlags, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(+rows[2].MeasuredQ, 1.2);
    // The end edge at 20 m, a triangle 0.5 m deep: half the way to the vertical at 8 m, 6 m wide,
    // 1.5 m2; 0.9 x 0.6 m/s of the last vertical kept, never the rejected take's 3 m/s.
    const S_HISTORY_RECORD& edge = rows[3];
    EXPECT_EQ(Text(edge.Name), u"004");
    EXPECT_NEAR(+edge.DistanceTraveled, 20.0, 1e-9);
    EXPECT_NEAR(+edge.StationWidth, 6.0, 1e-9);
    EXPECT_NEAR(+edge.TotalArea, 1.5, 1e-9);
    EXPECT_NEAR(+edge.AvgVelocity, 0.54, 1e-9);
    EXPECT_NEAR(+edge.MeasuredQ, 0.81, 1e-9);
    EXPECT_NEAR(+edge.VelocityCV, 100.0 * std::sqrt(0.02) / 0.5, 1e-9);
    ASSERT_EQ(rig.page.m_pStationRecs.size(), 4u);
    EXPECT_NEAR(rig.page.m_pStationRecs[3].LeftBoundary, rig.page.m_pStationRecs[2].RightBoundary, 1e-9);
    EXPECT_NEAR(rig.page.m_pStationRecs[3].RightBoundary, 20.0, 1e-9);
}

TEST(PlaybackStationPass, ASingleAcceptedResultGivesBothEdges) {
    StationRig rig(Entry(1, u"Accepted"));
    std::vector<ResultSpec> results;
    AddStation(results, 6.0, {0.5}, 0.5, 1.0);
    rig.Results(results);
    rig.EndOfReplay();
    ASSERT_EQ(rig.Rows().size(), 3u);
    EXPECT_EQ(Text(rig.Rows()[2].Name), u"003");
    EXPECT_EQ(rig.owner.historyFlags, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(rig.page.m_pStationRecs.size(), 3u);
    EXPECT_EQ(rig.page.m_nEndEnsemble, 1u);
}

// A last result at a distance of its own is a station of its own: the Part's pass took it in with
// the station before (its values and samples) and lost that station.
TEST(PlaybackStationPass, ALastOneEnsembleStationIsNotTakenIntoTheOneBefore) {
    StationRig rig(Entry(1, u"Accepted") + Entry(2, u"Accepted") + Entry(3, u"Accepted"));
    std::vector<ResultSpec> results;
    AddStation(results, 4.0, {0.5, 0.5}, 0.5, 1.0);
    AddStation(results, 8.0, {0.4, 0.6}, 0.6, 1.2);
    AddStation(results, 12.0, {0.9}, 0.9, 0.7);
    rig.Results(results);
    rig.EndOfReplay();
    const auto rows = rig.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(+rows[2].MeasuredQ, 1.2);
    EXPECT_EQ(+rows[2].DistanceTraveled, 8.0);
    EXPECT_NEAR(+rows[2].VelocityCV, 100.0 * std::sqrt(0.02) / 0.5, 1e-9);
    EXPECT_EQ(+rows[3].MeasuredQ, 0.7);
    EXPECT_EQ(+rows[3].DistanceTraveled, 12.0);
    EXPECT_EQ(+rows[3].VelocityCV, 0.0);
    EXPECT_EQ(+rig.page.m_fSpacingDistance, 4.0f);
}

TEST(PlaybackStationPass, AReEntryEndsAStationAndItsSamplesStayItsOwn) {
    StationRig rig(Entry(1, u"Accepted") + Entry(2, u"Accepted"));
    std::vector<ResultSpec> results;
    AddStation(results, 5.0, {0.5, 0.5}, 0.5, 1.0);
    AddStation(results, 5.0, {3.0, 0.5}, 0.7, 2.0);  // numbers start again at the same distance
    rig.Results(results);
    rig.EndOfReplay();
    const auto rows = rig.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(+rows[1].MeasuredQ, 1.0);
    EXPECT_EQ(+rows[1].VelocityCV, 0.0);  // the next station's first sample is not this one's
    EXPECT_EQ(+rows[2].MeasuredQ, 2.0);
}

TEST(PlaybackStationPass, WithoutAStationListOrResultsNothingIsFound) {
    PlaybackRig rig(true);
    ASSERT_TRUE(static_cast<bool>(rig.owner.Config().Load(u"<Configuration><Discharge/></Configuration>")));
    rig.Results({ResultSpec{}});
    rig.EndOfReplay();
    EXPECT_EQ(rig.view.Texts(), (std::vector<std::u16string>{u"No Valid Sections Found", u"Loading File Completed."}));
    EXPECT_EQ(rig.view.boxes[0].caption, u"File Loading Error");
    EXPECT_EQ(rig.view.boxes[0].type, ui::MB_ICONEXCLAMATION);
    EXPECT_EQ(rig.owner.Names(false), std::vector<std::u16string>{u"SetTabStatus"});
}

// Results that give no station of the list (every one skipped) are no valid sections either: the
// replay said only "Loading File Completed." over an emptied history.
TEST(PlaybackStationPass, ResultsThatGiveNoStationOfTheListAreNoValidSections) {
    struct Case {
        const char* what;
        std::u16string entries;
        size_t rows;
    };
    const Case cases[] = {
        {"every station not accepted", Entry(1, u"Not_Accepted") + Entry(2, u"Rejected"), 0},
        {"no entry for any station", u"", 0},
        {"one accepted station", Entry(1, u"Not_Accepted") + Entry(2, u"Accepted"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationRig rig(c.entries);
        std::vector<ResultSpec> results;
        AddStation(results, 4.0, {0.5}, 0.5, 1.0);
        AddStation(results, 8.0, {0.5}, 0.5, 1.0);
        rig.Results(results);
        rig.EndOfReplay();
        EXPECT_EQ(rig.Rows().size(), c.rows);
        std::vector<std::u16string> told{u"Loading File Completed."};
        if (c.rows == 0) told.insert(told.begin(), u"No Valid Sections Found");
        EXPECT_EQ(rig.view.Texts(), told);
    }
}

// The results must give the stations of the list where the list says they were measured. Results
// that run stations together (a recording whose ensemble numbers never start again) give fewer; the
// replay names the stations it did not find and sends no rows, whose total would pass for the
// measurement's.
TEST(PlaybackStationPass, StationsTheResultsDoNotGiveAreNamedAndNoTotalIsShown) {
    const auto at = [](const char16_t* metres) {
        return text::Format(u"<DistanceFromIP>%s</DistanceFromIP>", metres);
    };
    const std::u16string entries =
        Entry(1, u"Accepted", at(u"4.000").c_str()) + Entry(2, u"Not_Accepted", at(u"8.000").c_str()) +
        Entry(3, u"Accepted", at(u"8.000").c_str()) +
        Entry(4, u"MadeUp", (at(u"12.000") + u"<MadeUpDepth>2</MadeUpDepth><VelCorFactor>0.9</VelCorFactor>").c_str()) +
        Entry(5, u"Accepted", at(u"16.000").c_str());
    struct Case {
        const char* what;
        std::vector<std::pair<double, size_t>> stations;  // each: its distance and its number of results
        const char16_t* missing;                          // nothing: every station found
    };
    const Case cases[] = {
        // Each station numbered from 1; the rejected take keeps the distance before it.
        {"every station", {{4.0, 2}, {4.0, 2}, {8.0, 2}, {12.0, 2}, {16.0, 2}}, nullptr},
        {"numbers that never start again", {{4.0, 10}}, u"3 (8.00 m), 4 (12.00 m), 5 (16.00 m)"},
        {"the last station run into the one before", {{4.0, 2}, {4.0, 2}, {8.0, 2}, {12.0, 4}}, u"5 (16.00 m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationRig rig(entries);
        std::vector<ResultSpec> results;
        for (const auto& [distance, count] : c.stations)
            AddStation(results, distance, std::vector<double>(count, 0.5), 0.5, 1.0);
        rig.Results(results);
        rig.EndOfReplay();
        if (!c.missing) {
            EXPECT_EQ(rig.Rows().size(), 6u);
            EXPECT_EQ(rig.view.Texts(), std::vector<std::u16string>{u"Loading File Completed."});
            continue;
        }
        EXPECT_TRUE(rig.Rows().empty());
        EXPECT_EQ(rig.owner.Names(false).front(), u"ClearHistory");
        ASSERT_EQ(rig.view.boxes.size(), 2u);
        EXPECT_EQ(rig.view.boxes[0].text, u"The raw data file does not give these stations of the measurement: " +
                                              std::u16string(c.missing) + u".\nNo discharge is shown for the measurement.");
        EXPECT_EQ(rig.view.boxes[0].caption, u"File Loading Error");
        EXPECT_EQ(rig.view.boxes[1].text, u"Loading File Completed.");
    }
}

// Takes cut by a line drop right after their first recorded ensemble, then the retake, at one
// vertical; the rejected takes keep the distance of the station before. Each take is a station of
// its own and the retake after them is found where the list says it was measured:
// - every start's first ping missed the recording, so each take begins at ensemble 2;
// - the second take's first two pings missed it, so its numbers run on from the first's (1, then 3):
//   the discharge counts each take's ensembles from 1 again, and the walk parts them there.
TEST(PlaybackStationPass, TakesCutAfterTheirFirstEnsembleAreStationsOfTheirOwn) {
    const auto at = [](const char16_t* metres) { return text::Format(u"<DistanceFromIP>%s</DistanceFromIP>", metres); };
    const std::u16string list = Entry(1, u"Accepted", at(u"4.000").c_str()) +
                                Entry(2, u"Not_Accepted", at(u"8.000").c_str()) +
                                Entry(3, u"Not_Accepted", at(u"8.000").c_str()) +
                                Entry(4, u"Accepted", at(u"8.000").c_str()) + Entry(5, u"Accepted", at(u"12.000").c_str());
    struct Case {
        const char* what;
        uint32_t firstOfEach, firstOfCut, firstOfSecondCut;
        std::vector<double> secondCut;
    };
    const Case cases[] = {
        {"each take begins at 2", 2, 2, 2, {3.0}},
        {"the numbers run on from the first cut take to the second", 1, 1, 3, {3.0, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationRig rig(list);
        std::vector<ResultSpec> results;
        AddStation(results, 4.0, {0.5, 0.5}, 0.5, 1.0, 4.0, c.firstOfEach);
        AddStation(results, 4.0, {3.0}, 3.0, 9.0, 4.0, c.firstOfCut);                 // cut
        AddStation(results, 4.0, c.secondCut, 3.0, 9.0, 4.0, c.firstOfSecondCut);     // cut again
        AddStation(results, 8.0, {0.4, 0.6}, 0.6, 1.2, 4.0, c.firstOfEach);
        AddStation(results, 12.0, {0.7, 0.7}, 0.7, 0.8, 4.0, c.firstOfEach);
        rig.Results(results);
        rig.EndOfReplay();
        EXPECT_EQ(rig.view.Texts(), std::vector<std::u16string>{u"Loading File Completed."});
        const auto rows = rig.Rows();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(+rows[1].MeasuredQ, 1.0);
        EXPECT_EQ(+rows[2].MeasuredQ, 1.2);
        EXPECT_EQ(+rows[2].DistanceTraveled, 8.0);
        EXPECT_EQ(+rows[3].MeasuredQ, 0.8);
        EXPECT_EQ(+rows[3].DistanceTraveled, 12.0);
    }
}

// Each replay starts clean: a second replay of the same results gives the same rows, and a made-up
// station before any accepted one takes no velocity left over from the replay before.
TEST(PlaybackStationPass, ASecondReplayGivesTheSameRows) {
    StationRig rig(kFiveEntries);
    rig.Results(FiveStations());
    rig.EndOfReplay(1);
    const std::vector<Bytes> first = rig.owner.history;
    rig.EndOfReplay(1);
    EXPECT_EQ(rig.owner.history, first);
    EXPECT_EQ(rig.page.m_pStationRecs.size(), 6u);

    StationRig madeUpFirst(Entry(1, u"MadeUp", u"<MadeUpDepth>2</MadeUpDepth><VelCorFactor>1</VelCorFactor>") +
                           Entry(2, u"Accepted"));
    madeUpFirst.page.m_dLastStationVelocity = 0.8;  // as an earlier replay left it
    std::vector<ResultSpec> results;
    AddStation(results, 4.0, {0.5}, 0.5, 1.0);
    AddStation(results, 8.0, {0.5}, 0.5, 1.0);
    madeUpFirst.Results(results);
    madeUpFirst.EndOfReplay();
    EXPECT_EQ(+madeUpFirst.Rows().at(0).MeasuredQ, 0.0);
}

// The end-edge flag follows the configuration's last edge and the owner's report, however often
// the report comes: the Part toggled it on every report.
TEST(PlaybackStationPass, TheEndEdgeFlagComesFromTheConfigurationNotFromTheReportBefore) {
    for (const bool lastEdgeDone : {false, true}) {
        for (const uint32_t size1 : {0u, 1u}) {
            StationRig rig(Entry(1, u"Accepted"));
            rig.page.m_bLastEdgeDone = lastEdgeDone;
            std::vector<ResultSpec> results;
            AddStation(results, 6.0, {0.5}, 0.5, 1.0);
            rig.Results(results);
            rig.EndOfReplay(size1);
            rig.EndOfReplay(size1);
            EXPECT_EQ(rig.page.m_bEndEdgeFlag, !lastEdgeDone && size1 != 0) << lastEdgeDone << size1;
        }
    }
}

TEST(PlaybackStationPass, TheInsertStationCopyIsReplayedWithItsMadeUpStationsAndDeleted) {
    StationRig rig(Entry(1, u"Accepted") + Entry(2, u"Not_Accepted") +
                   Entry(3, u"MadeUp", u"<MadeUpDepth>1</MadeUpDepth><VelCorFactor>0.5</VelCorFactor>"));
    rig.page.m_bUseInsertFile = true;
    S_INSERT_STATION accepted, madeUp;
    accepted.m_nStation = 1;
    madeUp.m_nStation = 3;
    madeUp.m_bMadeUp = true;
    rig.page.m_insertOrder = {madeUp, accepted};
    std::vector<ResultSpec> results;
    AddStation(results, 2.0, {0.5}, 0.5, 1.0, 2.0);
    AddStation(results, 6.0, {0.5}, 0.8, 1.0);
    rig.Results(results);
    const auto copy = fs::MapDevicePath(std::u16string_view(u"\\Data\\007_TempIns_r.000"));
    std::filesystem::create_directories(copy.path.parent_path());
    std::ofstream(copy.path) << "copy";
    rig.EndOfReplay();
    const auto rows = rig.Rows();
    // The made-up station (no accepted station before it), then the begin edge, the accepted
    // station and the end edge.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Text(rows[0].Name), u"001");
    EXPECT_EQ(+rows[0].MeasuredQ, 0.0);
    EXPECT_EQ(+rows[0].MaxDepth, 1.0);
    EXPECT_EQ(+rows[2].MeasuredQ, 1.0);
    EXPECT_FALSE(std::filesystem::exists(copy.path));
}

}  // namespace
