// The moving-boat discharge behaviour driven through its IBehavior with a real message store,
// the real codec and the real discharge engine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "discharge/engine/discharge_proto.h"
#include "earth_frame.h"
#include "flow_fixture.h"
#include "instrument_frame.h"
#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_codec.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/integration/integration_support.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr char16_t kProgId[] = u"FlowCalc.Discharge2.1";
constexpr double kPi = 3.141592653589793;

struct MovingBoat {
    TestRoot root;
    FakeErrorManager errors;
    com::ComPtr<FakeAppManager> app = com::MakeObject<FakeAppManager>();
    com::ComPtr<IBehavior> b;
    std::u16string in, out;

    explicit MovingBoat(const std::u16string& name, const char16_t* type = u"List", ULONG size = 100)
        : in(name + u"In"), out(name + u"Out") {
        b = MakeBehaviour(kProgId, app.Get(), u"Discharge Component", in, {out}, type, size);
    }
    void post(const EnsembleSpec& spec) { Post(app->store, in, BuildEnsemble(spec)); }
    HRESULT process() { return Invoke(b.Get(), u"ProcessEnsemble"); }
    std::vector<S_DISCHARGE_RESULT> results() {
        std::vector<S_DISCHARGE_RESULT> r;
        for (const auto& m : Messages(app->store, out)) r.push_back(ResultOf(m));
        return r;
    }
};

TEST(Discharge2, PublishesOneRecordPerEnsembleInOrderAndEndsTheChainWhenNothingIsNew) {
    MovingBoat mb(u"Order");
    ASSERT_TRUE(mb.b);
    EXPECT_EQ(mb.process(), kExecuteEndChain);
    EXPECT_EQ(mb.app->store.GetSize(mb.out.c_str()), 0u);

    // Three ensembles, each with its own cell geometry.
    const uint8_t cells[] = {6, 9, 12};
    for (uint32_t n = 1; n <= 3; ++n) {
        EnsembleSpec s = RiverEnsemble(n, cells[n - 1]);
        s.cellLength = static_cast<uint16_t>(20 + 5 * n);
        mb.post(s);
    }
    EXPECT_EQ(mb.process(), S_OK);
    EXPECT_EQ(mb.process(), kExecuteEndChain);  // nothing is taken twice

    const auto messages = Messages(mb.app->store, mb.out);
    ASSERT_EQ(messages.size(), 3u);
    for (uint32_t n = 1; n <= 3; ++n) {
        const auto& bytes = messages[n - 1];
        const auto r = ResultOf(bytes);
        EXPECT_EQ(+r.m_ulEnsembleNumber, n);
        EXPECT_EQ(+r.m_sCells, cells[n - 1]);
        EXPECT_EQ(+r.m_sCellSize, 20 + 5 * static_cast<int>(n));
        EXPECT_EQ(bytes.size(), discharge::ResultMessageSize(+r.m_sQCount));
        EXPECT_DOUBLE_EQ(+r.m_dDepth, 4.0);  // transducer depth 0 + mean range 4 m
        EXPECT_EQ(+r.m_ulEnsembles, n);
    }
    // The first ensemble adds no discharge; the later ones carry per-bin values of their valid range.
    EXPECT_EQ(+ResultOf(messages[0]).m_dEnsembleQ, 0.0);
    const auto last = ResultOf(messages[2]);
    EXPECT_GT(+last.m_sQCount, 0);
    EXPECT_NE(+last.m_dEnsembleQ, 0.0);
    const double* q = reinterpret_cast<const double*>(messages[2].data() + sizeof(S_DISCHARGE_RESULT));
    for (int i = 0; i < last.m_sQCount; ++i) EXPECT_NE(q[i], 2147483647.0) << i;
}

TEST(Discharge2, StatusRecordsAndRefusedMessagesProduceNoRecord) {
    MovingBoat mb(u"Status");
    std::vector<uint8_t> status(sizeof(sENSEMBLESTATUS) + 4, 0);
    status[0] = ENSEMBLE_STATUS_ID;
    status[4] = eChecksumError;
    status[12] = 4;
    Post(mb.app->store, mb.in, status);
    Post(mb.app->store, mb.in, {1, 2, 3});  // not an ensemble at all
    mb.post(RiverEnsemble(1));
    EXPECT_EQ(mb.process(), S_OK);
    ASSERT_EQ(mb.results().size(), 1u);
    EXPECT_EQ(mb.results()[0].m_ulEnsembleNumber, 1u);
    bool refusalReported = false;
    for (const auto& e : mb.errors.Reports()) refusalReported |= e.hr != S_OK;
    EXPECT_TRUE(refusalReported);
}

// A bounded list that is full keeps taking new ensembles while dropping its oldest: each one is
// processed once, however the drains fall. A queue likewise.
TEST(Discharge2, FullBoundedListAndQueueLoseNothingAndRepeatNothing) {
    struct Case {
        const char16_t* type;
        ULONG size;
    };
    for (const Case c : {Case{u"List", 4}, Case{u"List", 1}, Case{u"Queue", 4}}) {
        MovingBoat mb(std::u16string(u"Full") + c.type + static_cast<char16_t>(u'0' + c.size), c.type, c.size);
        uint32_t n = 0;
        for (int batch : {1, 3, 4, 2, 4, 1}) {
            // Never more than a list holds between two drains; a queue holds any number.
            const int take = c.type[0] == u'L' ? std::min<int>(batch, static_cast<int>(c.size)) : batch;
            for (int k = 0; k < take; ++k) mb.post(RiverEnsemble(++n));
            EXPECT_EQ(mb.process(), S_OK);
        }
        const auto r = mb.results();
        ASSERT_EQ(r.size(), n) << text::ToUtf8(c.type) << c.size;
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(+r[i].m_ulEnsembleNumber, i + 1);
    }
}

// Ensembles that go from the list before the discharge takes them (dropped from the front of the
// full list while the discharge is held up, or emptied with the list under it) are told in the
// error log with their number and counted in every later result of the measurement, so that
// nothing passes its figures off as whole. A new measurement starts the count over.
TEST(Discharge2, EnsemblesThatWentBeforeTheDischargeTookThemAreToldAndCounted) {
    MovingBoat mb(u"Missed", u"List", 4);
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    const auto told = [&mb] {
        std::vector<std::u16string> lines;
        for (const auto& e : mb.errors.Reports())
            if (e.message.find(u"went before they were taken") != std::u16string::npos) lines.push_back(e.message);
        return lines;
    };
    const auto missed = [&mb] {
        std::vector<uint32_t> counts;
        for (const S_DISCHARGE_RESULT& r : mb.results()) counts.push_back(r.m_usMissedEnsembles);
        return counts;
    };
    for (uint32_t n = 1; n <= 2; ++n) mb.post(RiverEnsemble(n));
    mb.process();
    // 3 to 30 come while the discharge is held up: the list keeps the newest 16 for it (four times
    // its size), 15 to 30; 3 to 14 went.
    for (uint32_t n = 3; n <= 30; ++n) mb.post(RiverEnsemble(n));
    mb.process();
    auto r = mb.results();
    ASSERT_EQ(r.size(), 18u);
    EXPECT_EQ(r[2].m_ulEnsembleNumber, 15u);
    std::vector<uint32_t> expected(18, 12);
    expected[0] = expected[1] = 0;
    EXPECT_EQ(missed(), expected);
    ASSERT_EQ(told().size(), 1u);
    EXPECT_NE(told()[0].find(u"12 ensembles of \"MissedIn\""), std::u16string::npos) << text::ToUtf8(told()[0]);

    // The store emptied under the discharge with 31 and 32 not taken; the ensembles go on into the
    // new list (the results' list was emptied too).
    for (uint32_t n = 31; n <= 32; ++n) mb.post(RiverEnsemble(n));
    mb.app->store.Clear();
    for (uint32_t n = 33; n <= 35; ++n) mb.post(RiverEnsemble(n));
    mb.process();
    r = mb.results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].m_ulEnsembleNumber, 33u);
    EXPECT_EQ(missed(), (std::vector<uint32_t>{14, 14, 14}));
    ASSERT_EQ(told().size(), 2u);
    EXPECT_NE(told()[1].find(u"2 ensembles"), std::u16string::npos) << text::ToUtf8(told()[1]);

    // A new measurement owes nothing of the last one's.
    mb.app->store.Clear();
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    mb.post(RiverEnsemble(1));
    mb.process();
    EXPECT_EQ(missed(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(told().size(), 2u);
}

// The ensemble count of a transect: the span of numbers while they climb, gaps included; once the
// numbers go back (the instrument restarted, or its counter rolled over) the ensembles taken.
TEST(Discharge2, TheEnsembleCountSpansTheNumbersAndSurvivesNumbersThatGoBack) {
    struct Case {
        const char* what;
        std::vector<uint32_t> numbers;
        uint32_t count;
    };
    const Case cases[] = {
        {"climbing", {5, 6, 7}, 3},
        {"a gap counts the lost ones", {5, 6, 9}, 5},
        {"a restart", {500, 501, 1, 2}, 4},
        {"a roll-over", {16777214, 16777215, 0, 1, 2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovingBoat mb(u"Count");
        for (uint32_t n : c.numbers) mb.post(RiverEnsemble(n));
        mb.process();
        const auto r = mb.results();
        ASSERT_EQ(r.size(), c.numbers.size());
        EXPECT_EQ(+r.back().m_ulEnsembles, c.count);
    }
}

// A transect through time breaks (the instrument's clock reset an hour back, then the recording
// played again from its start): no time, distance or discharge from the steps across them, every
// ensemble counted, and the error log told once for the transect.
TEST(Discharge2, ATransectThroughTimeBreaksTellsItOnceAndCountsEveryEnsemble) {
    MovingBoat mb(u"Breaks");
    auto at = [](uint32_t number, uint8_t hour, uint8_t second) {
        EnsembleSpec s = RiverEnsemble(number);
        s.time = {24, 3, 15, hour, 0, second, 0};
        return s;
    };
    for (uint8_t k = 0; k < 10; ++k) mb.post(at(101u + k, 12, k));  // 12:00:00 to 12:00:09
    for (uint8_t k = 0; k < 10; ++k) mb.post(at(111u + k, 11, k));  // the clock an hour back
    for (uint8_t k = 0; k < 5; ++k) mb.post(at(101u + k, 12, k));   // the recording again
    ASSERT_EQ(mb.process(), S_OK);
    const auto r = mb.results();
    ASSERT_EQ(r.size(), 25u);
    const S_DISCHARGE_RESULT& last = r.back();
    EXPECT_DOUBLE_EQ(+last.m_dTotalTime, 9.0 + 9.0 + 4.0);
    EXPECT_EQ(+last.m_ulEnsembles, 25u);
    EXPECT_EQ(+last.m_ulBadEnsembles, 2u);
    // One boat speed all along: the distance is the time taken at that speed, and the track is one
    // straight line of that length.
    EXPECT_NEAR(+last.m_dDistance, +last.m_dBoatSpeed * 22.0, 1e-9);
    EXPECT_NEAR(std::hypot(+last.m_dBoatEast, +last.m_dBoatNorth), +last.m_dDistance, 1e-9);
    // The records at the breaks add nothing and step nowhere new.
    for (const size_t k : {size_t{10}, size_t{20}}) {
        EXPECT_EQ(+r[k].m_dEnsembleQ, 0.0) << k;
        EXPECT_EQ(+r[k].m_dDistanceStep, 0.0) << k;
        EXPECT_EQ(+r[k].m_dBoatEast, +r[k - 1].m_dBoatEast) << k;
    }
    // Every ensemble's discharge is the same (same flow, same step): 22 steps of it.
    EXPECT_NEAR(+last.m_dTotalQ, 22.0 * +r[1].m_dEnsembleQ, 1e-9 * std::fabs(+last.m_dTotalQ));
    ASSERT_NE(+r[1].m_dEnsembleQ, 0.0);

    const auto told = [&mb] {
        std::vector<std::u16string> lines;
        for (const auto& e : mb.errors.Reports())
            if (e.message.find(u"follows ensemble") != std::u16string::npos) lines.push_back(e.message);
        return lines;
    };
    ASSERT_EQ(told().size(), 1u);
    EXPECT_NE(told()[0].find(u"ensemble 111 at 11:00:00.00 follows ensemble 110 at 12:00:09.00"), std::u16string::npos)
        << text::ToUtf8(told()[0]);

    // The next transect is told again.
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    mb.post(at(1, 12, 30));
    mb.post(at(2, 12, 0));
    mb.process();
    EXPECT_EQ(told().size(), 2u);
}

// A new transect ("Initialize Control") does not take the ensembles of the last one again; an
// emptied store (a playback clears it first) starts from its first new ensemble.
TEST(Discharge2, ANewTransectTakesNoEnsembleTwice) {
    MovingBoat mb(u"Transects");
    for (uint32_t n = 1; n <= 3; ++n) mb.post(RiverEnsemble(n));
    mb.process();
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    EXPECT_EQ(mb.process(), kExecuteEndChain);
    mb.post(RiverEnsemble(4));
    mb.process();
    auto r = mb.results();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[3].m_ulEnsembleNumber, 4u);
    EXPECT_EQ(r[3].m_ulEnsembles, 1u);  // the engine started over with the new transect

    mb.app->store.Clear();
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    for (uint32_t n = 1; n <= 2; ++n) mb.post(RiverEnsemble(n));
    mb.process();
    r = mb.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].m_ulEnsembleNumber, 1u);
    EXPECT_EQ(r[1].m_ulEnsembleNumber, 2u);
}

TEST(Discharge2, ConfigurePassesTheEngineRefusalOnAndKeepsTheOtherFields) {
    MovingBoat mb(u"Configure");
    DischargeProcessingParamsType p{};
    LONG size = sizeof p;
    ASSERT_EQ(Invoke(mb.b.Get(), u"GetDischargeProcessingParams", &p, &size), S_OK);
    EXPECT_EQ(size, 68);
    p.m_sTopQMethod = 3;  // outside 0..2
    p.m_sShorePingsAvg = 5;
    p.m_dPowerCurveCoeff = 0.2;
    size = sizeof p;
    EXPECT_EQ(Invoke(mb.b.Get(), u"Configure", &p, &size), E_INVALIDARG);
    DischargeProcessingParamsType back{};
    size = 0;
    ASSERT_EQ(Invoke(mb.b.Get(), u"GetDischargeProcessingParams", &back, &size), S_OK);
    EXPECT_EQ(+back.m_sTopQMethod, 1);
    EXPECT_EQ(+back.m_sShorePingsAvg, 5);
    EXPECT_EQ(+back.m_dPowerCurveCoeff, 0.2);
    // A buffer that is no parameter record is refused without touching the engine.
    LONG wrong = 12;
    EXPECT_EQ(Invoke(mb.b.Get(), u"Configure", &p, &wrong), E_INVALIDARG);
}

TEST(Discharge2, InitializeControlReadsTheSettingsAndRefusesUnusableCounts) {
    struct Case {
        const char16_t* discharge;
        const char16_t* leftBank;
        int begLeft, skipTop, skipSide, shore;
        bool refused;
    };
    const Case cases[] = {
        {u"<Cut_Top_Bins>2</Cut_Top_Bins><Cut_Bins_Above_Sidelobe>1</Cut_Bins_Above_Sidelobe>"
         u"<Shore_Pings_Avg>7</Shore_Pings_Avg>",
         u"YES", 1, 2, 1, 7, false},
        {u"<Cut_Top_Bins>-3</Cut_Top_Bins><Shore_Pings_Avg>4</Shore_Pings_Avg>", u"yes", 0, 0, 0, 4, true},
        {u"<Cut_Top_Bins>1</Cut_Top_Bins>", u"NO", 0, 1, 0, 1, true},  // no shore window given
        {u"<Shore_Pings_Avg>0</Shore_Pings_Avg>", nullptr, 0, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        MovingBoat mb(u"Settings");
        std::u16string xml = u"<Configuration><Discharge>" + std::u16string(c.discharge) +
                             u"<Top_Discharge_Estimate>1</Top_Discharge_Estimate></Discharge>";
        if (c.leftBank) xml += u"<Edge_Estimates><Begin_Left_Bank>" + std::u16string(c.leftBank) + u"</Begin_Left_Bank></Edge_Estimates>";
        xml += u"</Configuration>";
        LoadSettings(mb.app.Get(), xml);
        mb.errors.Clear();
        EXPECT_EQ(Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get()), S_OK);
        DischargeProcessingParamsType p{};
        LONG size = 0;
        ASSERT_EQ(Invoke(mb.b.Get(), u"GetDischargeProcessingParams", &p, &size), S_OK);
        EXPECT_EQ(p.m_bBegLeft, c.begLeft);
        EXPECT_EQ(+p.m_sSkipTopBins, c.skipTop);
        EXPECT_EQ(+p.m_sSkipBinsAboveSidelobe, c.skipSide);
        EXPECT_EQ(+p.m_sShorePingsAvg, c.shore);
        EXPECT_EQ(mb.errors.Reports().size(), c.refused ? 1u : 0u) << text::ToUtf8(c.discharge);
    }
}

// A transect may begin at either bank: each bank's shape, coefficient and distance make the edge at
// that bank. The river is uniform: 4.25 m deep (transducer 0.25 m and 4 m of range), the water
// moving (0.05, 0.62) m/s over ground, the boat crossing at 1 m/s from the bank it began at. So each
// edge is, by hand, depth x distance x water speed x the bank's coefficient, and its area depth x
// distance x the shape's area factor; the measured area is the depth times the 29 m crossed.
TEST(Discharge2, EachBankTakesItsOwnShapeWhicheverBankTheTransectBegins) {
    struct Bank {
        int type;  // 0 triangular, 1 rectangular, 2 by coefficient
        double coeff, distance;
    };
    struct Case {
        const char* what;
        bool beginLeft;
        Bank left, right;
    };
    const Case cases[] = {
        {"triangular left, rectangular right, begun at the left bank", true, {0, 0.3535, 5.0}, {1, 0.3535, 12.0}},
        {"the same banks, begun at the right bank", false, {0, 0.3535, 5.0}, {1, 0.3535, 12.0}},
        {"coefficients, begun at the right bank", false, {2, 0.5, 5.0}, {2, 0.2, 12.0}},
        {"coefficients, begun at the left bank", true, {2, 0.5, 5.0}, {2, 0.2, 12.0}},
    };
    constexpr double kDepth = 4.25;
    constexpr uint32_t kEnsembles = 30;  // one a second
    const double speed = std::hypot(0.05, 0.62);
    const auto coefficient = [](const Bank& b) { return b.type == 0 ? 0.35 : b.type == 1 ? 0.91 : b.coeff; };
    const auto areaFactor = [](const Bank& b) {
        return b.type == 0 ? 0.5 : b.type == 1 ? 1.0 : (std::sqrt(b.coeff) + b.coeff) * 0.5325;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovingBoat mb(u"Banks");
        const Bank& begin = c.beginLeft ? c.left : c.right;
        const Bank& end = c.beginLeft ? c.right : c.left;
        const auto number = [](double v) { return text::Format(u"%g", v); };
        const auto integer = [](int v) { return text::Format(u"%d", v); };
        LoadSettings(mb.app.Get(),
                     u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.25</ADCP_Transducer_Depth_Q4HmH4Q>"
                     u"</Offsets><Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg>"
                     u"<Power_Curve_Coef>0.1667</Power_Curve_Coef>"
                     u"<Left_Edge_Slope_Coeff>" + number(c.left.coeff) + u"</Left_Edge_Slope_Coeff>"
                     u"<Right_Edge_Slope_Coeff>" + number(c.right.coeff) + u"</Right_Edge_Slope_Coeff>"
                     u"<River_Left_Edge_Type>" + integer(c.left.type) + u"</River_Left_Edge_Type>"
                     u"<River_Right_Edge_Type>" + integer(c.right.type) + u"</River_Right_Edge_Type></Discharge>"
                     u"<Edge_Estimates><Begin_Left_Bank>" + (c.beginLeft ? u"YES" : u"NO") + u"</Begin_Left_Bank>"
                     u"<Begin_Shore_Distance>" + number(begin.distance) + u"</Begin_Shore_Distance>"
                     u"<End_Shore_Distance>" + number(end.distance) + u"</End_Shore_Distance></Edge_Estimates>"
                     u"<Processing><Cross_Area_Type>1</Cross_Area_Type>"
                     u"<Projection_Angle_Q4HdegH4Q>0</Projection_Angle_Q4HdegH4Q></Processing></Configuration>");
        ASSERT_EQ(Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get()), S_OK);
        // Away from the left bank the boat heads east, away from the right bank west; the instrument
        // measures the water relative to itself and the bottom moving against the boat (mm/s).
        const int16_t boatEast = c.beginLeft ? 1000 : -1000, boatNorth = 20;
        for (uint32_t n = 1; n <= kEnsembles; ++n) {
            EnsembleSpec s = RiverEnsemble(n, 8, static_cast<int16_t>(50 - boatEast), static_cast<int16_t>(620 - boatNorth));
            s.btVelocity = {static_cast<int16_t>(-boatEast), static_cast<int16_t>(-boatNorth), 0, 0};
            mb.post(s);
        }
        mb.process();
        const auto r = mb.results();
        ASSERT_EQ(r.size(), kEnsembles);
        const S_DISCHARGE_RESULT& last = r.back();
        EXPECT_NEAR(+last.m_dLeftQ, kDepth * c.left.distance * speed * coefficient(c.left), 1e-9);
        EXPECT_NEAR(+last.m_dRightQ, kDepth * c.right.distance * speed * coefficient(c.right), 1e-9);
        const double measuredArea = kDepth * (kEnsembles - 1) * 1.0;
        EXPECT_NEAR(+last.m_dArea,
                    measuredArea + kDepth * c.left.distance * areaFactor(c.left) +
                        kDepth * c.right.distance * areaFactor(c.right),
                    1e-9);
        // The crossing itself flows the way the edges do.
        EXPECT_GT(+last.m_dMidQ, 0.0);
    }
}

// Percent good stays right past 32767 counted bins, where 16-bit counters would wrap.
TEST(Discharge2, PercentGoodUsesTheFullBinCounts) {
    MovingBoat mb(u"Percent", u"Queue");
    for (uint32_t n = 1; n <= 300; ++n) mb.post(RiverEnsemble(n, 128));
    mb.process();
    const auto r = mb.results();
    ASSERT_EQ(r.size(), 300u);
    EXPECT_EQ(+r.back().m_sPercentGood, 100);
}

TEST(Discharge2, CompassCorrectionTurnsTheVelocitiesByTheHeading) {
    MovingBoat mb(u"Compass");
    // Water (east 1, north 0) over ground, boat still: heading 90 degrees turns it to (0, -1).
    EnsembleSpec s = RiverEnsemble(1, 4, 1000, 0);
    s.btVelocity = {0, 0, 0, 0};
    s.heading = 9000;
    BYTE on = 1;
    Invoke(mb.b.Get(), u"Change Compass", &on);
    mb.post(s);
    s.number = 2;
    s.time.Second = 3;
    mb.post(s);
    mb.process();
    const auto r = mb.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(+r[1].m_dMeanWaterSpeed, 1.0, 1e-9);
    // With the boat still, the track does not move whichever way the water is turned.
    EXPECT_EQ(+r[1].m_dBoatStepEast, 0.0);
    Invoke(mb.b.Get(), u"Change Compass", nullptr);
}

// The compass turns the velocities to the earth once, by the frame the ensemble's fixed leader
// names: velocities across the instrument or the ship (beam velocities once turned into instrument
// coordinates) by the magnetic variation less the heading; velocities the instrument turned to the
// earth itself only by what the magnetic variation differs from the heading bias it applied, and
// not at all when they agree. The boat's step shows the turn of its velocity; the ensemble's
// discharge, the same as unturned, shows the water turned with it. The head lies level, so that
// every frame carries the same velocities across the instrument and the ship.
TEST(Discharge2, TheCompassTurnsTheVelocitiesOfEachFrameOnce) {
    struct Case {
        const char* what;
        uint8_t coordinate;
        bool compass;
        int16_t headingBias;        // hundredths of a degree
        const char16_t* variation;  // degrees, as the settings hold it
        double turn;                // degrees, counter-clockwise
    };
    constexpr double kHeading = 30.0;
    const Case cases[] = {
        {"beam", 0x07, true, 0, u"0", -kHeading},
        {"instrument", 0x0F, true, 0, u"0", -kHeading},
        {"ship, a magnetic variation", 0x17, true, 0, u"2.5", 2.5 - kHeading},
        {"ship, compass ignored", 0x17, false, 0, u"2.5", 0.0},
        {"earth", 0x1F, true, 0, u"0", 0.0},
        {"earth, the variation the instrument applied", 0x1F, true, 229, u"2.29", 0.0},
        {"earth, another variation than the instrument's", 0x1F, true, 29, u"2.5", 2.5 - 0.29},
        {"earth, a variation where the instrument applied none", 0x1F, true, 0, u"-4", -4.0},
        {"earth, compass ignored", 0x1F, false, 29, u"2.5", 0.0},
    };
    // The boat's and a cell's (x, y) across the head, mm/s; beam velocities of a convex 30-degree
    // head carry half of them.
    const std::array<int16_t, 2> boat = {-600, 800}, water = {300, 500};
    const auto beams = [](std::array<int16_t, 2> v) {
        return std::array<int16_t, 4>{static_cast<int16_t>(v[0] / 2), static_cast<int16_t>(-v[0] / 2),
                                      static_cast<int16_t>(-v[1] / 2), static_cast<int16_t>(v[1] / 2)};
    };
    const auto transect = [&](const Case& c) {
        MovingBoat mb(u"Frame");
        LoadSettings(mb.app.Get(), text::Format(u"<Configuration><Offsets><Magnetic_Variation_Q4HdegH4Q>%s"
                                                u"</Magnetic_Variation_Q4HdegH4Q></Offsets></Configuration>",
                                                std::u16string(c.variation)));
        Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
        BYTE on = 1;
        Invoke(mb.b.Get(), u"Change Compass", c.compass ? &on : nullptr);
        for (uint32_t n = 1; n <= 2; ++n) {
            EnsembleSpec s = RiverEnsemble(n, 6);
            s.beamAngleCode = 2;  // 30 degrees
            s.coordinate = c.coordinate;
            s.headingBias = c.headingBias;
            s.heading = static_cast<uint16_t>(kHeading * 100);
            s.pitch = s.roll = 0;
            const bool inBeams = c.coordinate < 8;
            s.velocity.assign(6, inBeams ? beams(water) : std::array<int16_t, 4>{water[0], water[1], 0, 0});
            s.btVelocity = inBeams ? beams(boat) : std::array<int16_t, 4>{boat[0], boat[1], 0, 0};
            mb.post(s);
        }
        mb.process();
        return mb.results();
    };
    const Case unturned = {"unturned", 0x0F, false, 0, u"0", 0.0};
    const auto reference = transect(unturned);
    ASSERT_EQ(reference.size(), 2u);
    // The boat's velocity over ground as the codec gives it for these bottom-track values.
    const double east = reference[1].m_dBoatStepEast, north = reference[1].m_dBoatStepNorth;  // 1 s apart
    ASSERT_GT(std::hypot(east, north), 0.5);
    ASSERT_NE(+reference[1].m_dEnsembleQ, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = transect(c);
        ASSERT_EQ(r.size(), 2u);
        const double a = c.turn * kPi / 180.0;
        EXPECT_NEAR(+r[1].m_dBoatStepEast, std::cos(a) * east - std::sin(a) * north, 1e-9);
        EXPECT_NEAR(+r[1].m_dBoatStepNorth, std::sin(a) * east + std::cos(a) * north, 1e-9);
        EXPECT_NEAR(+r[1].m_dEnsembleQ, +reference[1].m_dEnsembleQ, 1e-9);
        EXPECT_NEAR(+r[1].m_dTotalQ, +reference[1].m_dTotalQ, 1e-9);
        if (c.turn == 0.0) {
            // nothing turned: the records are the unturned ones to the last bit
            EXPECT_EQ(+r[1].m_dBoatEast, +reference[1].m_dBoatEast);
            EXPECT_EQ(+r[1].m_dBoatNorth, +reference[1].m_dBoatNorth);
            EXPECT_EQ(+r[1].m_dTotalQ, +reference[1].m_dTotalQ);
        }
    }
}

// The shipped settings of a transect, with the edges' distances and a magnetic variation.
std::u16string TransectSettings(double left, double right, const char16_t* variation = u"0") {
    const auto number = [](double v) { return text::FromUtf8(std::to_string(v)); };
    return text::Format(
        u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.100</ADCP_Transducer_Depth_Q4HmH4Q>"
        u"<Magnetic_Variation_Q4HdegH4Q>%s</Magnetic_Variation_Q4HdegH4Q></Offsets>"
        u"<Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg><Cut_Top_Bins>0</Cut_Top_Bins>"
        u"<Cut_Bins_Above_Sidelobe>0</Cut_Bins_Above_Sidelobe><Left_Edge_Slope_Coeff>0.3535</Left_Edge_Slope_Coeff>"
        u"<Right_Edge_Slope_Coeff>0.3535</Right_Edge_Slope_Coeff><River_Left_Edge_Type>0</River_Left_Edge_Type>"
        u"<River_Right_Edge_Type>0</River_Right_Edge_Type><Power_Curve_Coef>0.1667</Power_Curve_Coef>"
        u"<Top_Discharge_Estimate>0</Top_Discharge_Estimate><Bottom_Discharge_Estimate>0</Bottom_Discharge_Estimate>"
        u"</Discharge><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank>"
        u"<Begin_Shore_Distance>%s</Begin_Shore_Distance><End_Shore_Distance>%s</End_Shore_Distance>"
        u"</Edge_Estimates><Processing><Cross_Area_Type>0</Cross_Area_Type>"
        u"<Projection_Angle_Q4HdegH4Q>0.0</Projection_Angle_Q4HdegH4Q></Processing></Configuration>",
        std::u16string(variation), number(left), number(right));
}

// The last record of a recorded transect, with the compass used or ignored.
S_DISCHARGE_RESULT RecordedTransect(const std::vector<Frame>& frames, const std::u16string& settings, bool compass) {
    MovingBoat mb(u"Recorded", u"Queue", static_cast<ULONG>(frames.size() + 1));
    LoadSettings(mb.app.Get(), settings);
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    BYTE on = 1;
    Invoke(mb.b.Get(), u"Change Compass", compass ? &on : nullptr);
    for (const Frame& f : frames) Post(mb.app->store, mb.in, f);
    mb.process();
    const auto r = mb.results();
    EXPECT_EQ(r.size(), frames.size());
    return r.empty() ? S_DISCHARGE_RESULT{} : r.back();
}

// Transects recorded in ship coordinates, while the boat turned through some 80 degrees, and the
// same transects as the instrument records them in earth coordinates (each ensemble turned by its
// own heading): with the compass in use, whatever the magnetic variation, they are one transect
// (to the millimetre per second the velocities are recorded in), edges and all.
TEST(Discharge2, AShipRecordingAndTheSameInEarthCoordinatesGiveOneTransect) {
    for (const char* name : {"ship-1200k-bt-gps.pd0", "ship-300k-deep-river.pd0"}) {
        SCOPED_TRACE(name);
        const auto ship = RecordedEnsembles(name);
        if (!ship) GTEST_SKIP() << "recordings absent";
        std::vector<Frame> earth;
        for (const Frame& f : *ship) earth.push_back(TurnedToEarth(f));
        for (const char16_t* variation : {u"0", u"7.5"}) {
            SCOPED_TRACE(text::ToUtf8(variation));
            const std::u16string settings = TransectSettings(6.0, 9.0, variation);
            const auto want = RecordedTransect(*ship, settings, true), got = RecordedTransect(earth, settings, true);
            const double q = std::fabs(+want.m_dTotalQ);
            ASSERT_GT(q, 1.0);
            // the layers within 0.02 % of the total; each edge, ten ensembles wide, within 0.1 % of itself
            for (const auto& [what, a, b, within] :
                 {std::tuple{"total", +want.m_dTotalQ, +got.m_dTotalQ, 2e-4 * q},
                  std::tuple{"top", +want.m_dTopQ, +got.m_dTopQ, 2e-4 * q},
                  std::tuple{"measured", +want.m_dMidQ, +got.m_dMidQ, 2e-4 * q},
                  std::tuple{"bottom", +want.m_dBottomQ, +got.m_dBottomQ, 2e-4 * q},
                  std::tuple{"left", +want.m_dLeftQ, +got.m_dLeftQ, 1e-3 * std::fabs(+want.m_dLeftQ)},
                  std::tuple{"right", +want.m_dRightQ, +got.m_dRightQ, 1e-3 * std::fabs(+want.m_dRightQ)}}) {
                EXPECT_NEAR(b, a, within) << what;
            }
            EXPECT_GT(std::fabs(+want.m_dLeftQ), 1.0);
            EXPECT_GT(std::fabs(+want.m_dRightQ), 1.0);
            EXPECT_NEAR(+got.m_dArea, +want.m_dArea, 2e-4 * +want.m_dArea);
            EXPECT_NEAR(+got.m_dDistance, +want.m_dDistance, 2e-4 * +want.m_dDistance);
            EXPECT_NEAR(+got.m_dBoatEast, +want.m_dBoatEast, 2e-4 * +want.m_dDistance);
            EXPECT_NEAR(+got.m_dBoatNorth, +want.m_dBoatNorth, 2e-4 * +want.m_dDistance);
        }
    }
}

// The instrument recorded this river in earth coordinates and applied no magnetic variation: the
// compass used or ignored, the settings' variation 0, it is the same transect to the last digit, and
// the one an independent reference program computes from the recording (142.05 m3/s, the right
// edge +10.81); the velocities turned by the heading once more made it 120.227, the right edge
// -10.828.
// The distances of the edges with which the reference computed the recording's edges, m.
constexpr double kEarthLeft = 7.216, kEarthRight = 25.72;
TEST(Discharge2, AnEarthRecordingGivesOneTransectWithTheCompassUsedOrIgnored) {
    const auto earth = RecordedEnsembles("earth-600k-bt.000");
    if (!earth) GTEST_SKIP() << "recordings absent";
    const std::u16string settings = TransectSettings(kEarthLeft, kEarthRight);
    const auto used = RecordedTransect(*earth, settings, true), ignored = RecordedTransect(*earth, settings, false);
    EXPECT_EQ(std::memcmp(&used, &ignored, sizeof used), 0);
    EXPECT_NEAR(+used.m_dTotalQ, 142.05, 0.0005 * 142.05);
    EXPECT_GT(+used.m_dRightQ, 0.0);
    EXPECT_NEAR(+used.m_dRightQ, 10.81, 0.01);
}

// The same recordings as an instrument set to instrument coordinates records them: each ensemble's
// velocities across its tilted head (the boats pitched and rolled by up to 4 and 10 degrees, the
// earth recording's head by up to 27, and 311 of its ensembles looked up). Levelled by each
// ensemble's own pitch and roll and then turned by its heading, they give their source's transect,
// within 0.1 % of its total, area and distance; a ship recording's source is itself levelled, so
// with the compass ignored as well. The earth recording within 1 %: the first ensembles after its
// two long stretches without bottom track carry those stretches' time, and the boat's 8 cm/s
// there, rounded to the millimetre per second across the head, moves their share of the total by
// that much. Turned by the heading alone, the earth recording's total was 19 % too high (168.5
// against 142.0), and the boats' areas and distances were off.
TEST(Discharge2, AnInstrumentRecordingGivesItsSourcesTransect) {
    struct Case {
        const char* name;
        bool compass;
        double within;  // of the total
    };
    const Case cases[] = {
        {"ship-1200k-bt-gps.pd0", true, 1e-3},    {"ship-1200k-bt-gps.pd0", false, 1e-3},
        {"ship-300k-deep-river.pd0", true, 1e-3}, {"ship-300k-deep-river.pd0", false, 1e-3},
        {"earth-600k-bt.000", true, 1e-2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.compass ? ", compass used" : ", compass ignored"));
        const auto source = RecordedEnsembles(c.name);
        if (!source) GTEST_SKIP() << "recordings absent";
        std::vector<Frame> instrument;
        for (const Frame& f : *source) instrument.push_back(TurnedToInstrument(f));
        ASSERT_NE(instrument.front(), source->front());
        const std::u16string settings = TransectSettings(kEarthLeft, kEarthRight);
        const auto want = RecordedTransect(*source, settings, c.compass);
        const auto got = RecordedTransect(instrument, settings, c.compass);
        const double q = std::fabs(+want.m_dTotalQ);
        ASSERT_GT(q, 1.0);
        EXPECT_NEAR(+got.m_dTotalQ, +want.m_dTotalQ, c.within * q);
        EXPECT_NEAR(+got.m_dArea, +want.m_dArea, c.within * +want.m_dArea);
        EXPECT_NEAR(+got.m_dDistance, +want.m_dDistance, c.within * +want.m_dDistance);
        EXPECT_EQ(+got.m_ulBadEnsembles, +want.m_ulBadEnsembles);
    }
}

// An instrument recording in beam coordinates measures along its beams; the behaviour turns those
// velocities into instrument coordinates first. The same flow recorded once in instrument and once
// in beam coordinates (convex and concave heads, a bad beam here and there) gives the same records:
// one bad beam still leaves a cell or the bottom track usable, two make it bad. A head that records
// its own transformation (block 0x3200, in ten-thousandths) is turned by it, not by the ideal head
// of its beam angle: here one whose beams carry 0.4 of the velocity across the head where an ideal
// 20-degree head's carry 0.342, which the ideal transformation would make 17 % too fast.
TEST(Discharge2, BeamCoordinatesGiveTheRecordsOfTheSameFlowInInstrumentCoordinates) {
    constexpr int16_t kBad = -32768;
    // water (x, y) of a cell and the bottom's (x, y) past the instrument, mm/s, multiples of 10 so
    // that the beams carry them without rounding; no vertical or error velocity
    const auto water = [](uint32_t n, uint8_t cell) {
        return std::array<int16_t, 2>{static_cast<int16_t>(100 + 20 * cell + 10 * n), static_cast<int16_t>(600 - 30 * cell)};
    };
    const auto bottom = [](uint32_t n) { return std::array<int16_t, 2>{static_cast<int16_t>(-1000 + 40 * n), 50}; };
    struct Head {
        const char* what;
        bool convex;
        uint8_t angleCode;
        int share;  // tenths of the velocity across the head that a beam carries
        bool recordsItsTransformation;
    };
    const Head heads[] = {
        {"convex, 30 degrees", true, 2, 5, false},  // sin 30 = 1/2
        {"concave, 30 degrees", false, 2, 5, false},
        {"its own transformation", true, 1, 4, true},
    };
    // The recorded transformation of the last head: x and y 1.25 times a pair's difference, z a
    // quarter of the four, the error half the difference of the pairs' sums.
    std::vector<uint8_t> transformation = {0x00, 0x32};
    for (const int16_t v : {12500, -12500, 0, 0, 0, 0, -12500, 12500, 2500, 2500, 2500, 2500, 5000, 5000, -5000, -5000}) {
        transformation.push_back(static_cast<uint8_t>(v & 0xFF));
        transformation.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    constexpr uint8_t kCells = 6;
    for (const Head& head : heads) {
        SCOPED_TRACE(head.what);
        const auto beams = [&](std::array<int16_t, 2> v) {
            const int side = head.convex ? 1 : -1;
            const auto along = [&](int sign, int16_t value) { return static_cast<int16_t>(sign * side * value * head.share / 10); };
            return std::array<int16_t, 4>{along(1, v[0]), along(-1, v[0]), along(-1, v[1]), along(1, v[1])};
        };
        MovingBoat inInstrument(u"Instrument"), inBeams(u"Beams");
        for (uint32_t n = 1; n <= 8; ++n) {
            EnsembleSpec instrument = RiverEnsemble(n, kCells);
            instrument.beamAngleCode = head.angleCode;
            instrument.convex = head.convex;
            EnsembleSpec beam = instrument;
            instrument.coordinate = 0x0F;  // instrument coordinates
            beam.coordinate = 0x07;        // beam coordinates
            if (head.recordsItsTransformation) beam.extraBlocks.push_back(transformation);
            for (uint8_t i = 0; i < kCells; ++i) {
                const auto v = water(n, i);
                instrument.velocity[i] = {v[0], v[1], 0, 0};
                beam.velocity[i] = beams(v);
            }
            const auto bt = bottom(n);
            instrument.btVelocity = {bt[0], bt[1], 0, 0};
            beam.btVelocity = beams(bt);
            if (n == 3) beam.velocity[1][2] = kBad;  // one beam: three-beam solution
            if (n == 4) {                           // two beams: the cell is bad
                beam.velocity[2][0] = beam.velocity[2][3] = kBad;
                instrument.velocity[2] = {kBad, kBad, kBad, kBad};
            }
            if (n == 5) beam.btVelocity[1] = kBad;  // the boat's velocity from three beams
            if (n == 6) {                           // no boat velocity: the ensemble is bad
                beam.btVelocity[0] = beam.btVelocity[2] = kBad;
                instrument.btVelocity = {kBad, kBad, 0, 0};
            }
            inInstrument.post(instrument);
            inBeams.post(beam);
        }
        inInstrument.process();
        inBeams.process();
        const auto want = inInstrument.results(), got = inBeams.results();
        ASSERT_EQ(got.size(), 8u);
        ASSERT_EQ(want.size(), 8u);
        EXPECT_EQ(+want.back().m_ulBadEnsembles, 1u);
        EXPECT_NE(+want.back().m_dTotalQ, 0.0);
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k + 1);
            EXPECT_NEAR(+got[k].m_dTotalQ, +want[k].m_dTotalQ, 1e-9);
            EXPECT_NEAR(+got[k].m_dMidQ, +want[k].m_dMidQ, 1e-9);
            EXPECT_NEAR(+got[k].m_dTopQ, +want[k].m_dTopQ, 1e-9);
            EXPECT_NEAR(+got[k].m_dBottomQ, +want[k].m_dBottomQ, 1e-9);
            EXPECT_NEAR(+got[k].m_dMeanWaterSpeed, +want[k].m_dMeanWaterSpeed, 1e-9);
            EXPECT_NEAR(+got[k].m_dBoatSpeed, +want[k].m_dBoatSpeed, 1e-9);
            EXPECT_NEAR(+got[k].m_dBoatEast, +want[k].m_dBoatEast, 1e-9);
            EXPECT_NEAR(+got[k].m_dBoatNorth, +want[k].m_dBoatNorth, 1e-9);
            EXPECT_EQ(+got[k].m_sGoodBins, +want[k].m_sGoodBins);
            EXPECT_EQ(+got[k].m_ulBadEnsembles, +want[k].m_ulBadEnsembles);
        }
    }
}

// A whole bank-to-bank transect recorded by a river instrument whose cell size and count change
// from ensemble to ensemble: one record per ensemble, in order, each with its own geometry, through
// a bounded list much smaller than the transect.
TEST(Discharge2, RecordedTransectThroughABoundedList) {
    const auto path = Recording("river-1200k-5beam-variable-cells.pd0");
    if (!path) GTEST_SKIP() << "recordings absent";
    std::ifstream file(*path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CEnsembleCodec codec;
    std::vector<std::vector<uint8_t>> ensembles;
    for (auto out = codec.VerifyData(data); !out.empty(); out = codec.VerifyData({})) {
        if (out[0] != ENSEMBLE_STATUS_ID) ensembles.emplace_back(out.begin(), out.end());
    }
    ASSERT_EQ(ensembles.size(), 273u);

    // The settings of the reference below: power law with exponent 1/6 for the top and the bottom,
    // no edges, the transect beginning at the left bank, draft 0, magnetic variation 0.
    MovingBoat mb(u"River", u"List", 16);
    LoadSettings(mb.app.Get(), u"<Configuration><Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg>"
                          u"<Power_Curve_Coef>0.16666666666666667</Power_Curve_Coef>"
                          u"<Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
                          u"<Bottom_Discharge_Estimate>0</Bottom_Discharge_Estimate></Discharge>"
                          u"<Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0</ADCP_Transducer_Depth_Q4HmH4Q>"
                          u"<Magnetic_Variation_Q4HdegH4Q>0</Magnetic_Variation_Q4HdegH4Q></Offsets>"
                          u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank>"
                          u"<Begin_Shore_Distance>0</Begin_Shore_Distance><End_Shore_Distance>0</End_Shore_Distance>"
                          u"</Edge_Estimates></Configuration>");
    Invoke(mb.b.Get(), u"Initialize Control", mb.app->document.Get());
    std::vector<std::vector<uint8_t>> published;
    for (size_t i = 0; i < ensembles.size(); ++i) {
        Post(mb.app->store, mb.in, ensembles[i]);
        if (i % 11 == 10 || i + 1 == ensembles.size()) {
            mb.process();
            for (auto& m : Messages(mb.app->store, mb.out)) published.push_back(std::move(m));
            mb.app->store.EmptyMessageArray(mb.out.c_str());
        }
    }
    ASSERT_EQ(published.size(), ensembles.size());
    size_t layered = 0;
    for (size_t i = 0; i < ensembles.size(); ++i) {
        CEnsembleCodec reference;
        ASSERT_EQ(reference.SetData(ensembles[i]), CodecResult::Ok);
        void* record = nullptr;
        uint32_t size = 0;
        const RecordAllocator alloc = HeapAllocator();
        ASSERT_EQ(reference.GetData(eBottomTrack, alloc, &record, &size), CodecResult::Ok);
        sBOTTOMTRACK bottom;
        std::memcpy(&bottom, record, sizeof bottom);
        alloc.release(record);
        ASSERT_EQ(reference.GetData(eEnsVelocities, alloc, &record, &size), CodecResult::Ok);
        const auto* v = static_cast<const sENSVELOCITIES*>(record);
        const auto r = ResultOf(published[i]);
        EXPECT_EQ(+r.m_ulEnsembleNumber, +v->m_ulEnsembleNumber) << i;
        EXPECT_EQ(+r.m_sCells, +v->m_usNumCells) << i;
        EXPECT_EQ(+r.m_sCellSize, +v->m_usCellLength) << i;
        EXPECT_EQ(+r.m_sBin1Top, +v->m_usFirstCellTop) << i;
        EXPECT_EQ(+r.m_dDepth, +bottom.m_dMeanRange) << i;  // draft 0
        EXPECT_EQ(published[i].size(), discharge::ResultMessageSize(+r.m_sQCount)) << i;
        EXPECT_LE(+r.m_sQCount, +r.m_sCells) << i;
        // The instrument measures the layer above its cell 1 with surface cells of its own (block
        // 0x0010: their count, size and the distance of the first, cm; their velocities follow in
        // 0x0110): from 11 cm below the transducer, cell after cell, down to the top of cell 1.
        const auto surface = DataTypeIn(ensembles[i], 0x0010);
        ASSERT_GE(surface.size(), 7u) << i;
        const int surfaceCells = surface[2], surfaceSize = ReadU16(surface, 3), surfaceFirst = ReadU16(surface, 5);
        EXPECT_EQ(surfaceFirst - surfaceSize / 2, 11) << i;
        EXPECT_EQ(surfaceFirst - surfaceSize / 2 + surfaceCells * surfaceSize, +v->m_usFirstCellTop) << i;
        if (i > 0 && r.m_sGoodBins > 0) {
            // The measured layer starts at the ensemble's first cell: it is valid in every good
            // ensemble, so no cell above the measured layer is left out.
            double firstCell = 0.0;
            std::memcpy(&firstCell, published[i].data() + sizeof(S_DISCHARGE_RESULT), sizeof firstCell);
            EXPECT_NE(std::fabs(firstCell), 2147483647.0) << i;
            // The ensemble's own layers. Its top is the power law of the measured layer carried
            // up to the surface over the layer above that ensemble's own first cell (its distance
            // minus half its size), so its share of the three layers is 1 - ((D - t) / D)^(7/6).
            const auto before = ResultOf(published[i - 1]);
            const double top = r.m_dTopQ - before.m_dTopQ;
            const double layers = top + (r.m_dMidQ - before.m_dMidQ) + (r.m_dBottomQ - before.m_dBottomQ);
            const double depth = r.m_dDepth, above = v->m_usFirstCellTop / 100.0;
            EXPECT_NEAR(top / layers, 1.0 - std::pow((depth - above) / depth, 7.0 / 6.0), 1e-9) << i;
            ++layered;
        }
        for (double* a : {v->m_pdMagnitude, v->m_pdVelocity1, v->m_pdVelocity2, v->m_pdVelocity3, v->m_pdVelocity4}) {
            alloc.release(a);
        }
        alloc.release(record);
    }
    // The first ensemble adds no discharge; three pulse-pair ensembles near the first bank (a lag of
    // about 1.55 m in 1.3 m of water) have no cell above their side-lobe depth and hand their time on.
    EXPECT_EQ(layered, ensembles.size() - 4);
    const auto last = ResultOf(published.back());
    EXPECT_EQ(+last.m_ulEnsembles, ResultOf(published.back()).m_ulEnsembleNumber - ResultOf(published.front()).m_ulEnsembleNumber + 1);
    EXPECT_TRUE(std::isfinite(+last.m_dTotalQ));
    EXPECT_GT(+last.m_dDistance, 0.0);
    // The reference: the same transect by the USGS QRev method with these settings, run so that an
    // invalid ensemble hands its time to the next valid one as here: 1276.8 m3/s without edges,
    // top 25.9, measured 1094.6, bottom 156.3. The total agrees within 0.5 %; the split does not,
    // and two things of this instrument make the differences:
    // - It records in beam coordinates, and with every ensemble its own head's transformation
    //   (block 0x3200), whose x and y rows lie 0.4 % and 0.6 % below an ideal 20-degree head's.
    //   Turned as an ideal head, every velocity came out that much too fast and the total, made of
    //   products of the water's and the boat's velocities, 1.0 % too high (1296.0, top 139.3,
    //   measured 995.0, bottom 161.7); a transform with a wrong sign, axis or beam angle lands far
    //   outside, and beam velocities taken as earth ones gave 41.
    // - Its surface cells (checked above) measure the layer above cell 1, and the reference takes
    //   them into each profile. This program computes from the profile cells, as the instrument
    //   link reads them; the layer above the first cell is the top, extrapolated by the method
    //   chosen (here the power law, the per-ensemble check above): top 138.0 and measured 985.4
    //   here. The same arithmetic with the surface cells in each profile (cells of two sizes, each
    //   its own length in the cross product and the fit) gives top 25.9, measured 1091.4, bottom
    //   159.3, total 1276.6: the reference's split. The remaining few tenths of a per cent in the
    //   bottom and the measured layer are the reference's mean depth (weighted by the inverse of
    //   each beam's depth, 1.1 less in the bottom) and its filters.
    constexpr double kReferenceTotal = 1276.8;
    EXPECT_NEAR(+last.m_dTotalQ, kReferenceTotal, 0.01 * kReferenceTotal);
    // no edges: the total is the three layers, each flowing the same way as the whole
    EXPECT_EQ(+last.m_dLeftQ, 0.0);
    EXPECT_EQ(+last.m_dRightQ, 0.0);
    EXPECT_NEAR(+last.m_dTopQ + +last.m_dMidQ + +last.m_dBottomQ, +last.m_dTotalQ, 1e-9 * kReferenceTotal);
    for (const double part : {+last.m_dTopQ, +last.m_dMidQ, +last.m_dBottomQ}) EXPECT_GT(part, 0.0);
    EXPECT_NEAR(+last.m_dTopQ, 138.0, 0.005 * 138.0);
    EXPECT_NEAR(+last.m_dMidQ, 985.4, 0.005 * 985.4);
    EXPECT_NEAR(+last.m_dBottomQ, 160.1, 0.005 * 160.1);
}

}  // namespace
