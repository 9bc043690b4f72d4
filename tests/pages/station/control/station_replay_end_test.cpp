// Following a replay on fake timers: the Playback page hears "InitPlaybackControls" 5 s after the
// last station event once the file has ended, or at an edge after the end, and not before.
#include "pages/station/control/replay_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::pages::station;
using namespace std::chrono_literals;

namespace {

TEST(ReplayTimer, TheReplayEndsFiveSecondsAfterTheLastStationEvent) {
    // Each row: the events in order ("T" = "SetTabStatus" with the expected count, "E" 5007, "S"
    // 5008, "U" 5009, "D" 18, a number = seconds that pass), and what the Playback page heard.
    struct Case {
        const char* what;
        uint32_t expected;
        std::vector<std::string> events;
        std::vector<uint32_t> heard;
        bool finishedAfter;
    };
    const std::vector<Case> cases = {
        {"every station, then the end", 3, {"S", "1", "S", "U", "S", "D", "4.9"}, {}, true},
        {"every station, then the end", 3, {"S", "1", "S", "U", "S", "D", "5"}, {1}, false},
        {"a station event after the end restarts the wait", 3, {"S", "S", "D", "3", "S", "3", "2"}, {1}, false},
        {"fewer stations than expected", 5, {"S", "S", "D", "5"}, {1}, false},
        {"the one station expected came", 1, {"S", "D", "5"}, {1}, false},
        {"one station expected, none came: 0, and the end stays", 1, {"U", "D", "5"}, {0}, true},
        {"an edge before the end changes nothing", 3, {"S", "E", "5", "5"}, {}, false},
        {"an edge after the end stops the wait", 3, {"S", "D", "E", "10"}, {0}, false},
        {"without the end the timer keeps going", 2, {"S", "S", "5", "5", "5"}, {}, false},
        {"the end alone starts nothing", 2, {"D", "30"}, {}, true},
    };
    for (const auto& c : cases) {
        ui::ScopedFakeTimers clock;
        std::vector<uint32_t> heard;
        CReplayTimer timer([&](uint32_t size1) { heard.push_back(size1); });
        timer.OnTabStatus(c.expected);
        for (const auto& e : c.events) {
            if (e == "S") timer.OnSectionStation();
            else if (e == "U") timer.OnSectionUpdated();
            else if (e == "E") timer.OnSectionEdge();
            else if (e == "D") timer.OnEndOfData();
            else clock.Advance(std::chrono::milliseconds(static_cast<int>(std::stod(e) * 1000)));
        }
        EXPECT_EQ(heard, c.heard) << c.what;
        EXPECT_EQ(timer.ReplayFinished(), c.finishedAfter) << c.what;
    }
}

TEST(ReplayTimer, TabStatusCountsStationsAfresh) {
    ui::ScopedFakeTimers clock;
    std::vector<uint32_t> heard;
    CReplayTimer timer([&](uint32_t size1) { heard.push_back(size1); });
    timer.OnTabStatus(2);
    timer.OnSectionStation();
    timer.OnSectionStation();
    EXPECT_EQ(timer.StationEvents(), 2u);
    timer.OnTabStatus(4);
    EXPECT_EQ(timer.StationEvents(), 0u);
    EXPECT_EQ(timer.ExpectedStations(), 4u);
    timer.OnEndOfData();
    clock.Advance(5s);
    EXPECT_EQ(heard, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(timer.Running());
}

}  // namespace
