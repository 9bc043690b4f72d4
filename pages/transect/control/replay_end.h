// Telling the Playback page that a moving-boat replay is over. The file port reports the end of its
// file as soon as it has read the last bytes, while the device and discharge behaviours are still
// working through what it read: the last results of the file come after the report. The page
// reads the results once, when it hears "InitPlaybackControls", so it is told only once the replay
// has settled: nothing new in the control's arrays (results and ensembles) for kReplaySettle.
//
// GUI thread: the control posts the end of data here; the timer fires on the GUI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/ui/timers.h"

namespace velmora::pages {

// How often the arrays are looked at, and how long they must stay unchanged.
inline constexpr std::chrono::milliseconds kReplayLook{100};
inline constexpr std::chrono::milliseconds kReplaySettle{1000};

class CReplayEnd {
public:
    // What has arrived so far: the messages added to the results array and to the ensembles
    // array (counts that grow while the replay goes on).
    using Progress = std::pair<uint64_t, uint64_t>;

    // `progress` reads the arrays; `announce` sends "InitPlaybackControls" to the Playback page.
    CReplayEnd(std::function<Progress()> progress, std::function<void()> announce, ui::TimerService* service = nullptr);

    // The port reported the end of its file: watch the arrays until the replay has settled. A
    // second report meanwhile starts the watch again (one announcement).
    void OnEndOfData();
    bool Watching() const { return m_timer.IsActive(); }

private:
    void OnLook();

    std::function<Progress()> m_progress;
    std::function<void()> m_announce;
    ui::Timer m_timer;
    Progress m_seen{};
    std::chrono::milliseconds m_quiet{0};
};

}  // namespace velmora::pages
