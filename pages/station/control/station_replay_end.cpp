#include "pages/station/control/replay_timer.h"

namespace velmora::pages::station {

CReplayTimer::CReplayTimer(std::function<void(uint32_t)> initPlaybackControls)
    : m_initPlaybackControls(std::move(initPlaybackControls)), m_timer([this] { OnTimer(); }) {}

void CReplayTimer::OnTabStatus(uint32_t expectedStations) {
    m_ulExpectedStations = expectedStations;
    m_ulStationEvents = 0;
}

void CReplayTimer::OnSectionEdge() {
    if (!m_bReplayFinished) return;
    m_bReplayFinished = false;
    m_timer.Stop();
    m_initPlaybackControls(0);
}

void CReplayTimer::OnSectionStation() {
    Restart();
    ++m_ulStationEvents;
}

void CReplayTimer::OnSectionUpdated() { Restart(); }

void CReplayTimer::OnEndOfData() { m_bReplayFinished = true; }

void CReplayTimer::Restart() {
    m_timer.Stop();
    m_timer.Start(kReplayTimeout, true);
}

void CReplayTimer::OnTimer() {
    m_timer.Stop();
    if (m_ulStationEvents >= m_ulExpectedStations && m_bReplayFinished) {
        m_bReplayFinished = false;
        m_initPlaybackControls(1);
    } else if (m_bReplayFinished && m_ulExpectedStations == 1) {
        m_initPlaybackControls(0);
    } else if (m_bReplayFinished) {
        m_bReplayFinished = false;
        m_initPlaybackControls(1);
    } else {
        Restart();
    }
}

}  // namespace velmora::pages::station
