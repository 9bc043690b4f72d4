// What the History page's grids show: the means, each transect's distance from the mean with its
// shade, one transect's summary, the units column and the menu of transects.
#include "pages/toolkit/history/history_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/pages/toolkit/history/history_fixtures.h"

namespace velmora::pages {
namespace {

using fixture::Transect;

// Four transects, the second without a valid mean velocity.
std::vector<S_HISTORY_RECORD> FourWithOneBad() {
    // The numbers give round means: discharge (100 + 104 + 90 + 106) / 4 = 100, distance 200 / 4 =
    // 50 and area 400 / 4 = 100. A row's delta in percent is therefore its discharge minus 100,
    // which the comparison tests rely on.
    return {Transect({u"001", 100.0, 0.5, 50.0, 100.0}), Transect({u"002", 104.0, kNoValue, 52.0, 102.0}),
            Transect({u"003", 90.0, 0.6, 48.0, 98.0}), Transect({u"004", 106.0, 0.4, 50.0, 100.0})};
}

// The list borrows: its pointers aim into the caller's vector, which must outlive the list and
// must not grow meanwhile. A later change to a record shows through a list built before it.
std::vector<const S_HISTORY_RECORD*> Pointers(const std::vector<S_HISTORY_RECORD>& records) {
    std::vector<const S_HISTORY_RECORD*> out;
    for (const auto& r : records) out.push_back(&r);
    return out;
}

TEST(HistoryMeans, ATransectWithoutAVelocityIsLeftOutOfTheVelocityMeanOnly) {
    const auto records = FourWithOneBad();
    const auto list = Pointers(records);
    const SHistoryMeans means = ComputeMeans(list);
    // The count takes in the transect without a velocity, so it is not the divisor of the velocity
    // mean, which has three values here.
    EXPECT_EQ(means.used, 4u);
    EXPECT_DOUBLE_EQ(means.discharge, 100.0);
    EXPECT_DOUBLE_EQ(means.velocity, 0.5);  // (0.5 + 0.6 + 0.4) / 3, no -32768 in the sum
    EXPECT_DOUBLE_EQ(means.distance, 50.0);
    EXPECT_DOUBLE_EQ(means.area, 100.0);

    struct Case {
        const char* what;
        S_UNITS units;
        std::array<std::u16string, 4> texts;
    };
    // Conversion happens on the way to text: 100 x 35.31466672 = 3531.467 and 50 x 3.280839895 =
    // 164.04. The area takes the length factor twice, so 100 becomes 1076.4.
    const Case cases[] = {
        {"metric", fixture::MetricUnits(), {u"100.000", u"0.500", u"50.00", u"100.0"}},
        {"English", fixture::EnglishUnits(), {u"3531.467", u"1.640", u"164.04", u"1076.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MeanTexts(means, c.units), c.texts);
    }
}

TEST(HistoryMeans, BadOnlyWhereNoValueExistsAndZeroWithoutARowInUse) {
    auto records = FourWithOneBad();
    for (auto& r : records) r.AvgVelocity = kNoValue;
    auto list = Pointers(records);
    EXPECT_EQ(MeanTexts(ComputeMeans(list), fixture::MetricUnits()),
              (std::array<std::u16string, 4>{u"100.000", u"BAD", u"50.00", u"100.0"}));
    // The list still points at these records, so the next ComputeMeans sees the cleared Use
    // without a new list.
    for (auto& r : records) r.Use = 0;
    const SHistoryMeans none = ComputeMeans(list);
    EXPECT_EQ(none.used, 0u);
    // The area text is at least four characters wide, so 0.0 gains a leading space. The velocity
    // reads 0.000 here: BAD needs a row in use that lacks a velocity.
    EXPECT_EQ(MeanTexts(none, fixture::EnglishUnits()),
              (std::array<std::u16string, 4>{u"0.000", u"0.000", u"0.00", u" 0.0"}));  // "%4.01lf"
}

TEST(HistoryComparison, NewestFirstWithTheDeltaShadedBeyondFivePercent) {
    const auto records = FourWithOneBad();
    const auto rows = ShowComparison(Pointers(records), fixture::MetricUnits());
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
        uint32_t index;
        DeltaShade shade;
        std::array<std::u16string, 4> cells;
    };
    // The index is the record's place in the list passed in, not the row number, so it falls as
    // the rows go down. With the mean at 100, 106 gives 6.00% and 90 gives -10.00%, both beyond
    // the limit, while 104 stays within at 4.00%.
    const Expected expected[] = {
        {3, DeltaShade::kBeyond, {u"6.00%", u"106.000", u"100.0", u"0.400"}},
        {2, DeltaShade::kBeyond, {u"-10.00%", u"90.000", u"98.0", u"0.600"}},
        {1, DeltaShade::kWithin, {u"4.00%", u"104.000", u"102.0", u"BAD"}},
        {0, DeltaShade::kWithin, {u"0.00%", u"100.000", u"100.0", u"0.500"}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        EXPECT_EQ(rows[r].index, expected[r].index);
        // A row points at the caller's own record, so the rows must not outlive the records. The
        // pointer list was a temporary and is already gone here.
        EXPECT_EQ(rows[r].record, &records[expected[r].index]);
        EXPECT_EQ(rows[r].shade, expected[r].shade);
        EXPECT_EQ(rows[r].cells, expected[r].cells);
    }
}

TEST(HistoryComparison, UncheckingARowMovesTheMeanOfAllOthersAndGreysIt) {
    auto records = FourWithOneBad();
    records[2].Use = 0;  // 003 leaves the comparison: the mean is 310 / 3
    // The mean is 103.333, so 106 gives 2.667 / 103.333 = 2.58% and 90 gives -12.90%. The
    // unchecked row is still measured against a mean it has no part in.
    const auto rows = ShowComparison(Pointers(records), fixture::MetricUnits());
    EXPECT_EQ(rows[0].cells[0], u"2.58%");   // 004
    EXPECT_EQ(rows[1].cells[0], u"-12.90%");  // 003, shown but grey whatever its delta
    EXPECT_EQ(rows[1].shade, DeltaShade::kUnused);
    EXPECT_EQ(rows[2].cells[0], u"0.65%");   // 002
    EXPECT_EQ(rows[3].cells[0], u"-3.23%");  // 001
    for (size_t r : {0u, 2u, 3u}) EXPECT_EQ(rows[r].shade, DeltaShade::kWithin) << r;

    // With no row in use there is no mean to measure from, so the delta reads N/A instead of a
    // number.
    for (auto& r : records) r.Use = 0;
    for (const SComparisonRow& row : ShowComparison(Pointers(records), fixture::MetricUnits())) {
        EXPECT_EQ(row.cells[0], u"N/A");
        EXPECT_EQ(row.shade, DeltaShade::kUnused);
    }
}

// Two transects a hair apart: the lower one's delta rounds to zero and reads without a sign, as
// does a total that rounds to zero.
TEST(HistoryComparison, AValueThatRoundsToZeroHasNoSign) {
    // The mean is 100.0000015, which puts the first transect 0.0000015 percent below it; printed
    // as it is, that would read -0.00%. The velocity -0.0002 and the area -0.0004 vanish in the
    // same way at three decimals and one.
    const std::vector<S_HISTORY_RECORD> records = {Transect({u"001", 100.0, 0.5, 1.0, 1.0}),
                                                   Transect({u"002", 100.000003, -0.0002, 1.0, -0.0004})};
    const auto rows = ShowComparison(Pointers(records), fixture::MetricUnits());
    EXPECT_EQ(rows[1].cells[0], u"0.00%");
    EXPECT_EQ(rows[0].cells[0], u"0.00%");
    EXPECT_EQ(rows[0].cells[2], u"0.0");
    EXPECT_EQ(rows[0].cells[3], u"0.000");
}

TEST(HistoryComparison, FivePercentExactlyIsWithinAndJustAboveIsBeyond) {
    struct Case {
        double first, second;
        DeltaShade shade;
    };
    // Each pair adds up to 200, which holds the mean at 100, so 105.02 is 5.02% above it and 94.98
    // is 5.02% below.
    const Case cases[] = {
        {105.0, 95.0, DeltaShade::kWithin},    // +5 % and -5 % of 100
        {105.02, 94.98, DeltaShade::kBeyond},  // just beyond on either side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const std::vector<S_HISTORY_RECORD> records = {Transect({u"001", c.first, 0.5, 1.0, 1.0}),
                                                       Transect({u"002", c.second, 0.5, 1.0, 1.0})};
        for (const SComparisonRow& row : ShowComparison(Pointers(records), fixture::MetricUnits()))
            EXPECT_EQ(row.shade, c.shade);
    }
}

TEST(HistorySummary, OneTransectInTheUnitsOfThePage) {
    S_HISTORY_RECORD r = fixture::FullTransect(u"003", 1.0, true);
    const STransectSummary metric = ShowTransectSummary(r, fixture::MetricUnits());
    EXPECT_EQ(metric.caption, u"Transect 003 Summary");
    // The total is 1.2 + 0.7 + 0.13 + 0.07 + 10.5 = 12.6. Numbers end in a blank, but the BAD
    // checked below does not.
    EXPECT_EQ(metric.values,
              (std::array<std::u16string, kSummaryRows>{u"12.600 ", u"10.500 ", u"0.130 ", u"0.070 ", u"1.200 ",
                                                        u"0.700 ", u"35.750 ", u"0.310 ", u"30.500 "}));
    r.AvgVelocity = kNoValue;
    const STransectSummary english = ShowTransectSummary(r, fixture::EnglishUnits());
    EXPECT_EQ(english.values[0], u"444.965 ");
    EXPECT_EQ(english.values[6], u"117.290 ");
    EXPECT_EQ(english.values[7], u"BAD");
    EXPECT_EQ(english.values[8], u"328.299 ");

    EXPECT_EQ(SummaryUnits(fixture::MetricUnits()),
              (std::array<std::u16string, kSummaryRows>{u"m³/s", u"m³/s", u"m³/s", u"m³/s", u"m³/s", u"m³/s", u"m",
                                                        u"m/s", u"m²"}));
    // The English unit table has no entry for an area; its unit is the length unit with a
    // superscript two.
    EXPECT_EQ(SummaryUnits(fixture::EnglishUnits())[8], u"ft²");
    EXPECT_EQ(SummaryUnits(fixture::EnglishUnits())[0], u"ft³/s");
}

TEST(HistoryMenu, EveryTransectHasAnItemWhoseIdLeadsBackToIt) {
    struct Case {
        uint32_t index, id;
    };
    // The items run from 6801 and step over the menu's own commands 6827 and 6828.
    const Case cases[] = {{0, 6801}, {1, 6802}, {25, 6826}, {26, 6829}, {27, 6830}, {100, 6903}};
    // Index 26 would land on 6827, so from there on two is added: 6801 + 26 + 2 = 6829. The way
    // back must take off the same two.
    for (const Case& c : cases) {
        EXPECT_EQ(TransectCommandId(c.index), c.id);
        EXPECT_EQ(TransectIndexOfCommand(c.id), c.index);
    }
    for (uint32_t other : {6800u, 6827u, 6828u, 6000u}) EXPECT_FALSE(TransectIndexOfCommand(other)) << other;

    std::vector<S_HISTORY_RECORD> records;
    // Thirty transects reach past the gap in the ids. The menu then holds two commands, a
    // separator and thirty items, 33 in all, and the last id is 6801 + 29 + 2 = 6832.
    for (int i = 0; i < 30; ++i) {
        const std::u16string name = {u'0', static_cast<char16_t>(u'0' + i / 10), static_cast<char16_t>(u'0' + i % 10)};
        records.push_back(Transect({name, 1.0, 1.0, 1.0, 1.0}));
    }
    const ui::MenuResource menu = TransectMenu(Pointers(records));
    ASSERT_EQ(menu.items.size(), 1u);
    const auto& items = menu.items[0].items;
    ASSERT_EQ(items.size(), 33u);
    EXPECT_EQ(items[0].text, u"Compare Transects");
    EXPECT_EQ(items[0].id, 6827u);
    EXPECT_EQ(items[1].text, u"Save Summary...");
    EXPECT_EQ(items[1].id, 6828u);
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, u"Transect 000");
    EXPECT_EQ(items[3].id, 6801u);
    EXPECT_EQ(items[32].text, u"Transect 029");
    EXPECT_EQ(TransectIndexOfCommand(items[32].id), 29u);
}

TEST(HistoryNames, ADuplicateIsFoundByItsExactName) {
    const auto records = FourWithOneBad();
    const auto list = Pointers(records);
    EXPECT_TRUE(HasName(list, u"003"));
    // Neither the tail of a name nor a longer text that starts with it counts as a match.
    EXPECT_FALSE(HasName(list, u"03"));
    EXPECT_FALSE(HasName(list, u"0030"));
    EXPECT_FALSE(HasName({}, u"001"));
}

}  // namespace
}  // namespace velmora::pages
