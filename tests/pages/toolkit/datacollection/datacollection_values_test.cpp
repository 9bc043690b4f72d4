#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/transect/values/transect_values.h"
#include "pages/transect/datacollection/datacollection_resources.h"
#include "platform/text/text.h"

namespace velmora::pages {
namespace {

std::vector<uint8_t> Message(const S_DISCHARGE_RESULT& r, int16_t values = 0) {
    S_DISCHARGE_RESULT copy = r;
    copy.m_sQCount = values;
    std::vector<uint8_t> bytes(sizeof copy + static_cast<size_t>(values) * 8);
    std::memcpy(bytes.data(), &copy, sizeof copy);
    return bytes;
}

S_DISCHARGE_RESULT Result(double speed, double q = 0, double depth = 1, double distance = 0) {
    S_DISCHARGE_RESULT r{};
    r.m_dMeanWaterSpeed = speed;
    r.m_dTotalQ = q;
    r.m_dDepth = depth;
    r.m_dDistance = distance;
    return r;
}

S_UNITS Metric() {
    S_UNITS units{};
    InitDefaultUnits(&units);
    return units;
}

std::span<const uint8_t> Bytes(const S_UNITS& units) { return {reinterpret_cast<const uint8_t*>(&units), sizeof units}; }

PageResources Resources() {
    static auto module = [] {
        auto m = ui::ResourceModule::Register(u"DataCollectionValuesTest");
        AddDataCollectionPageResources(*m);
        return m;
    }();
    return PageResources(module);
}

TEST(DataCollectionValues, TheAveragingRingShowsTheMeanOfItsValidSpeeds) {
    struct Case {
        const char* name;
        std::vector<int64_t> averaging;  // "SetAveraging" calls before the speeds
        std::vector<double> speeds;
        std::vector<const char16_t*> shown;
    };
    const Case cases[] = {
        {"ring of three with a bad speed", {3}, {0.5, 0.7, -32768.0, 0.9}, {u"0.500", u"0.600", u"BAD", u"0.800"}},
        {"0 gives a ring of one", {0}, {0.5, 0.7}, {u"0.500", u"0.700"}},
        {"5 then 3: the new ring starts at its first entry", {5, 3}, {0.3, 0.6, 0.9, 1.2}, {u"0.300", u"0.450", u"0.600", u"0.900"}},
        {"no ring shows BAD", {}, {0.5}, {u"BAD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransectValues values;
        const S_UNITS units = Metric();
        ASSERT_TRUE(values.SetUnits(Bytes(units)));
        for (const int64_t n : c.averaging) values.SetAveraging(n);
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            ASSERT_TRUE(values.Update(Message(Result(c.speeds[i]))));
            EXPECT_EQ(values.Texts(Resources()).velocity, c.shown[i]) << "update " << i;
        }
    }
    // A new transect empties the ring.
    TransectValues values;
    values.SetUnits(Bytes(Metric()));
    values.SetAveraging(3);
    values.Update(Message(Result(0.5)));
    values.ClearRing();
    values.Update(Message(Result(0.9)));
    EXPECT_EQ(values.Texts(Resources()).velocity, u"0.900");
}

// A finished transect's result is held: the boxes show it (its velocity as the ring showed it at
// that ensemble), the ensembles the instrument sent after the end edge change nothing, and the next
// start lets it go.
TEST(DataCollectionValues, AFinishedTransectsResultIsHeldUntilTheNextStart) {
    TransectValues values;
    const S_UNITS units = Metric();
    values.SetUnits(Bytes(units));
    values.SetAveraging(2);
    const auto numbered = [](uint32_t number, double speed, double q, double distance) {
        S_DISCHARGE_RESULT r = Result(speed, q, 2.0 + number * 0.01, distance);
        r.m_ulEnsembleNumber = number;
        return r;
    };
    for (uint32_t n = 1; n <= 8; ++n) values.Update(Message(numbered(n, 0.1 * n, 870.0 + n, 140.0 + n)));
    // The history row's result: ensemble 6 (7 and 8 came after the end edge).
    const S_DISCHARGE_RESULT last = numbered(6, 0.6, 876.307, 146.012);
    values.Hold(last);
    ValueTexts t = values.Texts(Resources());
    EXPECT_EQ(t.discharge, u"876.3");
    EXPECT_EQ(t.distance, u"146.01");
    EXPECT_EQ(t.depth, u"2.060");
    EXPECT_EQ(t.velocity, u"0.550");  // the mean of 0.5 and 0.6, as shown at ensemble 6
    EXPECT_EQ(values.HeldEnsemble(), 6u);
    EXPECT_FALSE(values.Update(Message(numbered(9, 0.9, 878.3, 147.15))));
    t = values.Texts(Resources());
    EXPECT_EQ(t.discharge, u"876.3");
    EXPECT_EQ(t.distance, u"146.01");
    EXPECT_EQ(values.Result().m_ulEnsembleNumber, 6u);

    values.ResetForStart();
    EXPECT_FALSE(values.HeldEnsemble());
    EXPECT_TRUE(values.Update(Message(numbered(10, 0.2, 1.5, 0.5))));
    EXPECT_EQ(values.Texts(Resources()).discharge, u"1.500");
}

TEST(DataCollectionGraphs, AFinishedTransectsGraphsEndAtItsOwnLastResult) {
    const auto numbered = [](std::initializer_list<uint32_t> numbers) {
        std::vector<S_DISCHARGE_RESULT> results;
        for (const uint32_t n : numbers) {
            S_DISCHARGE_RESULT r{};
            r.m_ulEnsembleNumber = n;
            results.push_back(r);
        }
        return results;
    };
    struct Case {
        const char* name;
        std::vector<S_DISCHARGE_RESULT> stored;
        std::optional<uint32_t> held;
        size_t drawn;
    };
    const Case cases[] = {
        {"nothing held: all", numbered({1, 2, 3, 4}), std::nullopt, 4},
        {"the ensembles after the held one are left out", numbered({1, 2, 3, 4}), 2u, 2},
        {"the held one last", numbered({1, 2, 3}), 3u, 3},
        {"a number met twice (an earlier pass): up to its last", numbered({5, 6, 5, 6, 7}), 6u, 4},
        {"the held one no longer stored: all", numbered({8, 9}), 3u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultsOfTransect(c.stored, c.held).size(), c.drawn);
    }
}

TEST(DataCollectionValues, DischargeFormatsFollowTheMetricSize) {
    const std::pair<double, const char16_t*> cases[] = {
        {123.456, u"123.5"}, {12.3456, u"12.35"}, {1.23456, u"1.235"}, {-15.0, u"-15.00"}, {-100.0, u"-100.0"},
        {99.99, u"99.99"},   {0.0, u"0.000"},     {9.9999, u"10.000"},
    };
    for (const auto& [q, shown] : cases) {
        TransectValues values;
        values.SetUnits(Bytes(Metric()));
        values.Update(Message(Result(0.5, q)));
        EXPECT_EQ(values.Texts(Resources()).discharge, shown) << q;
    }
    // The format is chosen on the metric value: 20 m3/s in cubic feet is 706.29, with two decimals.
    S_UNITS english = Metric();
    english.Units[eUNIT_DISCHARGE].Factor = 35.3147;
    TransectValues values;
    values.SetUnits(Bytes(english));
    values.Update(Message(Result(0.5, 20.0)));
    EXPECT_EQ(values.Texts(Resources()).discharge, u"706.29");
}

TEST(DataCollectionValues, ValuesBeforeAnyUnitsShowZeroAndOnlyWholeResultsCount) {
    TransectValues values;
    values.SetAveraging(1);
    // A message of another size than (count + 28) x 8 bytes is ignored.
    std::vector<uint8_t> cut = Message(Result(0.5, 12.0), 3);
    cut.pop_back();
    EXPECT_FALSE(values.Update(cut));
    EXPECT_FALSE(values.Update(std::vector<uint8_t>(100)));
    ASSERT_TRUE(values.Update(Message(Result(0.5, 12.0, 2.0, 30.0), 3)));
    const ValueTexts texts = values.Texts(Resources());
    EXPECT_EQ(texts.velocity, u"0.000");
    EXPECT_EQ(texts.discharge, u"0.00");
    EXPECT_EQ(texts.depth, u"0.000");
    EXPECT_EQ(texts.distance, u"0.00");
}

// A big river: its discharge per metre and its depth lie far beyond the initial axes; the graph's
// axes grow to hold them (an empty graph tells the operator nothing), and the operator's own
// setting holds until a larger value comes.
TEST(DataCollectionValues, TheDischargeAndDepthAxesGrowToHoldABigRiver) {
    TransectValues values;
    values.SetUnits(Bytes(Metric()));
    values.SetMaxStreamDepth(5.0f);  // depth axes 0 to 6 m
    values.ResetForStart();
    values.Update(Message(Result(1.2, 100.0, 4.0, 0.0)));
    values.Update(Message(Result(1.2, 700.0, 8.0, 10.0)));  // 60 m3/s per metre, 8 m deep
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 60.0 * 1.2);
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_LEFT_Y], 8.0 * 1.2);
    EXPECT_DOUBLE_EQ(values.Axes(kVelocityGraph).m_dMax[eAXIS_LEFT_Y], 8.0 * 1.2);
    values.Update(Message(Result(1.2, 900.0, 7.0, 20.0)));  // 20 per metre: nothing grows
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 60.0 * 1.2);

    AxisFields fields = values.AxisDialogFields(kDischargeGraph);
    fields.zTop = 12.0;
    values.ApplyAxisDialog(kDischargeGraph, fields);
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 12.0);
    EXPECT_DOUBLE_EQ(values.AxisDialogFields(kDischargeGraph).zTop, 12.0);
    values.Update(Message(Result(1.2, 1000.0, 7.0, 30.0)));  // 10 per metre: the setting holds
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 12.0);

    // The next transect scales to its own values, as the velocity graph does, from its own first
    // result (not from the last one of the transect before).
    values.ResetForStart();
    values.Update(Message(Result(1.2, 100.0, 4.0, 0.0)));
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 12.0);
    values.Update(Message(Result(1.2, 150.0, 4.0, 10.0)));
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_RIGHT_Y], 5.0 * 1.2);
}

TEST(DataCollectionValues, AxesGrowWithTheTransect) {
    TransectValues values;
    values.SetUnits(Bytes(Metric()));
    values.SetMaxStreamDepth(3.0f);
    EXPECT_NEAR(values.Axes(kVelocityGraph).m_dMax[eAXIS_LEFT_Y], 3.6, 1e-6);
    EXPECT_NEAR(values.Axes(kDischargeGraph).m_dMax[eAXIS_LEFT_Y], 3.6, 1e-6);

    values.Update(Message(Result(0.8, 10, 2.0, 50.0)));
    values.Update(Message(Result(0.6, 10, 3.5, 60.0)));
    EXPECT_DOUBLE_EQ(values.Axes(kVelocityGraph).m_dMax[eAXIS_X], 72.0);
    EXPECT_DOUBLE_EQ(values.Axes(kDischargeGraph).m_dMax[eAXIS_X], 72.0);
    EXPECT_DOUBLE_EQ(values.Axes(kVelocityGraph).m_dMax[eAXIS_RIGHT_Y], 0.8 * 1.2);  // the largest speed
    EXPECT_DOUBLE_EQ(values.MaxWaterSpeed(), 0.8);
    EXPECT_DOUBLE_EQ(values.MaxDepth(), 3.5);

    // The ship track grows by a quarter metre beyond each position.
    S_DISCHARGE_RESULT position{};
    position.m_dBoatEast = 0.5;
    position.m_dBoatNorth = -0.2;
    values.ResetForStart();
    EXPECT_EQ(values.MaxDepth(), 0.0);
    values.GrowShipTrack(std::span(&position, 1));
    const S_GRAPH_AXES track = values.Axes(kShipTrackGraph);
    EXPECT_DOUBLE_EQ(track.m_dMin[eAXIS_X], 0.0);
    EXPECT_DOUBLE_EQ(track.m_dMax[eAXIS_X], 0.75);
    EXPECT_DOUBLE_EQ(track.m_dMin[eAXIS_LEFT_Y], -0.45);
    EXPECT_DOUBLE_EQ(track.m_dMax[eAXIS_LEFT_Y], 0.1);

    // Settings the operator gave stop the growth until the next start.
    values.ApplyAxisDialog(kShipTrackGraph, values.AxisDialogFields(kShipTrackGraph));
    position.m_dBoatEast = 5.0;
    values.GrowShipTrack(std::span(&position, 1));
    EXPECT_DOUBLE_EQ(values.Axes(kShipTrackGraph).m_dMax[eAXIS_X], 0.75);
    values.ResetForStart();
    EXPECT_TRUE(values.ShipTrackGrowth());

    // Few metres over five ticks are labelled with a decimal, for good.
    S_GRAPH_AXES axes = values.Axes(kVelocityGraph);
    axes.m_dMin[eAXIS_X] = 0;
    axes.m_dMax[eAXIS_X] = 4.5;
    values.SetAxes(kVelocityGraph, axes);
    EXPECT_EQ(values.AxesForDrawing(kVelocityGraph).m_lDecimals[eAXIS_X], 1u);
    axes = values.Axes(kVelocityGraph);
    axes.m_dMax[eAXIS_X] = 100;
    values.SetAxes(kVelocityGraph, axes);
    EXPECT_EQ(values.AxesForDrawing(kVelocityGraph).m_lDecimals[eAXIS_X], 1u);
}

TEST(DataCollectionValues, TheAxisDialogWorksInDisplayUnitsAndNeverDividesByZero) {
    TransectValues values;
    S_UNITS english = Metric();
    english.Units[eUNIT_LENGTH].Factor = 3.28084;
    SetRecordText(english.Units[eUNIT_LENGTH].Abbreviation, u"ft");
    values.SetUnits(Bytes(english));
    AxisFields f = values.AxisDialogFields(kVelocityGraph);
    EXPECT_NEAR(f.xMax, 15 * 3.28084, 1e-9);
    EXPECT_EQ(f.yTop, 0.0);                       // the depth axis' lower end at the top
    EXPECT_NEAR(f.yBottom, 2.5 * 3.28084, 1e-9);  // and its upper end at the bottom
    EXPECT_EQ(f.xUnit, u"ft");
    EXPECT_EQ(f.zUnit, u"m/s");
    f.yBottom = 32.8084;
    f.zTop = 2.0;
    values.ApplyAxisDialog(kVelocityGraph, f);
    EXPECT_NEAR(values.Axes(kVelocityGraph).m_dMax[eAXIS_LEFT_Y], 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(values.Axes(kVelocityGraph).m_dMax[eAXIS_RIGHT_Y], 2.0);

    const AxisFields track = values.AxisDialogFields(kShipTrackGraph);
    EXPECT_EQ(track.zTop, 0.0);
    EXPECT_EQ(track.zBottom, 0.0);

    // Before the first units every factor is 0: the settings stay as they were.
    TransectValues unitless;
    const S_GRAPH_AXES before = unitless.Axes(kDischargeGraph);
    AxisFields zero = unitless.AxisDialogFields(kDischargeGraph);
    zero.xMax = 5;
    unitless.ApplyAxisDialog(kDischargeGraph, zero);
    const S_GRAPH_AXES after = unitless.Axes(kDischargeGraph);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(DataCollectionGraphs, SeriesAreThinnedToHalfThePlotWidth) {
    std::vector<S_DISCHARGE_RESULT> results;
    for (int i = 0; i < 1000; ++i) results.push_back(Result(0.5, i * 0.1, 2.0, i * 0.2));
    const S_UNITS units = Metric();
    struct Case {
        size_t count;
        int width;
        size_t points;
    };
    const Case cases[] = {{1000, 200, 91}, {100, 200, 100}, {101, 200, 51}, {1000, 2000, 1000}, {10, 1, 1}, {10, 0, 1}};
    for (const Case& c : cases) {
        const auto points = GraphSeries(kVelocityGraph, std::span(results.data(), c.count), units, c.width);
        EXPECT_EQ(points.size(), c.points) << c.count << " results over " << c.width << " pixels";
    }
    // The ship track draws every position.
    EXPECT_EQ(GraphSeries(kShipTrackGraph, results, units, 100).size(), 1000u);
}

TEST(DataCollectionGraphs, PointsCarryTheirUnitsGapsAndColours) {
    S_UNITS units = Metric();
    units.Units[eUNIT_LENGTH].Factor = 2.0;
    units.Units[eUNIT_VELOCITY].Factor = 10.0;
    units.Units[eUNIT_DISCHARGE].Factor = 100.0;
    std::vector<S_DISCHARGE_RESULT> results = {Result(0.5, 10, 1.5, 0), Result(-32768.0, 12, 1.6, 2),
                                               Result(0.7, 9, 1.7, 2), Result(0.8, 15, 1.8, 5)};
    results[0].m_sGoodBins = 2;
    results[2].m_sGoodBins = 4;
    results[3].m_sGoodBins = 5;
    const auto velocity = GraphSeries(kVelocityGraph, results, units, 400);
    ASSERT_EQ(velocity.size(), 4u);
    EXPECT_DOUBLE_EQ(velocity[3].x, 10.0);
    EXPECT_DOUBLE_EQ(velocity[3].left, 3.6);
    EXPECT_DOUBLE_EQ(velocity[3].right, 8.0);
    EXPECT_EQ(velocity[1].right, -32768.0);  // a gap, unscaled
    EXPECT_EQ(velocity[0].colour, 0x0000FFu);
    EXPECT_EQ(velocity[2].colour, 0x00FFFFu);
    EXPECT_EQ(velocity[3].colour, 0x00FF00u);

    // Discharge per distance: |(|Q| - |Q before|) / (d - d before)|; 0 where the boat did not move.
    const auto discharge = GraphSeries(kDischargeGraph, results, units, 400);
    ASSERT_EQ(discharge.size(), 4u);
    EXPECT_DOUBLE_EQ(discharge[0].right, 0.0);
    EXPECT_DOUBLE_EQ(discharge[1].right, 1.0 * 100.0);
    EXPECT_DOUBLE_EQ(discharge[2].right, 0.0);
    EXPECT_DOUBLE_EQ(discharge[3].right, 2.0 * 100.0);
}

TEST(DataCollectionGraphs, ProfileBarColoursCellsByValidityAndGoodBins) {
    const double bad = -32.768;
    std::vector<double> east(10, 0.3), north(10, 0.1);
    east[4] = bad;
    // 10 cells over 100 pixels, last valid bin 7, 5 good bins.
    const auto stripes = ProfileBarStripes(0, 100, 7, 5, east, north);
    ASSERT_EQ(stripes.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const uint32_t expected = i > 7 ? 0xC0C0C0u : i == 4 ? 0u : 0x00FF00u;
        EXPECT_EQ(stripes[i].colour, expected) << "cell " << i;
        EXPECT_EQ(stripes[i].top, i * 10);
        EXPECT_EQ(stripes[i].bottom, i * 10 + 10);
    }
    const std::pair<int16_t, uint32_t> byGoodBins[] = {{0, 0u}, {1, 0x0000FFu}, {2, 0x00FFFFu}, {3, 0x00FF00u}};
    for (const auto& [good, colour] : byGoodBins) EXPECT_EQ(ProfileBarStripes(0, 100, 9, good, east, north)[0].colour, colour);
    // Cell heights round halves away from zero; the last stripe is cut at the plot's bottom.
    const auto three = ProfileBarStripes(5, 30, 2, 3, std::vector<double>(3, 0.1), std::vector<double>(3, 0.1));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].bottom, 13);
    EXPECT_EQ(three[2].top, 21);
    EXPECT_EQ(three[2].bottom, 29);
    const auto cut = ProfileBarStripes(0, 10, 2, 3, std::vector<double>(4, 0.1), std::vector<double>(4, 0.1));
    EXPECT_EQ(cut.back().bottom, 10);
    EXPECT_EQ(cut.size(), 4u);
    // An ensemble without cells draws no bar (no division by its count).
    EXPECT_TRUE(ProfileBarStripes(0, 100, 7, 5, {}, {}).empty());
}

TEST(DataCollectionGraphs, CaptionsCarryTheUnits) {
    S_UNITS units = Metric();
    const GraphCaptions velocity = CaptionsFor(kVelocityGraph, units, Resources());
    EXPECT_EQ(velocity.title, u"Mean Velocity over Distance");
    EXPECT_EQ(velocity.x, u"Distance Traveled [m]");
    EXPECT_EQ(velocity.left, u"Depth [m]");
    EXPECT_EQ(velocity.right, u"Velocity [m/s]");
    EXPECT_EQ(velocity.legend, (std::vector<std::u16string>{u"Bottom Depth", u"Velocity"}));
    const GraphCaptions discharge = CaptionsFor(kDischargeGraph, units, Resources());
    EXPECT_EQ(discharge.right, u"Discharge [m\u00B3/s]");
    EXPECT_EQ(discharge.legend.back(), u"Discharge");
    const GraphCaptions track = CaptionsFor(kShipTrackGraph, S_UNITS{}, Resources());
    EXPECT_EQ(track.x, u"Distance East []");
    EXPECT_EQ(track.left, u"Distance North []");
    EXPECT_EQ(track.legend, std::vector<std::u16string>{u"Ship Track"});
}

// Digits has no place from the frame: its profile bar stands in dialog units (the page's tests
// check it between the value boxes).
TEST(DataCollectionGraphs, TheGraphWindowHasThreePlacementsFromTheFrame) {
    const std::pair<GraphMode, GraphPlace> cases[] = {
        {GraphMode::kDigits, {}},
        {GraphMode::kGraph, {7, 65, 224, 107}},
        {GraphMode::kFullScreenResized, {0, 1, 240, 246}},
        {GraphMode::kFullScreenFromMenu, {0, 1, 240, 243}},
    };
    for (const auto& [mode, place] : cases)
        EXPECT_EQ(PlaceGraph(mode, 10, 100, 225, 125, 240, 270, 26), place) << int(mode);
}

}  // namespace
}  // namespace velmora::pages
