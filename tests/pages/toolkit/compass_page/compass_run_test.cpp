/*
 * Runs the compass calibration against a scripted sensor on a fake port and a scripted engine,
 * then checks the messages, the files and the exact bytes written. SensorScript turns each request
 * into a reply, and RunFixture installs an engine function that plays queued steps and records the
 * command of each call. Some tests call a method of the run on their own thread. Others begin
 * polling, where a second thread reads the sensor and calls the engine, so they wait for a visible
 * effect and stop the run before they compare results.
 */
#include "pages/toolkit/compass_page/compass_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

using fakes::ResponderPort;
using link::kCalibrationSelection;

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text); }

// A sensor behind "SA1" as far as the run needs one: ACK or NAK for the requests that want one,
// a data reply for request 4, its calibration for request 23.
struct SensorScript {
    // Both records are turned into bytes when a request arrives, so a change made to them by a
    // test shows in the next reply.
    alignas(8) compass::S_KCM_CAL_DATA calibration = fakes::FixedCalibration();
    alignas(8) compass::S_KCM_DATA_ELEMENTS data{};
    bool nakSet = false, nakStore = false;

    SensorScript() {
        // Mask 0x7 announces three elements: heading, pitch and roll. Pitch and roll stay zero and
        // the heading is 200.
        data.m_ulMask1 = 0x7;
        data.m_afElem1To15[0] = 200.0f;
    }
    // The frame's id sits at index 4, so anything shorter than five bytes, or not starting with
    // 0x7F, gets an empty string, which means silence. The "=" that ends a run falls in this
    // group.
    std::string Answer(const std::string& written) {
        if (written.size() < 5 || uint8_t(written[0]) != 0x7F) return {};
        // The cast to an unsigned byte keeps ids of 0x80 and above from turning negative where
        // char is signed.
        switch (uint8_t(written[4])) {
            case compass::KCM_FRM_SET_CAL_DATA: return nakSet ? fakes::kNak : fakes::kAck;
            case compass::KCM_FRM_STORE: return nakStore ? fakes::kNak : fakes::kAck;
            case compass::KCM_FRM_SET_DATA_ELEMENTS: return fakes::kAck;
            case compass::KCM_FRM_GET_DATA:
                return fakes::ReplyFrame(compass::KCM_FRM_RSP_DATA_ELEMENTS, compass::KcmBytesOf(data));
            case compass::KCM_FRM_GET_CAL_DATA:
                return fakes::ReplyFrame(compass::KCM_FRM_RSP_CAL_DATA, compass::KcmBytesOf(calibration));
            default: return {};
        }
    }
};

// The engine's answer to one call.
struct EngineStep {
    // The default, result 0 with state 3, is an engine that is still collecting. An empty outputs
    // function leaves the engine's fields as the previous call left them.
    int32_t result = 0;
    uint8_t state = 3;
    std::function<void(CompassEngineIo&)> outputs;
};

// The run over a scripted sensor and a scripted engine, with its files in a folder of its own.
struct RunFixture {
    test::TempDir dir;
    clock::FakeClock clock;
    fakes::FakeCompassView view;
    SensorScript sensor;
    // The responder captures the fixture's address and looks at the sensor on each write, so flags
    // set after construction still take effect.
    com::ComPtr<ResponderPort> port =
        com::MakeObject<ResponderPort>([this](const std::string& w) { return sensor.Answer(w); });
    // Members are built in declaration order, so view, clock and dir have to stay above the run
    // whose initializer uses them.
    CCompassRun run{view, fakes::CompassStrings(), clock, dir.path()};
    // Guards steps and commands, which the engine function changes on the polling thread while a
    // test queues steps or reads the list.
    std::mutex engineLock;
    std::deque<EngineStep> steps;
    // The command of each engine call in order: 0 takes a sample, 1 ends the cycle and 2 cancels.
    std::vector<int32_t> commands;

    // Puts the run where a successful start would leave it, with a port and a loaded calibration,
    // so tests can compute or poll without StartCalibration.
    RunFixture() {
        run.Port().SetPort(port.Get());
        run.m_CalData = sensor.calibration;
        run.SetEngine([this](CCompassRun& r) {
            std::lock_guard lock(engineLock);
            commands.push_back(r.m_Engine.command);
            // Unscripted calls collect a sample that fills no cell.
            EngineStep step{0, 3, [](CompassEngineIo& e) { e.column = e.row = e.cellScore = 0; }};
            // An empty queue keeps the default step, so a polling run can go on for any number of
            // calls after its script is used up.
            if (!steps.empty()) {
                step = steps.front();
                steps.pop_front();
            }
            r.m_Engine.state = step.state;
            // The stored result is one byte while the returned one keeps its sign: a step of -1
            // stores 255 and returns -1.
            r.m_Engine.result = uint8_t(step.result);
            // Runs after state and result are set, so a step's outputs could still replace either
            // of them.
            if (step.outputs) step.outputs(r.m_Engine);
            return step.result;
        });
    }
    // Appends to what is queued, so several scripts play one after the other.
    void Script(std::vector<EngineStep> next) {
        std::lock_guard lock(engineLock);
        steps.insert(steps.end(), next.begin(), next.end());
    }
    // Returns a copy, which the caller can search without holding the lock while the engine goes
    // on adding to the original.
    std::vector<int32_t> Commands() {
        std::lock_guard lock(engineLock);
        return commands;
    }
    // A file that can't be read gives "<missing>", so a comparison fails with a readable text.
    std::string File(const char* name) { return fs::ReadFile(dir.path() / name).value_or("<missing>"); }
    // Compares whole writes: a frame counts when it was sent in one piece with exactly these
    // bytes.
    bool Wrote(const std::string& bytes) {
        const auto written = port->Written();
        return std::find(written.begin(), written.end(), bytes) != written.end();
    }
};

// A completed calibration: first and verification coefficients (one- and two-cycle amplitudes),
// the new matrix, and the verification phases.
EngineStep Complete(float firstOne, float firstTwo, float verifyOne, float verifyTwo = 0.0f) {
    // Indexes 1 and 2 hold the amplitudes and 3 and 4 the phases. With both verification phases
    // zero the two waves peak together at heading 0, so the largest error is verifyOne +
    // verifyTwo. The 2 at the head of the new matrix is how a test tells it from the old one,
    // which starts with 1.
    return {compass::CAL_RESULT_COMPLETE, compass::CAL_STATE_COMPLETE, [=](CompassEngineIo& e) {
                e.firstCoeffs = {0.1f, firstOne, firstTwo, 10.0f, 20.0f};
                e.verifyCoeffs = {0.0f, verifyOne, verifyTwo, 0.0f, 0.0f};
                e.newMatrix = {2, 0, 0, 0, 2, 0, 0, 0, 2};
                e.newOffset = {4, 5, 6};
            }};
}

TEST(CompassJudgement, TheNewCalibrationIsStoredWhenTheOperatorAgreesAndTheSensorAcknowledges) {
    constexpr int kYes = ui::IDYES, kNo = ui::IDNO;
    struct Case {
        const char* name;
        EngineStep step;
        // The operator's replies to the questions, left empty where the run is expected to ask
        // nothing.
        std::vector<int> answers;
        bool nakSet, nakStore;
        std::vector<std::string> texts;  // the messages, in order
        bool stored;
    };
    const std::string complete = "Calibration Complete.  Calculated calibration error = ";
    // Worse means that the combined verification amplitude exceeds the first one: 0.5 against 0.3
    // asks, 0.5 against the root of 5² + 1², about 5.1, does not. The limit is tested from both
    // sides, by the largest float below 2.0499 and by 2.05. Both print as 2.0° because the float
    // nearest to 2.05 lies slightly below it.
    const Case cases[] = {
        {"better and within the limit", Complete(5.0f, 1.0f, 0.5f), {}, false, false, {complete + "0.5°"}, true},
        {"worse, the operator keeps the old one", Complete(0.3f, 0.0f, 0.5f), {kNo}, false, false,
         {"This calibration is worse than the one saved.  Are you sure you want to overwrite?"}, false},
        {"worse, the operator overwrites", Complete(0.3f, 0.0f, 0.5f), {kYes}, false, false,
         {"This calibration is worse than the one saved.  Are you sure you want to overwrite?", complete + "0.5°"},
         true},
        {"just within the limit: no question", Complete(5.0f, 0.0f, std::nextafter(2.0499f, 0.0f)), {}, false, false,
         {complete + "2.0°"}, true},
        {"above the limit, declined", Complete(5.0f, 0.0f, 2.05f), {kNo}, false, false,
         {"The calibration 2.0° error exceeds the maximum recommended error of 2.0°.  Are you sure you want to "
          "overwrite?"},
         false},
        {"the sensor refuses the data", Complete(5.0f, 1.0f, 0.5f), {}, true, false, {"FAILED TO STORE!!"}, false},
        {"the sensor refuses to store", Complete(5.0f, 1.0f, 0.5f), {}, false, true, {"FAILED TO STORE!!"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.sensor.nakSet = c.nakSet;
        f.sensor.nakStore = c.nakStore;
        f.view.Answer(c.answers);
        f.Script({c.step});
        // One call is enough: the engine reports completion at once, and the judging, the
        // questions and the storing all happen before it returns, on this thread.
        f.run.ComputeCalibration();

        std::vector<std::string> texts;
        for (const auto& t : f.view.Texts()) texts.push_back(Utf8(t));
        EXPECT_EQ(texts, c.texts);
        // Compares with the record as it stands after the run. When the sensor refuses the data, a
        // frame with the new matrix did go out, but m_CalData still holds the old one, so no write
        // matches.
        const bool asked = f.Wrote(fakes::RequestFrame(compass::KCM_FRM_SET_CAL_DATA,
                                                      compass::KcmBytesOf(f.run.m_CalData)));
        EXPECT_EQ(f.run.CalibrationState(), c.stored ? COMPASS_STORED : COMPASS_NOT_CALIBRATED);
        // The record and the calibration data file hold what the sensor holds.
        const float matrix0 = f.run.m_CalData.m_afFieldMagMatrix[0];
        EXPECT_EQ(matrix0, c.stored ? 2.0f : 1.0f);
        EXPECT_NE(f.File("CalibrationOLD.CAL")
                      .find(std::string("'Field Mag Cal - Matrix\r\n      ") + (c.stored ? "2" : "1") + ".000000E+00"),
                  std::string::npos);
        EXPECT_TRUE(f.File("CalibrationResultsOLD.TXT")
                        .ends_with(c.stored ? "saved: YES\r\n" : "saved: NO\r\n"));
        EXPECT_EQ(asked, c.stored);  // the record sent is what the sensor now holds
        // The run is over, the sensor's selection restored and the line given back.
        EXPECT_FALSE(f.run.Polling());
        const auto written = f.port->Written();
        // Without this check the unsigned subtraction below would wrap round on a short list and
        // index far outside it.
        ASSERT_GE(written.size(), 4u);
        // The last four writes are the selection frame and three "=".
        EXPECT_EQ(written[written.size() - 4],
                  fakes::RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(f.run.m_SavedSelection)));
        EXPECT_EQ(written.back(), "=");
    }
}

// A reading comes several times a second: a wait cursor put up and taken down for each only
// flickers. A fit (its steps run one after the other) shows it once, until it ends.
TEST(CompassWaitCursor, AReadingShowsNoWaitCursorAndAFitShowsItOnceUntilItEnds) {
    RunFixture f;
    f.run.ComputeCalibration();
    f.run.ComputeCalibration();
    EXPECT_EQ(f.view.CursorShows(), 0);
    // States 4, 5 and 8 make the run call the engine again within the same ComputeCalibration, and
    // state 3 ends that chain. Two readings and four steps give the six commands expected below.
    f.Script({{0, 4, nullptr}, {0, 5, nullptr}, {0, 8, nullptr}, {0, 3, nullptr}});
    f.run.ComputeCalibration();
    EXPECT_EQ(f.Commands().size(), 6u) << "the fit's steps ran";
    EXPECT_EQ(f.view.CursorShows(), 1);
    EXPECT_FALSE(f.view.WaitCursorShown());
}

TEST(CompassJudgement, TheLargestHeadingErrorIsSearchedEveryTwoDegrees) {
    RunFixture f;
    // One- and two-cycle errors that peak together at 60 degrees.
    f.run.m_Engine.verifyCoeffs = {0.0f, 1.0f, 0.5f, -60.0f, -120.0f};
    // At heading 60 the sum is 1·cos(60 - 60) + 0.5·cos(120 - 120) = 1.5. The search steps on 60
    // exactly, which is why so narrow a tolerance holds.
    EXPECT_NEAR(f.run.GetMaxHeadingError(), 1.5, 1e-9);
    f.run.m_Engine.verifyCoeffs = {9.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // the offset is no error
    EXPECT_EQ(f.run.GetMaxHeadingError(), 0.0);
    double previous = 0, current = 0;
    f.run.m_Engine.firstCoeffs = {0.0f, 3.0f, 4.0f, 0.0f, 0.0f};
    f.run.m_Engine.verifyCoeffs = {0.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    // Each side is the root of the summed squares of its two amplitudes: 3 and 4 give 5, as do 0
    // and 5. Adding them up would give 7 for the first.
    EXPECT_TRUE(f.run.CompareHeadingErrors(previous, current));  // equal is not worse
    EXPECT_DOUBLE_EQ(previous, 5.0);
    EXPECT_DOUBLE_EQ(current, 5.0);
}

// Waits (at most ten seconds) until the polling thread has brought `done` about.
bool WaitUntil(const std::function<bool()>& done) {
    // The condition is called from the test's thread while the run is polling, so it has to read
    // through something that locks, such as Commands().
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more, so that a condition met during the last sleep still counts.
    return done();
}

// The writes after the last poll: the sensor's selection back and the line to the instrument.
void ExpectRestoredAfterTheLastPoll(RunFixture& f) {
    const auto written = f.port->Written();
    const auto poll = fakes::RequestFrame(compass::KCM_FRM_GET_DATA);
    const auto last = std::find(written.rbegin(), written.rend(), poll);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(last, written.rend());
    // The distance from rbegin is the number of writes after the poll. With ten writes and the
    // last poll at index 5 it is 4, and end - 4 starts at index 6.
    const std::vector<std::string> after(written.end() - (last - written.rbegin()), written.end());
    EXPECT_EQ(after, (std::vector<std::string>{fakes::RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS,
                                                                  compass::KcmBytesOf(f.run.m_SavedSelection)),
                                               "=", "=", "="}));
}

TEST(CompassEngineResults, AnEngineErrorIsShownAndStopsTheRunAndASingularMergeIsNeverVerified) {
    const std::string notLoaded =
        "Calibration data  not yet loaded with sensor data.  This is needed to calculate new coefficients.";
    const std::string collected =
        "Calibration data collection complete.  Press OK to start collecting verification samples.";
    struct Case {
        const char* name;
        int32_t result;
        uint8_t state;
        bool loaded;
        std::vector<std::string> texts;
        bool stops;
        // A run that stops must match this list completely. One that goes on adds more samples, so
        // just its beginning is compared.
        std::vector<int32_t> commands;  // what the engine was called with, at first
    };
    // The cancel, command 2, is expected where the error leaves the engine in state 6. The errors
    // that come with state 0 are followed by no further engine call.
    const Case cases[] = {
        {"collection complete", 0, 6, true, {collected}, false, {0, 0}},
        {"collection complete without the sensor's calibration", 0, 6, false, {notLoaded, collected}, false, {0, 0}},
        {"the fit's solve failed", -1, 0, true,
         {"Matrix inversion error while calculating magnetic field perturbations.  Stopping the calibration.  Try "
          "to sample more orientations."},
         true, {0}},
        {"the merge is singular: the engine is cancelled", -2, 6, true,
         {"Matrix inversion error while calculating new calibration coefficients.  Stopping the calibration.\nMake "
          "sure calibration data has been loaded from instrument to the binary terminal."},
         true, {0, 2}},
        {"no convergence", -4, 0, true,
         {"Failed to converge while calculating magnetic field perturbations.  Stopping the calibration.  Try to "
          "sample more orientations."},
         true, {0}},
        {"cancelled", -3, 0, true, {}, true, {0}},
        {"a result the page does not know", -7, 0, true, {"Unknown result code during the calibration: -7."}, true,
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        // Bit 0x4 of the group mask stands for the field calibration. Mask 0x2 lacks it, so the
        // calibration counts as not loaded although the matrix itself is good.
        if (!c.loaded) f.run.m_CalData.m_ulGroupMask = 0x2;
        // StartCalibration did not run here, so the selection to be restored is set by hand.
        f.run.m_SavedSelection = {0x7, 0};
        // Fills cell (1, 1) with a score of 5, so that finding 0 there afterwards shows that the
        // grid was cleared.
        f.Script({{c.result, c.state, [](CompassEngineIo& e) {
                       e.column = 1;
                       e.row = 1;
                       e.cellScore = 5;
                   }}});
        f.run.BeginPolling();
        if (c.stops) {
            ASSERT_TRUE(WaitUntil([&] { return f.view.RunsEnded() == 1; }));
            EXPECT_FALSE(f.run.Polling());
        } else {
            // A second engine call proves that the run went on after the scripted result.
            ASSERT_TRUE(WaitUntil([&] { return f.Commands().size() >= 2; }));
            EXPECT_TRUE(f.run.Polling());
        }
        // Ends the runs that are still going. One that stopped itself sends nothing more here,
        // which the check of the last writes relies on.
        f.run.StopPolling();

        std::vector<std::string> texts;
        for (const auto& t : f.view.Texts()) texts.push_back(Utf8(t));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(f.run.Grid().Cell(1, 1), 0u);  // emptied
        auto commands = f.Commands();
        // Cuts off the samples taken between the wait and the stop, whose number depends on
        // timing.
        if (!c.stops) commands.resize(c.commands.size());
        EXPECT_EQ(commands, c.commands);
        ExpectRestoredAfterTheLastPoll(f);
    }
}

TEST(CompassCalibrationLoaded, TheSensorsFieldCalibrationCountsWhenItWasReadWholeAndCanBeInverted) {
    struct Case {
        const char* name;
        std::function<void(compass::S_KCM_CAL_DATA&)> change;
        bool loaded;
    };
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Mask 0x3FFB has bit 0x4 cleared, so it fails on the mask alone. The not-a-number case spoils
    // just the offset, so an invertible matrix is not enough.
    const Case cases[] = {
        {"an identity matrix and a zero offset", [&](auto& r) {
             std::memcpy(r.m_afFieldMagMatrix, identity, sizeof identity);
             std::memset(r.m_afFieldMagOffset, 0, sizeof r.m_afFieldMagOffset);
         }, true},
        {"a factory-like matrix with some zero entries", [](auto&) {}, true},
        {"not valid", [](auto& r) { r.m_ulValid = 0; }, false},
        {"the reply held no field calibration", [](auto& r) { r.m_ulGroupMask = 0x3FFB; }, false},
        {"a singular matrix", [](auto& r) { r.m_afFieldMagMatrix[4] = 0.0f; }, false},
        {"all zero", [](auto& r) { std::memset(r.m_afFieldMagMatrix, 0, sizeof r.m_afFieldMagMatrix); }, false},
        {"a value that is no number", [](auto& r) { r.m_afFieldMagOffset[2] = std::nanf(""); }, false},
    };
    for (const auto& c : cases) {
        RunFixture f;
        alignas(8) compass::S_KCM_CAL_DATA record = fakes::FixedCalibration();
        c.change(record);
        f.run.m_CalData = record;
        EXPECT_EQ(f.run.IsCalDataLoaded(), c.loaded) << c.name;
        // The 7 is a marker: a refused load has to leave the old matrix untouched, not half
        // filled.
        f.run.m_adOldMatrix.fill(7.0);
        EXPECT_EQ(f.run.LoadCalMatrices(), c.loaded ? 1 : 0) << c.name;
        EXPECT_EQ(f.run.m_adOldMatrix[0], c.loaded ? double(record.m_afFieldMagMatrix[0]) : 7.0) << c.name;
    }
}

TEST(CompassSamples, TheSensorsAttitudeIsShownTurnedHalfRoundAndTruncated) {
    struct Case {
        float heading, pitch, roll;
        const char16_t* shown[3];
    };
    // The heading gets 180 added and wraps at 360, so 200 shows as 20. Pitch and roll change sign.
    // Fractions are cut towards zero, not rounded down: 5.7 becomes -5 and 359.99 becomes 179.
    const Case cases[] = {
        {90.0f, 0.0f, 0.0f, {u"270°", u"0°", u"0°"}},
        {200.0f, 0.0f, 0.0f, {u"20°", u"0°", u"0°"}},
        {180.0f, 5.7f, -3.2f, {u"0°", u"-5°", u"3°"}},
        {0.0f, -45.9f, 170.5f, {u"180°", u"45°", u"-170°"}},
        {359.99f, 0.0f, 0.0f, {u"179°", u"0°", u"0°"}},
    };
    for (const auto& c : cases) {
        RunFixture f;
        alignas(8) compass::S_KCM_DATA_ELEMENTS record{};
        record.m_ucValid = 1;
        record.m_ulMask1 = 0x7;
        record.m_afElem1To15[0] = c.heading;
        record.m_afElem1To15[1] = c.pitch;
        record.m_afElem1To15[2] = c.roll;
        f.run.ProcessDataElements(record);
        EXPECT_EQ(f.view.Attitude(), (std::vector<std::u16string>{c.shown[0], c.shown[1], c.shown[2]})) << c.heading;
        // The sample keeps the fraction that the display drops: a pitch of 5.7 is stored as -5.7
        // and shown as -5°.
        EXPECT_NEAR(f.run.m_Sample.pitch, -c.pitch, 1e-4);
    }
    RunFixture f;
    // An all-zero record is neither valid nor has any element selected. It must not reach the
    // engine either, so no command is recorded.
    alignas(8) compass::S_KCM_DATA_ELEMENTS invalid{};
    f.run.ProcessDataElements(invalid);
    EXPECT_EQ(f.view.Attitude(), (std::vector<std::u16string>{u"BAD", u"BAD", u"BAD"}));
    EXPECT_TRUE(f.Commands().empty());
}

TEST(CompassPolling, APollWithoutAReadingShowsBadAndTheLastReadingIsNotTakenAgain) {
    RunFixture f;
    int polls = 0;
    // Counts only the data requests. Polls 1 and 4 get a reading, poll 2 a broken frame, and poll
    // 3 and those after 4 silence, so a reading is followed by failures both times.
    f.port->SetResponder([&](const std::string& written) {
        if (written != fakes::RequestFrame(compass::KCM_FRM_GET_DATA)) return f.sensor.Answer(written);
        ++polls;
        if (polls == 1 || polls == 4) return f.sensor.Answer(written);  // readings
        // The explicit length fixes the fragment at three bytes.
        if (polls == 2) return std::string("\x7F\x7D\x05", 3);          // a frame cut short
        return std::string();                                            // no answer
    });
    f.run.BeginPolling();
    ASSERT_TRUE(WaitUntil([&] { return f.port->Written().size() > 8; }));
    f.run.StopPolling();
    // A failed poll that reused the previous sample would show up as an extra 0 in this list.
    EXPECT_EQ(f.Commands(), (std::vector<int32_t>{0, 0}));  // the two readings only
    EXPECT_EQ(f.view.Attitude(), (std::vector<std::u16string>{u"BAD", u"BAD", u"BAD"}));
}

TEST(CompassPolling, EndThisCycleRunsOnThePollingThreadAfterItsPoll) {
    RunFixture f;
    std::vector<std::thread::id> threads;
    // Replaces the fixture's scripted engine to note the calling thread too. It takes the same
    // lock, so Commands() still works and threads is covered as well.
    f.run.SetEngine([&](CCompassRun& r) {
        std::lock_guard lock(f.engineLock);
        f.commands.push_back(r.m_Engine.command);
        threads.push_back(std::this_thread::get_id());
        r.m_Engine.state = 3;
        return 0;
    });
    f.run.BeginPolling();
    ASSERT_TRUE(WaitUntil([&] { return !f.Commands().empty(); }));
    f.run.RequestEndCycle();
    // The request returns without waiting for the engine, so the test has to watch for command 1.
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = f.Commands();
        return std::find(c.begin(), c.end(), 1) != c.end();
    }));
    f.run.StopPolling();
    // Taken after StopPolling: the engine function needs this lock, so holding it while the
    // polling thread finishes could block both.
    std::lock_guard lock(f.engineLock);
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
    // The refused end of a cycle (the engine still collecting) is told.
    const auto texts = f.view.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(Utf8(texts.front()).starts_with("You must complete at least one 360° row")) << Utf8(texts.front());
}

TEST(CompassPolling, AStopEndsTheThreadBeforeTheSelectionIsRestoredAndTheLineGivenBack) {
    for (int round = 0; round < 3; ++round) {
        RunFixture f;
        // A nonzero second mask shows that both halves of the selection are sent back.
        f.run.m_SavedSelection = {0x7, 0x200};
        f.run.BeginPolling();
        EXPECT_TRUE(f.run.Polling());  // set before the thread runs
        // Rounds 0, 1 and 2 wait for at least one, two and three engine calls, so the stop comes
        // at different ages of the run.
        ASSERT_TRUE(WaitUntil([&] { return f.Commands().size() > size_t(round); }));
        f.run.StopPolling();
        EXPECT_FALSE(f.run.Polling());
        ExpectRestoredAfterTheLastPoll(f);
        EXPECT_EQ(f.view.RunsEnded(), 1);
        const auto writes = f.port->Written().size();
        f.run.StopPolling();  // a second stop sends nothing more
        EXPECT_EQ(f.port->Written().size(), writes);
    }
}

TEST(CompassPolling, TheRawLogOfARunHoldsTheRepliesAndIsLeftAloneWhenOff) {
    for (const bool on : {true, false}) {
        RunFixture f;
        std::filesystem::create_directories(f.dir.path());
        // Stands for the log of an earlier run, to show whether it is moved aside or left in
        // place.
        fs::WriteFileAtomic(f.dir.path() / "StreamOLD.CMP", std::string_view("before"));
        f.run.SetRawLog(on);
        f.run.BeginPolling();
        ASSERT_TRUE(WaitUntil([&] { return f.Commands().size() >= 3; }));
        f.run.StopPolling();
        // The sensor's data does not change during the run, so each logged reply has these same
        // bytes.
        const std::string reply = f.sensor.Answer(fakes::RequestFrame(compass::KCM_FRM_GET_DATA));
        const std::string log = f.File("StreamOLD.CMP");
        if (on) {
            // Three engine calls guarantee three replies. More may have followed before the stop,
            // so the rest of the log is not compared.
            EXPECT_EQ(log.substr(0, reply.size() * 3), reply + reply + reply);
            EXPECT_EQ(f.File("StreamOLDER.CMP"), "before");  // rotated
        } else {
            EXPECT_EQ(log, "before");  // neither written nor rotated
            EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "StreamOLDER.CMP"));
        }
    }
}

TEST(CompassStart, EachFailedCheckIsToldAndStopsTheStart) {
    struct Case {
        const char* name;
        std::function<std::string(SensorScript&, const std::string&)> answer;
        std::string text;
    };
    // Plays the instrument's text side: a prompt for a bare return, the compass query and the
    // switch to the sensor. Everything else goes to the sensor script, which answers the binary
    // frames.
    auto instrument = [](SensorScript& sensor, const std::string& w) -> std::string {
        if (w == "\r") return "\r\n>";
        if (w == "SZ?\r") return "SZ?\r\nSZ 2 --- Compass fitted\r\n>";
        if (w == "SA1\r") return "SA1\r\n";
        return sensor.Answer(w);
    };
    // Each failing case but the first changes a single answer of the working instrument, so the
    // start gets exactly as far as that check.
    const Case cases[] = {
        {"the instrument does not answer", [](SensorScript&, const std::string&) { return std::string(); },
         "Not connected to Velmora!\nTry 'Tools/Re-Connect!' menu item to connect."},
        {"no compass",
         [&](SensorScript& s, const std::string& w) {
             return w == "SZ?\r" ? std::string("SZ?\r\nSZ 1 --- No compass\r\n>") : instrument(s, w);
         },
         "No compass detected on this Velmora!"},
        {"the calibration is not read",
         [&](SensorScript& s, const std::string& w) {
             return w == fakes::RequestFrame(compass::KCM_FRM_GET_CAL_DATA) ? fakes::kNak : instrument(s, w);
         },
         "Failed to get calibration data!  Stop calibration if it's running."},
        {"everything answers", instrument, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.port->SetResponder([&](const std::string& w) { return c.answer(f.sensor, w); });
        EXPECT_EQ(f.run.StartCalibration(), c.text.empty());
        const auto texts = f.view.Texts();
        EXPECT_EQ(texts.empty() ? std::string() : Utf8(texts.front()), c.text);
        // A failed check must end the start, so no second message may follow the first.
        EXPECT_LE(texts.size(), 1u);
        // The break is expected in every case, even when the instrument stays silent.
        EXPECT_EQ(f.port->Breaks(), 1);
        if (c.text.empty()) {
            const auto written = f.port->Written();
            // The order matters: the data request comes before the new selection is set, because
            // its reply carries the mask in use. That mask, 0x7, is what the run saves for
            // restoring later.
            const std::vector<std::string> expected{
                "\r", "SZ?\r", "SA1\r", fakes::RequestFrame(compass::KCM_FRM_GET_CAL_DATA),
                fakes::RequestFrame(compass::KCM_FRM_GET_DATA),
                fakes::RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(kCalibrationSelection))};
            EXPECT_EQ(written, expected);
            EXPECT_EQ(f.run.m_SavedSelection.m_ulMask1, 0x7u);
            EXPECT_TRUE(f.run.IsCalDataLoaded());
        }
    }
    fakes::FakeCompassView view;
    clock::FakeClock clock;
    test::TempDir dir;
    // This run is given no port, so the start fails with an exception, which has to end as a
    // message and a false result.
    CCompassRun run(view, fakes::CompassStrings(), clock, dir.path());
    EXPECT_FALSE(run.StartCalibration());
    EXPECT_EQ(view.Texts(), std::vector<std::u16string>{u"Exception thrown in OnBnClickedStartCalibration()!!!"});
}

}  // namespace
}  // namespace velmora::pages
