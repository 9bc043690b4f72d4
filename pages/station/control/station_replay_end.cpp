#include "pages/station/control/station_replay_end.h"

namespace velmora::pages::station {

CStationReplayEnd::CStationReplayEnd(std::function<void(uint32_t)> initPlaybackControls)
    : m_initPlaybackControls(std::move(initPlaybackControls)) {}

void CStationReplayEnd::OnTabStatus(uint32_t expectedStations) {
    m_ulExpectedStations = expectedStations;
    m_ulStationEvents = 0;
}

void CStationReplayEnd::OnSectionEdge() {
    if (!m_bReplayFinished) return;
    m_bReplayFinished = false;
    m_initPlaybackControls(0);
}

void CStationReplayEnd::OnSectionStation() { ++m_ulStationEvents; }

void CStationReplayEnd::OnEndOfData() {
    if (m_ulStationEvents >= m_ulExpectedStations || m_ulExpectedStations != 1) {
        m_bReplayFinished = false;
        m_initPlaybackControls(1);
        return;
    }
    m_bReplayFinished = true;
    m_initPlaybackControls(0);
}

}  // namespace velmora::pages::station
