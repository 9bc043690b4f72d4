#include "pages/station/measurement/station_maths.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"

namespace velmora::pages::station {
namespace {

// The strip between an edge and the vertical processed with it (the first vertical for the starting
// edge, the last for the closing edge), which supplies the velocity. The vertical's distance is the
// one its section was computed with: Section_Distance for the starting edge, Prev_Section_Distance
// for the closing edge.
EdgeSection EdgeDischarge(const MeasurementState& state, const EdgeValues& edge, bool first) {
    EdgeInput in;
    in.type = edge.type;
    in.edgeDistance = edge.distance;
    in.stationDistance = AsRecorded(first ? state.m_currentDistance : state.m_prevDistance);
    in.depth = edge.depth;
    in.velocityCorrection = edge.velCorFactor;
    in.flowAngleDegrees = edge.flowAngle;
    in.slopeCoefficient = edge.coefficient;
    in.stationVelocity = state.m_latestResult.m_dMeanRiverVel;
    const EdgeEstimate strip = EstimateEdge(in);
    return {strip.width, strip.area, strip.velocity, strip.discharge, strip.hasVelocity};
}

double FarBoundary(const MeasurementState& state, double distance) {
    const double half = static_cast<double>(state.m_wizard.SpacingDistance) / 2.0;
    return state.m_distancesIncreasing ? distance + half : distance - half;
}

}  // namespace

double AsRecorded(double value, int decimals) {
    return text::ToDouble(text::Format(u"%.*lf", decimals, value));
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

std::optional<double> ComputeVelocityCV(std::span<const double> samples) { return SampleCoefficientOfVariation(samples); }

float ClosingEdgeProposal(const MeasurementState& state, int32_t n) {
    const auto& table = state.m_distanceTable;
    if (n >= 0 && static_cast<size_t>(n) < table.size()) return table[static_cast<size_t>(n)];
    return state.m_beginLeft ? state.m_wizard.RightEdgeDistance : state.m_wizard.LeftEdgeDistance;
}

}  // namespace velmora::pages::station
