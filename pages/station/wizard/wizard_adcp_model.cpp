/*
 * Keeps the depth, velocity and cell values in display units, derives a cell count and cell size
 * from them, and checks them before they go back to the record. Load converts from the record's
 * metric values and Store converts back; between the two, the change handlers update the fields.
 * Most rules work on the range, the maximum depth less the transducer depth in metres, which is
 * computed afresh from the fields at each use. The suggested cell size depends on the range, the
 * cell count and the low-noise mode, so these must be up to date before it is asked for.
 */
#include "pages/station/wizard/wizard_adcp_model.h"

#include <cmath>

#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/setup/change_settings_model.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

using namespace wizard_texts;

// Serves the range message only; the fields are converted with the factor of the units record.
constexpr double kFeetPerMetre = 3.2808398950131235;
constexpr double kShallowDepth = 2.1;
// The float 2.1 widened to double, plus 0.0001: the threshold of an edited depth.
constexpr double kShallowEdited = 2.1000999046325686;
constexpr int32_t kShallowCells = 20;

}  // namespace

void CWizardAdcpModel::Load(const S_WIZARD_DATA& data, const S_UNITS& units) {
    m_lengthFactor = units.Units[eUNIT_LENGTH].Factor;
    m_velocityFactor = units.Units[eUNIT_VELOCITY].Factor;
    m_fields.transducerDepth = m_lengthFactor * data.TransducerDepth;
    m_fields.maxDepth = m_lengthFactor * data.MaxStreamDepth;
    m_fields.maxVelocity = m_velocityFactor * data.MaxStreamVelocity;
    m_fields.cells = data.NumberOfCells;
    m_fields.cellSize = Shown(data.CellSize);
    m_lowNoise = data.LowNoise == 1;
    m_maxCells = data.MaxCells;
    m_maxCellSize = data.MaxCellSize;
    m_maxProfileRange = data.MaxProfileRange;
    // From here on the fields, the mode and the limits must be set, since Range and Suggested read
    // them.
    const double r = Range();
    m_modeShown = m_lowNoise || (r < 1.001 && data.MaxStreamVelocity < 0.25f);
    const double depthMetres = m_lengthFactor != 0.0f ? m_fields.maxDepth / m_lengthFactor : 0.0;
    // The default counts as on when count and size are what OnDefault would fill in; otherwise the
    // flag keeps its value. The size is compared with a tolerance because both sides are rounded
    // for display.
    if (m_fields.cells == DefaultCells(depthMetres, kShallowDepth) && std::fabs(m_fields.cellSize - Suggested()) < 0.001)
        m_default = true;
    m_cellEditsFree = false;
    // Until this is set, OnDepthChange does nothing; Store clears it again.
    m_loaded = true;
}

int32_t CWizardAdcpModel::DefaultCells(double depthMetres, double threshold) const {
    // A depth equal to the threshold still counts as shallow: 2.1 m against kShallowDepth gives 20
    // cells.
    return depthMetres > threshold ? m_maxCells : kShallowCells;
}

double CWizardAdcpModel::Shown(double metres) const {
    // Rounds to whole centimetres first, in both unit systems, so both show the same physical
    // size. 0.25 m is 25 in SI; with a factor of 3.28084 it becomes 0.8202 and is shown as 0.820.
    const double centimetres = std::round(metres * 100.0);
    if (Si()) return centimetres;
    return std::round(centimetres / 100.0 * m_lengthFactor * 1000.0) / 1000.0;
}

double CWizardAdcpModel::Range() const {
    // A zero factor gives a range of 0, which RangeOk rejects, so such units end in the range
    // message and not in a division by zero.
    return m_lengthFactor != 0.0f ? (m_fields.maxDepth - m_fields.transducerDepth) / m_lengthFactor : 0.0;
}

double CWizardAdcpModel::Suggested() const {
    return Shown(SuggestCellSize(static_cast<float>(Range()), m_fields.cells, m_lowNoise, m_maxCellSize));
}

std::u16string CWizardAdcpModel::CellSizeText(double shown) const {
    return Si() ? text::Format(u"%.lf", shown) : text::Format(u"%.03lf", shown);
}

// The 0.0001 m lets a range exactly at the limit pass after its conversion to display units and
// back.
bool CWizardAdcpModel::RangeOk(double r) const { return r > 0.0 && r <= m_maxProfileRange + 0.0001; }

std::optional<SWizardMessage> CWizardAdcpModel::RangeMessage() const {
    const std::u16string text =
        Si() ? text::Format(m_resources.String(kRangeSi), static_cast<double>(m_maxProfileRange))
             : text::Format(m_resources.String(kRangeEnglish), m_maxProfileRange * kFeetPerMetre);
    return SWizardMessage{text, m_resources.String(wizard_strings::kIdsErrorCaption),
                          ui::MB_OK | ui::MB_ICONEXCLAMATION, false};
}

void CWizardAdcpModel::SetMode(bool shown) { m_modeShown = shown; }

std::optional<SWizardMessage> CWizardAdcpModel::OnDefault(bool checked) {
    m_default = checked;
    m_cellEditsFree = false;
    if (!checked) return std::nullopt;
    const double depthMetres = m_lengthFactor != 0.0f ? m_fields.maxDepth / m_lengthFactor : 0.0;
    // The count is set before the size because Suggested reads it. It is set even when the range
    // is bad; the size then keeps its old value and the cell edits are freed.
    m_fields.cells = DefaultCells(depthMetres, kShallowDepth);
    if (RangeOk(Range())) {
        m_fields.cellSize = Suggested();
        return std::nullopt;
    }
    m_cellEditsFree = true;
    return RangeMessage();
}

void CWizardAdcpModel::OnDepthChange(int field) {
    if (!m_loaded) return;
    const double r = Range();
    // A range of zero or less stops here each time. One beyond the limit stops only while neither
    // mark is set: the first such call sets a mark, and the next one goes on to recompute and
    // clears both.
    if (r <= 0.0 || (r > m_maxProfileRange + 0.0001 && !m_transducerMark && !m_depthMark)) {
        (field == 0 ? m_transducerMark : m_depthMark) = true;
        return;
    }
    const bool before = m_lowNoise;
    const double velocity = m_velocityFactor != 0.0f ? m_fields.maxVelocity / m_velocityFactor : 0.0;
    // Shallow, slow water, for example 0.8 m at 0.2 m/s, only offers the low-noise mode and leaves
    // its state alone. Anything else hides the choice and switches the mode off.
    if (r < 1.001 && velocity < 0.25) {
        SetMode(true);
    } else {
        m_lowNoise = false;
        SetMode(false);
        if (m_default) m_fields.cells = DefaultCells(r, kShallowEdited);
    }
    // For field 2 the size is recomputed only if the low-noise mode has just been switched off;
    // otherwise a size typed by the user survives.
    if (!(field == 2 && m_lowNoise == before)) m_fields.cellSize = Suggested();
    m_transducerMark = m_depthMark = false;
}

void CWizardAdcpModel::OnLowNoise(bool checked) {
    // Repeating the current state must not replace a cell size the user has entered.
    if (checked == m_lowNoise) return;
    m_lowNoise = checked;
    m_fields.cellSize = Suggested();
}

std::optional<SWizardMessage> CWizardAdcpModel::Check() const {
    const SAdcpFields& f = m_fields;
    std::vector<uint32_t> wrong;
    // These basic faults are collected into one message; the checks after it report one at a time,
    // the first that fails.
    if (f.cellSize <= 0.0) wrong.push_back(kCellSize);
    if (f.transducerDepth <= 0.0) wrong.push_back(kTransducerDepth);
    if (f.maxDepth <= 0.0 || f.maxDepth < f.transducerDepth) wrong.push_back(kMaxStreamDepth);
    if (f.cells < 1) wrong.push_back(kDepthCells);
    if (auto message = CheckMessage(m_resources, kAdcpHead, wrong, wizard_strings::kIdsCheckData)) return message;

    const auto error = [&](std::u16string text) {
        return SWizardMessage{std::move(text), m_resources.String(wizard_strings::kIdsErrorCaption),
                              ui::MB_OK | ui::MB_ICONEXCLAMATION, false};
    };
    // 1. The cell size within the mode's limits.
    const double size = Si() ? f.cellSize * 0.01 : f.cellSize;
    // The limits are in the unit of size: metres in SI, where the field holds centimetres,
    // otherwise the display unit itself.
    double lower = 0.0, upper = 0.0;
    std::u16string message;
    if (!m_lowNoise && Si()) {
        lower = 0.02, upper = m_maxCellSize;
        message = text::Format(m_resources.String(kCellSizeSi), static_cast<int32_t>(double(m_maxCellSize) * 100.0));
    } else if (!m_lowNoise) {
        // Rounded to two decimals through text: a maximum of 0.25 m is 0.8202 and becomes 0.82.
        lower = 0.066, upper = text::ToDouble(text::Format(u"%.02lf", m_maxCellSize * double(m_lengthFactor)));
        message = text::Format(m_resources.String(kCellSizeEnglish), m_maxCellSize * double(m_lengthFactor));
    } else if (Si()) {
        lower = 0.01, upper = 0.1;
        message = m_resources.String(kCellSizeLowNoiseSi);
    } else {
        lower = 0.033, upper = 0.328;
        message = m_resources.String(kCellSizeLowNoiseEnglish);
    }
    // A miss of less than 0.001 on either side is accepted, which absorbs the rounding of the
    // shown size.
    if (lower - size >= 0.001 || size - upper >= 0.001) return error(message);
    // 2. The cell count.
    if (f.cells < 1 || f.cells > m_maxCells)
        return error(text::Format(m_resources.String(kCellCount), m_maxCells));
    // 3. The profiling range.
    const double r = Range();
    // This also guards the division below: a zero length factor gives range 0 and returns here.
    if (!RangeOk(r)) return RangeMessage();
    // 4. Whether the cells reach the bottom.
    const double sizeMetres = Si() ? size : size / m_lengthFactor;
    // 20 cells of 0.05 m cover 1.0 m, too little for a range of 1.2 m, yet the suggested size
    // passes without a question. Otherwise the user is asked, with No as the default button.
    if (f.cells * sizeMetres >= r || std::fabs(f.cellSize - Suggested()) < 0.001) return std::nullopt;
    return SWizardMessage{m_resources.String(kCoverage), m_resources.String(wizard_strings::kIdsWarning),
                          ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2, true};
}

void CWizardAdcpModel::Store(S_WIZARD_DATA& data) {
    // With a zero factor nothing can be converted back, so the record keeps its old values.
    if (m_lengthFactor != 0.0f) {
        data.CellSize = static_cast<float>(Si() ? m_fields.cellSize * 0.01 : m_fields.cellSize / m_lengthFactor);
        data.TransducerDepth = static_cast<float>(m_fields.transducerDepth / m_lengthFactor);
        data.MaxStreamDepth = static_cast<float>(m_fields.maxDepth / m_lengthFactor);
        data.MaxStreamVelocity =
            static_cast<float>(m_velocityFactor != 0.0f ? m_fields.maxVelocity / m_velocityFactor : 0.0);
        data.NumberOfCells = m_fields.cells;
        data.LowNoise = m_lowNoise ? 1 : 0;
        data.MaxCells = m_maxCells;
        data.MaxCellSize = m_maxCellSize;
        data.MaxProfileRange = m_maxProfileRange;
    }
    m_loaded = false;
}

}  // namespace velmora::pages::station
