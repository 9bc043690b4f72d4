#include <gtest/gtest.h>

#include <cstring>

#include "link/codec/ensemble_builder.h"
#include "link/codec/ensemble_codec.h"
#include "link/codec/ensemble_framer.h"
#include "tests/support/test_support.h"
#include "tools/simulator/ensemble_source.h"
#include "tools/simulator/instrument_model.h"

namespace velmora::simulator {
namespace {

SYSTEMTIME Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

class Instrument : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(clock_.SetLocalTime(Time(2026, 12, 14, 8, 27, 46))); }
    clock::FakeClock clock_;
    InstrumentModel model_{InstrumentOptions{}, clock_};
};

// The text after the first blank, as the control reads a query's answer.
std::string AfterFirstBlank(const std::string& answer) {
    const auto blank = answer.find(' ');
    return blank == std::string::npos ? std::string() : answer.substr(blank + 1);
}

TEST_F(Instrument, WakeUpAnswersWithTheBannerAndThePrompt) {
    const auto answer = model_.Receive("===");
    EXPECT_NE(answer.find("Velmora ADCP simulator"), std::string::npos);
    EXPECT_EQ(answer.back(), '>');
    // Also in the middle of a line, and split across reads.
    EXPECT_EQ(model_.Receive("WM1==").find('>'), std::string::npos);
    EXPECT_EQ(model_.Receive("=").back(), '>');
    EXPECT_EQ(model_.Receive("WP1\r"), "WP1\r\n>");  // the broken line was dropped
}

TEST_F(Instrument, CommandsAreEchoedAndAcknowledgedUnlessRefused) {
    model_.Refuse("wm8");
    EXPECT_EQ(model_.Receive("CF11110\r"), "CF11110\r\n>");
    const auto refused = model_.Receive("WM8\r");
    EXPECT_EQ(refused.rfind("WM8\r\n", 0), 0u);
    EXPECT_EQ(refused.find('>'), std::string::npos);
    EXPECT_EQ(model_.Receive("WP1\r\n"), "WP1\r\n>");
    EXPECT_EQ(model_.Commands(), (std::vector<std::string>{"CF11110", "WM8", "WP1"}));
}

TEST_F(Instrument, ClockAnswersInTheFormTheControlParses) {
    auto answer = AfterFirstBlank(model_.Receive("TS?\r\n"));
    ASSERT_GE(answer.size(), 21u);
    EXPECT_EQ(answer.substr(0, 21), "26/12/14,08:27:46.00\r");
    EXPECT_EQ(answer.back(), '>');

    EXPECT_EQ(model_.Receive("TS270102030405\r\n"), "TS270102030405\r\n>");
    clock_.Advance(61000);
    answer = AfterFirstBlank(model_.Receive("TS?\r\n"));
    EXPECT_EQ(answer.substr(0, 17), "27/01/02,03:05:06");

    EXPECT_EQ(model_.Receive("TS2701\r").find('>'), std::string::npos);
    EXPECT_EQ(model_.Receive("TS271302030405\r").find('>'), std::string::npos);
}

TEST_F(Instrument, SensorSourceAndCompassAnswers) {
    const auto ez = AfterFirstBlank(model_.Receive("EZ?\r\n"));
    EXPECT_EQ(ez.substr(0, ez.find(" --")), "1111101");
    EXPECT_NE(ez.find("\r\n"), std::string::npos);

    // A fitted compass: "SZ " then "2" and at least one more character.
    const auto sz = model_.Receive("SZ?\r");
    const auto at = sz.find("SZ ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(sz[at + 3], '2');
    EXPECT_GT(sz.size(), at + 4);

    InstrumentOptions options;
    options.compass = false;
    InstrumentModel bare(options, clock_);
    const auto none = bare.Receive("SZ?\r");
    EXPECT_EQ(none[none.find("SZ ") + 3], '1');
}

TEST_F(Instrument, CompassQueryIsAnsweredOnEveryNthTryOnly) {
    InstrumentOptions options;
    options.compassQueryTry = 3;
    InstrumentModel slow(options, clock_);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(slow.Receive("SZ?\r"), "") << round;
        EXPECT_EQ(slow.Receive("SZ?\r"), "") << round;
        EXPECT_NE(slow.Receive("SZ?\r").find("SZ 2 "), std::string::npos) << round;
    }
    EXPECT_EQ(slow.Commands().size(), 6u);
}

TEST_F(Instrument, Sa1HandsTheLineToTheCompassSensorUntilTheWakeUp) {
    EXPECT_EQ(model_.Receive("SA1\r"), "SA1\r\n");
    EXPECT_TRUE(model_.OnSensorLine());
    EXPECT_EQ(model_.Receive("TS?\r"), "");  // text is not the sensor's

    // A request frame, split across reads, is answered by the sensor.
    std::string request(7, '\0');
    compass::CKcmProtocol::KcmWriteFrame(compass::KCM_FRM_GET_DATA, nullptr, 0,
                                         {reinterpret_cast<uint8_t*>(request.data()), request.size()});
    EXPECT_EQ(model_.Receive(request.substr(0, 3)), "");
    const auto reply = model_.Receive(request.substr(3));
    ASSERT_GT(reply.size(), 7u);
    EXPECT_EQ(uint8_t(reply[4]), compass::KCM_FRM_RSP_DATA_ELEMENTS);
    ASSERT_NE(model_.Compass(), nullptr);
    EXPECT_EQ(model_.Compass()->Requests(), std::vector<uint8_t>{compass::KCM_FRM_GET_DATA});

    // The wake-up gives the line back: what follows it in the same read is a command again.
    const auto back = model_.Receive("===TS?\r");
    EXPECT_FALSE(model_.OnSensorLine());
    EXPECT_NE(back.find("Velmora ADCP simulator"), std::string::npos);
    EXPECT_NE(back.find("TS 26/12/14"), std::string::npos);
    EXPECT_EQ(model_.Commands(), (std::vector<std::string>{"SA1", "TS?"}));

    // Without a compass "SA1" is refused and the line stays the instrument's.
    InstrumentOptions options;
    options.compass = false;
    InstrumentModel bare(options, clock_);
    EXPECT_EQ(bare.Compass(), nullptr);
    EXPECT_EQ(bare.Receive("SA1\r").find('>'), std::string::npos);
    EXPECT_FALSE(bare.OnSensorLine());
    EXPECT_EQ(bare.Receive("WP1\r"), "WP1\r\n>");
}

TEST_F(Instrument, SystemDescriptionCarriesTheSerialNumberBeforeTheFrequency) {
    const auto ps0 = model_.Receive("PS0\r\n");
    ASSERT_EQ(ps0.back(), '>');
    const auto colon = ps0.find(':');
    const auto frequency = ps0.find("Frequency");
    ASSERT_NE(colon, std::string::npos);
    ASSERT_NE(frequency, std::string::npos);
    EXPECT_EQ(std::stoi(ps0.substr(colon + 1, frequency - colon - 1)), 12345);
    EXPECT_EQ(model_.Receive("PA\r").back(), '>');
}

TEST_F(Instrument, PingingIgnoresEverythingButTheWakeUp) {
    EXPECT_EQ(model_.Receive("CS\r"), "CS\r\n");
    EXPECT_TRUE(model_.Pinging());
    EXPECT_EQ(model_.Receive("TS?\r"), "");
    EXPECT_TRUE(model_.Pinging());
    EXPECT_EQ(model_.Receive("===").back(), '>');
    EXPECT_FALSE(model_.Pinging());
}

// The next `count` ensembles of a source back to back, as the line carries them (fewer when it ends).
std::vector<uint8_t> Play(EnsembleSource& source, int count) {
    std::vector<uint8_t> stream;
    for (int k = 0; k < count; ++k) {
        const auto frame = source.Next();
        if (!frame) break;
        stream.insert(stream.end(), frame->begin(), frame->end());
    }
    return stream;
}

TEST(EnsembleSources, RecordingsGiveTheirIntactEnsemblesOnly) {
    const struct {
        const char* file;
        size_t ensembles;
    } cases[] = {{"beam-600k-cut.000", 22}, {"beam-600k-foreign-frames.000", 60}};
    for (const auto& c : cases) {
        const auto file = test::Recording(c.file);
        if (!file) GTEST_SKIP() << "recordings absent";
        std::string error;
        auto source = RecordedEnsembles::Load(*file, false, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->Count(), c.ensembles) << c.file;
        size_t n = 0;
        while (source->Next()) ++n;
        EXPECT_EQ(n, c.ensembles);
    }
}

// A recording played in a loop goes on as an instrument that kept pinging: every pass numbers on
// from the last and its clock runs on by the recording's span and one ping interval, over midnight
// and the change of date; nothing else of an ensemble changes, and each stays intact. Played once,
// it ends.
TEST(EnsembleSources, LoopingGoesOnWithTheNumbersAndTheClock) {
    std::vector<std::vector<uint8_t>> recording;
    const SEnsembleTime times[] = {{24, 2, 28, 23, 59, 56, 50}, {24, 2, 28, 23, 59, 58, 50}, {24, 2, 29, 0, 0, 0, 50}};
    for (uint32_t k = 0; k < 3; ++k) {
        EnsembleSpec spec;
        spec.number = 7 + k;
        spec.time = times[k];
        spec.heading = static_cast<uint16_t>(1000 * k);
        recording.push_back(BuildEnsemble(spec));
    }
    RecordedEnsembles once(recording, false);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(once.Next());
    EXPECT_FALSE(once.Next());

    RecordedEnsembles loop(recording, true);
    const auto played = IntactEnsembles(Play(loop, 9));
    ASSERT_EQ(played.size(), 9u);
    double previous = 0.0;
    for (size_t k = 0; k < played.size(); ++k) {
        SCOPED_TRACE(k);
        const auto number = EnsembleNumberOf(played[k]);
        const auto time = EnsembleTimeOf(played[k]);
        ASSERT_TRUE(number && time);
        EXPECT_EQ(*number, 7 + k);
        const double seconds = EnsembleClockSeconds(*time);
        if (k > 0) { EXPECT_NEAR(seconds - previous, 2.0, 1e-6); }
        previous = seconds;
        // The rest is the recording's own ensemble.
        auto original = played[k];
        SetEnsembleNumber(original, 7 + static_cast<uint32_t>(k % 3));
        SetEnsembleTime(original, times[k % 3]);
        EXPECT_EQ(original, recording[k % 3]);
    }
    const SEnsembleTime last = *EnsembleTimeOf(played.back());  // 2024-02-29 00:00:12.50
    const SEnsembleTime want{24, 2, 29, 0, 0, 12, 50};
    EXPECT_EQ(std::memcmp(&last, &want, sizeof want), 0);

    // A recording whose own clock goes back an hour in the middle: the next pass still begins one
    // ping interval after the last ensemble, whatever the recording did before it.
    SetEnsembleTime(recording[2], {24, 2, 28, 22, 59, 58, 50});
    RecordedEnsembles jumping(recording, true);
    const auto seam = IntactEnsembles(Play(jumping, 4));
    ASSERT_EQ(seam.size(), 4u);
    EXPECT_EQ(*EnsembleNumberOf(seam[3]), 10u);
    EXPECT_NEAR(EnsembleClockSeconds(*EnsembleTimeOf(seam[3])) - EnsembleClockSeconds(*EnsembleTimeOf(seam[2])), 2.0,
                1e-6);
}

TEST(EnsembleSources, LoopingStartsOverAndSyntheticNumbersRise) {
    RecordedEnsembles loop({{1}, {2}}, true);
    EXPECT_EQ(*loop.Next(), std::vector<uint8_t>{1});
    EXPECT_EQ(*loop.Next(), std::vector<uint8_t>{2});
    EXPECT_EQ(*loop.Next(), std::vector<uint8_t>{1});

    SyntheticEnsembles synthetic;
    const auto intact = IntactEnsembles(Play(synthetic, 3));
    ASSERT_EQ(intact.size(), 3u);
    EXPECT_NE(intact[0], intact[1]);

    std::string error;
    EXPECT_FALSE(RecordedEnsembles::Load("/nonexistent/file.000", true, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velmora::simulator
