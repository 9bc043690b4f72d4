// One completed vertical of a section-by-section measurement: the starting edge, a measured or an
// estimated station, or the closing edge. The Measurement page keeps a table of them in the order
// they were completed and the Playback page one per replayed station; both draw their graphs over
// the table and scale the graphs' axes from it. A plain value held inside a page (it never crosses
// a component), all values metric.
#pragma once

#include <cstdint>

struct S_STATION {
    double LeftBoundary = 0.0;     // m from the initial point: the section's boundary on the left-bank side
    double RightBoundary = 0.0;    // m: the boundary on the right-bank side
    double StationQ = 0.0;         // m3/s: discharge of the vertical
    double StationDistance = 0.0;  // m: distance of the vertical from the initial point
    double StationDepth = 0.0;     // m: water depth at the vertical
    double StationVelocity = 0.0;  // m/s; -32768 marks a vertical without velocity
    uint16_t GoodBins = 0;         // good depth cells of the vertical's last ensemble (0: estimated)
};
