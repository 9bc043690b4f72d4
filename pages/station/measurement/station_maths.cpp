#include "pages/station/measurement/station_maths.h"

#include <algorithm>
#include <cmath>

namespace velmora::pages::station {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;

// The station processed with the edge supplies its distance d and its mean velocity.
EdgeSection EdgeDischarge(const MeasurementState& state, const EdgeValues& edge, bool first) {
    const S_DISCHARGE_RESULT& result = state.m_latestResult;
    const double k = std::cos(edge.flowAngle * kPi * kOneOver180);
    const double e = edge.distance;
    const double d = result.m_dDistance;
    const double s = state.m_currentDistance;
    const double p = state.m_prevDistance;

    EdgeSection section;
    if (edge.type == 0) {
        section.width = 0.5 * std::fabs(e - (first ? s : p));
    } else {
        section.width = 0.5 * static_cast<double>(static_cast<float>(std::fabs(d - s))) + std::fabs(e - d);
    }
    section.area = EdgeArea(edge.type, section.width, edge.depth, edge.coefficient);

    const double meanVelocity = result.m_dMeanRiverVel;
    if (meanVelocity == kNoValue) return section;
    section.hasVelocity = true;
    section.velocity = meanVelocity * edge.velCorFactor;
    section.discharge = section.area * section.velocity * k;
    return section;
}

double FarBoundary(const MeasurementState& state, double distance) {
    const double half = static_cast<double>(state.m_wizard.SpacingDistance) / 2.0;
    return state.m_distancesIncreasing ? distance + half : distance - half;
}

}  // namespace

double EdgeArea(int32_t type, double width, double depth, double coefficient) {
    switch (type) {
        case 0: return width * depth;
        case 1: return 0.5 * width * depth;
        case 2: return width * depth;
        default: return (coefficient + std::sqrt(coefficient)) * width * depth * 0.5325;
    }
}

EdgeSection FirstEdgeDischarge(const MeasurementState& state) { return EdgeDischarge(state, state.m_firstEdge, true); }

EdgeSection LastEdgeDischarge(const MeasurementState& state) { return EdgeDischarge(state, state.m_lastEdge, false); }

void GetSectionBounds(const MeasurementState& state, double distance, S_STATION& station) {
    const auto& table = state.m_stationTable;
    const double leftEdge = state.m_wizard.LeftEdgeDistance;
    const double rightEdge = state.m_wizard.RightEdgeDistance;
    if (state.m_beginLeft) {
        if (table.empty()) {
            station.LeftBoundary = leftEdge;
            station.RightBoundary = FarBoundary(state, distance);
        } else {
            station.LeftBoundary = table.back().RightBoundary;
            station.RightBoundary = state.m_lastSection ? rightEdge : FarBoundary(state, distance);
        }
    } else {
        if (table.empty()) {
            station.RightBoundary = rightEdge;
            station.LeftBoundary = FarBoundary(state, distance);
        } else {
            station.RightBoundary = table.back().LeftBoundary;
            station.LeftBoundary = state.m_lastSection ? leftEdge : FarBoundary(state, distance);
        }
    }
}

std::optional<double> ComputeVelocityCV(std::span<const double> samples) {
    if (samples.size() < 2) return 0.0;
    double n = 0.0, sum = 0.0, squares = 0.0;
    for (const double sample : samples) {
        if (std::trunc(sample) == kNoValue) continue;
        n += 1.0;
        sum += sample;
        squares += sample * sample;
    }
    if (n == 0.0) return 0.0;
    const double mean = sum / n;
    if (mean == 0.0) return std::nullopt;
    // Equal samples can leave a difference of rounding just below 0: their spread is 0.
    const double variance = std::max(0.0, (squares - sum * sum / n) / (n == 1.0 ? 1.0 : n - 1.0));
    return std::sqrt(variance) / mean * 100.0;
}

float ClosingEdgeProposal(const MeasurementState& state, int32_t n) {
    const auto& table = state.m_distanceTable;
    if (n >= 0 && static_cast<size_t>(n) < table.size()) return table[static_cast<size_t>(n)];
    return state.m_beginLeft ? state.m_wizard.RightEdgeDistance : state.m_wizard.LeftEdgeDistance;
}

}  // namespace velmora::pages::station
