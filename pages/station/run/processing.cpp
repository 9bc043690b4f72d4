// A station's processing thread: its result shown for acceptance, the operator's decision recorded
// in the station list, the station table and the history, and the closing edge's completion.
#include <cmath>
#include <memory>
#include <numbers>

#include "pages/station/dialogs/estimated_section_dlg.h"
#include "pages/station/dialogs/section_result_dlg.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/station/measurement/station_records.h"
#include "pages/station/run/run_dialog.h"
#include "pages/station/run/station_run.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

void StationRun::StartProcessing() {
    m_deciding = true;
    Launch(m_processing, [this] {
        ProcessingThread();
        m_deciding = false;
        // An abort that came while the station's result was being decided follows the decision.
        if (m_abortAfterDecision.exchange(false))
            ui::Post([alive = std::weak_ptr<char>(m_alive), this] {
                if (alive.lock()) OnAbortMeasurement();
            });
    });
}

void StationRun::ProcessingThread() {
    if (!m_pOwner) return;
    const uint64_t station = m_station;
    // The station's end is answered once: here, or by the operator's abort (or reconnect, or the
    // program's close) that claimed it first, while its result waited for a question to be answered.
    const auto givenUp = [this, station] { return m_decidedStation == station; };
    MeasurementState& s = m_state;
    S_DISCHARGE_RESULT r;
    {
        std::lock_guard lock(m_lock);
        r = s.m_latestResult;
    }

    EdgeSection edge;
    if (s.m_firstEdgePending) edge = FirstEdgeDischarge(s);
    else if (s.m_closingEdge) edge = LastEdgeDischarge(s);
    const SectionResultDlgData in = SectionResultInput(r, edge);

    StationEntry entry;
    entry.index = s.m_stationListIndex;
    entry.beginFilePtr = m_beginFilePtr;
    entry.endFilePtr = m_endFilePtr;
    entry.distanceFromIP = s.m_currentDistance;
    // The take's entry goes into the measurement's list and file; a vertical kept makes the
    // settings as it left them the measurement's.
    const auto store = [&](StationDecision decision) {
        entry.decision = decision;
        if (!s.m_closingEdge) StoreEntry(entry, decision != StationDecision::kNotAccepted);
    };

    if (s.m_closingEdge) {
        if (!AwaitTurn(givenUp) || !ClaimDecision(station)) return;
        CompleteStation(edge);
    } else {
        int result = AskInTurn(givenUp, [&] {
                         return RunStationDialog<CSectionResultDlg, SectionResultDlgData>(DialogOwner(), in, nullptr,
                                                                                          &m_question);
                     }).value_or(kDismissed);
        if (!ClaimDecision(station)) return;
        // A vertical is kept only in the file the measurement began, as the measurement left it.
        const bool keeping = result == kAcceptData || result == kCreateSection;
        if (keeping && !RawFileKept()) {
            store(StationDecision::kNotAccepted);
            GiveBack(m_beforeVertical);
            EndWithoutLostVertical();
        } else if (keeping && !VerticalRecorded()) {
            // Nothing in the raw data file backs it: it is measured again.
            RetakeUnrecordedVertical(store);
        } else if (result == kAcceptData) {
            store(StationDecision::kAccepted);
            AcceptVertical(r, edge);
        } else if (result == kCreateSection) {
            if (!MakeUpVertical(r, in, entry, store)) result = kRejectRepeat;
        } else {
            result = kRejectRepeat;
        }
        if (result == kRejectRepeat) {
            store(StationDecision::kNotAccepted);
            s.m_programmed = 0;
            s.m_stationNumber -= 1;
            GiveBack(m_beforeVertical);
            m_view.ShowStatus(StatusLine::kUpper, u"Measurement NOT ACCEPTED", kStatusWhite, true);
            m_view.ShowStatus(StatusLine::kLower, kTapNextStation, kStatusWhite, true);
        }
    }

    {
        std::lock_guard lock(m_lock);
        m_elapsedSeconds = 0;
        m_live = {};
    }
    Send(kClearMemory);
    m_view.Repaint();
    TellUnderWay();  // over after its last station or its closing edge
}

// The section result dialog's record: the vertical's (or the edge's) discharge, velocity and depth
// in the operator's units, and the accumulated discharge with it.
SectionResultDlgData StationRun::SectionResultInput(const S_DISCHARGE_RESULT& r, const EdgeSection& edge) {
    const MeasurementState& s = m_state;
    const double qFactor = s.m_units.Units[eUNIT_DISCHARGE].Factor;
    const double vFactor = s.m_units.Units[eUNIT_VELOCITY].Factor;
    const double lFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    const double velocity = r.m_dMeanRiverVel;
    const bool noVelocity = velocity == kNoValue;
    SectionResultDlgData in;
    in.StationQ = static_cast<float>(r.m_dMidQ * qFactor);
    const double rated = s.m_wizard.StationRatedQ;
    in.PercentRatedQ = rated != 0.0 ? r.m_dMidQ / rated * 100.0 : 0.0;
    in.CoefOfVariation = s.m_stationCV;
    in.AvgVelocity = noVelocity ? static_cast<float>(kNoValue) : static_cast<float>(velocity * vFactor);
    in.AvgDepth = static_cast<float>(lFactor * r.m_dDepth);
    in.FlowAngle = s.m_sectFlowAngle * std::numbers::pi * (1.0 / 180.0);
    in.FlowDirStdDev = r.m_dBoatStepEast;
    in.PrevAccumQ = static_cast<float>((edge.discharge + s.m_accumulatedQ) * qFactor);
    in.StationNumber = s.m_stationNumber;
    in.ValidPings = m_validPings;
    in.DischargeUnit = RecordText(s.m_units.Units[eUNIT_DISCHARGE].Abbreviation);
    in.VelocityUnit = RecordText(s.m_units.Units[eUNIT_VELOCITY].Abbreviation);
    in.LengthUnit = RecordText(s.m_units.Units[eUNIT_LENGTH].Abbreviation);
    in.CreateSectionLocked = s.m_firstEdgePending || s.m_closingEdge || noVelocity ? 1 : 0;
    return in;
}

// A row of the station table, shown as it is added.
S_STATION StationRun::AddStationRow(double distance, double q, double depth, double v, uint16_t goodBins) {
    MeasurementState& s = m_state;
    S_STATION station;
    GetSectionBounds(s, distance, station);
    station.StationQ = q;
    station.StationDistance = distance;
    station.StationDepth = depth;
    station.StationVelocity = v;
    station.GoodBins = goodBins;
    {
        const std::lock_guard lock(m_tableLock);
        s.m_stationTable.push_back(station);
    }
    m_view.StationAdded(station);
    return station;
}

// An accepted vertical (after the starting edge, when it is pending): its rows and records, the
// measurement's running values, and the measurement's end after its last section.
void StationRun::AcceptVertical(const S_DISCHARGE_RESULT& r, const EdgeSection& edge) {
    MeasurementState& s = m_state;
    const double velocity = r.m_dMeanRiverVel;
    const auto goodBins = static_cast<uint16_t>(r.m_sGoodBins);
    if (s.m_stationNumber == s.m_lastStationNumber) s.m_lastSection = 1;
    if (s.m_firstEdgePending)
        AddStationRow(s.m_firstEdge.distance, edge.discharge, s.m_firstEdge.depth, edge.velocity, goodBins);
    const S_STATION vertical = AddStationRow(r.m_dDistance, r.m_dMidQ, r.m_dDepth, velocity, goodBins);
    s.m_prevStationDepth = r.m_dDepth;
    s.m_prevStationQ = r.m_dMidQ;
    s.m_prevStationVelocity = velocity;
    s.m_prevStationDistance = r.m_dDistance;
    s.m_prevStationWidth = r.m_dWidth;
    s.m_madeUp = 0;
    s.m_accumulatedQ = static_cast<float>(edge.discharge + r.m_dMidQ + s.m_accumulatedQ);
    if (s.m_firstEdgePending) BuildFirstEdgeRecord(s, *m_pOwner, m_sender, edge);
    BuildStationRecord(s, *m_pOwner, m_sender, vertical);
    m_view.ShowStatus(StatusLine::kUpper, kSectionSuccessful, kStatusWhite, true);
    m_view.ShowStatus(StatusLine::kLower, kTapNextStation, kStatusWhite, true);
    if (s.m_lastSection) {
        FinishMeasurement();
        EndMeasurement(s, Window());
        m_view.SetStartCaption(u"Start");
        m_view.SetDisplayMenu(false);
    }
}

// The operator's estimate in place of the vertical's measurement: false when it is cancelled.
bool StationRun::MakeUpVertical(const S_DISCHARGE_RESULT& r, const SectionResultDlgData& in, StationEntry& entry,
                                const std::function<void(StationDecision)>& store) {
    MeasurementState& s = m_state;
    const double qFactor = s.m_units.Units[eUNIT_DISCHARGE].Factor;
    const double vFactor = s.m_units.Units[eUNIT_VELOCITY].Factor;
    const double lFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    EstimatedSectionDlgData est;
    est.StationNumber = s.m_stationNumber;
    est.Depth = est.PrevAvgDepth = static_cast<float>(s.m_prevStationDepth * lFactor);
    est.PrevQ = static_cast<float>(s.m_prevStationQ * qFactor);
    est.PrevAvgVelocity = static_cast<float>(s.m_prevStationVelocity * vFactor);
    est.SectionWidth = static_cast<float>(r.m_dWidth * lFactor);
    est.AccumQ = static_cast<float>(s.m_accumulatedQ * qFactor);
    est.FlowAngle = in.FlowAngle;
    est.DischargeFactor = static_cast<float>(qFactor);
    est.VelocityFactor = static_cast<float>(vFactor);
    est.LengthFactor = static_cast<float>(lFactor);
    est.DischargeUnit = in.DischargeUnit;
    est.VelocityUnit = in.VelocityUnit;
    est.LengthUnit = in.LengthUnit;
    EstimatedSectionDlgData out;
    const int estimate = RunStationDialog<CEstimatedSectionDlg>(Window(), est, &out);
    if (estimate != 1) return false;
    const float q = static_cast<float>(out.EstimatedQ / qFactor);
    const double c = out.VelCorFactor;
    const double v = c * s.m_prevStationVelocity;
    const double depth = out.Depth / lFactor;
    entry.madeUpDepth = depth;
    entry.velCorFactor = c;
    store(StationDecision::kMadeUp);
    if (s.m_stationNumber == s.m_lastStationNumber) s.m_lastSection = 1;
    const S_STATION vertical = AddStationRow(r.m_dDistance, q, depth, v, 0);
    s.m_accumulatedQ = q + s.m_accumulatedQ;
    s.m_madeUpQ = q;
    s.m_madeUp = 1;
    s.m_madeUpWidth = r.m_dWidth;
    s.m_madeUpDepth = depth;
    if (s.m_lastSection) FinishMeasurement();
    const SectionCompletion done = SectionCompleted(s, *m_pOwner, m_sender, Window(), v, q, depth, vertical);
    m_view.ShowStatus(StatusLine::kUpper, done.statusLine1, kStatusWhite, true);
    m_view.ShowStatus(StatusLine::kLower, done.statusLine2, kStatusWhite, true);
    if (done.measurementEnded) {
        m_view.SetStartCaption(u"Start");
        m_view.SetDisplayMenu(false);
    }
    return true;
}

void StationRun::CompleteStation(const EdgeSection& edge) {
    MeasurementState& s = m_state;
    s.m_lastSection = 1;
    S_STATION station;
    GetSectionBounds(s, s.m_lastEdge.distance, station);
    station.StationQ = edge.discharge;
    station.StationDistance = s.m_lastEdge.distance;
    station.StationDepth = s.m_lastEdge.depth;
    station.StationVelocity = edge.velocity;
    station.GoodBins = static_cast<uint16_t>(s.m_latestResult.m_sGoodBins);
    {
        const std::lock_guard lock(m_tableLock);
        s.m_stationTable.push_back(station);
    }
    BuildClosingEdgeRecord(s, *m_pOwner, m_sender, edge);
    // The closing edge's settings are the measurement's last: it ends, and its file says so.
    if (const auto measurement = Measurement()) {
        measurement->TakeSettings(Config());
        measurement->End();
        SaveMeasurement(*measurement);
    }
    m_view.ShowStatus(StatusLine::kUpper, kSectionSuccessful, kStatusWhite, true);
    m_view.ShowStatus(StatusLine::kLower, kTapNextStation, kStatusWhite, true);
    EndMeasurement(s, Window());
    m_view.SetStartCaption(u"Start");
    m_view.SetDisplayMenu(false);
    StatusLines(u"Tap 'Start' to begin", kStatusWhite, u"");
}

}  // namespace velmora::pages::station
