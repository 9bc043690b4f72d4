/*
 * Turns result messages into the four values of the page and their label texts, and maps
 * activities and status codes to what the page shows for them. Update takes a message in, keeps
 * speed, depth and good bins and sets the second value by mode; ValueTexts and Captions read these
 * back with the current units. In mode 1 the speeds gather in m_speeds until ClearSpeeds, which
 * ShowZero does not do. The menu, status and coefficient functions depend on their arguments
 * alone.
 */
#include "pages/toolkit/test_page/test_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "discharge/behaviours/discharge_result.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

// The result of a message whose size is (Q + 28) x 8 bytes, Q the count at byte 118.
std::optional<S_DISCHARGE_RESULT> WholeResult(std::span<const uint8_t> message) {
    // The copy below reads a full structure, so a shorter message has to be turned away first.
    if (message.size() < sizeof(S_DISCHARGE_RESULT)) return std::nullopt;
    S_DISCHARGE_RESULT result;
    std::memcpy(&result, message.data(), sizeof result);
    const int16_t count = result.m_sQCount;
    // A count of 10 asks for exactly (10 + 28) x 8 = 304 bytes. Both sides are signed 64-bit, so a
    // negative count does not wrap round to a huge size.
    if (static_cast<int64_t>(message.size()) != (int64_t{count} + 28) * 8) return std::nullopt;
    return result;
}

std::u16string UnitCaption(const PageResources& resources, uint32_t word, std::u16string_view unit) {
    return resources.String(word) + u" [" + std::u16string(unit) + u"]";
}

}  // namespace

InstrumentMenu InstrumentMenuFor(TestActivity activity) {
    using namespace test_page;
    switch (activity) {
        case TestActivity::kPinging:
            return {false, kStopPinging, kStopPingingText, true};
        case TestActivity::kSelfTest:
            // While the self-test runs both entries are greyed, so neither a second test nor a
            // ping can be chosen.
            return {false, kStartPinging, kStartPingingText, false};
        case TestActivity::kIdle:
            break;
    }
    return {true, kStartPinging, kStartPingingText, true};
}

StatusEffect StatusEffectOf(WatchdogStatus status) {
    StatusEffect effect;
    switch (status) {
        case WatchdogStatus::kCommError:
            effect.line2Text = test_page::kCommErrorText;
            break;
        case WatchdogStatus::kNoResult:
            effect.line2Text = test_page::kNoResultText;
            break;
        case WatchdogStatus::kEnsemblesMissing:
            effect.line2Text = test_page::kMissingText;
            break;
        case WatchdogStatus::kAlarm:
        case WatchdogStatus::kWarning:
        case WatchdogStatus::kNormal:
        case WatchdogStatus::kAlarmDark:
        case WatchdogStatus::kWarningDark:
        case WatchdogStatus::kShortGap: {
            // alarm, warning and normal lamps: lit from kAlarm to kNormal, dark from kAlarmDark on
            static constexpr int kRows[3] = {0, 32, 16};
            // Relies on the six codes following one another in the order of the cases:
            // kWarningDark is then 4 past kAlarm, 4 % 3 = 1 gives row 32, and the column is 1.
            const uint32_t step = (uint32_t(status) - uint32_t(WatchdogStatus::kAlarm)) % 3;
            effect.cell = IndicatorCell{kRows[step], status >= WatchdogStatus::kAlarmDark ? 1 : 0};
            break;
        }
        case WatchdogStatus::kFlash:
            effect.flash = true;
            break;
        case WatchdogStatus::kSelfTestEnd:
            effect.selfTestEnd = true;
            break;
        default:
            break;
    }
    return effect;
}

// One pass gathers the sum and the sum of squares. For 1.0 and 3.0 these are 4 and 10: mean 2,
// variance (10 - 16 / 2) / 1 = 2, result about 70.7.
std::optional<double> CoefficientOfVariation(std::span<const double> speeds) {
    if (speeds.size() < 2) return 0.0;
    double sum = 0.0, squares = 0.0;
    size_t n = 0;
    for (const double s : speeds) {
        if (s == kNoValue) continue;
        sum += s;
        squares += s * s;
        ++n;
    }
    if (n == 0) return 0.0;
    const double count = static_cast<double>(n);
    const double mean = sum / count;
    // Avoids the division by zero; ValueTexts shows the missing value as the "bad" text.
    if (mean == 0.0) return std::nullopt;
    // Equal speeds can leave a rounding error just below zero: no spread, not the root of it.
    const double variance = std::max(0.0, (squares - sum * sum / count) / (n > 1 ? count - 1.0 : 1.0));
    return 100.0 * std::sqrt(variance) / mean;
}

TestPageModel::TestPageModel(uint32_t mode) : m_mode(mode) { InitDefaultUnits(&m_units); }

void TestPageModel::SetUnits(std::span<const uint8_t> record) {
    // A record that is too short leaves the units as they were; of a longer one the first bytes
    // are taken.
    if (record.size() < sizeof m_units) return;
    std::memcpy(&m_units, record.data(), sizeof m_units);
}

bool TestPageModel::Update(std::span<const uint8_t> message) {
    const auto result = WholeResult(message);
    if (!result) return false;
    m_meanSpeed = result->m_dMeanWaterSpeed;
    m_depth = result->m_dDepth;
    m_goodBins = result->m_sGoodBins;
    if (m_mode == 1) {
        // Invalid speeds go into the list too; CoefficientOfVariation passes over them.
        m_speeds.push_back(m_meanSpeed);
        m_second = CoefficientOfVariation(m_speeds);
    } else {
        const double boatSpeed = result->m_dBoatSpeed;
        m_second = boatSpeed;
    }
    return true;
}

void TestPageModel::ShowZero() {
    m_meanSpeed = 0.0;
    m_second = 0.0;
    m_depth = 0.0;
    m_goodBins = 0;
}

TestValueTexts TestPageModel::ValueTexts(const PageResources& resources, bool fromUpdate) const {
    // The members keep the units of the message and are scaled only here, so a change of units
    // needs no new result.
    const double velocity = m_units.Units[eUNIT_VELOCITY].Factor;
    const double length = m_units.Units[eUNIT_LENGTH].Factor;
    const std::u16string bad = resources.String(test_page::kBadText);
    const bool speedBad = m_meanSpeed == kNoValue;

    TestValueTexts out;
    out.texts[0] = speedBad ? bad : text::Format(u"%.03lf ", m_meanSpeed * velocity);
    if (!m_second) {
        out.texts[1] = bad;
    } else if (m_mode == 1) {
        out.texts[1] = text::Format(u"%.02lf ", *m_second) + (fromUpdate ? u"%" : u"");
    } else {
        out.texts[1] = text::Format(u"%.03lf ", *m_second * velocity);
    }
    out.texts[2] = fromUpdate && speedBad ? bad : text::Format(u"%.03lf ", m_depth * length);
    out.texts[3] = text::Format(u"%d ", m_goodBins);
    // 0 and 1 are red, which includes the zero shown after a test ping.
    out.goodBinsRed = m_goodBins < 2;
    return out;
}

std::array<std::u16string, 4> TestPageModel::Captions(const PageResources& resources) const {
    using namespace test_page;
    const std::u16string velocity(RecordText(m_units.Units[eUNIT_VELOCITY].Abbreviation));
    const std::u16string length(RecordText(m_units.Units[eUNIT_LENGTH].Abbreviation));
    // The second caption follows the mode like the second value does; good bins is a plain count
    // and has no unit.
    return {UnitCaption(resources, kAvgVelText, velocity),
            UnitCaption(resources, kBottomSpdText, m_mode == 1 ? std::u16string(u"%") : velocity),
            UnitCaption(resources, kBottomDepthText, length), resources.String(kGoodBinsText)};
}

}  // namespace velmora::pages
