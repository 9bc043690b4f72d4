// The self-test sequence on a scripted instrument line and a fake clock: when the prompt counts,
// what is kept of the answers, and that a silent instrument ends the test.
#include "link/dialogues/self_test.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace velmora::link {
namespace {

// An instrument line whose answers come on a fake clock: a reply to each text written is queued
// to arrive after its delay.
class ScriptedLine final : public SelfTestLine {
public:
    struct Reply {
        uint32_t delayMs = 0;
        std::string bytes;
    };
    // What the instrument answers to the n-th write (from 0) of a text; nothing for no answer.
    using Script = std::function<std::optional<Reply>(std::string_view written, int nth)>;

    ScriptedLine(clock::FakeClock& clock, Script script) : clock_(clock), script_(std::move(script)) {}

    void SendBreak() override { log.push_back("<break>"); }
    // The script is asked at each write with the text as sent and how often that same text came
    // before, so the third wake-up has n = 2 whatever else was written in between.
    void Write(std::string_view bytes) override {
        log.emplace_back(bytes);
        const int nth = writes_[std::string(bytes)]++;
        if (const auto reply = script_(bytes, nth)) {
            // Arrival counts from the write, not from the first read: a reply with delay 30 to a
            // write at tick 1000 can be read from tick 1030 on.
            const uint32_t at = clock_.TickCount() + reply->delayMs;
            for (const char c : reply->bytes) pending_.push_back({at, static_cast<uint8_t>(c)});
        }
    }
    std::optional<uint8_t> ReadByte() override {
        // Only the oldest byte is looked at, so bytes keep the order they were queued in even if a
        // later reply falls due sooner. Reading does not move the clock: a loop without
        // WaitForByte would never see a delayed byte.
        if (pending_.empty() || pending_.front().at > clock_.TickCount()) {
            ++emptyReads;
            return std::nullopt;
        }
        const uint8_t b = pending_.front().byte;
        pending_.pop_front();
        return b;
    }
    void WaitForByte(uint32_t ms) override { clock_.Sleep(ms); }

    std::vector<std::string> log;
    uint32_t emptyReads = 0;

private:
    struct Byte {
        uint32_t at;
        uint8_t byte;
    };
    clock::FakeClock& clock_;
    Script script_;
    std::map<std::string, int> writes_;
    std::deque<Byte> pending_;
};

struct Heard final : SelfTestEvents {
    std::string received;
    int woken = 0;
    void Received(uint8_t byte) override { received += static_cast<char>(byte); }
    void Woken() override { ++woken; }
};

const std::string kBanner = "\r\nVelmora ADCP\r\n";
const std::string kReport = "PA\r\nPRE-DEPLOYMENT TESTS\r\nCPU TESTS ....PASS\r\n";

struct Outcome {
    bool woken;
    bool testsDone;
    std::string wakeUpAnswer;
    std::string testAnswer;
    std::vector<std::string> log;
};

// Runs one script on a clock of its own and checks what holds for every script: the run does not
// report itself stopped, and Woken is called once if the result says woken, otherwise not at all.
Outcome RunScript(ScriptedLine::Script script, std::string* received = nullptr) {
    clock::FakeClock clock;
    ScriptedLine line(clock, std::move(script));
    Heard heard;
    std::atomic<bool> stop{false};
    const SelfTestResult r = RunSelfTest(line, clock, heard, stop);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(heard.woken, r.woken ? 1 : 0);
    if (received) *received = heard.received;
    return {r.woken, r.testsDone, r.wakeUpAnswer, r.testAnswer, line.log};
}

using Reply = ScriptedLine::Reply;

// The wait comes before the wake-up is written, so a 30 ms reply still meets empty reads first and
// its prompt counts, while a reply without delay is read with no empty read before it.
TEST(SelfTest, ThePromptCountsOnlyAfterAnEmptyReadOfItsAttempt) {
    struct Case {
        const char* what;
        ScriptedLine::Script script;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"the instrument wakes a moment after the wake-up",
         [](std::string_view w, int) -> std::optional<Reply> {
             if (w == "===") return Reply{30, kBanner + ">"};
             if (w == "PA\r") return Reply{100, kReport + ">"};
             return std::nullopt;
         },
         {true, true, kBanner, kReport, {"<break>", "===", "PA\r"}}},
        {"a prompt that is there at once is no answer to this wake-up",
         [](std::string_view w, int) -> std::optional<Reply> {
             // The empty reads that follow the prompt do not make it count, and each attempt
             // starts over: all three prompts go into the answer as plain text.
             if (w == "===") return Reply{0, kBanner + ">"};
             return std::nullopt;
         },
         {false, false, kBanner + ">" + kBanner + ">" + kBanner + ">", "", {"<break>", "===", "===", "==="}}},
        {"asleep at first, awake at the second wake-up",
         [](std::string_view w, int nth) -> std::optional<Reply> {
             // The answer runs on over the attempts, so the first prompt stays in it; the second
             // one counts and is left out.
             if (w == "===") return nth == 0 ? Reply{0, ">"} : Reply{20, kBanner + ">"};
             // The tests' prompt needs no empty read before it: this reply is due at once and
             // still completes the tests.
             if (w == "PA\r") return Reply{0, kReport + ">"};
             return std::nullopt;
         },
         {true, true, ">" + kBanner, kReport, {"<break>", "===", "===", "PA\r"}}},
        {"a silent instrument: three wake-ups, then the test ends",
         [](std::string_view, int) -> std::optional<Reply> { return std::nullopt; },
         {false, false, "", "", {"<break>", "===", "===", "==="}}},
        {"awake, but the tests never answer",
         [](std::string_view w, int) -> std::optional<Reply> {
             if (w == "===") return Reply{15, kBanner + ">"};
             return std::nullopt;
         },
         {true, false, kBanner, "", {"<break>", "===", "PA\r"}}},
        {"the tests' answer arrives slowly, then stops without a prompt",
         [](std::string_view w, int) -> std::optional<Reply> {
             if (w == "===") return Reply{15, kBanner + ">"};
             if (w == "PA\r") return Reply{2600, kReport};  // after the pause and 200 empty reads
             return std::nullopt;
         },
         {true, false, kBanner, "", {"<break>", "===", "PA\r"}}},
    };
    for (const Case& c : cases) {
        std::string received;
        const Outcome o = RunScript(c.script, &received);
        EXPECT_EQ(o.woken, c.expected.woken) << c.what;
        EXPECT_EQ(o.testsDone, c.expected.testsDone) << c.what;
        EXPECT_EQ(o.wakeUpAnswer, c.expected.wakeUpAnswer) << c.what;
        EXPECT_EQ(o.testAnswer, c.expected.testAnswer) << c.what;
        EXPECT_EQ(o.log, c.expected.log) << c.what;
        // Every byte that came is shown, prompts included.
        const std::string all = c.expected.wakeUpAnswer + (c.expected.woken ? ">" : "") + c.expected.testAnswer +
                                (c.expected.testsDone ? ">" : "");
        // A prompt that counts is left out of the kept answer, so it is put back here for the
        // comparison. One that did not count is already in wakeUpAnswer, as in the second case.
        EXPECT_EQ(received, all) << c.what;
    }
}

TEST(SelfTest, AnswersAreCutAt512BytesAndWhatCameIsKept) {
    const std::string chatter(700, 'x');
    // A wake-up answer that never ends: all attempts end at 512 bytes.
    Outcome o = RunScript([&](std::string_view w, int) -> std::optional<Reply> {
        if (w == "===") return Reply{10, chatter};
        return std::nullopt;
    });
    EXPECT_FALSE(o.woken);
    EXPECT_EQ(o.wakeUpAnswer, std::string(512, 'x'));
    // A full answer ends the run, not just the attempt: one wake-up is logged instead of three,
    // and no test command.
    EXPECT_EQ(o.log, (std::vector<std::string>{"<break>", "==="}));

    // A tests' answer that never ends: cut at 512, kept, not done.
    o = RunScript([&](std::string_view w, int) -> std::optional<Reply> {
        if (w == "===") return Reply{10, ">"};
        // The prompt is byte 701 and lies past the cut, so the tests do not count as done.
        if (w == "PA\r") return Reply{0, chatter + ">"};
        return std::nullopt;
    });
    EXPECT_TRUE(o.woken);
    EXPECT_FALSE(o.testsDone);
    EXPECT_EQ(o.testAnswer, std::string(512, 'x'));
}

TEST(SelfTest, ASilentInstrumentEndsAfterItsAttemptsAndAStopEndsItAtOnce) {
    clock::FakeClock clock;
    ScriptedLine silent(clock, [](std::string_view, int) { return std::optional<Reply>(); });
    Heard heard;
    std::atomic<bool> stop{false};
    const SelfTestResult r = RunSelfTest(silent, clock, heard, stop);
    EXPECT_FALSE(r.woken);
    EXPECT_EQ(silent.emptyReads, 3 * kSelfTestEmptyReads);
    // A second waiting a wake-up, then 199 waits of 10 ms after empty reads, three times.
    EXPECT_EQ(clock.TickCount(), 3u * (1000 + 199 * 10));

    // Asked to stop while it waits before its first wake-up: nothing more is written.
    clock::FakeClock clock2;
    ScriptedLine line(clock2, [](std::string_view, int) { return std::optional<Reply>(); });
    // The flag is set before the run starts, yet the break is still sent: the stop takes effect
    // after it, before any wake-up text goes out.
    stop = true;
    const SelfTestResult stopped = RunSelfTest(line, clock2, heard, stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(line.log, std::vector<std::string>{"<break>"});
}

}  // namespace
}  // namespace velmora::link
