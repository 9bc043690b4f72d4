// The section-by-section watchdog, step by step as the worker and the results drive it: the grades
// of a silence, the alarm that comes back at every doubling and never asks, and a result's flash.
#include "pages/station/control/station_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::station;

namespace {

class Sink : public IWatchdogSink {
public:
    void SendStatus(WatchdogStatus code) override { heard.push_back(std::to_string(uint32_t(code))); }
    void PlaySound(std::u16string_view name) override { heard.push_back(std::string(name.begin(), name.end())); }
    void Beep() override { heard.push_back("beep"); }
    bool AskAbortTransect(int32_t) override {
        heard.push_back("asked");
        return true;
    }
    bool EnsemblesCameWithoutResult() override { return ensemblesCame; }
    std::vector<std::string> Take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
    bool ensemblesCame = false;  // the instrument's ensembles came, and no result of them
};

TEST(StationWatchdog, ASilenceIsGradedAndTheAlarmComesBackAtEveryDoubling) {
    Sink sink;
    CStationWatchdog watchdog(sink);
    watchdog.SetLostEnsembleLimit(10);
    watchdog.SetRunStatus(RunStatus::kWatching);
    // Step m runs with m intervals missed before it.
    std::vector<std::vector<std::string>> steps;
    for (int m = 0; m <= 81; ++m) {
        watchdog.CheckReception();
        steps.push_back(sink.Take());
    }
    const std::vector<std::string> none, gap = {"12", "Quietest"}, missing = {"5", "Online"},
                                         warn = {"8", "5", "Online"}, alarm = {"7", "4", "Alarm1"};
    struct Row {
        int from, to;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {0, 1, none},     {2, 5, gap},          {6, 6, warn},    {7, 9, missing}, {10, 10, alarm},
        {11, 11, warn},   {12, 19, missing},    {20, 20, alarm}, {21, 21, warn},  {22, 39, missing},
        {40, 40, alarm},  {41, 41, warn},       {42, 79, missing}, {80, 80, alarm}, {81, 81, warn},
    };
    for (const Row& row : rows)
        for (int m = row.from; m <= row.to; ++m) EXPECT_EQ(steps[m], row.heard) << "after " << m << " missed";
    EXPECT_EQ(watchdog.Snapshot().lostTotal, 10 + 20 + 40 + 80);

    // A result ends the silence: the indicator flashes, and the alarm goes back to normal.
    watchdog.OnResult(nullptr, 0);
    watchdog.CheckReception();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"20", "Voicbeep", "22", "9"}));
    watchdog.OnResult(nullptr, 0);
    watchdog.CheckReception();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"20", "Voicbeep", "22"}));
    EXPECT_EQ(watchdog.Snapshot().lostTotal, 0);
}

// The alarm of a long silence while the instrument's ensembles come says that no result comes of
// them (27), not that communication failed (4).
TEST(StationWatchdog, ResultsThatStopWhileEnsemblesComeAreNoCommunicationError) {
    for (const bool came : {false, true}) {
        SCOPED_TRACE(came ? "ensembles came" : "the line is silent");
        Sink sink;
        sink.ensemblesCame = came;
        CStationWatchdog watchdog(sink);
        watchdog.SetLostEnsembleLimit(10);
        watchdog.SetRunStatus(RunStatus::kWatching);
        for (int m = 0; m < 10; ++m) watchdog.CheckReception();
        sink.Take();
        watchdog.CheckReception();
        EXPECT_EQ(sink.Take(), (std::vector<std::string>{"7", came ? "27" : "4", "Alarm1"}));
    }
}

TEST(StationWatchdog, OnlyWhileWatchingAndEveryResultCounts) {
    Sink sink;
    CStationWatchdog watchdog(sink);
    // Before any "SetStatus", and when stopped: steps change nothing.
    for (const RunStatus status : {RunStatus{}, RunStatus::kStopped, RunStatus::kBeginEdge}) {
        watchdog.SetRunStatus(status);
        for (int i = 0; i < 12; ++i) watchdog.CheckReception();
        EXPECT_TRUE(sink.Take().empty()) << uint32_t(status);
        EXPECT_EQ(watchdog.Snapshot().missedCount, 0) << uint32_t(status);
    }
    // A result of any size counts (the Measurement page checks the record), even while stopped.
    const BYTE shortRecord[3] = {};
    watchdog.OnResult(shortRecord, sizeof shortRecord);
    EXPECT_EQ(watchdog.Snapshot().quality, 1);
    // The first result of a run after construction clears the alarm shown at start.
    watchdog.SetRunStatus(RunStatus::kWatching);
    watchdog.CheckReception();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"20", "Voicbeep", "22", "9"}));

    // "ResetTransect": the alarm as at start, nothing missed, stopped.
    for (int i = 0; i < 4; ++i) watchdog.CheckReception();
    EXPECT_TRUE(watchdog.NewMessages(5));
    watchdog.Reset();
    const auto state = watchdog.Snapshot();
    EXPECT_EQ(state.alarmLevel, 2);
    EXPECT_EQ(state.missedCount, 0);
    EXPECT_EQ(state.seenMessages, 0u);
    EXPECT_EQ(state.runStatus, RunStatus::kStopped);
    // "Clear Memory" forgets the messages seen, so the next one counts.
    EXPECT_TRUE(watchdog.NewMessages(3));
    watchdog.ForgetSeenMessages();
    EXPECT_TRUE(watchdog.NewMessages(1));
}

}  // namespace
