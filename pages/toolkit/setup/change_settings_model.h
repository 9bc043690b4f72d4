// The Change Settings dialog without its window: the water column, the proposed cell size and
// count, when low-noise mode is offered, the red marks of impossible depths, the checks of Accept
// with their messages, and what the Setup page takes back and writes into the configuration.
//
// The dialog's fields are in display units (metres or feet; the Setup page converts on the way in
// and out); the water column W and the limits are metres. Arithmetic is single precision, as the
// fields are. The window (change_settings_dialog.h) reads its edits into the model before each
// event, does what the model says and shows what it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/configxml/instrument_settings.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/setup/setup_settings.h"
#include "pages/toolkit/xml/config_xml.h"

namespace velmora::pages {

// Controls of the dialog (template 6106).
namespace change_settings {
inline constexpr uint32_t kDialog = 6106;
inline constexpr uint32_t kIdcEdgeEnsembles = 6309;
inline constexpr uint32_t kIdcMagneticVariation = 6889;
inline constexpr uint32_t kIdcTransducerDepth = 6207;
inline constexpr uint32_t kIdcMaxDepth = 6211;
inline constexpr uint32_t kIdcMaxVelocity = 6316;
inline constexpr uint32_t kIdcCells = 6210;
inline constexpr uint32_t kIdcCellSize = 6206;
inline constexpr uint32_t kIdcDefault = 6223;
inline constexpr uint32_t kIdcLowNoise = 6319;
inline constexpr uint32_t kIdcModeGroup = 6321;
inline constexpr uint32_t kIdcSeeDocs = 6322;
inline constexpr uint32_t kIdcCalculatedGroup = 6320;
}  // namespace change_settings

// The dialog's fields, in display units.
struct SChangeSettingsFields {
    float cellSize = 0.0f;
    float transducerDepth = 0.0f;
    float maxDepth = 0.0f;
    float maxVelocity = 0.0f;
    float magneticVariation = 0.0f;  // degrees
    int32_t cells = 0;
    int32_t edgeEnsembles = 0;
    // The instrument settings without a field above, metric, as the page holds them.
    config::SInstrumentSettings instrument;
    bool operator==(const SChangeSettingsFields&) const = default;
};

// The units the dialog shows.
struct SChangeSettingsUnits {
    float lengthFactor = 1.0f;
    float velocityFactor = 1.0f;
    std::u16string length = u"m";
    std::u16string velocity = u"m/s";
    bool Metric() const { return lengthFactor == 1.0f; }
};
SChangeSettingsUnits ChangeSettingsUnitsOf(const S_UNITS& units);

// The proposed cell size for a water column of w metres (CChangeSettingsDlg::SuggestCellSize):
// normal mode (w - 0.05) / (cells + 0.5) within 0.02 and maxCellSize, low-noise mode w / cells
// within 0.01 and 0.1; one centimetre more than that cut to whole centimetres. Metres.
float SuggestCellSize(float w, int32_t cells, bool lowNoise, float maxCellSize);

// Whether the low-noise mode is offered: a water column of at most 1.0 m (within 0.001 m) and a
// maximum velocity below 0.25 m/s.
bool LowNoiseOffered(float w, float maxVelocityMetres);

// A value shown as "%.02lf" and read back, as the checks compare the cell sizes.
float TwoDecimals(float value);

// A message of the dialog: an error, or the question of step 4 of Accept.
struct SChangeSettingsMessage {
    uint32_t id = 0;  // string id of the text
    std::u16string text;
    std::u16string caption;
    uint32_t type = 0;      // MB_ flags
    uint32_t focus = 0;     // the control that takes the focus, 0 for none
    bool question = false;  // Yes goes on, No keeps the dialog open
};

// What an event changed that the window shows.
struct SChangeSettingsUpdate {
    bool cellSize = false;  // show CellSizeText()
    bool cells = false;     // show the cell count
    std::optional<SChangeSettingsMessage> message;
};

class CChangeSettingsModel {
public:
    CChangeSettingsModel(PageResources resources, SChangeSettingsFields fields, SChangeSettingsUnits units,
                         SSetupLimits limits, bool lowNoise);

    // --- The state the window shows ---
    const SChangeSettingsFields& Fields() const { return m_fields; }
    const SChangeSettingsUnits& Units() const { return m_units; }
    const SSetupLimits& Limits() const { return m_limits; }
    bool LowNoise() const { return m_lowNoise; }
    bool LowNoiseShown() const { return m_lowNoiseShown; }
    bool DefaultChecked() const { return m_default; }
    // The cell size and cell count edits take input while Default is clear, and after a tick on
    // Default that found the depths out of range.
    bool CellEditsEnabled() const { return m_cellEditsEnabled; }
    bool TransducerDepthMarked() const { return m_transducerMark; }
    bool MaxDepthMarked() const { return m_depthMark; }
    // The water column of the current fields, metres.
    float WaterColumn() const;
    // The proposal in display units as the cell-size edit shows it.
    std::u16string CellSizeText() const;
    // The fields as the edits show them at initialisation.
    std::u16string Text(uint32_t control) const;

    // --- Events ---
    // Dialog initialisation: Default ticked when the count and the size are what it would propose,
    // the low-noise controls shown with the flag set or when offered.
    void OnInitDialog();
    // The fields as read from the edits (an edit that does not read keeps its value).
    void TakeFields(const SChangeSettingsFields& fields) { m_fields = fields; }
    // A tap on "Default"; checked is the box's new state. fromEdits is called after the count
    // is shown, to take the fields again.
    SChangeSettingsUpdate OnDefault(bool checked, const SChangeSettingsFields& fromEdits);
    // A tap on "Low Noise"; checked is the box's new state.
    SChangeSettingsUpdate OnLowNoise(bool checked);
    // An edit of the transducer depth, the maximum depth or the maximum velocity.
    SChangeSettingsUpdate OnDepthChange(uint32_t control, const SChangeSettingsFields& fromEdits);
    // The checks of Accept, in order; the first that fails. coverageAccepted: the operator answered
    // Yes to the coverage question, so that check passes. Nothing when all pass.
    std::optional<SChangeSettingsMessage> Validate(bool coverageAccepted) const;

private:
    int32_t DefaultCells(float depthMetres, float threshold) const;
    SChangeSettingsMessage Message(uint32_t id, std::u16string text, uint32_t captionId, uint32_t type,
                                   uint32_t focus) const;
    SChangeSettingsMessage DepthMessage() const;
    bool WaterColumnInRange(float w) const;

    PageResources m_resources;
    SChangeSettingsFields m_fields;
    SChangeSettingsUnits m_units;
    SSetupLimits m_limits;
    bool m_lowNoise;
    bool m_lowNoiseShown = false;
    bool m_default = false;
    bool m_cellEditsEnabled = true;
    bool m_transducerMark = false;
    bool m_depthMark = false;
    bool m_initialised = false;
};

// --- The Setup page's side ---

// The dialog's fields from the page's metric settings: lengths x the length factor, the velocity x
// the velocity factor, the rest as they are.
SChangeSettingsFields ChangeSettingsFieldsOf(const SSetupSettings& settings, const SChangeSettingsUnits& units);
// The page's metric settings from the accepted fields.
SSetupSettings SetupSettingsOf(const SChangeSettingsFields& fields, const SChangeSettingsUnits& units);

// The instrument settings (framework/configxml/instrument_settings.h) the page's settings hold.
config::SInstrumentSettings InstrumentSettingsOf(const SSetupSettings& settings, bool lowNoise);

// Writes the accepted settings into the configuration: each offset, the instrument settings whose
// rows are written when they change (cell size, cell count) and the edge ensembles that changed,
// then always those written every time (the water mode, "WM13" and "WP1" in low-noise mode, else
// "WM12" and "WP6"); commands go into "Commands" with the replace rule. Not saved to disk. False
// when a value could not be written.
bool WriteChangedSettings(ConfigXml& config, const SSetupSettings& before, const SSetupSettings& after,
                          bool lowNoise);

}  // namespace velmora::pages
