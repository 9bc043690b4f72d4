// Following the replay of a section-by-section measurement file. While the file port replays, the
// section discharge behaviour reports each station (event 5008) and each update (5009) and an edge
// (5007); the Playback page gives the number of stations it expects with "SetTabStatus". The end of
// the file (event 18) comes after the events of every ensemble of the file, and the Playback page
// is told then ("InitPlaybackControls"): with 1 when every station expected came (or more than one
// was expected), with 0 when the one station expected did not come (the end then stays noted, and
// an edge later tells the page 0 again).
//
// GUI thread: the control posts the events here in the order they come.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora::pages::station {

class CStationReplayEnd {
public:
    // `initPlaybackControls(size1)` sends "InitPlaybackControls" with size1 to the Playback page.
    explicit CStationReplayEnd(std::function<void(uint32_t)> initPlaybackControls);

    void OnTabStatus(uint32_t expectedStations);  // "SetTabStatus": its size2
    void OnSectionEdge();                         // 5007
    void OnSectionStation();                      // 5008
    void OnEndOfData();                           // 18

    bool ReplayFinished() const { return m_bReplayFinished; }
    uint32_t StationEvents() const { return m_ulStationEvents; }
    uint32_t ExpectedStations() const { return m_ulExpectedStations; }

private:
    std::function<void(uint32_t)> m_initPlaybackControls;
    bool m_bReplayFinished = false;
    uint32_t m_ulStationEvents = 0;
    uint32_t m_ulExpectedStations = 0;
};

}  // namespace velmora::pages::station
