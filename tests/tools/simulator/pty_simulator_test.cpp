#include <gtest/gtest.h>

#include <string>

#include "platform/serial/serial.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::simulator {
namespace {

// A serial port on the simulator's line, as the serial driver uses it.
class SimulatorLine : public ::testing::Test {
protected:
    void Start(StreamOptions stream, std::unique_ptr<EnsembleSource> source, InstrumentOptions instrument = {}) {
        std::string error;
        sim_ = PtySimulator::Start(std::move(instrument), stream, std::move(source), &error);
        ASSERT_TRUE(sim_) << error;
        ASSERT_TRUE(port_.Open(sim_->DevicePath(), &error)) << error;
    }
    void Send(std::string_view bytes) {
        ASSERT_EQ(port_.Write(std::as_bytes(std::span(bytes.data(), bytes.size())), 1000), bytes.size());
    }
    // Reads until `stop` is in what came, or 5 s passed without it.
    std::string ReadUntil(std::string_view stop) {
        std::string got;
        PtySimulator::WaitFor([&] {
            std::byte buffer[1024];
            const auto r = port_.Read(buffer, 10);
            got.append(reinterpret_cast<const char*>(buffer), r.count);
            return got.find(stop) != std::string::npos;
        }, 5000);
        return got;
    }
    std::string ReadBytes(size_t count) {
        std::string got;
        PtySimulator::WaitFor([&] {
            std::byte buffer[4096];
            const auto r = port_.Read(std::span(buffer, std::min(sizeof buffer, count - got.size())), 10);
            got.append(reinterpret_cast<const char*>(buffer), r.count);
            return got.size() >= count;
        }, 10000);
        return got;
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

    std::unique_ptr<PtySimulator> sim_;
    serial::Port port_;
};

TEST_F(SimulatorLine, SpeaksTheCommandLineOnThePseudoTerminal) {
    InstrumentOptions options;
    options.refused = {"WM8"};
    Start({}, nullptr, options);
    Send("===");
    EXPECT_NE(ReadUntil(">").find("simulator"), std::string::npos);
    Send("WM8\r");
    Send("WP1\r");
    const auto answers = ReadUntil("WP1\r\n>");
    EXPECT_EQ(answers.find(">"), answers.size() - 1) << answers;  // only WP1 was acknowledged
    EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"WM8", "WP1"}));
}

TEST_F(SimulatorLine, StreamsTheRecordingWithNoiseBetweenEnsemblesUntilTheWakeUp) {
    const auto file = test::Recording("beam-600k-cut.000");
    if (!file) GTEST_SKIP() << "recordings absent";
    auto source = RecordedEnsembles::Load(*file, true);
    ASSERT_TRUE(source);
    std::vector<std::vector<uint8_t>> expected;
    {
        auto copy = RecordedEnsembles::Load(*file, false);
        while (auto e = copy->Next()) expected.push_back(*e);
    }
    Start({.pingIntervalMs = 0, .noiseBytes = 17}, std::move(source));

    Send("CS\r");
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->Pinging(); }, 5000));
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->EnsemblesSent() >= expected.size(); }, 10000));
    Send("===");
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return !sim_->Pinging(); }, 5000));
    // The banner's last line ends the stream (ensembles may hold any byte, the prompt's too).
    const auto stream = ReadUntil("Firmware 51.38\r\n>");
    const auto sent = sim_->EnsemblesSent();

    const auto intact = IntactEnsembles(Bytes(stream));
    ASSERT_EQ(intact.size(), sent);
    for (size_t i = 0; i < intact.size(); ++i) ASSERT_EQ(intact[i], expected[i % expected.size()]) << i;
    EXPECT_GT(stream.size(), sent * (17 + expected[0].size()) - 1);
}

TEST_F(SimulatorLine, DropsPausesAndHangsUpWhenTold) {
    Start({.pingIntervalMs = 0, .dropEvery = 3}, std::make_unique<SyntheticEnsembles>());
    const auto oneSize = SyntheticEnsembles().Next()->size();
    sim_->Pause(60000);
    sim_->StartPinging();
    std::byte buffer[64];
    EXPECT_EQ(port_.Read(buffer, 100).count, 0u);  // paused: nothing comes
    sim_->Pause(0);

    const auto stream = ReadBytes(oneSize * 4);
    const auto intact = IntactEnsembles(Bytes(stream));
    ASSERT_EQ(intact.size(), 4u);
    // Ensembles 3 and 6 of the source were left out: the numbers run 1, 2, 4, 5.
    EXPECT_GE(sim_->EnsemblesDropped(), 1u);
    EXPECT_NE(intact[1], intact[2]);

    sim_->HangUp();
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->HungUp(); }, 5000));
    bool hungUp = false;
    PtySimulator::WaitFor([&] {
        std::byte b[4096];
        hungUp = port_.Read(b, 10).hungUp;
        return hungUp;
    }, 5000);
    EXPECT_TRUE(hungUp);
}

}  // namespace
}  // namespace velmora::simulator
