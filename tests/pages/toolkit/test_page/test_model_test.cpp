// The Test page's model: the menu of each activity, the effect of each status code, the coefficient
// of variation and the texts of the four values.
#include "pages/toolkit/test_page/test_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/text.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"

namespace velmora::pages {
namespace {

using test::Bytes;
using test::ResultMessage;
using test::ResultValues;

// Checks the Test page's model without a window: free functions give the menu of an activity, the
// effect of a status code and the coefficient of variation, while a TestPageModel takes result
// messages through Update and is read back as texts and captions. The table tests stream the name
// or code of the case into the failure message. Result messages, the English units and the page's
// texts come from the shared fixture. kBad stands for an invalid speed in the cases below.
constexpr double kBad = -32768.0;

TEST(TestPageMenu, EachActivityHasItsOwnMenu) {
    using namespace test_page;
    struct Case {
        TestActivity activity;
        // In order: whether Self-Test is enabled, the second item's command and text, and whether
        // that item is enabled. A running ping swaps the second item to Stop Pinging and leaves it
        // enabled; a running self-test disables both items.
        InstrumentMenu menu;
    };
    for (const Case& c : {
             Case{TestActivity::kIdle, {true, kStartPinging, kStartPingingText, true}},
             Case{TestActivity::kPinging, {false, kStopPinging, kStopPingingText, true}},
             Case{TestActivity::kSelfTest, {false, kStartPinging, kStartPingingText, false}},
         }) {
        EXPECT_EQ(InstrumentMenuFor(c.activity), c.menu) << static_cast<int>(c.activity);
    }
}

TEST(TestPageStatus, EveryCodeHasItsEffectAndNoOtherCodeHasOne) {
    struct Case {
        uint32_t code;
        StatusEffect effect;
    };
    // Codes 10 to 12 repeat the first cell numbers of 7 to 9 with 1 instead of 0 as the second.
    // Those first numbers run 0, 32, 16, so the cell can't be computed by counting up from the
    // code.
    const std::vector<Case> cases = {
        {4, {test_page::kCommErrorText, std::nullopt, false, false}},
        {5, {test_page::kMissingText, std::nullopt, false, false}},
        {7, {std::nullopt, IndicatorCell{0, 0}, false, false}},
        {8, {std::nullopt, IndicatorCell{32, 0}, false, false}},
        {9, {std::nullopt, IndicatorCell{16, 0}, false, false}},
        {10, {std::nullopt, IndicatorCell{0, 1}, false, false}},
        {11, {std::nullopt, IndicatorCell{32, 1}, false, false}},
        {12, {std::nullopt, IndicatorCell{16, 1}, false, false}},
        {20, {std::nullopt, std::nullopt, true, false}},
        {21, {std::nullopt, std::nullopt, false, true}},
        {27, {test_page::kNoResultText, std::nullopt, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusEffectOf(WatchdogStatus(c.code)), c.effect) << c.code;
    // Codes 0 to 39 outside the table, such as 6 or 24, must give the default effect. A code that
    // gains an effect needs a row above, or this loop fails.
    for (uint32_t code = 0; code < 40; ++code) {
        if (std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.code == code; })) continue;
        EXPECT_EQ(StatusEffectOf(WatchdogStatus(code)), StatusEffect{}) << code;
    }
}

TEST(CoefficientOfVariation, SpreadInPerCentOfTheMeanOverTheValidSpeeds) {
    struct Case {
        const char* what;
        std::vector<double> speeds;
        std::optional<double> cv;
    };
    // The variance divides by n - 1: the mean is 0.5, the squares 0.01 + 0.01 over 1 give 0.02,
    // and 100 x 0.1414 / 0.5 is 28.28. Dividing by n would give 20.
    const double twoSpeeds = 100.0 * std::sqrt(0.02) / 0.5;  // 0.4 and 0.6: deviation sqrt(0.02)
    // Two outcomes must stay apart: without two valid speeds the coefficient is 0.0, but valid
    // speeds whose mean is zero have none, because the mean is the divisor.
    for (const Case& c : {
             Case{"no speed", {}, 0.0},
             Case{"one speed", {0.5}, 0.0},
             Case{"two speeds", {0.4, 0.6}, twoSpeeds},
             Case{"a bad speed counts towards two but not into the sums", {0.5, kBad}, 0.0},
             Case{"bad speeds are skipped", {0.4, kBad, 0.6}, twoSpeeds},
             Case{"only bad speeds", {kBad, kBad}, 0.0},
             // Three equal speeds leave a rounding error below zero in the variance: 0, not NaN.
             Case{"equal speeds", {0.1, 0.1, 0.1}, 0.0},
             Case{"a mean of zero has no coefficient", {0.0, 0.0}, std::nullopt},
             Case{"speeds that cancel out", {0.5, -0.5}, std::nullopt},
         }) {
        const auto cv = CoefficientOfVariation(c.speeds);
        // Both sides must agree on having a value before either is dereferenced; a mismatch ends
        // the test here.
        ASSERT_EQ(cv.has_value(), c.cv.has_value()) << c.what;
        if (cv) {
            EXPECT_NEAR(*cv, *c.cv, 1e-9) << c.what;
        }
    }
}

TEST(TestPageValues, ResultsShowInTheUnitsOfTheRecordAndBadSpeedsAsBad) {
    test::TestPageTexts texts;
    struct Case {
        const char* what;
        uint32_t mode;
        bool english;
        // Fed to Update in order; the first text shows the last speed, while the coefficient in
        // mode 1 covers them all: 0.4 then 0.6 shows 0.600 and 28.28.
        std::vector<ResultValues> results;
        // True for the texts right after a result, false for a repaint. It decides whether a bad
        // speed turns the depth to BAD too, and whether the coefficient carries its per cent sign.
        bool fromUpdate;
        // The order on the page is mean speed, boat speed, depth, good bins, whereas ResultValues
        // lists depth before boat speed. In English units 0.5, 1.25 and 2.0 times 3.28084 give
        // 1.640, 4.101 and 6.562.
        std::array<std::u16string, 4> shown;
        bool red;
    };
    for (const Case& c : {
             Case{"moving-boat, metric", 0, false, {{0.5, 2.0, 1.25, 10}}, true,
                  {u"0.500 ", u"1.250 ", u"2.000 ", u"10 "}, false},
             Case{"moving-boat, English", 0, true, {{0.5, 2.0, 1.25, 1}}, true,
                  {u"1.640 ", u"4.101 ", u"6.562 ", u"1 "}, true},
             Case{"a bad speed after a result: speed and depth", 0, false, {{kBad, 2.0, 1.25, 0}}, true,
                  {u"BAD", u"1.250 ", u"BAD", u"0 "}, true},
             Case{"a bad speed repainted: the depth as it is", 0, false, {{kBad, 2.0, 1.25, 0}}, false,
                  {u"BAD", u"1.250 ", u"2.000 ", u"0 "}, true},
             Case{"section-by-section: the coefficient after a result", 1, false, {{0.4}, {0.6}}, true,
                  {u"0.600 ", u"28.28 %", u"2.000 ", u"10 "}, false},
             Case{"section-by-section: the coefficient repainted", 1, true, {{0.4}, {0.6}}, false,
                  {u"1.969 ", u"28.28 ", u"6.562 ", u"10 "}, false},
             Case{"section-by-section: one speed, no spread yet", 1, false, {{0.4}}, true,
                  {u"0.400 ", u"0.00 %", u"2.000 ", u"10 "}, false},
             Case{"section-by-section: a mean of zero shows no coefficient", 1, false, {{0.0}, {0.0}}, true,
                  {u"0.000 ", u"BAD", u"2.000 ", u"10 "}, false},
         }) {
        // A fresh model for each case, so that speeds collected by one case don't enter the
        // coefficient of the next.
        TestPageModel model(c.mode);
        if (c.english) model.SetUnits(Bytes(test::EnglishUnits()));
        for (const auto& r : c.results) ASSERT_TRUE(model.Update(ResultMessage(r))) << c.what;
        const TestValueTexts shown = model.ValueTexts(texts.resources, c.fromUpdate);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(text::ToUtf8(shown.texts[i]), text::ToUtf8(c.shown[i])) << c.what;
        EXPECT_EQ(shown.goodBinsRed, c.red) << c.what;
    }
}

TEST(TestPageValues, OnlyWholeResultsAreTaken) {
    TestPageModel model(1);
    // Four per-cell values of 8 bytes after the 224-byte record make 256 bytes. The calls below
    // offer 255, 257 and 100 bytes, the last not even a full record.
    const auto whole = ResultMessage({0.7, 3.0, 0.1, 9, 4});
    EXPECT_FALSE(model.Update(std::span(whole).first(whole.size() - 1)));
    auto longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(model.Update(longer));
    EXPECT_FALSE(model.Update(std::span(whole).first(100)));
    // A refused message must leave no trace: no speed is collected and the good bins stay at zero.
    EXPECT_TRUE(model.Speeds().empty());
    EXPECT_EQ(model.GoodBins(), 0);

    EXPECT_TRUE(model.Update(whole));
    EXPECT_EQ(model.Speeds(), std::vector<double>{0.7});
    EXPECT_EQ(model.Depth(), 3.0);
    EXPECT_EQ(model.GoodBins(), 9);
    // A result without per-cell values is whole at 224 bytes.
    EXPECT_TRUE(model.Update(ResultMessage({0.7, 3.0, 0.1, 9, 0})));

    // Zero good bins show in red like any count below two, even though no result brought them.
    model.ShowZero();
    test::TestPageTexts texts;
    const auto zero = model.ValueTexts(texts.resources, false);
    EXPECT_EQ(zero.texts[3], u"0 ");
    EXPECT_TRUE(zero.goodBinsRed);
}

TEST(TestPageValues, CaptionsCarryTheUnitsAndTheSecondValueByMode) {
    test::TestPageTexts texts;
    // No units are set on boat, so its captions show the metric defaults.
    TestPageModel boat(0), station(1);
    EXPECT_EQ(boat.Captions(texts.resources),
              (std::array<std::u16string, 4>{u"Avg Vel [m/s]", u"Bottom Spd [m/s]", u"Bottom Depth [m]",
                                             u"Nmb. Good Bins"}));
    // The units change the speed and depth captions, but the second value in mode 1 is a ratio and
    // keeps its per cent sign.
    station.SetUnits(Bytes(test::EnglishUnits()));
    EXPECT_EQ(station.Captions(texts.resources),
              (std::array<std::u16string, 4>{u"Avg Vel [ft/s]", u"Bottom Spd [%]", u"Bottom Depth [ft]",
                                             u"Nmb. Good Bins"}));
}

}  // namespace
}  // namespace velmora::pages
