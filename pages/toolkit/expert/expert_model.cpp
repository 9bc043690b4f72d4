/*
 * Keeps the state behind the Expert page and derives from it what is displayed. Update or
 * ShowRulerEnsemble stores byte copies of the newest result and raw ensemble; FillTable decodes
 * the raw copy into row values, and BuildProfile makes the curve for the current mode from one of
 * the two copies. Axes are stored in metric units and multiplied by the unit factors on the way
 * out, so a change of units needs no change to them. Since the decoder holds one ensemble at a
 * time, FillTable and BuildProfile each load the raw copy again before reading.
 */
#include "pages/toolkit/expert/expert_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "discharge/behaviours/discharge_result.h"
#include "framework/configxml/config_keys.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

constexpr double kBadComponent = -32768.0;

// The initial axes of the four profiles (metric): x range, ticks and decimals, depth ticks.
struct AxisStart {
    double xMin, xMax;
    uint32_t xTicks, xDecimals, yTicks;
};
// Indexed by display mode minus 1, as is m_axes; the table mode has no entry.
constexpr AxisStart kAxisStarts[4] = {
    {0.0, 255.0, 5, 0, 4},   // correlation
    {0.0, 255.0, 5, 0, 5},   // echo intensity
    {-1.0, 1.0, 4, 3, 4},    // velocity
    {-0.5, 0.5, 4, 3, 4},    // discharge
};
constexpr double kStartDepth = 2.5;  // metres, the deep end of every depth axis at first

// Indexed first by ExpertCoordinates, so the order of the rows has to follow the enum's values 0,
// 1 and 2.
constexpr std::u16string_view kCoordinateNames[3][3] = {
    {u"X", u"Y", u"Z"}, {u"Stbd", u"Fwd", u"Up"}, {u"East", u"North", u"Up"}};

std::u16string WithUnit(std::u16string_view word, std::u16string_view unit) {
    return std::u16string(word) + u" [" + std::u16string(unit) + u"]";
}

// A factor to divide by: one that is 0 (a units record not filled in) divides as 1.
double Divisor(double factor) { return factor == 0.0 ? 1.0 : factor; }

}  // namespace

// The empty result lets the caller tell the display commands from the other menu commands and go
// on to test for those.
std::optional<ExpertDisplayMode> DisplayModeOfCommand(uint32_t command) {
    using namespace expert_page;
    switch (command) {
        case kShowTable:
            return kExpertTable;
        case kShowCorrelation:
            return kCorrelationProfile;
        case kShowEchoIntensity:
            return kEchoIntensityProfile;
        case kShowVelocity:
            return kVelocityProfile;
        case kShowDischarge:
            return kDischargeProfile;
        default:
            return std::nullopt;
    }
}

ExpertModel::ExpertModel() {
    InitDefaultUnits(&m_units);
    for (size_t i = 0; i < m_axes.size(); ++i) {
        S_GRAPH_AXES& axes = m_axes[i];
        const AxisStart& start = kAxisStarts[i];
        axes.m_dMin[eAXIS_X] = start.xMin;
        axes.m_dMax[eAXIS_X] = start.xMax;
        axes.m_lTicks[eAXIS_X] = start.xTicks;
        axes.m_lDecimals[eAXIS_X] = start.xDecimals;
        // The depth axis runs backwards: its minimum holds the deep end and its maximum the top,
        // here 2.5 down to 0. Code that swaps them turns the plot upside down.
        axes.m_dMin[eAXIS_LEFT_Y] = kStartDepth;
        axes.m_dMax[eAXIS_LEFT_Y] = 0.0;
        axes.m_lTicks[eAXIS_LEFT_Y] = start.yTicks;
        axes.m_lDecimals[eAXIS_LEFT_Y] = 1;
    }
}

void ExpertModel::SetUnits(std::span<const uint8_t> record) {
    // A record that is too short is ignored and the old units stay; bytes beyond the struct are
    // not read.
    if (record.size() < sizeof m_units) return;
    std::memcpy(&m_units, record.data(), sizeof m_units);
    m_unitsChanged = true;
}

// Reading the flag also clears it, so the caller must act on a true answer at once; a second call
// returns false.
bool ExpertModel::TakeUnitsChanged() { return std::exchange(m_unitsChanged, false); }

bool ExpertModel::Update(std::span<const uint8_t> result, std::span<const uint8_t> raw) {
    if (raw.empty() || result.size() < sizeof(S_DISCHARGE_RESULT)) return false;
    int16_t count = 0;
    // Copied out byte by byte, since the span need not be aligned for the struct.
    std::memcpy(&count, result.data() + offsetof(S_DISCHARGE_RESULT, m_sQCount), sizeof count);
    // The size has to fit the count exactly, at 8 bytes per entry and 28 entries' worth besides: a
    // count of 10 needs (10 + 28) * 8 = 304 bytes. The sum is done in 64 bits and signed, so a
    // negative count simply fails to match.
    if (static_cast<int64_t>(result.size()) != (int64_t{count} + 28) * 8) return false;
    // Both copies are replaced only after the checks, so a refused update leaves the previous pair
    // in place.
    m_result.assign(result.begin(), result.end());
    m_raw.assign(raw.begin(), raw.end());
    return true;
}

void ExpertModel::ClearScreen() {
    m_raw.clear();
    m_result.clear();
    // The texts have to be emptied here, because FillTable returns early without a raw ensemble
    // and would leave the old ones standing.
    for (auto& value : m_values) value.clear();
}

void ExpertModel::ChangeCompass(bool used) {
    m_compassUsed = used;
    // Instrument coordinates do not depend on the compass and stay; the other two switch between
    // Earth and Ship with it.
    if (m_coordinates != kInstrumentCoordinates) m_coordinates = used ? kEarthCoordinates : kShipCoordinates;
}

void ExpertModel::SetCoordinateSystem(std::u16string_view name) {
    if (name == u"Earth" || name == u"Ship") {
        // The compass decides, not the name: "Earth" with the compass off gives ship coordinates,
        // and "Ship" with it on gives earth coordinates.
        m_coordinates = m_compassUsed ? kEarthCoordinates : kShipCoordinates;
    } else {
        // Any other name lands here, the empty one included.
        m_coordinates = kInstrumentCoordinates;
    }
}

void ExpertModel::SetMaxStreamDepth(float metres) {
    // The extra fifth leaves room below the bed: 10 metres give an axis down to 12. This
    // overwrites a depth the operator entered in the axis dialog, in all four profiles.
    for (auto& axes : m_axes) axes.m_dMin[eAXIS_LEFT_Y] = static_cast<double>(metres) * 1.2;
}

void ExpertModel::SetEndEnsemble(uint32_t number) {
    m_lastEnsemble = number;
    // The label shows 0 as the current ensemble until the ruler is moved again.
    m_shownEnsemble = 0;
}

// Asks the owner twice for the same position, message 0 for the result and message 1 for the raw
// ensemble. Each copy is replaced only if its own request succeeds with data; otherwise the
// earlier one stays.
std::u16string ExpertModel::ShowRulerEnsemble(IPageCommand& owner, uint32_t position) {
    uint32_t size = 0;
    BYTE* data = nullptr;
    if (SUCCEEDED(owner.GetMessage(0, position, &size, &data)) && data) {
        // The ensemble number is the first four bytes of the result; a shorter block leaves the
        // shown number unchanged.
        if (size >= sizeof(uint32_t)) std::memcpy(&m_shownEnsemble, data, sizeof(uint32_t));
        m_result.assign(data, data + size);
    }
    // Freed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(data);
    // Without the reset, a second call that fails without touching the pointer would have the
    // first block freed again below.
    data = nullptr;
    size = 0;
    if (SUCCEEDED(owner.GetMessage(1, position, &size, &data)) && data) m_raw.assign(data, data + size);
    CoTaskMemFree(data);
    return EnsembleLabel();
}

std::u16string ExpertModel::EnsembleLabel() const {
    return text::Format(u"Ensemble Nmb.%d (%d-%d)", m_shownEnsemble, m_firstEnsemble, m_lastEnsemble);
}

void ExpertModel::SetDisplayMode(ExpertDisplayMode mode, const ConfigXml& config) {
    m_mode = mode;
    // Read only when a display is chosen, so a new depth in the configuration takes effect with
    // the next choice.
    if (const auto depth = config.Number(keys::kOffsets, keys::kTransducerDepth))
        m_transducerDepth = static_cast<float>(*depth);
}

// Works in two stages that can stop separately. Without a clock record no value changes; without a
// bottom-track record the first three rows are new and rows 3 to 15 keep their earlier texts.
void ExpertModel::FillTable(EnsembleDecoder& decoder) {
    if (m_raw.empty() || !decoder.Load(m_raw)) return;
    const auto reading = decoder.Reading();
    if (!reading) return;
    const SEnsembleTime& t = reading->time;
    m_values[0] = text::Format(u"%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    m_values[1] = text::Format(u"%02d/%02d/%02d", t.Month, t.Day, t.Year);
    const double temperatureFactor = m_units.Units[eUNIT_TEMPERATURE].Factor;
    double temperature = reading->temperature * temperatureFactor;
    // A factor other than 1 is taken to mean Fahrenheit, which needs the offset as well: 20
    // degrees at a factor of 1.8 become 36, then 68.0.
    if (temperatureFactor != 1.0) temperature += 32.0;
    m_values[2] = text::Format(u"%.1lf", temperature);

    const auto bottom = decoder.BottomTrack();
    if (!bottom) return;
    const double velocityFactor = m_units.Units[eUNIT_VELOCITY].Factor;
    for (size_t c = 0; c < 4; ++c) {
        const double v = bottom->velocity[c];
        // The test comes before the unit factor is applied, as the marker would no longer be
        // recognisable after scaling. Rows 3 to 5 are the three directions and row 6 the error.
        m_values[3 + c] = v <= kBadComponent ? std::u16string(u"BAD") : text::Format(u"%.03lf", v * velocityFactor);
    }
    // A magnitude needs both horizontal components; without either there is none to show.
    const double v1 = bottom->velocity[0], v2 = bottom->velocity[1];
    const double magnitude = v1 <= kBadComponent || v2 <= kBadComponent ? 0.0 : std::sqrt(v1 * v1 + v2 * v2);
    // Components of 0.3 and 0.4 m/s give 0.500 at a factor of 1.
    m_values[7] = text::Format(u"%.03lf", magnitude * velocityFactor);
    for (size_t b = 0; b < 4; ++b) {
        m_values[8 + b] = text::Format(u"%d", bottom->correlation[b]);
        m_values[12 + b] = text::Format(u"%d", bottom->amplitude[b]);
    }
}

// Builds names and units afresh from the current coordinate system and units, but takes the values
// as FillTable last wrote them. After a change of units FillTable has to run first, or old numbers
// stand beside new unit texts.
std::array<ExpertRow, kExpertRows> ExpertModel::Rows() const {
    const std::u16string velocity(RecordText(m_units.Units[eUNIT_VELOCITY].Abbreviation));
    std::array<ExpertRow, kExpertRows> rows;
    rows[0] = {u"Time", {}, u"hh:mm:ss"};
    rows[1] = {u"Date", {}, u"mm/dd/yy"};
    rows[2] = {u"Temperature", {}, std::u16string(RecordText(m_units.Units[eUNIT_TEMPERATURE].Abbreviation))};
    // Only three names exist per coordinate system; the fourth component is the error row below.
    for (size_t c = 0; c < 3; ++c) rows[3 + c] = {std::u16string(kCoordinateNames[m_coordinates][c]), {}, velocity};
    rows[6] = {u"Error", {}, velocity};
    rows[7] = {u"Velocity Magn.", {}, velocity};
    for (size_t b = 0; b < 4; ++b) {
        rows[8 + b].item = text::Format(u"Beam%d Corr.", static_cast<int>(b + 1));
        rows[12 + b].item = text::Format(u"Beam%d Amp", static_cast<int>(b + 1));
    }
    for (size_t i = 0; i < kExpertRows; ++i) rows[i].value = m_values[i];
    return rows;
}

ProfileSettings ExpertModel::Settings() const {
    return {static_cast<double>(m_transducerDepth), m_units.Units[eUNIT_LENGTH].Factor,
            m_units.Units[eUNIT_VELOCITY].Factor, m_units.Units[eUNIT_DISCHARGE].Factor};
}

void ExpertModel::SetBottomTrack(BottomTrackState state) {
    // Counts real changes only, so drawing the same ensemble repeatedly does not look like news to
    // a reader of the counter.
    if (state == m_bottomTrack) return;
    m_bottomTrack = state;
    ++m_bottomTrackChanges;
}

std::optional<Profile> ExpertModel::BuildProfile(EnsembleDecoder& decoder) {
    const ProfileSettings settings = Settings();
    if (m_mode == kExpertTable) return std::nullopt;
    // Leaves before the codec is touched: this profile comes from the result copy alone, and the
    // bottom-track state stays as it was.
    if (m_mode == kDischargeProfile) return DischargeProfile(m_result, settings);
    if (m_raw.empty() || !decoder.Load(m_raw)) return std::nullopt;
    const auto bottom = decoder.BottomTrack();
    // Set before the profile's own record is read, so the state follows the ensemble even when no
    // profile comes of it.
    SetBottomTrack(bottom ? BottomTrackState::kAvailable : BottomTrackState::kMissing);
    switch (m_mode) {
        case kCorrelationProfile:
            if (const auto beams = decoder.Beams(eCorrelations)) return BeamCountProfile(*beams, bottom, settings);
            break;
        case kEchoIntensityProfile:
            if (const auto beams = decoder.Beams(eSignalStrengths))
                return BeamCountProfile(*beams, std::nullopt, settings);
            break;
        case kVelocityProfile:
            if (const auto velocities = decoder.Velocities())
                return WaterVelocityProfile(*velocities, bottom, settings);
            break;
        default:
            break;
    }
    return std::nullopt;
}

ProfileTexts ExpertModel::Texts() const {
    const std::u16string_view length = RecordText(m_units.Units[eUNIT_LENGTH].Abbreviation);
    ProfileTexts texts;
    texts.yCaption = WithUnit(u"Depth", length);
    const std::vector<std::u16string> beams = {u"Beam1", u"Beam2", u"Beam3", u"Beam4"};
    switch (m_mode) {
        case kCorrelationProfile:
            // The braces build a complete new object, with a copy of the depth caption, before
            // texts is overwritten, so yCaption survives the assignment.
            texts = {u"Correlation Profile", u"Counts", texts.yCaption, beams};
            break;
        case kEchoIntensityProfile:
            texts = {u"Intensity Profile", u"Counts", texts.yCaption, beams};
            break;
        case kVelocityProfile: {
            texts.title = u"Velocity Profile";
            texts.xCaption = WithUnit(u"Velocity", RecordText(m_units.Units[eUNIT_VELOCITY].Abbreviation));
            for (const auto name : kCoordinateNames[m_coordinates]) texts.legend.emplace_back(name);
            // The names cover three of the four velocity series; the fourth is the error velocity,
            // as in the table.
            texts.legend.emplace_back(u"Error");
            break;
        }
        case kDischargeProfile:
            texts.title = u"Discharge Profile";
            texts.xCaption = WithUnit(u"Discharge", RecordText(m_units.Units[eUNIT_DISCHARGE].Abbreviation));
            texts.legend = {u"Point Discharge"};
            break;
        default:
            break;
    }
    return texts;
}

namespace {

// The factor of a profile's x axis: counts as they are.
double XFactor(ExpertDisplayMode mode, const S_UNITS& units) {
    if (mode == kVelocityProfile) return units.Units[eUNIT_VELOCITY].Factor;
    if (mode == kDischargeProfile) return units.Units[eUNIT_DISCHARGE].Factor;
    return 1.0;
}

}  // namespace

ProfileAxes ExpertModel::DisplayAxes() const {
    // Table mode would index before the start of the array, so the correlation axes stand in for
    // it.
    const ExpertDisplayMode mode = m_mode == kExpertTable ? kCorrelationProfile : m_mode;
    const S_GRAPH_AXES axes = m_axes[mode - 1];
    const double x = XFactor(mode, m_units);
    const double length = m_units.Units[eUNIT_LENGTH].Factor;
    ProfileAxes out;
    out.xMin = axes.m_dMin[eAXIS_X] * x;
    out.xMax = axes.m_dMax[eAXIS_X] * x;
    out.xTicks = static_cast<int>(axes.m_lTicks[eAXIS_X]);
    out.xDecimals = static_cast<int>(axes.m_lDecimals[eAXIS_X]);
    out.depthBottom = axes.m_dMin[eAXIS_LEFT_Y] * length;
    out.depthTop = axes.m_dMax[eAXIS_LEFT_Y] * length;
    out.yTicks = static_cast<int>(axes.m_lTicks[eAXIS_LEFT_Y]);
    out.yDecimals = static_cast<int>(axes.m_lDecimals[eAXIS_LEFT_Y]);
    return out;
}

ProfileAxisFields ExpertModel::AxisFields() const {
    const ProfileAxes axes = DisplayAxes();
    ProfileAxisFields fields;
    fields.xMin = axes.xMin;
    fields.xMax = axes.xMax;
    fields.yTop = axes.depthTop;
    fields.yBottom = axes.depthBottom;
    // The x unit is set only for velocity and discharge; counts have none and the field stays
    // empty.
    fields.yUnit = RecordText(m_units.Units[eUNIT_LENGTH].Abbreviation);
    if (m_mode == kVelocityProfile) fields.xUnit = RecordText(m_units.Units[eUNIT_VELOCITY].Abbreviation);
    if (m_mode == kDischargeProfile) fields.xUnit = RecordText(m_units.Units[eUNIT_DISCHARGE].Abbreviation);
    return fields;
}

// The reverse of DisplayAxes: the entered values are divided by the factors that DisplayAxes
// multiplies by. With a length factor of 3.28, a bottom of 8.2 is stored as 2.5 metres. Ticks and
// decimals are not touched.
void ExpertModel::ApplyAxisFields(const ProfileAxisFields& fields) {
    if (m_mode == kExpertTable) return;
    S_GRAPH_AXES& current = m_axes[m_mode - 1];
    const double x = Divisor(XFactor(m_mode, m_units));
    current.m_dMin[eAXIS_X] = fields.xMin / x;
    current.m_dMax[eAXIS_X] = fields.xMax / x;
    // The four profiles keep one depth axis.
    const double length = Divisor(m_units.Units[eUNIT_LENGTH].Factor);
    for (auto& axes : m_axes) {
        axes.m_dMax[eAXIS_LEFT_Y] = fields.yTop / length;
        axes.m_dMin[eAXIS_LEFT_Y] = fields.yBottom / length;
    }
}

std::optional<int64_t> RulerPosition(int code, int32_t position, uint32_t page, int32_t thumb) {
    // Widened to 64 bits, so stepping past either end of the int range does not overflow. Results
    // may lie outside the ruler: position 3 with a page of 10 gives -7, which the caller has to
    // bound.
    const int64_t pos = position;
    switch (code) {
        case SB_LINELEFT:
            return pos - 1;
        case SB_LINERIGHT:
            return pos + 1;
        case SB_PAGELEFT:
            return pos - page;
        case SB_PAGERIGHT:
            return pos + page;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            return thumb;
        default:
            return std::nullopt;
    }
}

}  // namespace velmora::pages
