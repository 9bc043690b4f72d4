// The start of a vertical: the checks, the acquisition settings, the station dialog, the previous
// station's recalculation, the distance table and the station's keys, the closing edge's hand-off
// and the station's threads.
#include <cmath>
#include <memory>

#include "pages/station/dialogs/station_dlg.h"
#include "framework/configxml/config_keys.h"
#include "pages/station/flow/edge_measurement.h"
#include "pages/station/flow/recalc_previous.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/run/run_dialog.h"
#include "pages/station/run/station_run.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

float Entry(const std::vector<float>& table, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0.0f;
}

void SetEntry(std::vector<float>& table, int32_t i, float value) {
    if (i < 0) return;
    if (static_cast<size_t>(i) >= table.size()) table.resize(static_cast<size_t>(i) + 1, 0.0f);
    table[static_cast<size_t>(i)] = value;
}

std::u16string Three(double value) { return text::Format(u"%.03lf", value); }

}  // namespace

void StationRun::OnNextStation() {
    if (m_state.m_stationNumber == 0) {
        const EdgeOutcome edge = EdgeMeasurement(m_state, m_pOwner, m_sender, Window(), 0, m_freeSpace);
        if (edge.buttonCaption) m_view.SetStartCaption(*edge.buttonCaption);
        // The measurement begins with its starting edge: its number, its files, its own file.
        if (edge.answer == 1 && m_state.m_stationNumber == 1 && !BeginMeasurement()) return;
        TellUnderWay();
        if (edge.answer == 1) StartStation();
    } else if (m_state.m_stationNumber == m_state.m_lastStationNumber) {
        if (RefuseClosingEdge()) return;
        const EdgeOutcome edge = EdgeMeasurement(m_state, m_pOwner, m_sender, Window(), 1, m_freeSpace);
        if (edge.buttonCaption) m_view.SetStartCaption(*edge.buttonCaption);
    } else {
        StartStation();
    }
}

StationRun::BeforeVertical StationRun::TakeBeforeVertical() const {
    const MeasurementState& s = m_state;
    BeforeVertical before{s.m_distanceTable, s.m_prevDistance, s.m_currentDistance, s.m_nextDistance,
                          s.m_sectFlowAngle, s.m_firstEdge.flowAngle, s.m_lastEdge.flowAngle, {}, std::nullopt, 0};
    std::lock_guard lock(m_lock);
    before.latestResult = s.m_latestResult;
    return before;
}

void StationRun::GiveBack(const BeforeVertical& before) {
    MeasurementState& s = m_state;
    s.m_distanceTable = before.distanceTable;
    s.m_prevDistance = before.prevDistance;
    s.m_currentDistance = before.currentDistance;
    s.m_nextDistance = before.nextDistance;
    s.m_sectFlowAngle = before.sectFlowAngle;
    s.m_firstEdge.flowAngle = before.firstEdgeFlowAngle;
    s.m_lastEdge.flowAngle = before.lastEdgeFlowAngle;
    {
        std::lock_guard lock(m_lock);
        s.m_latestResult = before.latestResult;
    }
    if (before.previousStation && m_pOwner)
        RestorePreviousStation(s, *m_pOwner, m_sender, *before.previousStation, before.previousNumber);
}

void StationRun::StartStation() {
    ConfigXml config = Config();
    if (!config.Valid()) return;
    if (!CheckConfigurationLoaded(config, Window())) return;
    if (!CheckFreeSpace(m_state.m_dataFolder, config, Window(), m_freeSpace)) return;
    // The previous station's threads have ended (its processing may be finishing its last step).
    JoinThreads(true);
    BeforeVertical before = TakeBeforeVertical();

    MeasurementState& s = m_state;
    const double lengthFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    if (const auto v = config.Integer(keys::kDischarge, keys::kSectionSampleTime)) m_sampleTime = *v;
    if (const auto v = config.Integer(keys::kDischarge, keys::kNmbPingsPercent)) m_pingPercentage = *v;
    if (const auto v = config.Integer(keys::kDischarge, keys::kShorePingsAvg))
        m_expectedPings = s.m_wizard.LowNoise ? *v / 2 : *v;
    m_view.SetProgress(0, m_expectedPings);
    m_validPings = 0;
    {
        std::lock_guard lock(m_lock);
        m_abortRequest = 0;
    }
    if (s.m_stationNumber == 0) s.m_accumulatedQ = 0.0f;
    const int32_t n = ++s.m_stationNumber;

    if (const auto type = config.Integer(keys::kSiteConfiguration, keys::kMeasurementType))
        s.m_measurementType = static_cast<uint32_t>(*type);
    const float spacing = static_cast<float>(config.Number(keys::kSiteConfiguration, keys::kSpacingDistance).value_or(0.0));
    const bool open = s.m_measurementType == 0;
    auto& table = s.m_distanceTable;

    const StationDlgData in = StationDialogInput(config, n, open, spacing);

    StationDlgData out;
    int result = RunStationDialog<CStationDlg>(DialogOwner(), in, &out);
    out.StationDistances = {};

    if (result == 1) {
        s.m_wizard.TransducerDepth = static_cast<float>(out.TransducerDepth / lengthFactor);
        s.m_recalc = out.RecalcPrevious;
        if (s.m_recalc && n >= 3) {
            // The previous station's section reaches this station: a take that is not kept gives it back.
            const double width = std::fabs(Entry(table, n - 3) - out.Distance / lengthFactor) / 2.0;
            const PreviousStation previous = KeepPreviousStation(s);
            if (RecalcPreviousStation(s, *m_pOwner, m_sender, Window(), width, n - 1)) {
                before.previousStation = previous;
                before.previousNumber = n - 1;
            } else {
                result = 2;
            }
        }
        s.m_recalc = 0;
    }

    if (result == kStationEdge) {
        MeasureEdgeInstead(out, n);
        return;
    }
    if (result != 1) {
        s.m_stationNumber = n - 1;
        // The measurement goes on: the button says what it does, as the status line does.
        m_view.SetStartCaption(u"Next Stn");
        StatusLines(u"Tap 'Next Stn' to continue", kStatusWhite, u"");
        return;
    }

    Send(kResetTransect);
    m_view.ShowStatus(StatusLine::kUpper, s.m_programmed ? u"Initializing..." : u"Programming instrument...",
                      kStatusWhite, true);
    m_view.ShowStatus(StatusLine::kLower, u"(Please wait)", kStatusWhite, true);
    m_view.EnableButtons(false, true);

    WriteStationSettings(config, out, n, open, spacing);

    if (n == s.m_lastStationNumber) {
        const EdgeOutcome edge = EdgeMeasurement(s, m_pOwner, m_sender, Window(), 1, m_freeSpace);
        if (edge.answer == 0) {
            // The last station is not taken: nothing of its start stays.
            GiveBack(before);
            s.m_stationNumber = n - 1;
            m_view.EnableButtons(true, false);
            StatusLines(u"Tap 'Next Stn' to continue", kStatusWhite, u"");
            return;
        }
        s.m_closingEdge = 1;
    }

    LaunchVertical(std::move(before));
}

// The station dialog's record for station n: the site's distances and edges, and the distance
// table as it stands (an open measurement proposes the station's distance from the spacing).
StationDlgData StationRun::StationDialogInput(const ConfigXml& config, int32_t n, bool open, float spacing) {
    MeasurementState& s = m_state;
    const double lengthFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    auto& table = s.m_distanceTable;
    StationDlgData in;
    if (open) {
        ReadSiteConfiguration(s, config);
        if (n > 2) {
            SetEntry(table, n, s.m_distancesIncreasing ? Entry(table, n - 1) + spacing : Entry(table, n - 1) - spacing);
        } else if (n == 2) {
            SetEntry(table, 1, 0.0f);
            SetEntry(table, 2, 0.0f);
        }
        in.LastStation = -1;
    } else {
        in.LastStation = s.m_lastStationNumber;
    }
    in.StationNumber = n;
    const auto site = [&](std::u16string_view key) {
        return static_cast<float>(config.Number(keys::kSiteConfiguration, key).value_or(0.0));
    };
    in.LeftEdgeDistance = site(keys::kLeftEdgeDistance);
    in.RightEdgeDistance = site(keys::kRightEdgeDistance);
    in.LeftDistance = site(keys::kLeftDistance);
    in.RightDistance = site(keys::kRightDistance);
    if (config.Text(keys::kSiteConfiguration, keys::kIPOnLeftBank).value_or(u"") == u"YES") {
        if (n == 2) {
            s.m_beginLeft = 1;
            s.m_distancesIncreasing = in.LeftEdgeDistance < in.LeftDistance;
        }
        s.m_ipRight = 0;
    } else {
        if (n == 2) {
            s.m_beginLeft = 0;
            s.m_distancesIncreasing = in.RightEdgeDistance < in.RightDistance;
        }
        s.m_ipRight = 1;
    }
    in.SampleTime = m_sampleTime;
    in.IPOnLeftBank = static_cast<int32_t>(s.m_beginLeft);
    in.DistanceIncreasing = static_cast<int32_t>(s.m_distancesIncreasing);
    in.TransducerDepth = s.m_wizard.TransducerDepth;
    if (n == 2) s.m_ice = 0;
    in.SetTransducerDepth = static_cast<int32_t>(s.m_ice);
    in.LengthUnit = RecordText(s.m_units.Units[eUNIT_LENGTH].Abbreviation);
    in.LengthFactor = lengthFactor;
    in.SectFlowAngle = s.m_wizard.MeasurementAngle;
    // The dialog reads the table while it is open; it is not changed meanwhile.
    in.StationDistances = table;
    return in;
}

// The dialog asked for the closing edge in place of a station: the edge is measured now; declined,
// the measurement stands as it was.
bool StationRun::RefuseClosingEdge() {
    if (m_state.m_stationNumber >= 2) return false;
    // The edges take their velocity from the verticals beside them: a measurement without one has
    // no discharge to close. The page says where the measurement stands while the operator reads why.
    m_view.SetStartCaption(u"Next Stn");
    StatusLines(u"Tap 'Next Stn' to continue", kStatusWhite, u"");
    ui::MessageBox(Window(),
                   u"This measurement has no vertical yet: its closing edge needs one beside it.\nMeasure a vertical "
                   u"first, or end the measurement with Tools > Abort Measurement.",
                   u"Closing Edge", ui::MB_OK | ui::MB_ICONINFORMATION);
    return true;
}

void StationRun::MeasureEdgeInstead(const StationDlgData& out, int32_t n) {
    MeasurementState& s = m_state;
    s.m_stationNumber = n - 1;
    if (RefuseClosingEdge()) return;
    const double lengthFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    const float keptPrevious = s.m_prevDistance;
    const int32_t keptLast = s.m_lastStationNumber;
    s.m_prevDistance = static_cast<float>(out.PrevDistance / lengthFactor);
    s.m_lastStationNumber = s.m_stationNumber;
    const EdgeOutcome edge = EdgeMeasurement(s, m_pOwner, m_sender, Window(), 1, m_freeSpace);
    if (edge.answer == 1) {
        s.m_closingEdge = 1;
        ++m_station;
        StartProcessing();
    } else {
        s.m_prevDistance = keptPrevious;
        s.m_lastStationNumber = keptLast;
        StatusLines(u"Tap 'Next Stn' to continue", kStatusWhite, u"");
    }
}

// What the dialog gave becomes the station's: the measurement's distances and flow angle, the
// distance table and the wizard's record, and the configuration's keys for the station.
void StationRun::WriteStationSettings(ConfigXml& config, const StationDlgData& out, int32_t n, bool open,
                                      float spacing) {
    MeasurementState& s = m_state;
    const double lengthFactor = s.m_units.Units[eUNIT_LENGTH].Factor;
    auto& table = s.m_distanceTable;
    if (n == 2) s.m_distancesIncreasing = static_cast<uint32_t>(out.DistanceIncreasing);
    s.m_ice = static_cast<uint32_t>(out.SetTransducerDepth);
    s.m_prevDistance = static_cast<float>(out.PrevDistance / lengthFactor);
    s.m_currentDistance = static_cast<float>(out.Distance / lengthFactor);
    s.m_nextDistance = static_cast<float>(out.NextDistance / lengthFactor);
    s.m_lastStationNumber = out.LastStation;
    s.m_sectFlowAngle = AsRecorded(out.SectFlowAngle);
    if (n == 2) s.m_firstEdge.flowAngle = s.m_sectFlowAngle;
    s.m_lastEdge.flowAngle = s.m_sectFlowAngle;
    const bool increasing = s.m_distancesIncreasing != 0;
    const bool left = s.m_beginLeft != 0;

    int32_t own = -1;  // this station's entry of the distance table
    bool written = true;
    const auto set = [&](std::u16string_view section, std::u16string_view key, std::u16string_view value) {
        written &= config.SetText(section, key, value);
    };
    if (open) {
        if (n == 2) {
            const bool ipLeft = (left && increasing) || (!left && !increasing);
            set(keys::kSiteConfiguration, keys::kIPOnLeftBank, ipLeft ? u"YES" : u"NO");
            s.m_wizard.IPOnLeftBank = ipLeft ? 1 : 0;
        }
        own = n - 1;
        SetEntry(table, own, s.m_currentDistance);
        const float d = std::fabs(s.m_nextDistance - s.m_currentDistance);
        SetEntry(table, n, increasing ? s.m_currentDistance + d : s.m_currentDistance - d);
    }
    set(keys::kDischarge, keys::kPrevSectionDistance, Three(s.m_prevDistance));
    set(keys::kDischarge, keys::kNextSectionDistance, Three(s.m_nextDistance));
    set(keys::kDischarge, keys::kStnInsertDetected, Three(-1.0));
    set(keys::kDischarge, keys::kSectionDistance, Three(s.m_currentDistance));
    set(keys::kSiteConfiguration, keys::kSectFlowAngle, Three(s.m_sectFlowAngle));
    // The starting edge takes the first vertical's flow angle: its key says so for a replay, which
    // has nothing else to take it from (the edge's own measurement wrote it before it was known).
    if (n == 2) set(keys::kSiteConfiguration, left ? keys::kLeftEdgeFlowAngle : keys::kRightEdgeFlowAngle, Three(s.m_sectFlowAngle));

    S_WIZARD_DATA& w = s.m_wizard;
    if (open) {
        w.SpacingDistance = spacing;
        set(keys::kSiteConfiguration, keys::kSpacingDistance, Three(spacing));
        const auto site = [&](float& field, std::u16string_view key, float value) {
            field = value;
            set(keys::kSiteConfiguration, key, Three(value));
        };
        if (n == 2) {
            s.m_ipRight = (left && !increasing) || (!left && increasing);
            const float beyond = increasing ? s.m_nextDistance + spacing : s.m_nextDistance - spacing;
            if (left) {
                site(w.LeftDistance, keys::kLeftDistance, s.m_currentDistance);
                site(w.RightDistance, keys::kRightDistance, s.m_nextDistance);
                site(w.RightEdgeDistance, keys::kRightEdgeDistance, beyond);
            } else {
                site(w.RightDistance, keys::kRightDistance, s.m_currentDistance);
                site(w.LeftDistance, keys::kLeftDistance, s.m_nextDistance);
                site(w.LeftEdgeDistance, keys::kLeftEdgeDistance, beyond);
            }
        } else if (n >= 3 && n != s.m_lastStationNumber) {
            w.SpacingDistance = spacing;
            set(keys::kDischarge, keys::kSpacingDistance, Three(spacing));
            if (left) site(w.RightDistance, keys::kRightDistance, s.m_nextDistance);
            else site(w.LeftDistance, keys::kLeftDistance, s.m_nextDistance);
        }
        if (m_pOwner) m_pOwner->Broadcast(kWizardData, 4, PageData(&w), m_sender);
    } else {
        const bool leftSmaller = w.LeftDistance < w.RightDistance;
        own = (left && leftSmaller) || (!left && !leftSmaller) ? n - 1 : s.m_lastStationNumber - n;
        SetEntry(table, own, s.m_currentDistance);
    }
    set(keys::kDischarge, keys::kEdgeMeasurement, u"NO");
    s.m_velocitySamples.clear();
    const std::u16string_view top = s.m_ice ? u"2" : w.FlowType == 3 ? u"3" : u"0";
    const std::u16string_view bottom = s.m_ice ? u"2" : w.FlowType == 3 ? u"2" : u"0";
    set(keys::kDischarge, keys::kTopDischargeEstimate, top);
    set(keys::kDischarge, keys::kBottomDischargeEstimate, bottom);
    if (!written) ReportNotWritten(u"The station's settings", Window());
    s.m_firstEdgePending = n == 2 ? 1 : 0;
    s.m_closingEdge = 0;
}

// The vertical starts: the tab's status and the memory made ready, then the acquisition and its
// timer on their threads.
void StationRun::LaunchVertical(BeforeVertical before) {
    Send(kSetTabStatus, TabStatus::kRunStarting);
    m_view.SetDisplayMenu(true);
    Send(kClearMemory);
    // The measurement's first vertical: the History page shows its rows from here on.
    if (const auto measurement = Measurement(); measurement && !measurement->HistoryOwned()) {
        Send(kClearHistory);
        measurement->MarkHistoryOwned();
        AnnounceMeasurement();
    }
    {
        std::lock_guard lock(m_lock);
        m_end = 0;
        m_collecting = 0;
    }
    m_beforeVertical = std::move(before);
    // A block refused in this vertical is told again, whatever was told of the vertical before it.
    m_writeFailedPath.clear();
    m_writeError = 0;
    const uint64_t station = ++m_station;
    m_tick.Reset();
    m_acquiring = true;
    Launch(m_acquisition, [this, station] {
        AcquisitionThread(station);
        m_acquiring = false;
    });
    Launch(m_timer, [this, station] { AcquisitionTimerThread(station); });
}

}  // namespace velmora::pages::station
