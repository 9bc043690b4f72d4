// The ADCP page of the site wizard without its window: the depths, the maximum velocity, the cell
// count and size, the low-noise mode and the checks against the instrument's limits. The cell
// size is shown in whole centimetres with SI units and in feet with three decimals otherwise; the
// suggestion is the Change Settings dialog's (SuggestCellSize) for the profiling range
// R = (maximum depth - transducer depth) in metres.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pages/station/records/wizard_data.h"
#include "pages/station/wizard/wizard_pages_model.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages::station {

// The edits, in display units (the cell size in centimetres or feet).
struct SAdcpFields {
    double transducerDepth = 0.0, maxDepth = 0.0, maxVelocity = 0.0, cellSize = 0.0;
    int32_t cells = 0;
};

class CWizardAdcpModel {
public:
    explicit CWizardAdcpModel(PageResources resources) : m_resources(std::move(resources)) {}

    // LoadData: the fields from the record in the units of the units record.
    void Load(const S_WIZARD_DATA& data, const S_UNITS& units);
    // The edits as read now.
    void TakeFields(const SAdcpFields& fields) { m_fields = fields; }

    const SAdcpFields& Fields() const { return m_fields; }
    bool Si() const { return m_lengthFactor == 1.0f; }
    bool LowNoise() const { return m_lowNoise; }
    bool ModeShown() const { return m_modeShown; }
    bool DefaultChecked() const { return m_default; }
    bool CellEditsEnabled() const { return !m_default || m_cellEditsFree; }
    bool TransducerDepthMarked() const { return m_transducerMark; }
    bool MaxDepthMarked() const { return m_depthMark; }
    // The profiling range, metres, and the suggested cell size in display units.
    double Range() const;
    double Suggested() const;
    // A cell size in display units as the edit shows it ("%.lf" cm or "%.03lf" ft).
    std::u16string CellSizeText(double shown) const;
    std::u16string CellSizeUnit() const { return Si() ? u"cm" : u"ft"; }

    // "Default" tapped (its new state); a message when the depths are out of range.
    std::optional<SWizardMessage> OnDefault(bool checked);
    // An edit of a depth or the velocity; field: 0 transducer depth, 1 maximum depth, 2 velocity.
    void OnDepthChange(int field);
    // "Low Noise" tapped.
    void OnLowNoise(bool checked);

    // SaveData's checks with the limit checks: the first message, or nothing when all pass. A
    // question (the cells do not reach the bottom) lets the operator go on with Yes.
    std::optional<SWizardMessage> Check() const;
    // Stores the fields into the record (after Check passed or its question was answered Yes).
    void Store(S_WIZARD_DATA& data);

private:
    int32_t DefaultCells(double depthMetres, double threshold) const;
    double Shown(double metres) const;
    std::optional<SWizardMessage> RangeMessage() const;
    bool RangeOk(double r) const;
    void SetMode(bool shown);

    PageResources m_resources;
    SAdcpFields m_fields;
    float m_lengthFactor = 1.0f;
    float m_velocityFactor = 1.0f;
    bool m_lowNoise = false;
    bool m_modeShown = false;
    bool m_default = false;
    bool m_cellEditsFree = false;
    bool m_transducerMark = false;
    bool m_depthMark = false;
    bool m_loaded = false;
    int32_t m_maxCells = 0;
    float m_maxCellSize = 0.0f;
    float m_maxProfileRange = 0.0f;
};

}  // namespace velmora::pages::station
