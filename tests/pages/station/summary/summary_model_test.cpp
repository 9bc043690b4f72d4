// The Summary page's texts: the totals (bad stations left out of every sum), the station table
// with its percent column of the rated or of the total discharge, one station's detail, the units
// column and the menu of stations.
#include "pages/station/summary/summary_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/text.h"
#include "tests/pages/station/summary/summary_fixture.h"
#include "tests/pages/toolkit/history/history_fixtures.h"

namespace velmora::pages::station {
namespace {

using Totals = std::array<std::u16string, 4>;

// Totals holds four texts in this order: total discharge, its difference from the rated discharge
// in percent, mean velocity, and area.
TEST(SummaryTotals, LeaveBadStationsOutOfEverySum) {
    const auto six = fixture::SixStations();
    auto allBad = six;
    // A station counts as bad through its missing average velocity alone; its discharge and area
    // keep their values, so zero totals show that the sums skip it.
    for (auto& r : allBad) r.AvgVelocity = kNoValue;
    auto noArea = six;
    for (auto& r : noArea) r.TotalArea = 0.0;
    struct Case {
        const char* what;
        std::vector<S_HISTORY_RECORD> records;
        double rated;
        S_UNITS units;
        Totals totals;
    };
    // With 1.5 rated, the difference is (1.4 - 1.5) / 1.5 = -6.67 %; with nothing valid it is -100
    // %, and a rated discharge of 0 gives 0.00 instead of a division by zero. The mean velocity is
    // 1.4 / 2.95 = 0.475.
    const Case cases[] = {
        // The bad station (Q 0.25, area 0.5) counts nowhere: 1.4 m3/s over 2.95 m2.
        {"six stations, one bad", six, 1.5, pages::fixture::MetricUnits(), {u"1.400", u"-6.67", u"0.475", u"2.95"}},
        {"no rated discharge", six, 0.0, pages::fixture::MetricUnits(), {u"1.400", u"0.00", u"0.475", u"2.95"}},
        {"English units", six, 0.0, pages::fixture::EnglishUnits(), {u"49.441", u"0.00", u"1.557", u"31.75"}},
        {"no stations", {}, 1.5, pages::fixture::MetricUnits(), {u"0.000", u"0.00", u"0.000", u"0.00"}},
        {"only bad stations", allBad, 1.5, pages::fixture::MetricUnits(), {u"0.000", u"-100.00", u"0.000", u"0.00"}},
        {"no area", noArea, 0.0, pages::fixture::MetricUnits(), {u"1.400", u"0.00", u"0.000", u"0.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointers refer into c.records, which must outlive them.
        const auto pointers = fixture::Pointers(c.records);
        EXPECT_EQ(TotalsTexts(pointers, c.rated, c.units), c.totals);
    }
}

TEST(SummarySums, UncertaintyKeepsNoValueAndBadStationsOut) {
    const auto six = fixture::SixStations();
    const SummarySums sums = SumStations(fixture::Pointers(six));
    EXPECT_DOUBLE_EQ(sums.q, 1.4);
    EXPECT_DOUBLE_EQ(sums.area, 2.95);
    // Only the two stations with a CV: sqrt((12 * 0.45)^2 + (9.5 * 0.6)^2) / 1.4.
    EXPECT_NEAR(sums.uncertainty, std::sqrt(5.4 * 5.4 + 5.7 * 5.7) / 1.4, 1e-12);
    // Without area the mean velocity is 0, whether or not there is discharge, so no nan or inf
    // reaches the texts.
    EXPECT_DOUBLE_EQ(SummarySums{}.MeanVelocity(), 0.0);
    EXPECT_DOUBLE_EQ((SummarySums{1.0, 0.0, 0.0}).MeanVelocity(), 0.0);
}

TEST(SummaryStationTable, ShowsEveryRowAndTheChosenPercent) {
    const auto six = fixture::SixStations();
    const auto pointers = fixture::Pointers(six);
    const S_UNITS metric = pages::fixture::MetricUnits();

    const auto rated = StationRows(pointers, 1.5, false, metric);
    ASSERT_EQ(rated.size(), 6u);
    // The first column is the position counted from 1, not the record's name "001". The percent is
    // 0.450 / 1.5 = 30.00.
    EXPECT_EQ(rated[1], (std::array<std::u16string, 7>{u"2", u"0.450", u"30.00", u"0.500", u"12.00", u"0.90", u"0.99"}));
    // The bad station is listed with its own discharge and "BAD" for what it lacks.
    EXPECT_EQ(rated[4], (std::array<std::u16string, 7>{u"5", u"0.250", u"16.67", u"BAD", u"BAD", u"0.50", u"0.99"}));
    // The made-up station has a velocity but no coefficient of variation, so only the latter reads
    // "BAD" and its discharge still counts.
    EXPECT_EQ(rated[3][4], u"BAD");

    // Of the total: the valid stations' shares add up to 100, the bad station takes none.
    const auto total = StationRows(pointers, 1.5, true, metric);
    double sum = 0.0;
    for (const auto& row : total) sum += text::ToDouble(row[2]);
    // The tolerance covers the rounding of each share to two decimals.
    EXPECT_NEAR(sum, 100.0, 0.02);
    EXPECT_EQ(total[4][2], u"0.00");
    // 0.600 / 1.4 = 42.86; the rated 1.5 passed in plays no part here.
    EXPECT_EQ(total[2][2], u"42.86");

    EXPECT_EQ(StationRows(pointers, 0.0, false, metric)[1][2], u"0.00");
    // Column 5 is the area: 0.9 m2 is 9.69 ft2.
    EXPECT_EQ(StationRows(pointers, 0.0, false, pages::fixture::EnglishUnits())[1][5], u"9.69");
}

TEST(SummaryDetail, AccumulatesGoodStationsAndMarksAWideSpread) {
    const auto six = fixture::SixStations();
    const auto pointers = fixture::Pointers(six);
    const S_UNITS metric = pages::fixture::MetricUnits();
    // The station is chosen by an index from 0. The first value accumulates discharge up to and
    // including it: 0.020 + 0.450 + 0.600 = 1.070. The percent is 0.600 / 1.5 = 40.00.
    const StationDetail ice = DetailOf(pointers, 2, 1.5, metric);
    EXPECT_EQ(ice.title, u"Station 002 Summary");
    EXPECT_EQ(ice.values, (std::array<std::u16string, 11>{u"1.070 ", u"0.600 ", u"40.00", u"0.545 ", u"9.50 ", u"1.000 ",
                                                          u"3.000 ", u"1.100 ", u"1.100 ", u"0.970 ", u"25.500 "}));
    EXPECT_TRUE(ice.spreadWarning);
    // After the bad station the accumulated discharge has not grown by it.
    const StationDetail bad = DetailOf(pointers, 4, 1.5, metric);
    // 1.070 + 0.300 = 1.370; counting the bad station's 0.250 would give 1.620.
    EXPECT_EQ(bad.values[0], u"1.370 ");
    EXPECT_EQ(bad.values[3], u"BAD");
    EXPECT_FALSE(bad.spreadWarning);
    // Index 6 is one past the last station and yields an empty detail.
    EXPECT_TRUE(DetailOf(pointers, 6, 1.5, metric).title.empty());
}

TEST(SummaryDetail, UnitsFollowTheUnitSystem) {
    // Each unit sits at the index of its value in the detail: 3 is velocity, 8 area, 10 the
    // direction spread.
    const auto metric = DetailUnits(pages::fixture::MetricUnits());
    EXPECT_EQ(metric[0], u"m\u00B3/s");
    EXPECT_EQ(metric[8], u"m\u00B2");
    const auto english = DetailUnits(pages::fixture::EnglishUnits());
    EXPECT_EQ(english[3], u"ft/s");
    EXPECT_EQ(english[8], u"ft\u00B2");
    EXPECT_EQ(english[10], u"\u00B0");
}

TEST(SummaryMenu, ListsTheFirst101Stations) {
    std::vector<S_HISTORY_RECORD> many(120);
    for (size_t i = 0; i < many.size(); ++i) SetRecordText(many[i].Name, text::Format(u"%03d", static_cast<int>(i + 1)));
    // No stations, fewer than the limit, and more than the limit, where the list is cut.
    for (size_t count : {size_t{0}, size_t{30}, size_t{120}}) {
        SCOPED_TRACE(count);
        const std::vector<S_HISTORY_RECORD> records(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(count));
        const auto pointers = fixture::Pointers(records);
        const ui::MenuResource menu = SummaryMenu(pointers);
        ASSERT_EQ(menu.items.size(), 1u);
        const auto& items = menu.items[0].items;
        const size_t stations = std::min<size_t>(count, kMaxStationItems);
        // Four fixed entries come before the stations and remain when there are none.
        ASSERT_EQ(items.size(), 4 + stations);
        EXPECT_EQ(items[2].text, u"Export Summary...");
        for (size_t i = 0; i < stations; ++i) {
            EXPECT_EQ(items[4 + i].text, u"Station " + text::Format(u"%03d", static_cast<int>(i + 1)));
            // Command ids run on from kFirstStationCommand in station order, so id minus that
            // constant is the station's index.
            EXPECT_EQ(items[4 + i].id, kFirstStationCommand + i);
        }
    }
}

}  // namespace
}  // namespace velmora::pages::station
