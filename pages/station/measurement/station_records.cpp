/*
 * Turns the measurement state and a finished vertical's figures into an S_HISTORY_RECORD and
 * passes it to the page's owner as kUpdateHistory. The rows are built in layers: CommonRow fills
 * the shared fields, VerticalRow or EdgeRow adds the geometry, and the record functions add
 * discharge, velocity and depth. Those builders only read the state; the sending functions and
 * EndMeasurement change it. Order matters: a station's row must go out before the closing edge's,
 * which uses the coefficient of variation kept from it, and EndMeasurement must come last because
 * it resets the station number the rows are named by.
 */
#include "pages/station/measurement/station_records.h"

#include <cmath>

#include "discharge/section/section_maths.h"
#include "pages/toolkit/records/history_row.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

// Converts an edge's flow angle from degrees to the radians std::cos takes.
constexpr double kPi = 3.141592653589793;

// The fields every row takes alike: files, times, the site's width, the result's counts.
S_HISTORY_RECORD CommonRow(const MeasurementState& state, int32_t number) {
    const S_DISCHARGE_RESULT& r = state.m_latestResult;
    // The empty braces zero the row, so a caller has to set only the fields its kind of vertical
    // has.
    S_HISTORY_RECORD row{};
    // At least three digits, padded with zeros: 7 becomes "007", while 1000 keeps its four digits.
    SetRecordText(row.Name, text::Format(u"%03d", number));
    SetRecordText(row.RawDataFile, state.m_rawDataFilePath);
    SetRecordText(row.ConfigFile, state.m_configCopyPath);
    SetRecordText(row.StartTime, HistoryTime(r.m_stBegTime));
    SetRecordText(row.EndTime, HistoryTime(r.m_stEndTime));
    // The site's edges of water, not the measured ones.
    row.RiverWidth = std::trunc(std::fabs(static_cast<double>(state.m_wizard.RightEdgeDistance) -
                                          static_cast<double>(state.m_wizard.LeftEdgeDistance)));
    row.TimeTraveled = r.m_dTotalTime;
    row.Use = 1;
    row.TotalEnsembles = r.m_ulEnsembles;
    row.LostEnsembles = r.m_ulLostEnsembles;
    row.BadEnsembles = r.m_ulBadEnsembles;
    row.PercentGoodBins = r.m_sPercentGood;
    row.BinSize = static_cast<uint16_t>(r.m_sCellSize);
    row.BeginLeft = state.m_beginLeft;
    return row;
}

// A vertical's section between its boundaries, from the result.
S_HISTORY_RECORD VerticalRow(const MeasurementState& state, int32_t number, const S_STATION& station) {
    const S_DISCHARGE_RESULT& r = state.m_latestResult;
    S_HISTORY_RECORD row = CommonRow(state, number);
    row.LeftDistance = station.LeftBoundary;
    row.RightDistance = station.RightBoundary;
    row.DistanceTraveled = r.m_dDistance;
    row.TransducerDepth = state.m_wizard.TransducerDepth;
    row.StationWidth = r.m_dWidth;
    // Passed to std::cos as it stands, so the value counts as radians; EdgeRow converts its angle
    // from degrees first.
    row.FlowAngleCF = std::cos(r.m_dBoatSpeed);
    return row;
}

// An edge's strip: its discharge over the whole strip, between the edge and the station distance.
S_HISTORY_RECORD EdgeRow(const MeasurementState& state, int32_t number, const EdgeValues& values,
                         const EdgeSection& edge, double cv) {
    S_HISTORY_RECORD row = CommonRow(state, number);
    // The strip's discharge is one estimated figure, so the measured and the total discharge are
    // the same.
    row.MeasuredQ = edge.discharge;
    row.TotalQ = edge.discharge;
    row.LeftDistance = values.distance;
    row.RightDistance = state.m_currentDistance;
    row.DistanceTraveled = values.distance;
    row.AvgVelocity = edge.velocity;
    row.TotalArea = edge.area;
    row.MaxDepth = values.depth;
    // An edge with depth 0 has no water for the transducer to sit in, so its transducer depth is 0
    // as well.
    row.TransducerDepth = values.depth != 0.0 ? static_cast<double>(state.m_wizard.TransducerDepth) : 0.0;
    row.StationWidth = edge.width;
    row.VelocityCV = discharge::EdgeCoefficientOfVariation(edge.velocity, cv);
    row.FlowAngleCF = std::cos(values.flowAngle * kPi / 180.0);
    return row;
}

}  // namespace

// The starting edge is row 1 and borrows the coefficient of variation of the station it was
// computed with, which is still in m_stationCV.
S_HISTORY_RECORD FirstEdgeRecord(const MeasurementState& state, const EdgeSection& edge) {
    return EdgeRow(state, 1, state.m_firstEdge, edge, state.m_stationCV);
}

S_HISTORY_RECORD StationRecord(const MeasurementState& state, const S_STATION& station) {
    const S_DISCHARGE_RESULT& r = state.m_latestResult;
    S_HISTORY_RECORD row = VerticalRow(state, state.m_stationNumber, station);
    FillDischarges(row, r);
    row.AvgVelocity = r.m_dMeanRiverVel;
    row.TotalArea = r.m_dArea;
    row.MaxDepth = r.m_dDepth;
    row.VelocityCV = state.m_stationCV;
    row.FlowDirStdDev = r.m_dBoatStepEast;
    return row;
}

S_HISTORY_RECORD EstimatedStationRecord(const MeasurementState& state, double velocity, float discharge,
                                        double depth, const S_STATION& station) {
    // Boundaries, times and ensemble counts still come from the state and `station`; only
    // velocity, discharge and depth are the estimate's.
    S_HISTORY_RECORD row = VerticalRow(state, state.m_stationNumber, station);
    row.MeasuredQ = discharge;
    row.TotalQ = discharge;
    row.AvgVelocity = velocity;
    // The width is the latest result's, the depth the estimate's: a width of 2.0 and a depth of
    // 1.5 give an area of 3.0.
    row.TotalArea = state.m_latestResult.m_dWidth * depth;
    row.MaxDepth = depth;
    // An estimate has no pings whose velocity could vary: it has no coefficient of variation, and
    // says so ("BAD") rather than a 0 that would pass for a steady flow.
    row.VelocityCV = kNoValue;
    return row;
}

// Numbered one past the last station: after station 12 the row is "013". Build it while
// m_stationNumber still holds that station, since EndMeasurement sets it to 0.
S_HISTORY_RECORD ClosingEdgeRecord(const MeasurementState& state, const EdgeSection& edge) {
    return EdgeRow(state, state.m_stationNumber + 1, state.m_lastEdge, edge, state.m_prevStationCV);
}

void SendHistoryRecord(IPageCommand& owner, const void* sender, const S_HISTORY_RECORD& record, bool complete) {
    // The row goes by address, and the callers here pass a temporary, so it is valid only until
    // Execute returns.
    owner.Execute(kUpdateHistory, sizeof record, PageData(&record), complete ? 1 : 0, 0, sender);
}

void BuildFirstEdgeRecord(MeasurementState& state, IPageCommand& owner, const void* sender, const EdgeSection& edge) {
    SendHistoryRecord(owner, sender, FirstEdgeRecord(state, edge), false);
    state.m_firstEdgePending = 0;
}

void BuildStationRecord(MeasurementState& state, IPageCommand& owner, const void* sender, const S_STATION& station) {
    SendHistoryRecord(owner, sender, StationRecord(state, station), false);
    // Kept because m_stationCV may belong to another vertical by the time the closing edge's row
    // is built.
    state.m_prevStationCV = state.m_stationCV;
}

void BuildClosingEdgeRecord(const MeasurementState& state, IPageCommand& owner, const void* sender,
                            const EdgeSection& edge) {
    // Sends the row with `complete` true but leaves the state alone; resetting it is
    // EndMeasurement's work.
    SendHistoryRecord(owner, sender, ClosingEdgeRecord(state, edge), true);
}

// The state is idle before the box opens, so code that runs while the operator reads it already
// finds station number 0, which the graphs take as a finished measurement.
void EndMeasurement(MeasurementState& state, Handle32 window) {
    state.m_lastSection = 0;
    state.m_programmed = 0;
    state.m_measurementState = 0;
    state.m_beginLeft = state.m_beginLeft ? 0 : 1;
    state.m_stationNumber = 0;
    state.m_stationListIndex = 0;
    ui::MessageBox(window,
                   u"This was the last section for this measurement! The Total Discharge is calculated in the "
                   u"History Page.",
                   u"Info", ui::MB_OK | ui::MB_ICONINFORMATION);
}

SectionCompletion SectionCompleted(MeasurementState& state, IPageCommand& owner, const void* sender,
                                   Handle32 window, double velocity, float discharge, double depth,
                                   const S_STATION& station) {
    // Sent before EndMeasurement, which zeroes the station number this row is named by. `complete`
    // is false even for the last section.
    SendHistoryRecord(owner, sender, EstimatedStationRecord(state, velocity, discharge, depth, station), false);
    SectionCompletion done{std::u16string(kSectionSuccessful), std::u16string(kTapNextStation), false};
    if (state.m_lastSection) {
        EndMeasurement(state, window);
        done.measurementEnded = true;
    }
    return done;
}

}  // namespace velmora::pages::station
