// The watchdog's status codes as the DataCollection page shows them: the states of the edges and
// the transect, the status lines and the lamp.
#include <algorithm>
#include <iterator>

#include "pages/toolkit/controls/status_indicator.h"
#include "pages/transect/datacollection/datacollection_ids.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "pages/transect/datacollection/transect_flow_internal.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

using namespace datacollection;

}  // namespace

void TransectFlow::OnSetStatus(uint32_t code) { OnSetStatus(WatchdogStatus(code)); }

void TransectFlow::OnSetStatus(WatchdogStatus status) {
    const auto setState = [this](uint32_t state) {
        std::lock_guard lock(m_mutex);
        m_state = state;
    };
    switch (status) {
        case WatchdogStatus::kStartEdge:
            setState(kStartEdge);
            m_view.EnableAbort(true);
            m_view.ShowLamp(kLampGreen, kLampDark);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetProgress(0);
            break;
        case WatchdogStatus::kEndEdge:
            setState(kEndEdge);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetProgress(0);
            break;
        case WatchdogStatus::kCommError:
            m_view.ShowLine(1, Text(kCommunicationError), LineColour::kRed, true);
            m_view.ShowLine(2, {}, LineColour::kWhite, false);
            break;
        case WatchdogStatus::kEnsemblesMissing:
            m_view.ShowLine(1, Text(kMissingEnsembles), LineColour::kRed, true);
            m_view.ShowLine(2, {}, LineColour::kWhite, false);
            break;
        case WatchdogStatus::kAlarm: m_view.ShowLamp(kLampRed, kLampLit); break;
        case WatchdogStatus::kWarning: m_view.ShowLamp(kLampYellow, kLampLit); break;
        case WatchdogStatus::kNormal: m_view.ShowLamp(kLampGreen, kLampLit); break;
        case WatchdogStatus::kAlarmDark: m_view.ShowLamp(kLampRed, kLampDark); break;
        case WatchdogStatus::kWarningDark: m_view.ShowLamp(kLampYellow, kLampDark); break;
        case WatchdogStatus::kShortGap: m_view.ShowLamp(kLampGreen, kLampDark); break;
        case WatchdogStatus::kMoving:
            m_view.ShowLine(1, Text(kInProgress), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kMoveToFarEdge), LineColour::kWhite, true);
            break;
        case WatchdogStatus::kEdgeIncomplete:
            m_view.ShowLine(1, Text(kCollectingEdge), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kHoldPosition), LineColour::kWhite, true);
            break;
        case WatchdogStatus::kStartEdgeDone:
            setState(kInTransect);
            m_view.ShowLine(1, Text(kInProgress), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kMoveToFarEdge), LineColour::kWhite, true);
            m_view.EnableTransectButton(true, false);
            m_view.SetProgress(0);
            Send(kSetTabStatus, TabStatus::kTransectRunning);
            break;
        case WatchdogStatus::kEndEdgeDone:
            setState(kEndEdge);
            m_view.ShowLine(1, Text(kTransectSuccessful), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
            m_view.SetProgress(0);
            m_view.EnableAbort(false);
            StopTransect();
            m_view.EnableTransectButton(true, false);
            break;
        case WatchdogStatus::kBadEdgeEnsemble: {
            uint32_t bad;
            {
                std::lock_guard lock(m_mutex);
                bad = ++m_badData;
            }
            m_view.ShowLine(1, Text(kCollectingEdge), LineColour::kWhite, true);
            m_view.ShowLine(2, text::Format(Text(kBadDataCount), bad), LineColour::kRed, true);
            break;
        }
        case WatchdogStatus::kStartEdgeFailed:
            m_view.ShowLine(1, Text(kNoValidEdge), LineColour::kRed, true);
            m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
            AddNote(text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kNoValidEdge));
            AbandonTransect();
            break;
        case WatchdogStatus::kEndEdgeFailed:
            setState(kInTransect);
            m_view.ShowLine(1, Text(kNoValidMeasurement), LineColour::kYellow, true);
            m_view.ShowLine(2, Text(kStopForNewEdge), LineColour::kYellow, true);
            m_view.SetProgress(0);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetTransectButton(Text(kTransectStop));
            m_view.EnableTransectButton(true, true);
            break;
        case WatchdogStatus::kFlash: m_view.FlashLamp(100); break;
        case WatchdogStatus::kEdgeProgress: m_view.StepProgress(); break;
        case WatchdogStatus::kAborted:
            ShowIdleLines(true);
            m_view.SetProgress(0);
            AbandonTransect();
            break;
        default: break;
    }
    // The lines of a running transect never hide that its raw data are no longer recorded.
    constexpr WatchdogStatus kRunningLines[] = {WatchdogStatus::kMoving, WatchdogStatus::kEdgeIncomplete,
                                                WatchdogStatus::kStartEdgeDone, WatchdogStatus::kBadEdgeEnsemble,
                                                WatchdogStatus::kEndEdgeFailed};
    if (std::find(std::begin(kRunningLines), std::end(kRunningLines), status) != std::end(kRunningLines) &&
        RawFileWriteFailed())
        ShowRecordingStopped();
}

}  // namespace velmora::pages