// The compass page offscreen: its start and stop through taps, message boxes answered from a
// script, and its owner's tabs, with the simulated instrument on a pseudo-terminal.
#include "tests/pages/toolkit/compass_page/compass_page_fixture.h"

namespace velmora::pages {
namespace {

using namespace fakes;

// Covers the default as well as the set values: a missing key and a missing value both leave the
// raw log on, and 7 shows that a value other than 1 does too.
TEST(CompassPageSettings, TheRawLogIsOnUnlessStreamDebugIsZero) {
    const struct {
        const char* name;
        std::optional<uint32_t> streamDebug;
        bool deleteKey;
        bool rawLog;
    } cases[] = {{"no key", std::nullopt, true, true},
                 {"no value", std::nullopt, false, true},
                 {"0", 0u, false, false},
                 {"1", 1u, false, true},
                 {"7", 7u, false, true}};
    constexpr std::u16string_view key = u"SOFTWARE\\QLN\\PALMPROF\\Settings";
    for (const auto& c : cases) {
        test::TestRoot root(false);
        // Writing an unrelated value makes the key exist without StreamDebug, which separates "no
        // value" from "no key". With deleteKey set, the key is simply not created here.
        if (!c.deleteKey) registry::SetString(registry::Hive::LocalMachine, key, u"Other", u"x");
        if (c.streamDebug) registry::SetDword(registry::Hive::LocalMachine, key, u"StreamDebug", *c.streamDebug);
        clock::FakeClock clock;
        CCompassPage page(Resources(), clock, root.path());
        ASSERT_TRUE(page.Create(nullptr));
        EXPECT_EQ(page.Run().RawLog(), c.rawLog) << c.name;
    }
}

// Connect is not called, so Start has no port to work with. The failure must surface as one
// message box and leave the page as it was, with no status sent to the owner and the button still
// offering a start.
TEST_F(CompassPageTest, StartWithoutAPortTellsOfTheExceptionAndLocksNothing) {
    ui::ScriptedMessageBoxes boxes;
    Tap(IDC_START);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Exception thrown in OnBnClickedStartCalibration()!!!");
    EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
    EXPECT_TRUE(owner_.TabStatus().empty());
    EXPECT_EQ(StartText(), "Start Calibration");
}

TEST_F(CompassPageTest, AStopInTheMiddleAsksFirstThenEndsTheThreadRestoresTheSensorAndUnlocksTheTabs) {
    Connect();
    // The answers are used in order: the first stop is declined, the second confirmed.
    ui::ScriptedMessageBoxes boxes{ui::IDNO, ui::IDYES};
    Tap(IDC_START);
    EXPECT_EQ(StartText(), "Stop Calibration");
    // The page sends 5 when a run starts and 0 when it ends, so the recorded list shows both the
    // lock and its release, and that neither is sent twice.
    EXPECT_EQ(owner_.TabStatus(), std::vector<uint32_t>{5});
    // The cast matters because the senders are kept as plain addresses, and the IPageCommand part
    // of an object with several bases may lie at a different address than the page itself.
    EXPECT_EQ(owner_.Senders().front(), static_cast<const IPageCommand*>(page_.get()));
    EXPECT_FALSE(Control(IDC_SIMPLE)->isEnabled());
    // Simple mode: "End This Cycle" stays hidden while the run has it enabled.
    EXPECT_TRUE(Control(IDC_END_CYCLE)->isEnabled());
    EXPECT_FALSE(Control(IDC_END_CYCLE)->isVisible());
    // A heading ending in a degree sign means a reading has come from the sensor and reached the
    // screen, so the stop below really hits a run in progress.
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return Value(IDC_HEADING_VALUE).ends_with(u"°"); }));
    Save("compass-running-480x640.png");

    Tap(IDC_START);  // the operator declines to stop
    EXPECT_TRUE(page_->Calibrating());
    EXPECT_TRUE(page_->Run().Polling());
    Tap(IDC_START);  // and then stops
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[1].text,
              u"You have not successfully calibrated the compass.  This may lead to erratic results.  Are you sure you "
              u"want to stop?");
    EXPECT_EQ(boxes.Seen()[1].caption, u"Warning");
    // Checked straight after the tap, with no wait: the polling has to be over by the time the tap
    // has been handled.
    EXPECT_FALSE(page_->Run().Polling());
    EXPECT_EQ(StartText(), "Start Calibration");
    EXPECT_TRUE(Control(IDC_SIMPLE)->isEnabled());
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
    // The simulator sees the line change in its own time, so this is waited for. The selection is
    // read afterwards, when the run's last request to the sensor has been handled.
    EXPECT_TRUE(sim::PtySimulator::WaitFor([&] { return !sim_->OnSensorLine(); }, 10000));
    compass::S_KCM_ELEMENT_SELECTION selection{};
    sim_->WithCompass([&](sim::CompassSensor& sensor) { selection = sensor.Selection(); });
    EXPECT_EQ(selection.m_ulMask1, 0x7u);
    // The posted end of the thread changes nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
}

TEST_F(CompassPageTest, ACalibrationInAdvancedModeEndsByItselfStoresAndUnlocksTheTabs) {
    Connect();
    // Measured before the run, to compare with the error once the new calibration is stored.
    const double before = line_.SensorError();
    ui::ScriptedMessageBoxes boxes;  // OK to every message
    Tap(IDC_ADVANCED);
    Tap(IDC_START);
    // Two entries mean the lock and the unlock have both come, and nobody tapped Stop, so the run
    // ended by itself. Events must be pumped meanwhile, since the end of the thread is posted to
    // the page.
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return owner_.TabStatus().size() == 2; }, std::chrono::minutes(4)));
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
    EXPECT_EQ(StartText(), "Start Calibration");
    EXPECT_FALSE(page_->Calibrating());
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Magnetic Field Calibration");
    EXPECT_TRUE(boxes.Seen()[1].text.starts_with(u"Calibration Complete."));
    const double after = line_.SensorError();
    // Makes sure there was an error to remove; otherwise the limit of 0.5 below would prove
    // nothing.
    EXPECT_GT(before, 4.0);
    EXPECT_LT(after, 0.5);
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "files" / "CalibrationOLD.CAL"));

    // Stopping a later run asks nothing: a calibration is stored.
    boxes.Push(ui::IDNO);
    Tap(IDC_START);
    EXPECT_TRUE(page_->Calibrating());
    Tap(IDC_START);
    // Had the page asked, the pushed IDNO would have kept the run going. A finished run and a
    // count still at 2 show that no question came.
    EXPECT_FALSE(page_->Calibrating());
    EXPECT_EQ(boxes.Seen().size(), 2u);
}

TEST_F(CompassPageTest, EndThisCycleBeforeAFullTurnIsRefusedAndTheRunCollectsOn) {
    Connect();
    // IDOK answers the refusal to end the cycle, IDYES the later question whether to stop.
    ui::ScriptedMessageBoxes boxes{ui::IDOK, ui::IDYES};
    Tap(IDC_ADVANCED);
    Tap(IDC_START);
    ASSERT_TRUE(Control(IDC_END_CYCLE)->isVisible());
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return Value(IDC_HEADING_VALUE).ends_with(u"°"); }));
    Tap(IDC_END_CYCLE);
    // The refusal does not have to appear within the tap itself, so events are pumped until the
    // box has been seen.
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return boxes.Seen().size() == 1; }));
    EXPECT_EQ(boxes.Seen()[0].text,
              u"You must complete at least one 360° row before we can calibrate!  Continuing to collect samples ...");
    EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
    EXPECT_TRUE(page_->Run().Polling());
    // Still just the 5: a refused cycle end must not unlock the tabs while the run goes on.
    EXPECT_EQ(owner_.TabStatus(), std::vector<uint32_t>{5});

    Tap(IDC_START);  // no calibration stored yet: the operator is asked, and stops
    EXPECT_EQ(boxes.Seen().size(), 2u);
    EXPECT_FALSE(page_->Calibrating());
    EXPECT_EQ(owner_.TabStatus(), (std::vector<uint32_t>{5, 0}));
}

TEST_F(CompassPageTest, PageCommandsRepaintTheGridAndKeepTheFolderPath) {
    const std::u16string folder = u"\\Storage Card\\Project";
    // The size counts bytes, not characters: the path has 21 UTF-16 units of two bytes each, so 42
    // is passed.
    EXPECT_EQ(detail::PageCommandByName::Execute(*page_, u"SetFolderPath", uint32_t(folder.size() * 2),
                                                 PageData(folder.c_str()), 0, 0, nullptr),
              S_OK);
    EXPECT_EQ(page_->FolderPath(), folder);
    // Writes to the grid directly, past the page's own drawing; the command that follows is what
    // tells the page to repaint.
    page_->Run().Grid().UpdateSampleCell(6, 2, 3, 3);
    EXPECT_EQ(detail::PageCommandByName::Execute(*page_, u"Settings Changed", 0, 0, 0, 0, nullptr), S_OK);
    QCoreApplication::processEvents();
    // The page is in Simple mode, so pitch row 2 lands in the single display row. Score 3 alone
    // would give kCellBest, but the current sample's cell is drawn in kCellCurrent.
    EXPECT_EQ(GridCell(page_->grab().toImage(), 6, 0, 1), Colour(kCellCurrent));
    EXPECT_EQ(detail::PageCommandByName::Broadcast(*page_, u"Settings Changed", 0, 0, nullptr), S_OK);
}

}  // namespace
}  // namespace velmora::pages
