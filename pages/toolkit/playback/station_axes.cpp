#include "pages/toolkit/playback/station_axes.h"

#include <algorithm>
#include <cmath>

#include "pages/toolkit/playback/playback_rules.h"

namespace velmora::pages {

namespace {

// The step an axis end moves by for a largest value m.
double StepFor(double m) { return m < 0.1 ? 0.01 : m < 0.5 ? 0.05 : 0.2; }

// Moves one end of an axis from 0 by steps: down past the smallest value when there is a negative
// one, else up to the largest.
void StepAxis(S_GRAPH_AXES& axes, int axis, double smallest, double largest) {
    const double step = StepFor(largest);
    if (smallest < 0.0) {
        double value = axes.m_dMin[axis];
        while (value > smallest) value -= step;
        axes.m_dMin[axis] = value;
    } else {
        double value = axes.m_dMax[axis];
        while (value < largest) value += step;
        axes.m_dMax[axis] = value;
    }
}

}  // namespace

void ScaleStationDistanceAxis(std::span<const S_STATION> stations, S_GRAPH_AXES& axes, const S_UNITS& units,
                              bool leftFarther, bool velocity) {
    if (stations.empty()) return;
    axes.m_dMin[0] = axes.m_dMin[2] = axes.m_dMax[2] = 0.0;
    double xMin = 9999999.0, xMax = 0.0, vMin = 0.0, vMax = 0.0;
    for (const S_STATION& station : stations) {
        double left = station.LeftBoundary, right = station.RightBoundary;
        if (leftFarther) std::swap(left, right);
        xMin = std::min(xMin, left);
        xMax = std::max(xMax, right);
        const double v = velocity ? station.StationVelocity : station.StationQ;
        if (velocity && v == kNoValue) continue;
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
    }
    axes.m_dMin[0] = RoundAxisLimit(xMin, false, true);
    axes.m_dMax[0] = xMax < 10.0 ? std::ceil(xMax) : RoundAxisLimit(xMax, true, true);
    StepAxis(axes, 2, vMin, vMax);

    axes.m_lTicks[0] = 5;
    const int64_t range = WholeNumber(axes.m_dMax[0] - axes.m_dMin[0]);
    while (range % axes.m_lTicks[0] != 0 && axes.m_lTicks[0] <= 8) ++axes.m_lTicks[0];
    axes.m_lDecimals[0] = range < 3 ? 1 : 0;
    axes.m_lDecimals[2] = axes.m_lDecimals[1];
    axes.m_lTicks[2] = axes.m_lTicks[1];

    const double lf = units.Units[eUNIT_LENGTH].Factor;
    if (lf == 1.0) return;
    if (axes.m_dMin[0] * lf > RoundAxisLimit(axes.m_dMin[0] * lf, false, true)) axes.m_dMin[0] -= 0.2;
    double high = RoundAxisLimit(axes.m_dMax[0] * lf, true, true);
    while (WholeNumber(high) % axes.m_lTicks[0] != 0) high += 1.0;
    axes.m_dMax[0] = high / lf;
    const double f = units.Units[velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE].Factor;
    axes.m_dMin[2] = RoundAxisLimit(axes.m_dMin[2] * f, false, true) / f;
    axes.m_dMax[2] = RoundAxisLimit(axes.m_dMax[2] * f, true, true) / f;
    axes.m_lDecimals[2] = 1;
}

void ScaleStationDepthAxis(std::span<const S_STATION> stations, S_GRAPH_AXES& axes, const S_UNITS& units) {
    if (stations.empty()) return;
    axes.m_dMin[1] = axes.m_dMax[1] = 0.0;
    double dMin = 0.0, dMax = 0.0;
    for (const S_STATION& station : stations) {
        dMin = std::min(dMin, station.StationDepth);
        dMax = std::max(dMax, station.StationDepth);
    }
    StepAxis(axes, 1, dMin, dMax);
    const bool empty = axes.m_dMax[1] - axes.m_dMin[1] <= 0.0;
    axes.m_lDecimals[1] = empty ? 1 : 2;
    axes.m_lTicks[1] = empty ? 6 : 4;
    const double lf = units.Units[eUNIT_LENGTH].Factor;
    if (lf == 1.0) return;
    axes.m_dMin[1] = RoundAxisLimit(axes.m_dMin[1] * lf, false, true) / lf;
    axes.m_dMax[1] = RoundAxisLimit(axes.m_dMax[1] * lf, true, true) / lf;
    axes.m_lDecimals[1] = 1;
}

}  // namespace velmora::pages
