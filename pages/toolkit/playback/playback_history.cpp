// The history rows a replay sends its owner, and the estimates of the two edges of a
// section-by-section measurement.
#include <cmath>

#include "discharge/section/section_maths.h"
#include "pages/toolkit/playback/playback_model.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

// What every row takes of its result alike: times, counts, cell size and the bank.
void FillCommon(S_HISTORY_RECORD& row, const S_DISCHARGE_RESULT& r, bool beganLeft) {
    FillResultCounts(row, r);
    // The history record holds the bank as a number, so the flag is written out as 1 for a left
    // start and 0 for a right one.
    row.BeginLeft = beganLeft ? 1 : 0;
}

// The depth a section-by-section row carries for its transducer: none is known to a replay.
constexpr double kStationTransducerDepth = 99.999;

}  // namespace

void CPlaybackModel::SendRow(const S_HISTORY_RECORD& row, uint32_t flag) {
    Send(kUpdateHistory, sizeof row, PageData(&row), flag);
}

S_HISTORY_RECORD CPlaybackModel::TransectRow(const S_DISCHARGE_RESULT& r, double maxSpeed, double maxDepth) const {
    // The braces zero the record, so a field that neither the helpers nor the lines below fill
    // reaches the owner as zero and not as stack garbage.
    S_HISTORY_RECORD row{};
    SetRecordText(row.Name, ReplayedTransectName(m_strRawFile));
    SetRecordText(row.RawDataFile, m_strRawFile);
    SetRecordText(row.ConfigFile, m_strConfigFile);
    FillCommon(row, r, m_bBeginLeftBank);
    FillTransectDischarge(row, r);
    row.LeftDistance = m_fLeftEdgeDistance;
    row.RightDistance = m_fRightEdgeDistance;
    row.MaxWaterSpeed = maxSpeed;
    row.MaxDepth = maxDepth;
    row.FlowDirStdDev = r.m_dBoatStepEast;
    return row;
}

// What the station, made-up station and edge rows share.
S_HISTORY_RECORD CPlaybackModel::SectionRow(const S_DISCHARGE_RESULT& r, int number) const {
    S_HISTORY_RECORD row{};
    // The name is the number padded to three digits: 7 gives 007, and 1234 keeps its four.
    SetRecordText(row.Name, text::Format(u"%03d", number));
    SetRecordText(row.RawDataFile, m_strRawFile);
    SetRecordText(row.ConfigFile, m_strConfigFile);
    FillCommon(row, r, m_bBeginLeftBank);
    row.RiverWidth = WholeNumberSpan(m_fLeftEdgeDistance, m_fRightEdgeDistance);
    row.TransducerDepth = kStationTransducerDepth;
    return row;
}

S_HISTORY_RECORD CPlaybackModel::StationRow(const S_DISCHARGE_RESULT& r, const S_STATION& station, int number) const {
    // Starts from the shared row and lays the station's own figures over it. Here the measured and
    // the total discharge are both the station record's StationQ.
    S_HISTORY_RECORD row = SectionRow(r, number);
    row.MeasuredQ = station.StationQ;
    row.TotalQ = station.StationQ;
    row.LeftDistance = station.LeftBoundary;
    row.RightDistance = station.RightBoundary;
    row.DistanceTraveled = r.m_dDistance;
    row.TimeTraveled = r.m_dTotalTime;
    row.AvgVelocity = station.StationVelocity;
    row.MaxDepth = station.StationDepth;
    row.StationWidth = r.m_dWidth;
    row.FlowAngleCF = std::cos(r.m_dBoatSpeed);
    row.FlowDirStdDev = r.m_dBoatStepEast;
    return row;
}

S_HISTORY_RECORD CPlaybackModel::MeasuredStationRow(const S_DISCHARGE_RESULT& r, const S_STATION& station, int number,
                                                    double cv) const {
    S_HISTORY_RECORD row = StationRow(r, station, number);
    row.TopQ = r.m_dTopQ;
    row.BottomQ = r.m_dBottomQ;
    row.LeftQ = r.m_dLeftQ;
    row.RightQ = r.m_dRightQ;
    // Replaces the total that StationRow took from the station record with the result's own total.
    // MeasuredQ keeps the station's value, so the two can differ in this row, and these
    // assignments have to come after the call.
    row.TotalQ = r.m_dTotalQ;
    row.TotalArea = r.m_dArea;
    row.VelocityCV = cv;
    return row;
}

std::pair<S_HISTORY_RECORD, uint32_t> CPlaybackModel::ProcessBeginEdge(const S_DISCHARGE_RESULT& r, double cv,
                                                                       int number) {
    // The caller hands in the coefficient of variation for this edge, while the end edge takes it
    // from m_dLastStationCV.
    return AddEdge(0, r, cv, number);
}

std::pair<S_HISTORY_RECORD, uint32_t> CPlaybackModel::ProcessEndEdge(const S_DISCHARGE_RESULT& r, int number) {
    // m_dLastStationCV must already hold the value of the last station when this runs;
    // ClearReplayState sets it back to 0 for each load.
    return AddEdge(1, r, m_dLastStationCV, number);
}

// r is the result of the vertical next to the edge. Gives the edge's row and its flag (1: the
// measurement is complete).
std::pair<S_HISTORY_RECORD, uint32_t> CPlaybackModel::AddEdge(int edge, const S_DISCHARGE_RESULT& r, double cv,
                                                              int number) {
    discharge::EdgeInput in;
    // The edge arrays go by order of measurement, 0 for the begin edge and 1 for the end edge, not
    // by bank. ReadConfiguration puts the left bank's values at index 1 when the begin-left-bank
    // text is NO, and at index 0 otherwise.
    in.type = m_nEdgeType[edge];
    in.edgeDistance = m_fEdgeDistance[edge];
    in.stationDistance = r.m_dDistance;
    in.depth = m_dEdgeDepth[edge];
    in.velocityCorrection = m_dEdgeVelCor[edge];
    in.flowAngleDegrees = m_dEdgeFlowAngle[edge];
    in.slopeCoefficient = m_dEdgeSlopeCoeff[edge];
    in.stationVelocity = r.m_dMeanRiverVel;
    const discharge::EdgeEstimate estimate = discharge::EstimateEdge(in);

    S_STATION station;
    // The bounds follow from the last entry of m_pStationRecs, so they must be taken before this
    // edge is pushed there; asked for afterwards, the edge would be its own predecessor.
    const auto bounds = GetSectionBounds(in.edgeDistance);
    station.LeftBoundary = bounds[0];
    station.RightBoundary = bounds[1];
    station.StationQ = estimate.discharge;
    station.StationDistance = in.edgeDistance;
    station.StationDepth = in.depth;
    station.StationVelocity = estimate.velocity;
    station.GoodBins = static_cast<uint16_t>(r.m_sGoodBins);
    m_pStationRecs.push_back(station);

    // SectionRow builds a fresh record, so the edge's times and figures can be set only after it.
    S_HISTORY_RECORD row = SectionRow(r, number);
    if (edge == 1) {
        // The end edge closes the measurement: its times come after the last station's.
        const SYSTEMTIME begin = r.m_stBegTime, end = r.m_stEndTime;
        SetRecordText(row.StartTime, ShiftedHistoryTime(begin, r.m_dTotalTime));
        SetRecordText(row.EndTime, ShiftedHistoryTime(end, r.m_dTotalTime));
    }
    row.MeasuredQ = estimate.discharge;
    row.TotalQ = estimate.discharge;
    // The pair here is the edge's own distance and that of the vertical next to it, in this order
    // for both edges. The section bounds worked out above go into the station record alone.
    row.LeftDistance = in.edgeDistance;
    row.RightDistance = r.m_dDistance;
    row.DistanceTraveled = in.edgeDistance;
    row.AvgVelocity = estimate.velocity;
    row.TotalArea = estimate.area;
    row.MaxDepth = in.depth;
    row.StationWidth = estimate.width;
    // An edge has no samples of its own in this method, so its coefficient is worked out from the
    // estimated velocity and the one passed in as cv.
    row.VelocityCV = discharge::EdgeCoefficientOfVariation(estimate.velocity, cv);
    row.FlowAngleCF = estimate.angleFactor;
    return {row, edge == 1 ? 1u : 0u};
}

}  // namespace velmora::pages
