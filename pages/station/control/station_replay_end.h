// Following the replay of a section-by-section measurement file. While the file port replays, the
// section discharge behaviour reports each station (event 5008) and each update (5009), and the
// end of the file arrives as event 18; the Playback page is told the replay is over
// ("InitPlaybackControls") once 5 s have passed without a station event after the end of the file
// (or at an edge, 5007, after it). The Playback page gives the number of stations it expects with
// "SetTabStatus".
//
// GUI thread: the control posts the events here in the order they come.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/ui/timers.h"

namespace velmora::pages::station {

inline constexpr std::chrono::milliseconds kReplayTimeout{5000};

class CReplayTimer {
public:
    // `initPlaybackControls(size1)` sends "InitPlaybackControls" with size1 to the Playback page.
    explicit CReplayTimer(std::function<void(uint32_t)> initPlaybackControls);

    void OnTabStatus(uint32_t expectedStations);  // "SetTabStatus": its size2
    void OnSectionEdge();                         // 5007
    void OnSectionStation();                      // 5008
    void OnSectionUpdated();                      // 5009
    void OnEndOfData();                           // 18

    bool ReplayFinished() const { return m_bReplayFinished; }
    uint32_t StationEvents() const { return m_ulStationEvents; }
    uint32_t ExpectedStations() const { return m_ulExpectedStations; }
    bool Running() const { return m_timer.IsActive(); }

private:
    void Restart();
    void OnTimer();

    std::function<void(uint32_t)> m_initPlaybackControls;
    ui::Timer m_timer;  // the replay timer, id 1 of the control window
    bool m_bReplayFinished = false;
    uint32_t m_ulStationEvents = 0;
    uint32_t m_ulExpectedStations = 0;
};

}  // namespace velmora::pages::station
