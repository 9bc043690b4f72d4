/*
 * Settings come in as metres through ChangeSettingsFieldsOf, are edited as display-unit values in
 * m_fields, and go back through SetupSettingsOf and WriteChangedSettings. OnInitDialog has to run
 * before depth edits count, since OnDepthChange does nothing until then. The events derive the
 * cell count and, through SuggestCellSize, the cell size from the depths, and return in an
 * SChangeSettingsUpdate what the window must show again. Validate changes nothing: it returns the
 * first failing check on m_fields, so a Yes to the coverage question means calling it again with
 * coverageAccepted set.
 */
#include "pages/toolkit/setup/change_settings_model.h"

#include <cmath>

#include "framework/configxml/config_keys.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace cs = change_settings;

namespace {

// The English length factor as the depth message writes the limit in feet.
constexpr double kFeetForMessage = 3.2808398950131235;

constexpr float kMaxVelocityForLowNoise = 0.25f;  // m/s
constexpr float kLowNoiseColumn = 1.0f;           // m
constexpr float kDefaultCountDepth = 2.1f;        // m, maximum depth above which Default takes the largest count
constexpr float kDefaultCountColumn = 2.1001f;    // m, the same for a water column (depth changes)
// In metres where water columns or Default's sizes are compared, but in display units for the cell
// size checks of Validate.
constexpr float kTolerance = 0.001f;
// Slack at the upper end of the water column only; the lower end stays strictly above zero.
constexpr float kColumnTolerance = 0.0001f;

constexpr int32_t kMinEdgeEnsembles = 1;
constexpr int32_t kMaxEdgeEnsembles = 200;
constexpr float kMaxMagneticVariation = 180.0f;

// A cell size bound is met with the tolerance at either end.
bool Within(float value, float low, float high) { return value >= low - kTolerance && value <= high + kTolerance; }

}  // namespace

// The double factors are narrowed to float here, which keeps a factor of 1.0 exact, as Metric()
// tests for equality. The model divides by the length factor, so it must not be zero;
// CSetupModel::ChangeSettingsFields gives no fields in that case.
SChangeSettingsUnits ChangeSettingsUnitsOf(const S_UNITS& units) {
    SChangeSettingsUnits out;
    const double length = units.Units[eUNIT_LENGTH].Factor;
    const double velocity = units.Units[eUNIT_VELOCITY].Factor;
    out.lengthFactor = static_cast<float>(length);
    out.velocityFactor = static_cast<float>(velocity);
    out.length = std::u16string(RecordText(units.Units[eUNIT_LENGTH].Abbreviation));
    out.velocity = std::u16string(RecordText(units.Units[eUNIT_VELOCITY].Abbreviation));
    return out;
}

float SuggestCellSize(float w, int32_t cells, bool lowNoise, float maxCellSize) {
    const float low = lowNoise ? 0.01f : 0.02f;
    const float high = lowNoise ? 0.1f : maxCellSize;
    // Normal mode takes 0.05 m off the column and shares the rest among half a cell more than the
    // count. With w = 2 and 15 cells that is 1.95 / 15.5 = 0.1258, which the rounding below turns
    // into 0.13. The half also keeps the divisor above zero when the count is 0.
    const float x = lowNoise ? w / static_cast<float>(cells) : (w - 0.05f) / (static_cast<float>(cells) + 0.5f);
    // One centimetre more than x cut to whole centimetres: x x 100 + 0.5 rounded half away from 0.
    const float result = std::round(x * 100.0f + 0.5f) * 0.01f;
    // Written as a negated comparison so that NaN, which 0 / 0 gives in low-noise mode, ends here
    // too; a plain result < low would let it through.
    if (!(result >= low)) return low;  // a column of no water and no cells proposes the smallest
    if (result > high) return high;
    return result;
}

// The column limit includes its tolerance, so 1.001 m is about the deepest that passes, while a
// velocity of exactly 0.25 m/s is already too fast.
bool LowNoiseOffered(float w, float maxVelocityMetres) {
    const bool shallow = w < kLowNoiseColumn || std::fabs(w - kLowNoiseColumn) <= kTolerance;
    return shallow && maxVelocityMetres < kMaxVelocityForLowNoise;
}

// Going through the text gives the very number the operator sees, so a size read back from its
// edit compares equal to a proposal rounded the same way.
float TwoDecimals(float value) {
    return static_cast<float>(text::ToDouble(text::Format(u"%.02lf", static_cast<double>(value))));
}

CChangeSettingsModel::CChangeSettingsModel(PageResources resources, SChangeSettingsFields fields,
                                           SChangeSettingsUnits units, SSetupLimits limits, bool lowNoise)
    : m_resources(std::move(resources)),
      m_fields(fields),
      m_units(std::move(units)),
      m_limits(limits),
      m_lowNoise(lowNoise) {}

// Both depths are display values, so the difference is divided once to give metres. It is zero or
// negative when the transducer lies at or below the maximum depth; callers have to check for that.
float CChangeSettingsModel::WaterColumn() const {
    return (m_fields.maxDepth - m_fields.transducerDepth) / m_units.lengthFactor;
}

std::u16string CChangeSettingsModel::CellSizeText() const { return text::Format(u"%.02lf", m_fields.cellSize); }

std::u16string CChangeSettingsModel::Text(uint32_t control) const {
    switch (control) {
        case cs::kIdcTransducerDepth: return text::Format(u"%.03lf", m_fields.transducerDepth);
        case cs::kIdcMaxDepth: return text::Format(u"%.03lf", m_fields.maxDepth);
        case cs::kIdcMaxVelocity: return text::Format(u"%.03lf", m_fields.maxVelocity);
        case cs::kIdcMagneticVariation: return text::Format(u"%.01lf", m_fields.magneticVariation);
        case cs::kIdcCellSize: return CellSizeText();
        case cs::kIdcCells: return text::Format(u"%d", m_fields.cells);
        case cs::kIdcEdgeEnsembles: return text::Format(u"%d", m_fields.edgeEnsembles);
        // A control without a field, such as a check box, gets an empty text.
        default: return {};
    }
}

// The comparison is strict: a depth equal to the threshold still gets the shallow count. Callers
// pass either the maximum depth or the water column, each with its own threshold.
int32_t CChangeSettingsModel::DefaultCells(float depthMetres, float threshold) const {
    return depthMetres > threshold ? m_limits.maxCells : kShallowDefaultCells;
}

bool CChangeSettingsModel::WaterColumnInRange(float w) const {
    return w > 0.0f && w <= m_limits.maxDepth + kColumnTolerance;
}

void CChangeSettingsModel::OnInitDialog() {
    const float w = WaterColumn();
    const int32_t defaultCells = DefaultCells(m_fields.maxDepth / m_units.lengthFactor, kDefaultCountDepth);
    // Both sizes are rounded as displayed and only then turned back into metres. In feet, one step
    // of the last decimal is about 0.003 m, more than the tolerance, so sizes that look different
    // are never taken as equal.
    const float shown = TwoDecimals(m_fields.cellSize) / m_units.lengthFactor;
    const float proposed =
        TwoDecimals(m_units.lengthFactor * SuggestCellSize(w, m_fields.cells, m_lowNoise, m_limits.maxCellSize)) /
        m_units.lengthFactor;
    m_default = m_fields.cells == defaultCells && std::fabs(shown - proposed) < kTolerance;
    m_cellEditsEnabled = !m_default;
    // A configuration already in low-noise mode shows the controls even if its depths would no
    // longer offer them, so the operator can switch the mode off.
    m_lowNoiseShown = m_lowNoise || LowNoiseOffered(w, m_fields.maxVelocity / m_units.velocityFactor);
    m_initialised = true;
}

SChangeSettingsUpdate CChangeSettingsModel::OnDefault(bool checked, const SChangeSettingsFields& fromEdits) {
    SChangeSettingsUpdate update;
    m_default = checked;
    // Clearing the box only opens the edits; the count and size proposed so far stay as a starting
    // point, and fromEdits is not taken.
    if (!checked) {
        m_cellEditsEnabled = true;
        return update;
    }
    m_fields = fromEdits;
    // The count comes first because the cell size below is worked out from it. It depends on the
    // maximum depth, not on the water column: at 2.1 m it is still the shallow count, at 2.2 m the
    // largest one.
    m_fields.cells = DefaultCells(m_fields.maxDepth / m_units.lengthFactor, kDefaultCountDepth);
    update.cells = true;
    const float w = WaterColumn();
    // Out of range, the new count stays but the size is left alone, and the message tells the
    // operator which depth to correct.
    if (WaterColumnInRange(w)) {
        m_fields.cellSize = m_units.lengthFactor * SuggestCellSize(w, m_fields.cells, m_lowNoise, m_limits.maxCellSize);
        update.cellSize = true;
        m_cellEditsEnabled = false;
    } else {
        update.message = DepthMessage();  // the edits stay as they are
    }
    return update;
}

SChangeSettingsUpdate CChangeSettingsModel::OnLowNoise(bool checked) {
    SChangeSettingsUpdate update;
    // A box that reports the state already held must not overwrite a cell size typed by hand.
    if (checked == m_lowNoise) return update;
    m_lowNoise = checked;
    // The fields are used as last taken, without a range check; for a positive count, a column of
    // zero or less falls to the smallest size of the mode.
    m_fields.cellSize =
        m_units.lengthFactor * SuggestCellSize(WaterColumn(), m_fields.cells, m_lowNoise, m_limits.maxCellSize);
    update.cellSize = true;
    return update;
}

// The fields are taken even when the edit is then rejected, so m_fields follows the edits. The
// first impossible column sets a mark and stops. While a mark is set, a column of zero or less
// marks again, and any positive one is worked with and clears both marks.
SChangeSettingsUpdate CChangeSettingsModel::OnDepthChange(uint32_t control, const SChangeSettingsFields& fromEdits) {
    SChangeSettingsUpdate update;
    if (!m_initialised) return update;
    m_fields = fromEdits;
    const float w = WaterColumn();
    const auto mark = [&] {
        // An edit of the maximum velocity that meets an impossible column marks the maximum depth,
        // like an edit of that depth itself.
        if (control == cs::kIdcTransducerDepth)
            m_transducerMark = true;
        else
            m_depthMark = true;
    };
    if (!WaterColumnInRange(w) && !m_transducerMark && !m_depthMark) {
        mark();
        return update;
    }
    if (w <= 0.0f) {
        mark();
        return update;
    }
    // A column above the largest while a mark is already set goes on, and the marks clear.
    bool lowNoiseChanged = false;
    if (LowNoiseOffered(w, m_fields.maxVelocity / m_units.velocityFactor)) {
        m_lowNoiseShown = true;
    } else {
        // Remembered before the flag is cleared: losing the mode changes the bounds of the cell
        // size, so the size must be proposed again below.
        lowNoiseChanged = m_lowNoise;
        m_lowNoise = false;
        m_lowNoiseShown = false;
        // Only with Default ticked does the count follow the depth; a count typed by the operator
        // is kept. Here the water column decides, against 2.1001 m.
        if (m_default) {
            m_fields.cells = DefaultCells(w, kDefaultCountColumn);
            update.cells = true;
        }
    }
    // Velocity does not enter the proposal, so editing it leaves the size alone unless it has just
    // ended low-noise mode. A depth edit replaces the size whether Default is ticked or not.
    if (control != cs::kIdcMaxVelocity || lowNoiseChanged) {
        m_fields.cellSize = m_units.lengthFactor * SuggestCellSize(w, m_fields.cells, m_lowNoise, m_limits.maxCellSize);
        update.cellSize = true;
    }
    m_transducerMark = false;
    m_depthMark = false;
    return update;
}

SChangeSettingsMessage CChangeSettingsModel::Message(uint32_t id, std::u16string text, uint32_t captionId,
                                                     uint32_t type, uint32_t focus) const {
    SChangeSettingsMessage message;
    message.id = id;
    message.text = std::move(text);
    message.caption = m_resources.String(captionId);
    message.type = type;
    message.focus = focus;
    return message;
}

// The limit is held in metres. For any other length unit it is multiplied by the fixed feet
// factor, not by the factor of the units shown.
SChangeSettingsMessage CChangeSettingsModel::DepthMessage() const {
    using namespace setup_strings;
    if (m_units.Metric())
        return Message(kIdsColumnMetric, text::Format(m_resources.String(kIdsColumnMetric), m_limits.maxDepth),
                       kIdsChangeSettingsError, ui::MB_OK | ui::MB_ICONEXCLAMATION, cs::kIdcMaxDepth);
    return Message(kIdsColumnEnglish,
                   text::Format(m_resources.String(kIdsColumnEnglish), m_limits.maxDepth * kFeetForMessage),
                   kIdsChangeSettingsError, ui::MB_OK | ui::MB_ICONEXCLAMATION, cs::kIdcMaxDepth);
}

// The order matters beyond which message comes first: the count is checked before step 4 divides
// by it, and the column before it is compared with the cells' reach.
std::optional<SChangeSettingsMessage> CChangeSettingsModel::Validate(bool coverageAccepted) const {
    using namespace setup_strings;
    const uint32_t error = ui::MB_OK | ui::MB_ICONEXCLAMATION;
    const SChangeSettingsFields& f = m_fields;
    const float lf = m_units.lengthFactor;

    // 1. The cell size within the bounds of the mode, in display units.
    if (m_lowNoise) {
        // The feet bounds are the metric ones at two decimals: 0.01 m is 0.0328 ft, shown as 0.03,
        // and 0.1 m is 0.328 ft, shown as 0.33.
        const bool ok = m_units.Metric() ? Within(f.cellSize, 0.01f, 0.1f) : Within(f.cellSize, 0.03f, 0.33f);
        if (!ok) {
            const uint32_t id = m_units.Metric() ? kIdsCellSizeLowNoiseMetric : kIdsCellSizeLowNoiseEnglish;
            return Message(id, m_resources.String(id), kIdsChangeSettingsError, error, cs::kIdcCellSize);
        }
    } else if (m_units.Metric()) {
        if (!Within(f.cellSize, 0.02f, m_limits.maxCellSize)) {
            // Rounded, not cut, because a float product just below a whole number would otherwise
            // name a limit one centimetre too small.
            const auto centimetres = static_cast<int32_t>(std::lround(m_limits.maxCellSize * 100.0f));
            return Message(kIdsCellSizeMetric, text::Format(m_resources.String(kIdsCellSizeMetric), centimetres),
                           kIdsChangeSettingsError, error, cs::kIdcCellSize);
        }
    } else if (!Within(f.cellSize, 0.07f, TwoDecimals(lf * m_limits.maxCellSize))) {
        return Message(kIdsCellSizeEnglish,
                       text::Format(m_resources.String(kIdsCellSizeEnglish), lf * m_limits.maxCellSize),
                       kIdsChangeSettingsError, error, cs::kIdcCellSize);
    }
    // 2. The cell count.
    if (f.cells < 1 || f.cells > m_limits.maxCells)
        return Message(kIdsCellCountMessage, text::Format(m_resources.String(kIdsCellCountMessage), m_limits.maxCells),
                       kIdsChangeSettingsError, error, cs::kIdcCells);
    // 3. The water column.
    const float w = WaterColumn();
    if (!WaterColumnInRange(w)) return DepthMessage();
    // 4. Cells that do not reach the bottom, unless the size is the proposal.
    const float proposal = TwoDecimals(lf * SuggestCellSize(w, f.cells, m_lowNoise, m_limits.maxCellSize));
    // The reach is compared in metres. Ten metres with 20 cells proposes 0.49 m, which reaches
    // only 9.8 m; that size passes unasked, while 0.40 m, reaching 8 m, raises the question.
    if (!coverageAccepted && static_cast<float>(f.cells) * (f.cellSize / lf) < w &&
        std::fabs(f.cellSize - proposal) > kTolerance) {
        SChangeSettingsMessage question =
            Message(kIdsCoverage, m_resources.String(kIdsCoverage), kIdsWarning,
                    ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2, 0);
        // Set here because Message() leaves it false; the caller must take this as a choice and
        // not as an error.
        question.question = true;
        return question;
    }
    // 5. The magnetic variation.
    if (!(f.magneticVariation >= -kMaxMagneticVariation && f.magneticVariation <= kMaxMagneticVariation))
        return Message(kIdsMagneticVariation, m_resources.String(kIdsMagneticVariation), kIdsError, error,
                       cs::kIdcMagneticVariation);
    // 6. The edge ensembles.
    if (f.edgeEnsembles < kMinEdgeEnsembles || f.edgeEnsembles > kMaxEdgeEnsembles)
        return Message(kIdsEdgeEnsembles, m_resources.String(kIdsEdgeEnsembles), kIdsChangeSettingsError, error,
                       cs::kIdcEdgeEnsembles);
    return std::nullopt;
}

// The instrument settings travel along untouched, since the page replaces its whole settings with
// what SetupSettingsOf returns and would lose them otherwise.
SChangeSettingsFields ChangeSettingsFieldsOf(const SSetupSettings& settings, const SChangeSettingsUnits& units) {
    SChangeSettingsFields f;
    f.cellSize = settings.cellSize * units.lengthFactor;
    f.transducerDepth = settings.transducerDepth * units.lengthFactor;
    f.maxDepth = settings.maxDepth * units.lengthFactor;
    f.maxVelocity = settings.maxVelocity * units.velocityFactor;
    f.magneticVariation = settings.magneticVariation;
    f.cells = settings.cells;
    f.edgeEnsembles = settings.shorePings;
    f.instrument = settings.instrument;
    return f;
}

// Starts from a default SSetupSettings, so a member not copied here would fall back to its default
// on accept. A new setting has to be added in both directions.
SSetupSettings SetupSettingsOf(const SChangeSettingsFields& fields, const SChangeSettingsUnits& units) {
    SSetupSettings s;
    s.cellSize = fields.cellSize / units.lengthFactor;
    s.transducerDepth = fields.transducerDepth / units.lengthFactor;
    s.maxDepth = fields.maxDepth / units.lengthFactor;
    s.maxVelocity = fields.maxVelocity / units.velocityFactor;
    s.magneticVariation = fields.magneticVariation;
    s.cells = fields.cells;
    s.shorePings = fields.edgeEnsembles;
    s.instrument = fields.instrument;
    return s;
}

// The cell size, count and mode held by the page win over the copies inside settings.instrument,
// which may be older.
config::SInstrumentSettings InstrumentSettingsOf(const SSetupSettings& settings, bool lowNoise) {
    config::SInstrumentSettings instrument = settings.instrument;
    instrument.cellSize = static_cast<double>(settings.cellSize);
    instrument.cells = settings.cells;
    instrument.lowNoise = lowNoise;
    return instrument;
}

bool WriteChangedSettings(ConfigXml& config, const SSetupSettings& before, const SSetupSettings& after,
                          bool lowNoise) {
    using namespace keys;
    // Held until the return, so that the writes form one step for others who take this lock.
    const auto lock = config.Lock();
    bool ok = true;
    const auto number = [&](std::u16string_view section, std::u16string_view key, float was, float is,
                            std::u16string_view format) {
        // The write stands before && ok so that an earlier failure does not skip it. The
        // comparison is exact: a value shifted in its last bits by the unit conversion may be
        // written again.
        if (was != is) ok = config.SetNumber(section, key, is, format) && ok;
    };
    number(kOffsets, kTransducerDepth, before.transducerDepth, after.transducerDepth, u"%.03lf");
    number(kOffsets, kMaxStreamDepth, before.maxDepth, after.maxDepth, u"%.03lf");
    number(kOffsets, kMaxStreamVelocity, before.maxVelocity, after.maxVelocity, u"%.03lf");
    number(kOffsets, kMagneticVariation, before.magneticVariation, after.magneticVariation, u"%.01lf");
    // The instrument settings: those that changed, the shore ensembles, then those written always.
    const config::SInstrumentSettings was = InstrumentSettingsOf(before, lowNoise);
    const config::SInstrumentSettings is = InstrumentSettingsOf(after, lowNoise);
    // Rows marked setupAlways are left out here, or a changed one would be written twice.
    const auto changed = [&](const auto& row) { return !row.setupAlways && row.Changed(was, is); };
    ok = config::WriteInstrumentCommands(config, config::InstrumentCommands(is, changed)) && ok;
    if (before.shorePings != after.shorePings)
        ok = config.SetText(kDischarge, kShorePingsAvg, text::Format(u"%d", after.shorePings)) && ok;
    const auto always = [](const auto& row) { return row.setupAlways; };
    ok = config::WriteInstrumentCommands(config, config::InstrumentCommands(is, always)) && ok;
    return ok;
}

}  // namespace velmora::pages
