// The watchdog's status codes as the DataCollection page shows them: the states of the edges and
// the transect, the status lines and the lamp.
//
// A code moves the page on only from the state it follows (the start edge begins after a confirmed
// start, the end edge after a confirmed stop, and so on), and a running transect's lines show only
// in the state they describe: a code that comes late, after the transect was stopped, abandoned or
// reset (a reconnect, an abort), changes nothing, whatever order the codes and the operator's taps
// reach the page in. After a failed end edge its lines stay until the operator taps Transect Stop
// again, while the watchdog goes on sending a status for every ensemble.
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "pages/transect/datacollection/transect_flow_internal.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

using namespace datacollection;

}  // namespace

void TransectFlow::OnSetStatus(uint32_t code) { OnSetStatus(WatchdogStatus(code)); }

void TransectFlow::OnSetStatus(WatchdogStatus status) {
    switch (status) {
        case WatchdogStatus::kStartEdge: OnStartEdge(); break;
        case WatchdogStatus::kEndEdge: OnEndEdge(); break;
        case WatchdogStatus::kCommError:
        case WatchdogStatus::kNoResult:
        case WatchdogStatus::kEnsemblesMissing: {
            const uint32_t text = status == WatchdogStatus::kCommError  ? kCommunicationError
                                  : status == WatchdogStatus::kNoResult ? kNoResultOfEnsembles
                                                                        : kMissingEnsembles;
            ChangePanel([&](TransectPanel& p) {
                if (!AliveLocked()) return false;
                p.lines[0] = Line(text, LineColour::kRed, true);
                p.lines[1] = {};
                return true;
            });
            break;
        }
        case WatchdogStatus::kAlarm: m_view.ShowLamp(kLampRed, kLampLit); break;
        case WatchdogStatus::kWarning: m_view.ShowLamp(kLampYellow, kLampLit); break;
        case WatchdogStatus::kNormal: m_view.ShowLamp(kLampGreen, kLampLit); break;
        case WatchdogStatus::kAlarmDark: m_view.ShowLamp(kLampRed, kLampDark); break;
        case WatchdogStatus::kWarningDark: m_view.ShowLamp(kLampYellow, kLampDark); break;
        case WatchdogStatus::kShortGap: m_view.ShowLamp(kLampGreen, kLampDark); break;
        case WatchdogStatus::kMoving:
            // Moving across: not while a stop is being confirmed or the end edge collected, and not
            // over a failed end edge's lines.
            ChangePanel([&](TransectPanel& p) {
                if (m_state != kInTransect || m_running == 0 || m_endEdgeFailed) return false;
                SetRunningLines(p, Line(kInProgress, LineColour::kWhite, true),
                                Line(kMoveToFarEdge, LineColour::kWhite, true));
                return true;
            });
            break;
        case WatchdogStatus::kEdgeIncomplete:
            ChangePanel([&](TransectPanel& p) {
                if (m_state != kStartEdge && m_state != kEndEdge) return false;
                SetRunningLines(p, Line(kCollectingEdge, LineColour::kWhite, true),
                                Line(kHoldPosition, LineColour::kWhite, true));
                return true;
            });
            break;
        case WatchdogStatus::kStartEdgeDone: OnStartEdgeDone(); break;
        case WatchdogStatus::kEndEdgeDone: OnEndEdgeDone(); break;
        case WatchdogStatus::kBadEdgeEnsemble:
            ChangePanel([&](TransectPanel& p) {
                if (m_state != kStartEdge && m_state != kEndEdge) return false;
                const uint32_t bad = ++m_badData;
                SetRunningLines(p, Line(kCollectingEdge, LineColour::kWhite, true),
                                {text::Format(Text(kBadDataCount), bad), LineColour::kRed, true});
                return true;
            });
            break;
        case WatchdogStatus::kStartEdgeFailed: OnStartEdgeFailed(); break;
        case WatchdogStatus::kEndEdgeFailed: OnEndEdgeFailed(); break;
        case WatchdogStatus::kFlash: m_view.FlashLamp(100); break;
        case WatchdogStatus::kEdgeProgress:
            if (const uint32_t state = State(); state == kStartEdge || state == kEndEdge) m_view.StepProgress();
            break;
        case WatchdogStatus::kAborted:
            if (Alive()) AbandonTransect(IdleLines());
            break;
        default: break;
    }
}

void TransectFlow::OnStartEdge() {
    bool taken = false;  // a late code is not
    {
        std::lock_guard lock(m_mutex);
        // The start edge follows a confirmed start.
        taken = m_state == kIdle && m_running != 0;
        if (taken) {
            m_state = kStartEdge;
            m_badData = 0;
        }
    }
    if (!taken) return;
    m_view.EnableAbort(true);
    m_view.ShowLamp(kLampGreen, kLampDark);
    m_view.SetProgress(0);
}

void TransectFlow::OnEndEdge() {
    bool taken = false;  // a late code is not
    {
        std::lock_guard lock(m_mutex);
        // The end edge follows a confirmed stop.
        taken = m_state == kInTransect && m_running == 0;
        if (taken) {
            m_state = kEndEdge;
            m_badData = 0;
        }
    }
    if (taken) m_view.SetProgress(0);
}

void TransectFlow::OnStartEdgeDone() {
    bool taken = false;  // a late code is not
    ChangePanel([&](TransectPanel& p) {
        if (m_state != kStartEdge) return false;
        m_state = kInTransect;
        m_endEdgeFailed = false;
        SetRunningLines(p, Line(kInProgress, LineColour::kWhite, true),
                        Line(kMoveToFarEdge, LineColour::kWhite, true));
        p.buttonEnabled = true;
        taken = true;
        return true;
    });
    if (!taken) return;
    m_view.SetProgress(0);
    Send(kSetTabStatus, TabStatus::kTransectRunning);
}

void TransectFlow::OnEndEdgeDone() {
    {
        std::lock_guard lock(m_mutex);
        if (m_state != kEndEdge) return;  // a late code
    }
    m_view.SetProgress(0);
    m_view.EnableAbort(false);
    // The lines say how the transect ended once the stop knows it: a storage error the stop tells
    // stays on them (it was put there before its box opened).
    const bool stored = StopTransect();
    ChangePanel([&](TransectPanel& p) {
        if (stored) {
            // A transect whose raw data stopped reaching its file ends as usual, but not as a success.
            p.lines[0] = m_rawWriteFailed ? Line(kRawNotRecorded, LineColour::kRed, true)
                                          : Line(kTransectSuccessful, LineColour::kWhite, true);
            p.lines[1] = Line(kTapToBegin, LineColour::kWhite, true);
        }
        p.buttonEnabled = true;
        return true;
    });
}

void TransectFlow::OnStartEdgeFailed() {
    if (State() != kStartEdge) return;  // a late code
    AddNote(text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kNoValidEdge));
    AbandonTransect(RestLines{Line(kNoValidEdge, LineColour::kRed, true), Line(kTapToBegin, LineColour::kWhite, true)});
}

void TransectFlow::OnEndEdgeFailed() {
    bool taken = false;  // a late code is not
    // Back to moving across: the lines say so until the operator taps Transect Stop again.
    ChangePanel([&](TransectPanel& p) {
        if (m_state != kEndEdge) return false;
        m_state = kInTransect;
        m_running = 1;
        m_badData = 0;
        m_endEdgeFailed = true;
        SetRunningLines(p, Line(kNoValidMeasurement, LineColour::kYellow, true),
                        Line(kStopForNewEdge, LineColour::kYellow, true));
        p.button = Text(kTransectStop);
        p.buttonEnabled = true;
        ++p.checkClears;
        taken = true;
        return true;
    });
    if (taken) m_view.SetProgress(0);
}

PanelLine TransectFlow::Line(uint32_t id, LineColour colour, bool bold) const { return {Text(id), colour, bold}; }

void TransectFlow::SetRunningLines(TransectPanel& panel, PanelLine first, PanelLine second) const {
    // The lines of a running transect never hide that its raw data are no longer recorded.
    if (m_rawWriteFailed) {
        panel.lines[0] = {Text(kRawNotRecorded), LineColour::kRed, true};
        panel.lines[1] = {Text(kEndTheTransect), LineColour::kWhite, true};
        return;
    }
    panel.lines[0] = std::move(first);
    panel.lines[1] = std::move(second);
}

}  // namespace velmora::pages
