// The end of a moving-boat replay on fake timers: the Playback page hears "InitPlaybackControls"
// once, after the file's end was reported and the replay's arrays have stopped growing for the
// settle time, however long the behaviours take to work through what the port read.
#include "pages/transect/control/replay_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::pages;

namespace {

TEST(ReplayEnd, ThePageHearsOfTheEndOnceTheReplaysResultsHaveStopped) {
    // Each row: the events in order ("D" the port's end of data, "R" a new result, "E" a new
    // ensemble, a number = milliseconds that pass), and the announcements heard after each number.
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::vector<int> heard;
    };
    const std::vector<Case> cases = {
        {"nothing comes after the end", {"D", "900", "100", "5000"}, {0, 1, 1}},
        {"results come after the end", {"D", "R", "500", "R", "500", "R", "1000", "100"}, {0, 0, 0, 1}},
        {"an ensemble not yet taken keeps the page waiting", {"D", "800", "E", "800", "R", "900", "200"},
         {0, 0, 0, 1}},
        {"no end, no announcement", {"R", "5000", "R", "5000"}, {0, 0}},
        {"a second end while watching: one announcement", {"D", "600", "D", "600", "500", "3000"}, {0, 0, 1, 1}},
        {"a replay after the announced one is announced again", {"D", "1000", "D", "R", "1000", "100"}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        ui::ScopedFakeTimers clock;
        CReplayEnd::Progress arrived{};
        int heard = 0;
        std::vector<int> seen;
        CReplayEnd watch([&] { return arrived; }, [&] { ++heard; });
        for (const std::string& e : c.events) {
            if (e == "D") watch.OnEndOfData();
            else if (e == "R") ++arrived.first;
            else if (e == "E") ++arrived.second;
            else {
                clock.Advance(std::chrono::milliseconds(std::stoi(e)));
                seen.push_back(heard);
            }
        }
        EXPECT_EQ(seen, c.heard) << c.what;
    }
}

}  // namespace
