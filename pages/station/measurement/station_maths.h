// The maths of a section-by-section measurement's verticals over the Measurement page's state: the
// boundaries of a vertical's section, the discharge of the strip between an edge of water and the
// nearest station, and the coefficient of variation of a station's velocity. The arithmetic is
// discharge/section's; these hand it the state's values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "discharge/section/section_maths.h"
#include "pages/station/measurement/measurement_state.h"

namespace velmora::pages::station {

// The section of an edge of water: its width and area always; its velocity and discharge only when
// the latest result has a velocity (0 and hasVelocity false otherwise).
struct EdgeSection {
    double width = 0.0;
    double area = 0.0;
    double velocity = 0.0;
    double discharge = 0.0;
    bool hasVelocity = false;
};

// A value as the measurement file keeps it, with `decimals` decimals ("%.03lf" for distances,
// depths, factors and angles, "%.02lf" for the edge coefficients): what a replay of the measurement
// reads, so the live computations that take it give the replay's figures to the last digit.
double AsRecorded(double value, int decimals = 3);

// The area of an edge strip (the replay's rule, one for both: 0 USGS/ISO, 1 triangle, 2 square,
// others the coefficient rule).
using discharge::EdgeArea;

// The starting edge's section, computed with the first station (the latest result), and the
// closing edge's, computed with the last station: half the way from the edge to the station, for
// every edge type.
EdgeSection FirstEdgeDischarge(const MeasurementState& state);
EdgeSection LastEdgeDischarge(const MeasurementState& state);

// The boundaries of the section of a vertical at `distance`: the near one is the far boundary of
// the previous vertical in the table (the edge of water for the first), the far one half a spacing
// beyond the vertical (the other edge of water for the last section). Writes LeftBoundary and
// RightBoundary of `station` only.
void GetSectionBounds(const MeasurementState& state, double distance, S_STATION& station);

// The coefficient of variation (percent) of a station's velocity samples, as its replay computes it;
// samples whose whole part is -32768 are left out. 0 for fewer than two samples or no valid one. No
// value when the valid samples' mean is 0.
std::optional<double> ComputeVelocityCV(std::span<const double> samples);

// The distance the edge dialog proposes for the closing edge of station n: the planned table's
// entry n. A planned (fixed) measurement has no entry past its last station, so the site's edge of
// water on the far bank is proposed then.
float ClosingEdgeProposal(const MeasurementState& state, int32_t n);

}  // namespace velmora::pages::station
