// The compass calibration against the simulated instrument and its compass sensor on a
// pseudo-terminal, through the serial port driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "pages/toolkit/compass_page/compass_run.h"
#include "platform/fs/fs.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"
#include "tests/support/test_support.h"
#include "tests/pages/toolkit/compass_page/simulated_line.h"

namespace velmora::pages {
namespace {

namespace sim = velmora::simulator;

constexpr int kPortNumber = 9;

bool WaitUntil(const std::function<bool()>& done, int seconds = 240) {
    for (int i = 0; i < seconds * 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text); }

// The page's run on a serial line to the simulator. One clock moves the page's pauses and the
// sensor's readings; the line's read time-outs wait for the simulator's answers.
class CompassOnTheLine : public ::testing::Test {
protected:
    void Start() {
        std::string error;
        ASSERT_TRUE(line_.Open(kPortNumber, clock_, error)) << error;
        sim_ = line_.sim.get();
        run_ = std::make_unique<CCompassRun>(view_, fakes::CompassStrings(), clock_);
        run_->Port().SetPort(line_.port.Get());
        run_->Port().SetTiming({1000, 10});
        run_->SetDisplayMode(kAdvancedMode);
        rawError_ = line_.SensorError();
    }
    void TearDown() override { run_.reset(); }
    void Nod() { line_.Nod(); }
    double SensorError() { return line_.SensorError(); }
    std::vector<uint8_t> SensorRequests() {
        std::vector<uint8_t> requests;
        sim_->WithCompass([&](sim::CompassSensor& sensor) { requests = sensor.Requests(); });
        return requests;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& t : view_.Texts()) texts.push_back(Utf8(t));
        return texts;
    }
    std::string File(const char* name) { return fs::ReadFile(run_->Folder() / name).value_or("<missing>"); }
    // A whole calibration, ended by the run itself.
    void Calibrate() {
        ASSERT_TRUE(run_->StartCalibration()) << ::testing::PrintToString(Texts());
        Nod();
        run_->BeginPolling();
        ASSERT_TRUE(WaitUntil([&] { return view_.RunsEnded() == 1; })) << ::testing::PrintToString(Texts());
        run_->ReapPolling();
        EXPECT_FALSE(run_->Polling());
    }

    test::TestRoot root_{false};
    clock::FakeClock clock_;
    clock::ScopedDefault defaultClock_{clock_};  // the driver's line break takes no time
    fakes::SimulatedLine line_;
    sim::PtySimulator* sim_ = nullptr;
    fakes::FakeCompassView view_;
    std::unique_ptr<CCompassRun> run_;
    double rawError_ = 0;
};

TEST_F(CompassOnTheLine, ACompleteRunStoresACalibrationThatRemovesTheHeadingError) {
    Start();
    Calibrate();

    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Calibration data collection complete.  Press OK to start collecting verification samples.");
    EXPECT_TRUE(texts[1].starts_with("Calibration Complete.  Calculated calibration error = ")) << texts[1];
    EXPECT_EQ(run_->CalibrationState(), COMPASS_STORED);

    // "SZ?" three times, then the sensor: calibration read, selection read and set, polls, the
    // store, the selection restored; the line back with the instrument.
    const auto commands = sim_->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "SZ?"), 3);
    const auto requests = SensorRequests();
    ASSERT_GE(requests.size(), 250u);
    EXPECT_EQ(std::vector<uint8_t>(requests.begin(), requests.begin() + 3), (std::vector<uint8_t>{23, 4, 3}));
    EXPECT_EQ(std::vector<uint8_t>(requests.end() - 3, requests.end()), (std::vector<uint8_t>{102, 9, 3}));
    EXPECT_TRUE(WaitUntil([&] { return !sim_->OnSensorLine(); }, 10));
    compass::S_KCM_ELEMENT_SELECTION selection{};
    sim_->WithCompass([&](sim::CompassSensor& sensor) { selection = sensor.Selection(); });
    EXPECT_EQ(selection.m_ulMask1, 0x7u);  // as it was before the run
    EXPECT_EQ(selection.m_ulMask2, 0u);

    // The instrument's iron gave several degrees; the stored calibration removes it.
    const double corrected = SensorError();
    EXPECT_GT(rawError_, 4.0);
    EXPECT_LT(corrected, 0.5);
    std::printf("heading error of the simulated sensor: %.3f degrees before, %.3f after\n", rawError_, corrected);

    const std::string results = File("CalibrationResultsOLD.TXT");
    EXPECT_TRUE(results.ends_with("'Was new calibration saved: YES\r\n")) << results;
    alignas(8) compass::S_KCM_CAL_DATA sensor{};
    sim_->WithCompass([&](sim::CompassSensor& s) { sensor = s.Calibration(); });
    alignas(8) compass::S_KCM_CAL_DATA page = run_->m_CalData;
    EXPECT_EQ(std::memcmp(page.m_afFieldMagMatrix, sensor.m_afFieldMagMatrix, 36), 0);
    EXPECT_EQ(File("CalibrationOLD.CAL"), FormatCalibrationFile(page));
    EXPECT_GT(std::filesystem::file_size(run_->Folder() / "StreamOLD.CMP"), 300u * 60u);
}

TEST_F(CompassOnTheLine, ARefusedStoreIsToldAndWrittenAndTheSensorKeepsItsCalibration) {
    Start();
    alignas(8) compass::S_KCM_CAL_DATA before{};
    sim_->WithCompass([&](sim::CompassSensor& s) { before = s.Calibration(); });
    sim_->NakNextStore();
    Calibrate();

    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[1], "FAILED TO STORE!!");  // and no "Calibration Complete"
    EXPECT_EQ(run_->CalibrationState(), COMPASS_POLLING);
    EXPECT_EQ(SensorError(), rawError_);
    const auto requests = SensorRequests();
    EXPECT_EQ(std::vector<uint8_t>(requests.end() - 3, requests.end()), (std::vector<uint8_t>{102, 9, 3}));

    EXPECT_TRUE(File("CalibrationResultsOLD.TXT").ends_with("'Was new calibration saved: NO\r\n"));
    // The calibration file holds the sensor's calibration, read at the start and still in force.
    alignas(8) compass::S_KCM_CAL_DATA page = run_->m_CalData;
    EXPECT_EQ(std::memcmp(page.m_afFieldMagMatrix, before.m_afFieldMagMatrix, 36), 0);
    EXPECT_EQ(std::memcmp(page.m_afFieldMagOffset, before.m_afFieldMagOffset, 12), 0);
    EXPECT_EQ(File("CalibrationOLD.CAL"), FormatCalibrationFile(page));
}

TEST_F(CompassOnTheLine, AStopInTheMiddleEndsTheThreadAndGivesTheSensorAndTheLineBack) {
    Start();
    ASSERT_TRUE(run_->StartCalibration());
    Nod();
    run_->BeginPolling();
    ASSERT_TRUE(WaitUntil([&] { return view_.AttitudesShown() >= 20; }));
    run_->StopPolling();
    EXPECT_FALSE(run_->Polling());
    EXPECT_EQ(view_.RunsEnded(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !sim_->OnSensorLine(); }, 10));
    compass::S_KCM_ELEMENT_SELECTION selection{};
    sim_->WithCompass([&](sim::CompassSensor& sensor) { selection = sensor.Selection(); });
    EXPECT_EQ(selection.m_ulMask1, 0x7u);
    const auto requests = SensorRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), compass::KCM_FRM_SET_DATA_ELEMENTS);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(run_->CalibrationState(), COMPASS_POLLING);

    // The instrument answers again, and a second run starts where the engine stood.
    ASSERT_TRUE(run_->StartCalibration());
    run_->BeginPolling();
    ASSERT_TRUE(WaitUntil([&] { return view_.AttitudesShown() >= 25; }));
    run_.reset();  // the page goes while its thread polls: the thread ends with it
    EXPECT_EQ(view_.RunsEnded(), 2);
}

// A Simple calibration on a turn the run did not see begin: the heading and, with swings, where
// in its swing of pitch and roll the turn was when Start Calibration came. A level turn's fit
// removes the iron's error at every start; swings of 5 degrees, which the fit takes as level,
// leave a fifth to four fifths of a degree depending on the swing's phase, never the iron's 7.7.
struct TurnCase {
    double degreesPerSecond;
    double swing;         // pitch and roll, degrees, over 20 s
    uint32_t startedMs;   // how long the turn ran before the run started polling
    double within;        // the sensor's largest level heading error once stored
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.degreesPerSecond << " deg/s, swings " << c.swing << ", " << c.startedMs << " ms in";
}

class SimpleCalibrationOnATurn : public CompassOnTheLine, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(SimpleCalibrationOnATurn, EndsCompleteAndRemovesTheIronErrorWhereverTheTurnBegins) {
    const TurnCase c = GetParam();
    Start();
    run_->SetDisplayMode(kSimpleMode);
    ASSERT_TRUE(run_->StartCalibration()) << ::testing::PrintToString(Texts());
    sim_->SetCompassRotation(sim::CompassRotation::Timed(c.degreesPerSecond, {}, c.swing, c.swing, 20.0));
    clock_.Advance(c.startedMs);
    run_->BeginPolling();
    ASSERT_TRUE(WaitUntil([&] { return view_.RunsEnded() == 1; })) << ::testing::PrintToString(Texts());
    run_->ReapPolling();

    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(texts[1].starts_with("Calibration Complete.")) << texts[1];
    EXPECT_EQ(run_->CalibrationState(), COMPASS_STORED);
    EXPECT_GT(rawError_, 4.0);
    EXPECT_LT(SensorError(), c.within);
}

std::vector<TurnCase> TurnCases() {
    std::vector<TurnCase> cases;
    cases.push_back({5.0, 0.0, 0, 0.1});
    cases.push_back({10.0, 0.0, 7000, 0.1});
    cases.push_back({20.0, 0.0, 19000, 0.1});
    // The swing's period in steps of a tenth: the worst phase (about 13 s in) leaves 0.8 degrees.
    for (uint32_t started = 1000; started < 20000; started += 2000) cases.push_back({20.0, 5.0, started, 1.0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Starts, SimpleCalibrationOnATurn, ::testing::ValuesIn(TurnCases()));

}  // namespace
}  // namespace velmora::pages
