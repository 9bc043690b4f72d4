// The playback page's graphs: the axes chosen from the station table, what each graph plots, the
// ship track's widening and the graph settings the operator edits.
#include <algorithm>
#include <cmath>

#include "pages/toolkit/playback/playback_model.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "pages/toolkit/playback/station_axes.h"

namespace velmora::pages {

namespace {

// A value in display units; the no-value marker stays as it is, so that it still breaks the line.
double Shown(double value, double factor) { return value == kNoValue ? kNoValue : value * factor; }

// The band of points that carry no velocity colour: those of the discharge graphs and the ship
// track.
constexpr uint32_t kNoBand = 0xFFFFFFFF;

}  // namespace

// --- Axis scaling over the station table -----------------------------------------------------------

void CPlaybackModel::ScaleVelocityAxis() {
    ScaleStationDistanceAxis(m_pStationRecs, *m_pVelocityAxes, *m_pUnits, m_bLeftEdgeFarther, true);
}

void CPlaybackModel::ScaleDischargeAxis() {
    ScaleStationDistanceAxis(m_pStationRecs, *m_pDischargeAxes, *m_pUnits, m_bLeftEdgeFarther, false);
}

// Each graph has its own depth limits, so scaling one leaves the other's as they were.
void CPlaybackModel::ScaleDepthAxis(bool velocity) {
    ScaleStationDepthAxis(m_pStationRecs, velocity ? *m_pVelocityAxes : *m_pDischargeAxes, *m_pUnits);
}

// --- The graphs ----------------------------------------------------------------------------------

GraphPicture CPlaybackModel::GraphFrame() const {
    // The part of a picture that follows from the display mode alone; DrawGraph returns just this
    // when there is no graph to draw.
    GraphPicture picture;
    picture.mode = m_nDisplayMode;
    picture.kind = m_nDisplayMode == eModeShipTrack ? 1 : 2;
    picture.colorBand = m_nDisplayMode == eModeVelocity;
    return picture;
}

// Settles the axis limits first, then copies them into the picture and adds the points. Limits and
// results are stored unconverted and multiplied by the unit factors on their way into the picture.
// Drawing can change the stored axes, through automatic scaling and the decimals.
GraphPicture CPlaybackModel::DrawGraph(int plotWidth) {
    GraphPicture picture = GraphFrame();
    if (m_nDisplayMode == eModeDigits || (m_bStationMode && m_nDisplayMode == eModeShipTrack)) return picture;
    const bool stations = m_bStationMode;
    S_GRAPH_AXES& axes = m_nDisplayMode == eModeVelocity    ? *m_pVelocityAxes
                            : m_nDisplayMode == eModeDischarge ? *m_pDischargeAxes
                                                               : *m_pShipTrackAxes;
    // Scaling runs on each draw and must come before the axes are copied below, or the picture
    // would show the limits of the draw before.
    if (stations && m_nDisplayMode == eModeVelocity && m_bVelocityAutoScale) {
        ScaleVelocityAxis();
        ScaleDepthAxis(true);
    }
    if (stations && m_nDisplayMode == eModeDischarge && m_bDischargeAutoScale) {
        ScaleDepthAxis(false);
        ScaleDischargeAxis();
    }
    const double lf = m_pUnits->Units[eUNIT_LENGTH].Factor;
    // With at least as many ticks as whole display units in the span, whole-number labels could
    // fall together, so one decimal is shown: 10 ticks over a span of 8 units get it, 5 ticks do
    // not.
    if (!stations && m_nDisplayMode != eModeShipTrack &&
        axes.m_lTicks[0] >= WholeNumber(lf * axes.m_dMax[0] - lf * axes.m_dMin[0]))
        axes.m_lDecimals[0] = 1;

    SetupGraph();
    const bool track = m_nDisplayMode == eModeShipTrack;
    // The ship track has two axes and the other graphs three, so it takes one caption fewer.
    picture.labels.assign(m_strCaptions, m_strCaptions + (track ? 3 : 4));
    const bool reversed = stations && m_bLeftEdgeFarther;
    const auto axis = [&](int i, double min, double max) {
        return GraphAxis{min, max, static_cast<int>(axes.m_lTicks[i]), static_cast<int>(axes.m_lDecimals[i])};
    };
    // When the left edge is the farther one the axis is handed over from maximum to minimum:
    // limits 0 and 50 with a factor of 1 give an axis from 50 to 0. The stored limits keep their
    // order.
    picture.axes.push_back(axis(0, lf * (reversed ? axes.m_dMax[0] : axes.m_dMin[0]),
                                lf * (reversed ? axes.m_dMin[0] : axes.m_dMax[0])));
    if (track) {
        picture.axes.push_back(axis(1, lf * axes.m_dMin[1], lf * axes.m_dMax[1]));
    } else {
        const double f = m_pUnits->Units[m_nDisplayMode == eModeVelocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE].Factor;
        // The limits are swapped, unlike the ship track's, so that depth grows downward.
        picture.axes.push_back(axis(1, lf * axes.m_dMax[1], lf * axes.m_dMin[1]));
        picture.axes.push_back(axis(2, f * axes.m_dMin[2], f * axes.m_dMax[2]));
    }
    picture.legend = m_ppszLegend;
    if (stations) PlotStations(picture);
    else PlotTransect(picture, plotWidth);
    return picture;
}

void CPlaybackModel::PlotTransect(GraphPicture& picture, int plotWidth) {
    const uint32_t count = ResultCount();
    if (count == 0) return;
    const double lf = m_pUnits->Units[eUNIT_LENGTH].Factor;
    const double vf = m_pUnits->Units[eUNIT_VELOCITY].Factor;
    const double qf = m_pUnits->Units[eUNIT_DISCHARGE].Factor;
    // The ship track plots every result; the other graphs may skip results, by a step worked out
    // from their number and the plot's width.
    const uint32_t step = m_nDisplayMode == eModeShipTrack ? 1 : ThinningStep(count, plotWidth);
    double xp = 0.0, qp = 0.0;  // the previous plotted result's distance and total discharge
    for (uint32_t i = 0; i < count; i += step) {
        const auto r = FetchResult(i);
        // A result that cannot be fetched adds no point and leaves xp and qp alone, so the next
        // one is compared with the last one plotted.
        if (!r) continue;
        switch (m_nDisplayMode) {
            case eModeVelocity:
                picture.points.push_back({lf * r->m_dDistance, Shown(r->m_dDepth, lf), Shown(r->m_dMeanWaterSpeed, vf),
                                          BandColour(static_cast<uint16_t>(r->m_sGoodBins))});
                break;
            case eModeDischarge: {
                const double x = r->m_dDistance, q = r->m_dTotalQ;
                // The first result has no predecessor and is compared with its own total: at
                // distance 3 with a total of 12 it gives 0 / 3 = 0, not a false 12 / 3 = 4.
                if (i == 0) qp = q;
                // Discharge per unit of distance since the previous plotted result: from distance
                // 10, total 20 to distance 12, total 26 it is 6 / 2 = 3. Absolute values make
                // totals of -20 and -26 give 3 as well. A boat that has not moved gives 0 instead
                // of a division by zero.
                const double perDistance = x != xp ? std::abs((std::abs(q) - std::abs(qp)) / std::abs(x - xp)) : 0.0;
                xp = x;
                qp = q;
                picture.points.push_back({lf * x, Shown(r->m_dDepth, lf), perDistance * qf, kNoBand});
                break;
            }
            default:
                // The track has no third axis, so the third value is the no-value marker.
                picture.points.push_back({lf * r->m_dBoatEast, Shown(r->m_dBoatNorth, lf), kNoValue, kNoBand});
                break;
        }
    }
}

void CPlaybackModel::PlotStations(GraphPicture& picture) {
    if (m_pStationRecs.empty()) return;
    const double lf = m_pUnits->Units[eUNIT_LENGTH].Factor;
    const bool velocity = m_nDisplayMode == eModeVelocity;
    const double f = m_pUnits->Units[velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE].Factor;
    // The profile opens at the bank where the measurement began.
    const bool p = m_bBeginLeftBank ? m_fLeftEdgeDistance > m_fRightEdgeDistance
                                    : m_fLeftEdgeDistance < m_fRightEdgeDistance;
    // Says which boundary of the first station lies at the opening bank. Begun at the left bank
    // with edges at 0 (left) and 50 (right), p is false, and with m_bLeftEdgeFarther false the
    // profile opens at LeftBoundary. Begun at the right bank with the same edges, p is true and it
    // opens at RightBoundary.
    const bool opensLeft = (!p) != m_bLeftEdgeFarther;
    const size_t count = m_pStationRecs.size();
    for (size_t k = 0; k < count; ++k) {
        const S_STATION& station = m_pStationRecs[k];
        const uint32_t band = velocity ? BandColour(station.GoodBins) : kNoBand;
        // The bank point has zero depth and zero value, and takes the first station's band.
        if (k == 0)
            picture.points.push_back({lf * (opensLeft ? station.LeftBoundary : station.RightBoundary), 0.0, 0.0, band});
        picture.points.push_back({lf * station.StationDistance, Shown(station.StationDepth, lf),
                                  Shown(velocity ? station.StationVelocity : station.StationQ, f), band});
        // The closing bank point is left out while m_bEndEdgeFlag is set. A single station is both
        // first and last, so without the flag it yields three points: bank, station, bank.
        if (k == count - 1 && !m_bEndEdgeFlag)
            picture.points.push_back({lf * (opensLeft ? station.RightBoundary : station.LeftBoundary), 0.0, 0.0, band});
    }
}

void CPlaybackModel::WidenShipTrack() {
    // Once the operator has set the track's limits by hand, OnChangeSettings clears the flag and
    // they are no longer moved here.
    if (!m_pOwner || !m_bShipTrackAutoScale) return;
    constexpr double kMargin = 0.25;
    S_GRAPH_AXES& axes = *m_pShipTrackAxes;
    const auto widen = [&](int axis, double value) {
        // Limits only move outward, keeping the margin in stored units beyond the value: with a
        // maximum of 10, a value of 9.9 lies above 9.75 and moves it to 10.15, while 9.5 changes
        // nothing.
        if (value > axes.m_dMax[axis] - kMargin) axes.m_dMax[axis] = value + kMargin;
        else if (value < axes.m_dMin[axis] + kMargin) axes.m_dMin[axis] = value - kMargin;
    };
    for (uint32_t i = 0, count = ResultCount(); i < count; ++i) {
        if (const auto r = FetchResult(i)) {
            widen(0, r->m_dBoatEast);
            widen(1, r->m_dBoatNorth);
        }
    }
}

// --- Graph settings ------------------------------------------------------------------------------

void CPlaybackModel::OnChangeSettings() {
    // Digits have no axes to edit. For the graphs the dialog shows limits times the unit factor,
    // and accepted values are divided by the same factor: with a factor of 2 a stored 5 is shown
    // as 10 and comes back as 5.
    if (m_nDisplayMode == eModeDigits) return;
    const bool track = m_nDisplayMode == eModeShipTrack;
    S_GRAPH_AXES& r = m_nDisplayMode == eModeVelocity    ? *m_pVelocityAxes
                         : m_nDisplayMode == eModeDischarge ? *m_pDischargeAxes
                                                            : *m_pShipTrackAxes;
    const uint32_t zUnit = m_nDisplayMode == eModeVelocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE;
    const double lf = m_pUnits->Units[eUNIT_LENGTH].Factor;
    const double f = m_pUnits->Units[zUnit].Factor;
    // In ship-track mode this refers to the discharge graph's flag, so the track branches must not
    // use it; they have m_bShipTrackAutoScale.
    bool& autoScale = m_nDisplayMode == eModeVelocity ? m_bVelocityAutoScale : m_bDischargeAutoScale;

    AxisDialogFields fields;
    fields.m_bShowAutoScale = m_bStationMode;
    fields.m_dXMin = lf * r.m_dMin[0];
    fields.m_dXMax = lf * r.m_dMax[0];
    fields.m_strXUnits = fields.m_strYUnits = Abbreviation(eUNIT_LENGTH);
    if (track) {
        fields.m_dYTop = lf * r.m_dMax[1];
        fields.m_dYBottom = lf * r.m_dMin[1];
    } else {
        // Top is the smaller limit here because depth grows downward; storing the limits below
        // must undo the same swap.
        fields.m_dYTop = lf * r.m_dMin[1];
        fields.m_dYBottom = lf * r.m_dMax[1];
        fields.m_dZTop = f * r.m_dMax[2];
        fields.m_dZBottom = f * r.m_dMin[2];
        fields.m_strZUnits = Abbreviation(zUnit);
        if (m_bStationMode) fields.m_bAutoScale = autoScale;
    }
    // The dialog works on a copy, so a cancelled edit has changed nothing.
    if (!m_view.EditAxes(fields)) return;
    // Before the first units arrive every factor is 0 and the limits cannot be taken back.
    if (lf == 0.0 || (!track && f == 0.0)) return;

    if (track) {
        r.m_dMax[0] = fields.m_dXMax / lf;
        r.m_dMin[0] = fields.m_dXMin / lf;
        r.m_dMax[1] = fields.m_dYTop / lf;
        r.m_dMin[1] = fields.m_dYBottom / lf;
        // Otherwise WidenShipTrack could move the limits the operator has just chosen.
        m_bShipTrackAutoScale = false;
        return;
    }
    if (m_bStationMode) {
        autoScale = fields.m_bAutoScale;
        // The typed limits are dropped, since the next DrawGraph works them out from the stations.
        if (autoScale) return;
    }
    r.m_dMax[0] = fields.m_dXMax / lf;
    r.m_dMin[0] = fields.m_dXMin / lf;
    r.m_dMax[1] = fields.m_dYBottom / lf;
    r.m_dMin[1] = fields.m_dYTop / lf;
    r.m_dMax[2] = fields.m_dZTop / f;
    r.m_dMin[2] = fields.m_dZBottom / f;
    if (!m_bStationMode) return;
    // Ticks should divide the distance span evenly, so both loops count down to a divisor.
    // Velocity starts from its present number: a span of 50 with 8 ticks tries 8, 7 and 6 and
    // stops at 5. A positive number never falls below 1, which divides every span.
    const int64_t span = WholeNumber(r.m_dMax[0] - r.m_dMin[0]);
    if (m_nDisplayMode == eModeVelocity) {
        while (r.m_lTicks[0] > 0 && span % r.m_lTicks[0] != 0) --r.m_lTicks[0];
    } else {
        // Discharge starts afresh from 8 and stops at 3 even if that does not divide the span: 50
        // gives 5, but 11 ends at 3.
        r.m_lTicks[0] = 8;
        while (r.m_lTicks[0] > 3 && span % r.m_lTicks[0] != 0) --r.m_lTicks[0];
    }
}

}  // namespace velmora::pages
