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
    discharge::EdgeInput in;
    in.type = edge.type;
    in.edgeDistance = edge.distance;
    in.stationDistance = AsRecorded(first ? state.m_currentDistance : state.m_prevDistance);
    in.depth = edge.depth;
    in.velocityCorrection = edge.velCorFactor;
    in.flowAngleDegrees = edge.flowAngle;
    in.slopeCoefficient = edge.coefficient;
    in.stationVelocity = state.m_latestResult.m_dMeanRiverVel;
    const discharge::EdgeEstimate strip = discharge::EstimateEdge(in);
    return {strip.width, strip.area, strip.velocity, strip.discharge, strip.hasVelocity};
}

}  // namespace

double AsRecorded(double value, int decimals) {
    return text::ToDouble(text::Format(u"%.*lf", decimals, value));
}

EdgeSection FirstEdgeDischarge(const MeasurementState& state) { return EdgeDischarge(state, state.m_firstEdge, true); }

EdgeSection LastEdgeDischarge(const MeasurementState& state) { return EdgeDischarge(state, state.m_lastEdge, false); }

void GetSectionBounds(const MeasurementState& state, double distance, S_STATION& station) {
    const auto& table = state.m_stationTable;
    discharge::SectionLayout layout;
    layout.leftEdge = state.m_wizard.LeftEdgeDistance;
    layout.rightEdge = state.m_wizard.RightEdgeDistance;
    layout.spacing = state.m_wizard.SpacingDistance;
    layout.beginLeft = state.m_beginLeft != 0;
    layout.distancesIncreasing = state.m_distancesIncreasing != 0;
    std::optional<discharge::SectionBounds> previous;
    if (!table.empty()) previous = discharge::SectionBounds{table.back().LeftBoundary, table.back().RightBoundary};
    const discharge::SectionBounds bounds =
        discharge::VerticalSectionBounds(layout, previous, state.m_lastSection != 0, distance);
    station.LeftBoundary = bounds.left;
    station.RightBoundary = bounds.right;
}

std::optional<double> ComputeVelocityCV(std::span<const double> samples) {
    return discharge::SampleCoefficientOfVariation(samples);
}

float ClosingEdgeProposal(const MeasurementState& state, int32_t n) {
    const auto& table = state.m_distanceTable;
    if (n >= 0 && static_cast<size_t>(n) < table.size()) return table[static_cast<size_t>(n)];
    return state.m_beginLeft ? state.m_wizard.RightEdgeDistance : state.m_wizard.LeftEdgeDistance;
}

}  // namespace velmora::pages::station
