// Following a replay: the end of the file comes after the events of every ensemble of the file,
// and the Playback page hears "InitPlaybackControls" then, at once, with what the stations say.
#include "pages/station/control/station_replay_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::pages::station;

namespace {

TEST(StationReplayEnd, TheEndOfTheFileEndsTheReplayWithWhatTheStationsSay) {
    // Each row: the events in order ("E" 5007, "S" 5008, "D" 18), the station count the page
    // expects, and what the Playback page heard.
    struct Case {
        const char* what;
        uint32_t expected;
        std::string events;
        std::vector<uint32_t> heard;
        bool finishedAfter;
    };
    const std::vector<Case> cases = {
        {"every station, then the end", 3, "SSSD", {1}, false},
        {"nothing before the end", 3, "S", {}, false},
        {"fewer stations than expected", 5, "SSD", {1}, false},
        {"the one station expected came", 1, "SD", {1}, false},
        {"one station expected, none came: 0, and the end stays", 1, "D", {0}, true},
        {"then an edge: 0 again", 1, "DE", {0, 0}, false},
        {"an edge before the end changes nothing", 3, "SESD", {1}, false},
        {"a file without any station ends all the same", 2, "D", {1}, false},
        {"a second replay is told again", 2, "SSDSSD", {1, 1}, false},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> heard;
        CStationReplayEnd replay([&](uint32_t size1) { heard.push_back(size1); });
        replay.OnTabStatus(c.expected);
        for (const char e : c.events) {
            if (e == 'S') replay.OnSectionStation();
            else if (e == 'E') replay.OnSectionEdge();
            else if (e == 'D') replay.OnEndOfData();
        }
        EXPECT_EQ(heard, c.heard) << c.what;
        EXPECT_EQ(replay.ReplayFinished(), c.finishedAfter) << c.what;
    }
}

TEST(StationReplayEnd, TabStatusCountsStationsAfresh) {
    std::vector<uint32_t> heard;
    CStationReplayEnd replay([&](uint32_t size1) { heard.push_back(size1); });
    replay.OnTabStatus(2);
    replay.OnSectionStation();
    replay.OnSectionStation();
    EXPECT_EQ(replay.StationEvents(), 2u);
    replay.OnTabStatus(1);
    EXPECT_EQ(replay.StationEvents(), 0u);
    EXPECT_EQ(replay.ExpectedStations(), 1u);
    replay.OnEndOfData();
    EXPECT_EQ(heard, (std::vector<uint32_t>{0}));
}

}  // namespace
