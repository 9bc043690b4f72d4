// The moving-boat reception watchdog as a model: steps without results grade the silence, results
// lead through the edge phases, and too many lost ensembles ask the operator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages/transect/watchdog/reception_watchdog.h"
#include "platform/text/text.h"

namespace velmora::pages {
namespace {

// Writes down what a step said, "7" for a status, "Laser" for a sound, "beep", "ask 10".
class Sink : public IWatchdogSink {
public:
    void SendStatus(WatchdogStatus code) override { said.push_back(std::to_string(uint32_t(code))); }
    void PlaySound(std::u16string_view name) override { said.push_back(text::ToUtf8(name)); }
    void Beep() override { said.push_back("beep"); }
    bool AskAbortTransect(int32_t lost) override {
        said.push_back("ask " + std::to_string(lost));
        return abort;
    }
    bool EnsemblesCameWithoutResult() override { return ensemblesCame; }
    std::vector<std::string> Take() { return std::exchange(said, {}); }

    std::vector<std::string> said;
    bool abort = false;
    bool ensemblesCame = false;  // the instrument's ensembles came, and no result of them
};

std::vector<BYTE> Result(int16_t goodBins, int16_t q = 3) {
    std::vector<BYTE> bytes((static_cast<size_t>(q) + 28) * 8, 0);
    std::memcpy(bytes.data() + 116, &goodBins, sizeof goodBins);
    std::memcpy(bytes.data() + 118, &q, sizeof q);
    return bytes;
}

struct Watchdog : ::testing::Test {
    Sink sink;
    CReceptionWatchdog watchdog{sink};

    // One result (good or bad) and its step, as ProcessEnsemble runs them.
    std::vector<std::string> Arrive(bool good) {
        const auto bytes = Result(good ? 10 : 1);
        watchdog.OnResult(bytes.data(), static_cast<uint32_t>(bytes.size()));
        watchdog.CheckReception();
        return sink.Take();
    }
    std::vector<std::string> Silence() {
        watchdog.CheckReception();
        return sink.Take();
    }
};

using Said = std::vector<std::string>;

TEST_F(Watchdog, MissedIntervalsAreGradedAndTheFirstResultClearsTheAlarm) {
    watchdog.SetRunStatus(RunStatus::kWatching);  // test pinging: no edges
    // The n-th step without a result sees n - 1 missed intervals.
    const Said expected[] = {
        {},                          // 0 missed: no result either
        {},                          // 1: nothing
        {"12", "Quietest"}, {"12", "Quietest"}, {"12", "Quietest"}, {"12", "Quietest"},  // 2..5
        {"8", "5", "Online"},        // 6: the warning once
        {"5", "Online"}, {"5", "Online"}, {"5", "Online"},  // 7..9
        {"ask 10"},                   // 10 reaches the limit: never asked at phase 0, and no alarm code
        {"7", "4", "Laser"},          // 11: the alarm once (the level was 1)
        {"4", "Laser"}, {"4", "Laser"}, {"4", "Laser"}, {"4", "Laser"}, {"4", "Laser"}, {"4", "Laser"},
        {"4", "Laser"}, {"4", "Laser"},  // 12..19
        {},                           // 20 reaches the limit of 10 lost + 10: the total grows again
    };
    for (size_t n = 0; n < std::size(expected); ++n) {
        Said want = expected[n];
        if (n == 10) want = {};  // phase 0: the question is not asked
        EXPECT_EQ(Silence(), want) << n << " missed";
    }
    EXPECT_EQ(watchdog.Snapshot().lostTotal, 30);
    // A result: the flash and the beep of test pinging, and the indicator back to normal.
    EXPECT_EQ(Arrive(true), (Said{"20", "Voicbeep", "9"}));
    EXPECT_EQ(Arrive(true), (Said{"20", "Voicbeep"}));
    EXPECT_EQ(watchdog.Snapshot().lostTotal, 0);
}

TEST_F(Watchdog, TheFirstResultAfterConstructionSendsNormalAndAStoppedRunSaysNothing) {
    EXPECT_EQ(Silence(), Said{});  // run status 0
    watchdog.SetRunStatus(RunStatus::kWatching);
    EXPECT_EQ(Arrive(true), (Said{"20", "Voicbeep", "9"}));  // the alarm level starts at 2
    watchdog.SetRunStatus(RunStatus::kStopped);
    EXPECT_EQ(Arrive(true), Said{});
    EXPECT_EQ(Silence(), Said{});
}

TEST_F(Watchdog, TheLostEnsembleQuestionComesAtTheLimitAndItsDoublings) {
    watchdog.SetRunStatus(RunStatus::kBeginEdge);
    // The start edge opens; the result that came with the change is not judged yet.
    EXPECT_EQ(Arrive(true), (Said{"1"}));
    std::vector<int> asked;
    for (int step = 0; step < 90; ++step) {
        for (const auto& line : Silence())
            if (line.rfind("ask ", 0) == 0) asked.push_back(std::stoi(line.substr(4)));
    }
    EXPECT_EQ(asked, (std::vector<int>{10, 20, 40, 80}));

    // Yes aborts: status 26, and the count of lost ensembles starts again from this silence.
    sink.abort = true;
    for (int step = 0; step < 69; ++step) Silence();  // missed 91..159
    EXPECT_EQ(Silence(), (Said{"ask 160", "26"}));
    EXPECT_EQ(watchdog.Snapshot().lostTotal, 160);
}

// A silence of results while the instrument's ensembles come is no communication error: the alarm
// says that no result comes of them (27), where a silent line says 4.
TEST_F(Watchdog, ResultsThatStopWhileEnsemblesComeAreNoCommunicationError) {
    watchdog.SetRunStatus(RunStatus::kWatching);
    for (const bool came : {false, true}) {
        SCOPED_TRACE(came ? "ensembles came" : "the line is silent");
        watchdog.Reset();
        watchdog.SetRunStatus(RunStatus::kWatching);
        sink.ensemblesCame = came;
        for (int missed = 0; missed <= 10; ++missed) Silence();
        EXPECT_EQ(Silence(), (Said{"7", came ? "27" : "4", "Laser"}));
        EXPECT_EQ(Silence(), (Said{came ? "27" : "4", "Laser"}));
    }
}

TEST_F(Watchdog, TheStartEdgeNeedsItsGoodEnsemblesThenTheEndEdgeStopsTheRun) {
    watchdog.SetEdgeTarget(10);
    watchdog.SetRunStatus(RunStatus::kBeginEdge);
    EXPECT_EQ(Silence(), (Said{"1"}));  // the start edge opens, no result yet
    for (int n = 1; n < 10; ++n) {
        const Said expected = n == 1 ? Said{"20", "22", "beep", "9", "14"} : Said{"20", "22", "beep", "14"};
        EXPECT_EQ(Arrive(true), expected) << n;
    }
    EXPECT_EQ(Arrive(true), (Said{"20", "22", "beep", "15"}));  // the tenth: moving across
    EXPECT_EQ(Arrive(true), (Said{"20", "Voicbeep", "13"}));
    EXPECT_EQ(Arrive(false), (Said{"20", "Voicbeep", "13"}));  // a bad one while moving counts as a result

    watchdog.SetRunStatus(RunStatus::kBeginEdge);  // Stop pressed: the end edge
    EXPECT_EQ(Arrive(true), (Said{"3"}));
    EXPECT_EQ(Arrive(true), (Said{"20", "22", "beep", "14"}));
    for (int n = 2; n < 10; ++n) Arrive(true);
    EXPECT_EQ(Arrive(true), (Said{"20", "22", "beep", "16"}));
    const auto state = watchdog.Snapshot();
    EXPECT_EQ(state.edgePhase, 0);
    EXPECT_EQ(state.runStatus, RunStatus::kStopped);
    EXPECT_EQ(Arrive(true), Said{});
}

TEST_F(Watchdog, BadEdgeRunsEndTheStartEdgeAndSendTheEndEdgeBack) {
    watchdog.SetEdgeTarget(10);
    watchdog.SetRunStatus(RunStatus::kBeginEdge);
    Silence();
    for (int n = 1; n < 20; ++n) {
        const Said expected = n == 1 ? Said{"9", "Online", "17"} : Said{"Online", "17"};
        EXPECT_EQ(Arrive(false), expected) << n;
    }
    EXPECT_EQ(Arrive(false), (Said{"Online", "18"}));  // the twentieth bad in a row
    auto state = watchdog.Snapshot();
    EXPECT_EQ(state.edgePhase, 0);
    EXPECT_EQ(state.runStatus, RunStatus::kStopped);
    EXPECT_EQ(state.alarmLevel, 2);

    // The end edge: twenty bad send it back to moving, with the edge counted as full.
    watchdog.SetRunStatus(RunStatus::kBeginEdge);
    Silence();
    for (int n = 0; n < 10; ++n) Arrive(true);  // start edge done
    watchdog.SetRunStatus(RunStatus::kBeginEdge);
    Silence();  // end edge opens
    for (int n = 1; n < 20; ++n) Arrive(false);
    EXPECT_EQ(Arrive(false), (Said{"Online", "19"}));
    state = watchdog.Snapshot();
    EXPECT_EQ(state.edgePhase, 2);
    EXPECT_EQ(state.edgeCount, 10);
    EXPECT_EQ(state.runStatus, RunStatus::kWatching);
    EXPECT_EQ(Arrive(true), (Said{"20", "Voicbeep", "13"}));
}

TEST_F(Watchdog, OnlyAWholeResultWhileWatchingIsJudgedAndResetStopsTheRun) {
    watchdog.SetRunStatus(RunStatus::kWatching);
    auto cut = Result(10);
    cut.pop_back();
    watchdog.OnResult(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(watchdog.Snapshot().quality, 0);  // neither good nor bad
    const auto bad = Result(1);
    watchdog.OnResult(bad.data(), static_cast<uint32_t>(bad.size()));
    EXPECT_EQ(watchdog.Snapshot().quality, 2);
    EXPECT_EQ(watchdog.Snapshot().badRun, 1);

    EXPECT_TRUE(watchdog.NewMessages(3));
    EXPECT_FALSE(watchdog.NewMessages(3));
    watchdog.Reset();
    const auto state = watchdog.Snapshot();
    EXPECT_EQ(state.runStatus, RunStatus::kStopped);
    EXPECT_EQ(state.seenMessages, 0u);
    EXPECT_EQ(state.quality, 0);
    EXPECT_EQ(state.alarmLevel, 2);  // kept
    EXPECT_TRUE(watchdog.NewMessages(1));
}

}  // namespace
}  // namespace velmora::pages
