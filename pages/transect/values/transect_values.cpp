#include "pages/transect/values/transect_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

using namespace datacollection;

// How many of the last results keep the velocity shown with them.
constexpr size_t kShownVelocitiesKept = 256;

size_t AxesIndex(uint32_t kind) { return kind == kDischargeGraph ? 1 : kind == kShipTrackGraph ? 2 : 0; }

S_GRAPH_AXES MakeAxes(std::array<double, 3> min, std::array<double, 3> max, std::array<uint32_t, 3> ticks,
                      std::array<uint32_t, 3> decimals) {
    S_GRAPH_AXES axes{};
    for (size_t i = 0; i < 3; ++i) {
        axes.m_dMin[i] = min[i];
        axes.m_dMax[i] = max[i];
        axes.m_lTicks[i] = ticks[i];
        axes.m_lDecimals[i] = decimals[i];
    }
    return axes;
}

}  // namespace

TransectValues::TransectValues() {
    m_axes[0] = MakeAxes({0, 0, 0}, {15, 2.5, 0.5}, {5, 4, 4}, {0, 1, 1});
    m_axes[1] = MakeAxes({0, 0, 0}, {15, 5, 0.5}, {5, 5, 4}, {0, 1, 1});
    m_axes[2] = MakeAxes({0, 0, 0}, {0.1, 0.1, 0}, {5, 5, 0}, {2, 2, 0});
}

bool TransectValues::SetUnits(std::span<const uint8_t> record) {
    if (record.size() != sizeof(S_UNITS)) return false;
    std::lock_guard lock(m_mutex);
    std::memcpy(&m_units, record.data(), sizeof m_units);
    return true;
}

S_UNITS TransectValues::Units() const {
    std::lock_guard lock(m_mutex);
    return m_units;
}

double TransectValues::Factor(uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    return m_units.Units[unit].Factor;
}

std::u16string TransectValues::Abbreviation(uint32_t unit) const {
    std::lock_guard lock(m_mutex);
    return std::u16string(RecordText(m_units.Units[unit].Abbreviation));
}

void TransectValues::SetAveraging(int64_t n) {
    std::lock_guard lock(m_mutex);
    m_ring.assign(static_cast<size_t>(std::clamp<int64_t>(n, 1, 100000)), kNoValue);
    m_ringIndex = 0;
}

void TransectValues::ClearRing() {
    std::lock_guard lock(m_mutex);
    std::fill(m_ring.begin(), m_ring.end(), kNoValue);
}

void TransectValues::SetNumberOfCells(int32_t cells) {
    std::lock_guard lock(m_mutex);
    m_cells = cells;
}

void TransectValues::SetMaxStreamDepth(float depth) {
    std::lock_guard lock(m_mutex);
    const double end = static_cast<double>(depth) * 1.2;
    m_axes[0].m_dMax[eAXIS_LEFT_Y] = end;
    m_axes[1].m_dMax[eAXIS_LEFT_Y] = end;
}

bool TransectValues::Update(std::span<const uint8_t> message) {
    const std::optional<S_DISCHARGE_RESULT> result = ResultOfMessage(message);
    if (!result) return false;
    std::lock_guard lock(m_mutex);
    if (m_heldEnsemble) return false;
    m_result = *result;
    const double speed = result->m_dMeanWaterSpeed;
    if (!m_ring.empty()) {
        m_ring[m_ringIndex] = speed;
        m_ringIndex = (m_ringIndex + 1) % m_ring.size();
    }
    m_velocity = kNoValue;
    if (speed != kNoValue) {
        double sum = 0.0;
        size_t count = 0;
        for (const double v : m_ring)
            if (v != kNoValue) sum += v, ++count;
        if (count > 0) m_velocity = sum / static_cast<double>(count);
    }
    m_shownVelocities.emplace_back(result->m_ulEnsembleNumber, m_velocity);
    if (m_shownVelocities.size() > kShownVelocitiesKept) m_shownVelocities.pop_front();
    m_discharge = result->m_dTotalQ;
    m_depth = result->m_dDepth;
    m_distance = result->m_dDistance;
    m_axes[0].m_dMax[eAXIS_X] = m_distance * 1.2;
    m_axes[1].m_dMax[eAXIS_X] = m_distance * 1.2;
    if (speed > m_maxWaterSpeed) {
        m_maxWaterSpeed = speed;
        m_axes[0].m_dMax[eAXIS_RIGHT_Y] = speed * 1.2;
    }
    if (m_depth > m_maxDepth) m_maxDepth = m_depth;
    // A river deeper than the maximum stream depth of the settings would have its bed drawn below
    // the plot: the depth axes grow to hold it.
    for (size_t graph = 0; graph < 2; ++graph)  // velocity, discharge
        if (m_depth > m_axes[graph].m_dMax[eAXIS_LEFT_Y]) m_axes[graph].m_dMax[eAXIS_LEFT_Y] = m_depth * 1.2;
    // The discharge graph's right axis grows with its values as the velocity graph's does: with
    // the initial 0 to 0.5 a river's discharge would be drawn above the plot, where nothing shows.
    if (const double rate = m_dischargeRate.Next(m_distance, m_discharge); rate > m_maxDischargeRate) {
        m_maxDischargeRate = rate;
        m_axes[1].m_dMax[eAXIS_RIGHT_Y] = rate * 1.2;
    }
    return true;
}

void TransectValues::Hold(const S_DISCHARGE_RESULT& result) {
    std::lock_guard lock(m_mutex);
    m_heldEnsemble = result.m_ulEnsembleNumber;
    m_result = result;
    for (auto it = m_shownVelocities.rbegin(); it != m_shownVelocities.rend(); ++it)
        if (it->first == result.m_ulEnsembleNumber) {
            m_velocity = it->second;
            break;
        }
    m_discharge = result.m_dTotalQ;
    m_depth = result.m_dDepth;
    m_distance = result.m_dDistance;
    m_axes[0].m_dMax[eAXIS_X] = m_distance * 1.2;
    m_axes[1].m_dMax[eAXIS_X] = m_distance * 1.2;
}

std::optional<uint32_t> TransectValues::HeldEnsemble() const {
    std::lock_guard lock(m_mutex);
    return m_heldEnsemble;
}

void TransectValues::ResetForStart() {
    std::lock_guard lock(m_mutex);
    m_heldEnsemble.reset();
    m_shownVelocities.clear();
    m_maxDepth = 0.0;
    m_maxWaterSpeed = 0.0;
    m_dischargeRate = {};
    m_maxDischargeRate = 0.0;
    m_axes[0].m_dMin[eAXIS_X] = 0.0;
    m_axes[1].m_dMin[eAXIS_X] = 0.0;
    for (size_t axis = 0; axis < 2; ++axis) {
        m_axes[2].m_dMin[axis] = 0.0;
        m_axes[2].m_dMax[axis] = 0.1;
    }
    m_shipTrackGrowth = true;
}

ValueTexts TransectValues::Texts(const PageResources& resources) const {
    std::lock_guard lock(m_mutex);
    const double length = m_units.Units[eUNIT_LENGTH].Factor;
    const double velocity = m_units.Units[eUNIT_VELOCITY].Factor;
    const double discharge = m_units.Units[eUNIT_DISCHARGE].Factor;
    ValueTexts t;
    using text::WithoutNegativeZero;
    t.velocity = m_velocity == kNoValue ? resources.String(kBad)
                                        : WithoutNegativeZero(text::Format(u"%.03lf", m_velocity * velocity));
    t.discharge = WithoutNegativeZero(text::Format(ChooseDischargeFormat(m_discharge), m_discharge * discharge));
    t.depth = WithoutNegativeZero(text::Format(u"%.03lf", m_depth * length));
    t.distance = WithoutNegativeZero(text::Format(u"%.02lf", m_distance * length));
    return t;
}

S_DISCHARGE_RESULT TransectValues::Result() const {
    std::lock_guard lock(m_mutex);
    return m_result;
}

double TransectValues::MaxDepth() const {
    std::lock_guard lock(m_mutex);
    return m_maxDepth;
}

double TransectValues::MaxWaterSpeed() const {
    std::lock_guard lock(m_mutex);
    return m_maxWaterSpeed;
}

uint32_t TransectValues::GraphKind() const {
    std::lock_guard lock(m_mutex);
    return m_graphKind;
}

void TransectValues::SetGraphKind(uint32_t kind) {
    std::lock_guard lock(m_mutex);
    m_graphKind = kind <= kShipTrackGraph ? kind : kDigits;
}

bool TransectValues::FullScreen() const {
    std::lock_guard lock(m_mutex);
    return m_fullScreen;
}

void TransectValues::SetFullScreen(bool full) {
    std::lock_guard lock(m_mutex);
    m_fullScreen = full;
}

bool TransectValues::ShipTrackGrowth() const {
    std::lock_guard lock(m_mutex);
    return m_shipTrackGrowth;
}

S_GRAPH_AXES& TransectValues::AxesOf(uint32_t kind) { return m_axes[AxesIndex(kind)]; }

S_GRAPH_AXES TransectValues::Axes(uint32_t kind) const {
    std::lock_guard lock(m_mutex);
    return m_axes[AxesIndex(kind)];
}

void TransectValues::SetAxes(uint32_t kind, const S_GRAPH_AXES& axes) {
    std::lock_guard lock(m_mutex);
    AxesOf(kind) = axes;
}

S_GRAPH_AXES TransectValues::AxesForDrawing(uint32_t kind) {
    std::lock_guard lock(m_mutex);
    S_GRAPH_AXES& axes = AxesOf(kind);
    if (kind != kShipTrackGraph) {
        const double range = (axes.m_dMax[eAXIS_X] - axes.m_dMin[eAXIS_X]) * m_units.Units[eUNIT_LENGTH].Factor;
        const uint32_t ticks = axes.m_lTicks[eAXIS_X];
        if (static_cast<double>(ticks) >= std::trunc(range)) axes.m_lDecimals[eAXIS_X] = 1;
    }
    return axes;
}

void TransectValues::GrowShipTrack(std::span<const S_DISCHARGE_RESULT> results) {
    std::lock_guard lock(m_mutex);
    if (!m_shipTrackGrowth) return;
    for (const S_DISCHARGE_RESULT& r : results) pages::GrowShipTrack(m_axes[2], r.m_dBoatEast, r.m_dBoatNorth);
}

AxisFields TransectValues::AxisDialogFields(uint32_t kind) const {
    std::lock_guard lock(m_mutex);
    const S_GRAPH_AXES& a = m_axes[AxesIndex(kind)];
    const double length = m_units.Units[eUNIT_LENGTH].Factor;
    AxisFields f;
    f.xMax = a.m_dMax[eAXIS_X] * length;
    f.xMin = a.m_dMin[eAXIS_X] * length;
    f.xUnit = f.yUnit = RecordText(m_units.Units[eUNIT_LENGTH].Abbreviation);
    if (kind == kShipTrackGraph) {
        f.yTop = a.m_dMax[eAXIS_LEFT_Y] * length;
        f.yBottom = a.m_dMin[eAXIS_LEFT_Y] * length;
        return f;
    }
    const uint32_t rightUnit = kind == kDischargeGraph ? eUNIT_DISCHARGE : eUNIT_VELOCITY;
    const double right = m_units.Units[rightUnit].Factor;
    f.yTop = a.m_dMin[eAXIS_LEFT_Y] * length;
    f.yBottom = a.m_dMax[eAXIS_LEFT_Y] * length;
    f.zTop = a.m_dMax[eAXIS_RIGHT_Y] * right;
    f.zBottom = a.m_dMin[eAXIS_RIGHT_Y] * right;
    f.zUnit = RecordText(m_units.Units[rightUnit].Abbreviation);
    return f;
}

void TransectValues::ApplyAxisDialog(uint32_t kind, const AxisFields& f) {
    std::lock_guard lock(m_mutex);
    S_GRAPH_AXES& a = AxesOf(kind);
    // A factor of 0 (no units yet) gives no metric value: that end is kept.
    const auto take = [](double metric, double shown, double factor) { return factor != 0.0 ? shown / factor : metric; };
    const double length = m_units.Units[eUNIT_LENGTH].Factor;
    a.m_dMax[eAXIS_X] = take(a.m_dMax[eAXIS_X], f.xMax, length);
    a.m_dMin[eAXIS_X] = take(a.m_dMin[eAXIS_X], f.xMin, length);
    if (kind == kShipTrackGraph) {
        a.m_dMax[eAXIS_LEFT_Y] = take(a.m_dMax[eAXIS_LEFT_Y], f.yTop, length);
        a.m_dMin[eAXIS_LEFT_Y] = take(a.m_dMin[eAXIS_LEFT_Y], f.yBottom, length);
        m_shipTrackGrowth = false;
        return;
    }
    const double right = m_units.Units[kind == kDischargeGraph ? eUNIT_DISCHARGE : eUNIT_VELOCITY].Factor;
    a.m_dMin[eAXIS_LEFT_Y] = take(a.m_dMin[eAXIS_LEFT_Y], f.yTop, length);
    a.m_dMax[eAXIS_LEFT_Y] = take(a.m_dMax[eAXIS_LEFT_Y], f.yBottom, length);
    a.m_dMax[eAXIS_RIGHT_Y] = take(a.m_dMax[eAXIS_RIGHT_Y], f.zTop, right);
    a.m_dMin[eAXIS_RIGHT_Y] = take(a.m_dMin[eAXIS_RIGHT_Y], f.zBottom, right);
}

}  // namespace velmora::pages
