// The axes of the graphs drawn over a section-by-section station table (the Playback page's
// replayed stations, the Measurement page's measured ones): the distance axis and the velocity or
// discharge axis, and the depth axis, chosen from the stations. Ends fall on even whole numbers in
// the display units; the records keep them metric.
#pragma once

#include <span>

#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/records/station_record.h"

namespace velmora::pages {

// Axis 0 from the stations' section bounds (read the other way round when the left edge is the
// farther one) and axis 2 from their velocities (velocity, -32768 left out) or discharges. Nothing
// for an empty table.
void ScaleStationDistanceAxis(std::span<const S_STATION> stations, S_GRAPH_AXES& axes, const S_UNITS& units,
                              bool leftFarther, bool velocity);
// Axis 1 from the stations' depths. Nothing for an empty table.
void ScaleStationDepthAxis(std::span<const S_STATION> stations, S_GRAPH_AXES& axes, const S_UNITS& units);

}  // namespace velmora::pages
