#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_framer.h"
#include "link/compass/kcm_protocol.h"
#include "platform/clock/clock.h"
#include "platform/serial/serial.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::simulator {
namespace {

// A serial port on the simulator's line, as the serial driver uses it.
class SimulatorLine : public ::testing::Test {
protected:
    void Start(StreamOptions stream, std::unique_ptr<EnsembleSource> source, InstrumentOptions instrument = {},
               clock::Clock& clock = clock::Default()) {
        std::string error;
        sim_ = PtySimulator::Start(std::move(instrument), stream, std::move(source), &error, clock);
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

// The wake-up's prompt follows its banner after a pause, so a reader sees an empty read before it
// (the self-test tells the prompt from a stray '>' that way); a silent instrument answers nothing.
TEST_F(SimulatorLine, TheWakeUpPromptComesAfterAnEmptyReadAndASilentInstrumentSaysNothing) {
    InstrumentOptions options;
    options.wakeUpPromptGapMs = 300;
    Start({}, nullptr, options);
    Send("===");
    const std::string banner = ReadUntil("Firmware 51.38\r\n");
    EXPECT_EQ(banner.find('>'), std::string::npos) << banner;
    std::byte buffer[16];
    EXPECT_EQ(port_.Read(buffer, 20).count, 0u);  // the empty read
    EXPECT_EQ(ReadUntil(">"), ">");

    sim_->SetSilent(true);
    Send("===");
    Send("TS?\r");
    EXPECT_EQ(port_.Read(buffer, 300).count, 0u);
    EXPECT_TRUE(sim_->Commands().empty());
    sim_->SetSilent(false);
    Send("TS?\r");
    EXPECT_NE(ReadUntil(">").find("TS "), std::string::npos);
}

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
    // What the source plays, pass after pass (each goes on with the numbers and the clock).
    auto copy = RecordedEnsembles::Load(*file, true);
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < copy->Count(); ++i) expected.push_back(*copy->Next());
    Start({.pingIntervalMs = 0, .noiseBytes = 17}, std::move(source));
    // Each ensemble written is told with its count and the number it carries.
    std::mutex toldLock;
    std::vector<std::pair<uint64_t, uint32_t>> told;
    sim_->OnEnsembleNumberSent([&](uint64_t count, uint32_t number) {
        std::lock_guard lock(toldLock);
        told.emplace_back(count, number);
    });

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
    while (expected.size() < intact.size()) expected.push_back(*copy->Next());
    for (size_t i = 0; i < intact.size(); ++i) ASSERT_EQ(intact[i], expected[i]) << i;
    EXPECT_GT(stream.size(), sent * (17 + expected[0].size()) - 1);
    std::lock_guard lock(toldLock);
    ASSERT_EQ(told.size(), intact.size());
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, i + 1);
        EXPECT_EQ(told[i].second, EnsembleNumberOf(intact[i]).value_or(0)) << i;
    }
}

// The ensemble number of a whole frame (its variable leader's bytes 2, 3 and 11).
uint32_t NumberOf(const std::vector<uint8_t>& frame) {
    CEnsembleBuffer buffer;
    std::copy(frame.begin(), frame.end(), buffer.Allocate(static_cast<uint16_t>(frame.size())));
    if (!buffer.Load(static_cast<uint16_t>(frame.size())) || !buffer.IsIntact()) return 0;
    const auto leader = buffer.DataType(eVariableLeaderID);
    return leader.size() < 12 ? 0 : ReadU16(leader, 2) | static_cast<uint32_t>(leader[11]) << 16;
}

// With renumber, each start of pinging numbers its ensembles 1, 2, 3 ... again, as a section's
// station does, whatever number the source's ensemble carried; the ensembles stay intact.
TEST_F(SimulatorLine, RenumberedEnsemblesCountFromOneAtEachStartOfPinging) {
    EnsembleSpec spec;
    spec.number = 500;
    Start({.pingIntervalMs = 0, .renumber = true}, std::make_unique<SyntheticEnsembles>(spec));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const uint64_t before = sim_->EnsemblesSent();
        Send("CS\r");
        ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->EnsemblesSent() >= before + 3; }, 10000));
        Send("===");
        ASSERT_TRUE(PtySimulator::WaitFor([&] { return !sim_->Pinging(); }, 5000));
        const auto intact = IntactEnsembles(Bytes(ReadUntil("Firmware 51.38\r\n>")));
        ASSERT_GE(intact.size(), 3u);
        for (size_t i = 0; i < intact.size(); ++i) EXPECT_EQ(NumberOf(intact[i]), i + 1) << i;
    }
}

// A gate holds the pings back: the instrument sends as many ensembles as the gate lets go, and
// once it lets more go the next pings send them, numbered on without a gap.
TEST_F(SimulatorLine, AGateHoldsThePingsUntilItLetsTheNextEnsemblesGo) {
    Start({.pingIntervalMs = 5, .renumber = true}, std::make_unique<SyntheticEnsembles>());
    const auto allowed = std::make_shared<std::atomic<uint64_t>>(2);
    sim_->GateEnsembles([allowed](uint64_t made) { return made < allowed->load(); });
    const auto oneSize = SyntheticEnsembles().Next()->size();
    sim_->StartPinging();
    const auto first = IntactEnsembles(Bytes(ReadBytes(oneSize * 2)));
    ASSERT_EQ(first.size(), 2u);
    std::byte buffer[64];
    EXPECT_EQ(port_.Read(buffer, 200).count, 0u);  // forty pings and more: all held
    EXPECT_EQ(sim_->EnsemblesSent(), 2u);
    EXPECT_TRUE(sim_->Pinging());

    *allowed = 5;
    const auto rest = IntactEnsembles(Bytes(ReadBytes(oneSize * 3)));
    ASSERT_EQ(rest.size(), 3u);
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(NumberOf(rest[i]), i + 3) << i;
}

// "still N": the next N ensembles come whole with the water standing still at the instrument
// (every good velocity 0), the ones after them as they were.
TEST_F(SimulatorLine, SendsStillWaterForTheNextEnsemblesWhenTold) {
    SyntheticEnsembles source;
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < 3; ++i) expected.push_back(*source.Next());
    const std::vector<uint8_t> moving = expected[0];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(SetStillWater(expected[i]));
    ASSERT_NE(expected[0], moving);  // the generated water moves
    Start({.pingIntervalMs = 0}, std::make_unique<SyntheticEnsembles>());
    sim_->StillNext(2);
    sim_->StartPinging();
    const auto intact = IntactEnsembles(Bytes(ReadBytes(expected[0].size() * 3)));
    ASSERT_EQ(intact.size(), 3u);
    for (size_t i = 0; i < intact.size(); ++i) EXPECT_EQ(intact[i], expected[i]) << i;
}

// "corrupt N": the next N ensembles are written at their full length and told as sent with their
// numbers, but fail their checksum; the ones after them come whole.
TEST_F(SimulatorLine, DamagesTheNextEnsemblesOnTheLineWhenTold) {
    SyntheticEnsembles source;
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(*source.Next());
    Start({.pingIntervalMs = 0}, std::make_unique<SyntheticEnsembles>());
    // The numbers told, kept by the hook itself: the simulator goes on pinging after the test body.
    struct Told {
        std::mutex lock;
        std::vector<uint32_t> numbers;
    };
    const auto told = std::make_shared<Told>();
    sim_->OnEnsembleNumberSent([told](uint64_t, uint32_t number) {
        std::lock_guard lock(told->lock);
        told->numbers.push_back(number);
    });
    sim_->CorruptNext(2);
    sim_->StartPinging();
    const auto stream = Bytes(ReadBytes(expected[0].size() * 4));
    ASSERT_EQ(stream.size(), expected[0].size() * 4);
    const auto intact = IntactEnsembles(stream);
    ASSERT_EQ(intact.size(), 2u);
    EXPECT_EQ(intact[0], expected[2]);
    EXPECT_EQ(intact[1], expected[3]);
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->EnsemblesSent() >= 4; }, 5000));
    std::lock_guard lock(told->lock);
    ASSERT_GE(told->numbers.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(told->numbers[i], NumberOf(expected[i])) << i;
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

// The compass page's side of the sensor's frames on the line.
class CompassLine : public SimulatorLine {
protected:
    // Sends a request built by the page's frame code and returns the bytes of the `frames` whole
    // frames that answer it.
    std::string Request(uint8_t type, std::span<const uint8_t> data = {}, size_t frames = 1) {
        std::array<uint8_t, compass::KCM_MAX_FRAME> frame{};
        uint32_t length = 0, pause = 0;
        EXPECT_EQ(compass::CKcmProtocol::KcmBuildRequest(type, data, frame, length, pause), 1);
        Send({reinterpret_cast<const char*>(frame.data()), length});
        std::string got;
        PtySimulator::WaitFor([&] {
            std::byte buffer[1024];
            const auto r = port_.Read(buffer, 10);
            got.append(reinterpret_cast<const char*>(buffer), r.count);
            return WholeFrames(got) >= frames;
        }, 5000);
        return got;
    }
    static size_t WholeFrames(std::string_view bytes) {
        size_t frames = 0;
        for (;;) {
            uint32_t length = 0, trailing = 0;
            int32_t status = 0;
            compass::CKcmProtocol::KcmParseFrame({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, length,
                                                 status, trailing);
            if (status != compass::KCM_STATUS_OK) return frames;
            ++frames;
            bytes.remove_prefix(length);
        }
    }
    template <class Record>
    static int Decode(const std::string& answer, Record& record) {
        uint32_t size = 0;
        return compass::CKcmProtocol::KcmDecodeReply({reinterpret_cast<const uint8_t*>(answer.data()), answer.size()},
                                                     compass::KcmBytesOf(record), size);
    }
    // Request 102 with the field calibration, then request 9: the types of the two answers.
    std::pair<int, int> Store(compass::S_KCM_CAL_DATA record, const FieldCalibration& field) {
        record.m_ulGroupMask = 4;
        std::copy(field.matrix.begin(), field.matrix.end(), record.m_afFieldMagMatrix);
        std::copy(field.offset.begin(), field.offset.end(), record.m_afFieldMagOffset);
        const auto set = Request(compass::KCM_FRM_SET_CAL_DATA, compass::KcmBytesOf(record));
        const auto store = Request(compass::KCM_FRM_STORE);
        return {set.size() > 4 ? uint8_t(set[4]) : 0, store.size() > 4 ? uint8_t(store[4]) : 0};
    }
    double SensorHeadingError() {
        double error = -1.0;
        sim_->WithCompass([&](CompassSensor& sensor) { error = sensor.MaxHeadingError(); });
        return error;
    }

    clock::FakeClock clock_;
};

TEST_F(CompassLine, TheCompassPagesExchangeWithTheSensorBehindSa1) {
    InstrumentOptions options;
    options.compassQueryTry = 3;
    Start({}, nullptr, options, clock_);
    Send("===");
    ReadUntil(">");

    // "SZ?" is answered on the third try only.
    std::byte buffer[256];
    for (int attempt = 0; attempt < 2; ++attempt) {
        Send("SZ?\r");
        EXPECT_EQ(port_.Read(buffer, 200).count, 0u) << attempt;
    }
    Send("SZ?\r");
    EXPECT_NE(ReadUntil("\r\n>").find("SZ 2 "), std::string::npos);

    Send("SA1\r");
    EXPECT_EQ(ReadUntil("SA1\r\n"), "SA1\r\n");
    ASSERT_TRUE(PtySimulator::WaitFor([&] { return sim_->OnSensorLine(); }, 5000));

    compass::S_KCM_CAL_DATA calibration{};
    ASSERT_EQ(Decode(Request(compass::KCM_FRM_GET_CAL_DATA), calibration), compass::KCM_FRM_RSP_CAL_DATA);
    EXPECT_EQ(calibration.m_ulValid, 1u);
    EXPECT_NE(calibration.m_afFieldMagMatrix[0], 0.0f);
    const compass::S_KCM_ELEMENT_SELECTION selection{0x38E3F, 0x6E0};
    EXPECT_EQ(Request(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(selection)),
              std::string("\x7F\x7D\x07\x00\x1B\x46\x25", 7));

    // A turn at 30 degrees a second on the simulator's clock.
    sim_->SetCompassRotation(CompassRotation::Timed(30.0));
    compass::S_KCM_DATA_ELEMENTS data{};
    ASSERT_EQ(Decode(Request(compass::KCM_FRM_GET_DATA), data), compass::KCM_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(data.m_ulMask1, selection.m_ulMask1);
    EXPECT_NEAR(data.m_afElem1To15[0], 180.0, 10.0);
    clock_.Advance(3000);
    ASSERT_EQ(Decode(Request(compass::KCM_FRM_GET_DATA), data), compass::KCM_FRM_RSP_DATA_ELEMENTS);
    EXPECT_NEAR(data.m_afElem1To15[0], 270.0, 10.0);
    EXPECT_EQ(data.m_fElem42, 3000.0f);

    // A refused store leaves the sensor as it was; the next store takes.
    FieldCalibration ideal;
    sim_->WithCompass([&](CompassSensor& sensor) { ideal = sensor.Model().Ideal(); });
    const double rawError = SensorHeadingError();
    EXPECT_GT(rawError, 4.0);
    sim_->NakNextStore();
    EXPECT_EQ(Store(calibration, ideal), std::make_pair(int(compass::KCM_FRM_ACK), int(compass::KCM_FRM_NAK)));
    EXPECT_EQ(SensorHeadingError(), rawError);
    EXPECT_EQ(Store(calibration, ideal), std::make_pair(int(compass::KCM_FRM_ACK), int(compass::KCM_FRM_ACK)));
    EXPECT_LT(SensorHeadingError(), 0.05);

    // "===" gives the line back to the instrument.
    Send("===");
    EXPECT_NE(ReadUntil(">").find("Velmora ADCP simulator"), std::string::npos);
    EXPECT_FALSE(sim_->OnSensorLine());
    Send("TS?\r");
    EXPECT_NE(ReadUntil("\r\n>").find("TS 00/01/01"), std::string::npos);  // the simulator's clock
    std::vector<uint8_t> requests;
    sim_->WithCompass([&](CompassSensor& sensor) { requests = sensor.Requests(); });
    EXPECT_EQ(requests, (std::vector<uint8_t>{23, 3, 4, 4, 102, 9, 102, 9}));
}

}  // namespace
}  // namespace velmora::simulator
