// The Test page's state without its widgets: the four values it shows and how, the coefficient of
// variation of the section-by-section build, the Instrument menu of each activity, and what a
// "SetStatus" code does to the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages {

// Ids of the Test page: its template, controls, menus, commands and texts.
namespace test_page {
inline constexpr uint32_t kDialog = 6202;
inline constexpr uint32_t kIcon = 6201;
inline constexpr uint32_t kIndicatorBitmap = 6208;
inline constexpr uint32_t kDisplayButton = 6240;
inline constexpr uint32_t kInstrumentButton = 6242;
inline constexpr uint32_t kValueLabels[4] = {6243, 6244, 6245, 6246};
inline constexpr uint32_t kIndicator = 6247;
inline constexpr uint32_t kDiagnostics = 6248;
inline constexpr uint32_t kStatusLine1 = 6251;
inline constexpr uint32_t kStatusLine2 = 6252;
inline constexpr uint32_t kGroupBoxes[4] = {6253, 6254, 6255, 6256};
inline constexpr uint32_t kDisplayMenu = 6257;
// Menu commands.
inline constexpr uint32_t kSelfTest = 6814;
inline constexpr uint32_t kStartPinging = 6815;
inline constexpr uint32_t kStopPinging = 6816;
inline constexpr uint32_t kShowDiagnostics = 6817;
inline constexpr uint32_t kShowDigits = 6818;
// Texts.
inline constexpr uint32_t kAvgVelText = 6550;
inline constexpr uint32_t kBottomSpdText = 6551;  // "Coef of Var" in the section-by-section build
inline constexpr uint32_t kBottomDepthText = 6552;
inline constexpr uint32_t kGoodBinsText = 6553;
inline constexpr uint32_t kDisplayText = 6554;
inline constexpr uint32_t kNotTestedText = 6555;
inline constexpr uint32_t kCommunicationsText = 6556;
inline constexpr uint32_t kInstrumentText = 6557;
inline constexpr uint32_t kDiagnosticsText = 6558;
inline constexpr uint32_t kBadText = 6559;
inline constexpr uint32_t kWakingUpText = 6560;
inline constexpr uint32_t kInProgressText = 6561;
inline constexpr uint32_t kGoodText = 6562;
inline constexpr uint32_t kDoneText = 6563;
inline constexpr uint32_t kCommErrorText = 6564;
inline constexpr uint32_t kPingingText = 6565;
inline constexpr uint32_t kTestCompleteText = 6566;
inline constexpr uint32_t kSelfTestText = 6567;
inline constexpr uint32_t kStartPingingText = 6568;
inline constexpr uint32_t kStopPingingText = 6569;
inline constexpr uint32_t kMissingText = 6570;
inline constexpr uint32_t kLoadFirstText = 6571;
inline constexpr uint32_t kNoConfigurationText = 6572;
inline constexpr uint32_t kNoResultText = 6573;
inline constexpr uint32_t kProgrammingErrorText = 6702;
inline constexpr uint32_t kStopBreakText = 6709;
}  // namespace test_page

// What the page is doing; it decides the Instrument menu.
enum class TestActivity { kIdle, kPinging, kSelfTest };

// The Instrument button's popup "Menu": "Self-Test" and either "Start Pinging" or "Stop Pinging".
struct InstrumentMenu {
    bool selfTestEnabled = true;
    uint32_t secondCommand = test_page::kStartPinging;
    uint32_t secondText = test_page::kStartPingingText;
    bool secondEnabled = true;
    bool operator==(const InstrumentMenu&) const = default;
};
InstrumentMenu InstrumentMenuFor(TestActivity activity);

enum class TextColour { kNormal, kRed, kBlue };

// A cell of the indicator's image strip: the row is the cell's top edge in pixels (0 red alarm, 16
// green normal, 32 yellow warning), the column 0 (lit) or 1 (dark).
struct IndicatorCell {
    int row = 0;
    int column = 0;
    bool operator==(const IndicatorCell&) const = default;
};
inline constexpr IndicatorCell kAlarmCell{0, 0};

// What a "SetStatus" code does (codes without an effect leave everything empty).
struct StatusEffect {
    std::optional<uint32_t> line2Text;  // status line 6252, in red
    std::optional<IndicatorCell> cell;
    bool flash = false;         // the indicator flashes for kFlashMs
    bool selfTestEnd = false;   // WatchdogStatus::kSelfTestEnd
    bool operator==(const StatusEffect&) const = default;
};
inline constexpr uint32_t kFlashMs = 100;
StatusEffect StatusEffectOf(WatchdogStatus status);

// The spread of the mean water speeds of one test ping, in per cent of their mean: over the
// entries that are not -32768.0 (n of them), 100 x standard deviation / mean, the divisor of the
// variance being n - 1 (1 when n is 1). 0 while the list holds fewer than two entries or none is
// valid. Nothing when the mean is 0: there is no spread in per cent of nothing.
std::optional<double> CoefficientOfVariation(std::span<const double> speeds);

// The texts of the four value labels.
struct TestValueTexts {
    std::array<std::u16string, 4> texts;  // mean water speed, second value, depth, good bins
    bool goodBinsRed = false;
};

// The four values and how the page shows them. Mode 0 is the moving-boat build (the second value
// is the boat speed), mode 1 the section-by-section build (the coefficient of variation of the
// mean water speed).
class TestPageModel {
public:
    explicit TestPageModel(uint32_t mode);

    uint32_t Mode() const { return m_mode; }

    // "Change Units": the 672-byte record.
    void SetUnits(std::span<const uint8_t> record);
    const S_UNITS& Units() const { return m_units; }

    // "UpdatePage" with a result message: false, changing nothing, when it is not whole.
    bool Update(std::span<const uint8_t> message);
    // The list of mean water speeds of the current test ping (mode 1).
    void ClearSpeeds() { m_speeds.clear(); }
    const std::vector<double>& Speeds() const { return m_speeds; }
    // The values shown at the end of a test ping.
    void ShowZero();

    // The labels as written after a result (fromUpdate) or as painted after a change of units:
    // after a result the coefficient carries "%" and the depth reads "BAD" with the speed.
    TestValueTexts ValueTexts(const PageResources& resources, bool fromUpdate) const;
    // The captions of the four group boxes, with the units of the record.
    std::array<std::u16string, 4> Captions(const PageResources& resources) const;

    double MeanSpeed() const { return m_meanSpeed; }
    double Depth() const { return m_depth; }
    int GoodBins() const { return m_goodBins; }

private:
    uint32_t m_mode;
    S_UNITS m_units{};
    double m_meanSpeed = 0.0;
    std::optional<double> m_second = 0.0;  // nothing: no coefficient of variation
    double m_depth = 0.0;
    int m_goodBins = 0;
    std::vector<double> m_speeds;
};

}  // namespace velmora::pages
