// The Expert page's state without its widgets: the newest ensemble and result it keeps, the
// 16-row table, the profile of the chosen display with its axes and texts, the coordinate system,
// the ensemble ruler of playback and the scroll bar's numbers, and the bottom-track state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/expert/ensemble_decoder.h"
#include "pages/toolkit/expert/expert_profile.h"

namespace velmora::config {
class ConfigXml;
}  // namespace velmora::config

namespace velmora::pages {

using config::ConfigXml;

// Ids of the Expert page: its template, controls, menus and commands.
namespace expert_page {
inline constexpr uint32_t kDialog = 6108;
inline constexpr uint32_t kTitleLabel = 6201;
inline constexpr uint32_t kIcon = 6201;
inline constexpr uint32_t kScrollBar = 6202;
inline constexpr uint32_t kEnsembleLabel = 6219;
inline constexpr uint32_t kDisplayButton = 6240;
inline constexpr uint32_t kGroupBox = 6273;
inline constexpr uint32_t kTable = 6275;
inline constexpr uint32_t kGraph = 6276;
inline constexpr uint32_t kGraphMenu = 6277;
inline constexpr uint32_t kDisplayMenu = 6278;
// Menu commands.
inline constexpr uint32_t kShowTable = 6818;
inline constexpr uint32_t kShowVelocity = 6820;
inline constexpr uint32_t kShowEchoIntensity = 6821;
inline constexpr uint32_t kShowCorrelation = 6822;
inline constexpr uint32_t kChangeSettings = 6823;
inline constexpr uint32_t kFullScreen = 6824;
inline constexpr uint32_t kShowDischarge = 6825;
}  // namespace expert_page

// The display mode a menu command chooses; nothing for another command.
std::optional<ExpertDisplayMode> DisplayModeOfCommand(uint32_t command);

// The coordinate system the rows and series are named in.
enum ExpertCoordinates : int { kInstrumentCoordinates = 0, kShipCoordinates = 1, kEarthCoordinates = 2 };

struct ExpertRow {
    std::u16string item, value, units;
    bool operator==(const ExpertRow&) const = default;
};
inline constexpr size_t kExpertRows = 16;

// A profile's captions: title, x caption, depth caption and the legend.
struct ProfileTexts {
    std::u16string title, xCaption, yCaption;
    std::vector<std::u16string> legend;
};

// A profile's two axes as the graph draws them: x from its lower to its upper end, depth from the
// deep end at the bottom of the plot to the top end.
struct ProfileAxes {
    double xMin = 0.0, xMax = 0.0;
    int xTicks = 1, xDecimals = 0;
    double depthBottom = 0.0, depthTop = 0.0;
    int yTicks = 1, yDecimals = 0;
};

// The axis dialog's fields for a profile: x range and depth range in display units with their
// unit texts.
struct ProfileAxisFields {
    double xMin = 0.0, xMax = 0.0;
    double yTop = 0.0, yBottom = 0.0;
    std::u16string xUnit, yUnit;
};

// The ruler position a scroll code (SB_*) asks for from the scroll bar's position, page and
// thumb; the scroll bar then holds it within its range. Nothing for another code (the end of a
// scroll, for one): the ruler stays.
std::optional<int64_t> RulerPosition(int code, int32_t position, uint32_t page, int32_t thumb);

// Whether the newest profiled ensemble had its bottom-track block.
enum class BottomTrackState { kUnknown, kAvailable, kMissing };

class ExpertModel {
public:
    ExpertModel();

    // --- Page commands ---
    void SetUnits(std::span<const uint8_t> record);
    const S_UNITS& Units() const { return m_units; }
    // True once after each change of units.
    bool TakeUnitsChanged();
    // "UpdatePage": keeps copies of the result and the raw ensemble; false (nothing kept) unless
    // the result is whole and a raw ensemble is given.
    bool Update(std::span<const uint8_t> result, std::span<const uint8_t> raw);
    // "Clear Screen": both copies dropped and every value emptied.
    void ClearScreen();
    void ChangeCompass(bool used);
    void SetCoordinateSystem(std::u16string_view name);
    // The deep end of every profile's depth axis := metres x 1.2.
    void SetMaxStreamDepth(float metres);
    void SetStartEnsemble(uint32_t number) { m_firstEnsemble = number; }
    void SetEndEnsemble(uint32_t number);
    // The result and raw ensemble at a ruler position, asked of the owner; the ensemble label's text.
    std::u16string ShowRulerEnsemble(IPageCommand& owner, uint32_t position);
    std::u16string EnsembleLabel() const;

    // --- Display ---
    // Chooses the display; the transducer depth is read from the measurement configuration (kept
    // when the key is missing).
    void SetDisplayMode(ExpertDisplayMode mode, const ConfigXml& config);
    ExpertDisplayMode DisplayMode() const { return m_mode; }
    ExpertCoordinates Coordinates() const { return m_coordinates; }
    float TransducerDepth() const { return m_transducerDepth; }

    // Fills the values of the 16 rows from the kept raw ensemble: nothing changes when the codec
    // gives no clock, the bottom-track rows keep their values without a bottom-track block.
    void FillTable(EnsembleDecoder& decoder);
    std::array<ExpertRow, kExpertRows> Rows() const;

    // The current profile from the kept copies; nothing in the table view, for an ensemble the
    // codec refuses, or without the record the profile needs. The bottom-track state follows the
    // ensemble for the correlation, echo intensity and velocity profiles.
    std::optional<Profile> BuildProfile(EnsembleDecoder& decoder);
    BottomTrackState BottomTrack() const { return m_bottomTrack; }
    // How often the bottom-track state has changed: the page shows it once per change.
    uint32_t BottomTrackChanges() const { return m_bottomTrackChanges; }

    ProfileTexts Texts() const;
    // The current profile's axes in display units.
    ProfileAxes DisplayAxes() const;
    const S_GRAPH_AXES& Axes(ExpertDisplayMode mode) const { return m_axes[mode - 1]; }
    // The axis dialog for the current profile, and what its OK stores.
    ProfileAxisFields AxisFields() const;
    void ApplyAxisFields(const ProfileAxisFields& fields);

    const std::vector<uint8_t>& Raw() const { return m_raw; }
    const std::vector<uint8_t>& Result() const { return m_result; }

private:
    ProfileSettings Settings() const;
    void SetBottomTrack(BottomTrackState state);

    S_UNITS m_units{};
    bool m_unitsChanged = false;
    ExpertDisplayMode m_mode = kExpertTable;
    ExpertCoordinates m_coordinates = kInstrumentCoordinates;
    bool m_compassUsed = true;
    float m_transducerDepth = 0.0f;  // metres, single precision as the configuration gives it
    std::array<S_GRAPH_AXES, 4> m_axes{};
    std::vector<uint8_t> m_raw;
    std::vector<uint8_t> m_result;
    std::array<std::u16string, kExpertRows> m_values;
    uint32_t m_firstEnsemble = 0, m_lastEnsemble = 0, m_shownEnsemble = 0;
    BottomTrackState m_bottomTrack = BottomTrackState::kUnknown;
    uint32_t m_bottomTrackChanges = 0;
};

}  // namespace velmora::pages
