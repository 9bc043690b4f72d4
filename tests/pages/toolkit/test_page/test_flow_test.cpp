// The Test page's flows with its owner: test pinging started and stopped with the commands in their
// order, the self-test begun and ended, the keys it leaves in the set-up document.
#include "pages/toolkit/test_page/test_flow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pages/toolkit/xml/config_xml.h"
#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/recording_owner.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"

namespace velmora::pages {
namespace {

using test::OwnerCall;
using namespace test_page;

// A document with a single key is enough for the flow to take a configuration as loaded. Tests
// that need the opposite clear it.
constexpr char16_t kLoaded[] = u"<Configuration><Recording><Filename_Prefix>R</Filename_Prefix></Recording>"
                               u"</Configuration>";

// What the page would show, as a list of plain records.
struct RecordingView final : TestPageView {
    struct Status {
        uint32_t line;
        std::u16string text;
        TextColour colour;
    };
    std::vector<Status> statuses;
    std::vector<IndicatorCell> cells;
    int flashes = 0;
    std::vector<TestActivity> menus;
    std::vector<bool> diagnostics;
    int cleared = 0;
    int valuesShown = 0;
    std::vector<std::pair<std::u16string, uint32_t>> messages;
    int busyRuns = 0;
    bool startable = true;
    int started = 0;

    void ShowStatus(uint32_t line, std::u16string_view text, TextColour colour) override {
        statuses.push_back({line, std::u16string(text), colour});
    }
    void ShowIndicator(IndicatorCell cell) override { cells.push_back(cell); }
    void FlashIndicator(uint32_t) override { ++flashes; }
    void ShowMenu(TestActivity activity) override { menus.push_back(activity); }
    void ShowDiagnostics(bool shown) override { diagnostics.push_back(shown); }
    void ClearDiagnostics() override { ++cleared; }
    void ShowValues(bool) override { ++valuesShown; }
    // Answers at once, so a test never waits for an operator to close a box.
    int Message(std::u16string_view text, std::u16string_view, uint32_t type) override {
        messages.emplace_back(std::u16string(text), type);
        return ui::IDOK;
    }
    std::function<void()> onBusy;  // the operator, served by the GUI thread while the work runs
    // The hook runs on the same thread just before the work, which gives tests a fixed point
    // between what the flow did before the wait and what the work does.
    HRESULT RunBusy(const std::function<HRESULT()>& work) override {
        ++busyRuns;
        if (onBusy) onBusy();
        return work();
    }
    // Attempts are counted even when the start is refused.
    bool StartSelfTest() override {
        ++started;
        return startable;
    }
    std::u16string Line(uint32_t line) const {
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (it->line == line) return it->text;
        return u"<none>";
    }
};

// The flow is built from the owner, sender, model, view and texts, so it must stay declared after
// them: members are built in order of declaration and destroyed in reverse.
struct TestFlow : ::testing::Test {
    test::TestPageTexts texts;
    test::RecordingOwner owner;
    TestPageModel model{0};
    RecordingView view;
    int sender = 0;
    TestPageFlow flow{&owner, &sender, model, view, texts.resources};

    TestFlow() { owner.LoadDocument(kLoaded); }
    std::vector<OwnerCall> Commands() {
        auto calls = owner.Calls();
        return calls;
    }
};

// The calls shared by a successful start and one whose programming fails; tests copy the list and
// append what follows. Fields left out of an entry keep their defaults.
const std::vector<OwnerCall> kStartSequence = {
    {u"Clear Memory"},     {u"ResetTransect"}, {u"SetStatus", 24}, {u"SetTabStatus", 1}, {u"Initialize Controls"},
    {u"ConfigureSerialPort", 0, 0, 3},  // reception paused before the instrument is programmed
    {u"EmptyReadBuffer"},  {u"LoadCmdsIntoInstrument", 1, 0, 1},
};

TEST_F(TestFlow, ATestPingPausesReceptionProgramsStartsAndResumes) {
    flow.StartTestPing();
    auto expected = kStartSequence;
    expected.insert(expected.end(), {{u"StartPing"}, {u"ConfigureSerialPort", 0, 0, 2}});
    EXPECT_EQ(Commands(), expected) << test::Describe(Commands());

    // The programming ran covered; the pause precedes everything that talks to the instrument.
    EXPECT_EQ(view.busyRuns, 1);
    // Whole lists are compared here and below, so a second, superfluous call to the view would
    // fail too.
    EXPECT_EQ(view.menus, std::vector<TestActivity>{TestActivity::kPinging});
    EXPECT_EQ(view.diagnostics, std::vector<bool>{false});
    EXPECT_EQ(view.Line(kStatusLine1), u"Communications");
    EXPECT_EQ(view.Line(kStatusLine2), u"Test Pinging in progress...");
    EXPECT_EQ(view.statuses.back().colour, TextColour::kBlue);
    EXPECT_EQ(view.cells, (std::vector<IndicatorCell>{IndicatorCell{16, 1}}));
    EXPECT_TRUE(flow.Pinging());
    EXPECT_FALSE(flow.DataReceived());
}

TEST_F(TestFlow, StoppingTheTestPingByTheOperatorBreaksAndWarnsWhenTheBreakIsNotAcknowledged) {
    struct Case {
        HRESULT breakAnswer;
        bool dataReceived;
        bool warned;
        IndicatorCell endCell;
    };
    // The first case has an acknowledged break and received data, the second a failed break and no
    // data. The second must warn and end on a different indicator cell.
    for (const Case& c : {Case{S_OK, true, false, {16, 0}}, Case{E_FAIL, false, true, {0, 0}}}) {
        // These hide the fixture's owner and view, so each case starts with no recorded calls. The
        // new owner needs its own document, since the fixture loaded only the other one.
        test::RecordingOwner owner;
        owner.LoadDocument(kLoaded);
        owner.Answer(u"SendBreak", c.breakAnswer);
        RecordingView view;
        TestPageFlow flow{&owner, &sender, model, view, texts.resources};
        flow.StartTestPing();
        flow.SetDataReceived(c.dataReceived);
        owner.Forget();
        // Assigned in place, because the flow goes on writing to this same object. Together with
        // Forget this leaves only what the stop does to be compared.
        view = RecordingView{};

        flow.StopPinging(true);
        // The break goes out after the port is set to 3 and the read buffer emptied, and the
        // transect is reset last.
        const std::vector<OwnerCall> expected = {{u"Clear Memory"},      {u"SetTabStatus", 0},
                                                 {u"SetStatus", 25},       {u"ConfigureSerialPort", 0, 0, 3},
                                                 {u"EmptyReadBuffer"},     {u"SendBreak", 0, 0, 1},
                                                 {u"ResetTransect"}};
        EXPECT_EQ(owner.Calls(), expected) << test::Describe(owner.Calls());
        // Ends the test on a mismatch, so that messages[0] is not read from an empty list.
        ASSERT_EQ(view.messages.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(view.messages[0].first, texts.resources.String(kStopBreakText));
            EXPECT_EQ(view.messages[0].second, ui::MB_OK | ui::MB_ICONSTOP);
        }
        EXPECT_EQ(view.Line(kStatusLine1), u"Communications Test Complete");
        EXPECT_EQ(view.Line(kStatusLine2), u"");
        EXPECT_EQ(view.cells.back(), c.endCell);
        EXPECT_EQ(view.menus.back(), TestActivity::kIdle);
        EXPECT_EQ(view.valuesShown, 1);
        EXPECT_FALSE(flow.Pinging());
    }
}

TEST_F(TestFlow, AFailedProgrammingStopsQuietlyWithoutASecondBreak) {
    // The start gets as far as the programming command, which is still recorded although it fails.
    owner.Answer(u"LoadCmdsIntoInstrument", E_FAIL);
    flow.StartTestPing();
    auto expected = kStartSequence;
    // Neither StartPing nor the switch back to 2 appears. Compared with a stop by the operator,
    // EmptyReadBuffer and SendBreak are missing, and so is the warning.
    expected.insert(expected.end(), {{u"Clear Memory"},
                                     {u"SetTabStatus", 0},
                                     {u"SetStatus", 25},
                                     {u"ConfigureSerialPort", 0, 0, 3},
                                     {u"ResetTransect"}});
    EXPECT_EQ(Commands(), expected) << test::Describe(Commands());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.cells.back(), kAlarmCell);  // nothing was received
    EXPECT_EQ(view.menus.back(), TestActivity::kIdle);
    EXPECT_FALSE(flow.Pinging());
}

// The stop waits for the instrument while the GUI thread serves the operator, who may load a raw
// file on the Playback page meanwhile (every tab is open again): the store the replay fills is not
// emptied once the wait is over.
TEST_F(TestFlow, AReplayStartedWhileTheTestPingStopsKeepsTheStore) {
    // The flow is used again in the second round, so the first stop must leave it ready to start.
    for (const bool byOperator : {true, false}) {
        SCOPED_TRACE(byOperator);
        flow.StartTestPing();
        owner.Forget();
        size_t atWait = 0;
        // Notes how many commands the owner had when the stop began its wait. If that were 3, the
        // calls from index 3 on would be the ones made during or after the wait.
        view.onBusy = [&] { atWait = owner.Calls().size(); };
        flow.StopPinging(byOperator);
        // The hook refers to atWait, which ends with this round, and the next StartTestPing runs
        // busy work as well. Left in place, the hook would write to a dead variable.
        view.onBusy = nullptr;
        const auto calls = owner.Calls();
        // Fails if the wait never ran or nothing was sent before it; the search below would then
        // prove little.
        ASSERT_GT(atWait, 0u);
        EXPECT_TRUE(std::none_of(calls.begin() + static_cast<std::ptrdiff_t>(atWait), calls.end(),
                                 [](const OwnerCall& c) { return c.name == u"Clear Memory"; }))
            << test::Describe(calls);
        // Together with the search above, this places the one clearing before the wait, so leaving
        // it out altogether would fail as well.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const OwnerCall& c) { return c.name == u"Clear Memory"; }),
                  1);
    }
}

TEST_F(TestFlow, AReconnectionStopsARunningTestPingWithoutABreak) {
    flow.OnPortReconnected();
    EXPECT_TRUE(Commands().empty());  // not pinging: nothing to stop

    flow.StartTestPing();
    owner.Forget();
    flow.OnPortReconnected();
    const auto calls = Commands();
    // An empty list would pass this check, but the two after it require the first commands of a
    // stop.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const OwnerCall& c) { return c.name == u"SendBreak"; }));
    EXPECT_EQ(calls.front(), (OwnerCall{u"Clear Memory"}));
    EXPECT_EQ(calls.at(1), (OwnerCall{u"SetTabStatus", 0}));
    EXPECT_FALSE(flow.Pinging());
}

TEST_F(TestFlow, NothingStartsWithoutALoadedConfiguration) {
    ConfigXml(owner.Document()).Clear();
    flow.StartTestPing();
    // Passing true means a port is there, so the empty document alone holds the self-test back.
    // The two attempts account for the two messages expected below.
    flow.OnSelfTest(true);
    EXPECT_TRUE(Commands().empty()) << test::Describe(Commands());
    ASSERT_EQ(view.messages.size(), 2u);
    for (const auto& [text, type] : view.messages) {
        EXPECT_EQ(text, u"Please, load a configuration file first in the Setup Page!");
        EXPECT_EQ(type, ui::MB_OK | ui::MB_ICONINFORMATION);
    }
    EXPECT_EQ(view.started, 0);
    EXPECT_TRUE(view.menus.empty());
}

TEST_F(TestFlow, TheSectionBySectionBuildStartsAndEndsEachTestPingWithAnEmptySpeedList) {
    TestPageModel station(1);
    // Hides the fixture's flow to use the station model, while the commands and the view are still
    // the fixture's.
    TestPageFlow flow{&owner, &sender, station, view, texts.resources};
    // A result is fed in before the start and two more while pinging, so each check for an empty
    // list comes after data.
    station.Update(test::ResultMessage({0.4}));
    flow.StartTestPing();
    EXPECT_TRUE(station.Speeds().empty());
    station.Update(test::ResultMessage({0.4}));
    station.Update(test::ResultMessage({0.6}));
    flow.StopPinging(true);
    EXPECT_TRUE(station.Speeds().empty());
}

TEST_F(TestFlow, ASelfTestStartsOnlyWithAPortAndNeverTwice) {
    // Without a port the diagnostics box is still shown, but no start is tried and the tabs are
    // left alone.
    flow.OnSelfTest(false);
    EXPECT_EQ(view.diagnostics, std::vector<bool>{true});
    EXPECT_EQ(view.started, 0);
    EXPECT_TRUE(Commands().empty());

    flow.OnSelfTest(true);
    EXPECT_EQ(view.started, 1);
    EXPECT_EQ(Commands(), (std::vector<OwnerCall>{{u"SetTabStatus", 1}}));
    EXPECT_EQ(view.Line(kStatusLine2), u"Self-Test (Waking up Instrument)");
    EXPECT_EQ(view.cleared, 1);
    EXPECT_EQ(view.menus.back(), TestActivity::kSelfTest);
    EXPECT_TRUE(flow.SelfTestRunning());

    flow.OnSelfTest(true);  // running: the box is shown again, nothing else
    EXPECT_EQ(view.started, 1);
    // Still the single SetTabStatus from the start, so the tabs were not locked a second time.
    EXPECT_EQ(Commands().size(), 1u);

    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the literal. Passed as a plain C string, the first answer
    // would end at its leading zero byte and arrive empty.
    flow.SelfTestFinished("\0Velmora ADCP\r\n"sv, "PRE-DEPLOYMENT TESTS\xB0\r\n"sv);
    EXPECT_FALSE(flow.SelfTestRunning());
    EXPECT_EQ(Commands().back(), (OwnerCall{u"SetTabStatus", 0}));
    EXPECT_EQ(view.menus.back(), TestActivity::kIdle);
    const ConfigXml config(owner.Document());
    // The zero byte a break leaves in the line is no text; every other byte is kept as it came.
    EXPECT_EQ(config.Text(u"SelfTest", u"Instrument"), u"Velmora ADCP\r\n");
    // Byte 0xB0 becomes the one character U+00B0, so bytes map one to one to characters and are
    // not decoded as UTF-8, where a lone 0xB0 is invalid.
    EXPECT_EQ(config.Text(u"SelfTest", u"PreDeploymentTest"), u"PRE-DEPLOYMENT TESTS\u00B0\r\n");
}

TEST_F(TestFlow, ASelfTestThatCannotStartFreesTheTabsAgain) {
    view.startable = false;
    flow.OnSelfTest(true);
    // The tabs are locked before the start is tried, so a refused start has to send the 0 that
    // opens them again. The menu is not touched in that case.
    EXPECT_EQ(Commands(), (std::vector<OwnerCall>{{u"SetTabStatus", 1}, {u"SetTabStatus", 0}}));
    EXPECT_FALSE(flow.SelfTestRunning());
    EXPECT_TRUE(view.menus.empty());
}

TEST_F(TestFlow, TheEndOfASelfTestWritesNoKeysIntoAnEmptyDocument) {
    ConfigXml(owner.Document()).Clear();
    // No self-test was started here: the end frees the tabs whatever the state, but leaves a
    // document without content as it is.
    flow.SelfTestFinished("answer", "tests");
    EXPECT_TRUE(ConfigXml(owner.Document()).IsEmpty());
    EXPECT_EQ(Commands(), (std::vector<OwnerCall>{{u"SetTabStatus", 0}}));
}

TEST_F(TestFlow, StatusCodesReachTheLinesAndTheIndicator) {
    flow.OnSetStatus(4);
    EXPECT_EQ(view.Line(kStatusLine2), u"Error in communication");
    EXPECT_EQ(view.statuses.back().colour, TextColour::kRed);
    flow.OnSetStatus(5);
    EXPECT_EQ(view.Line(kStatusLine2), u"Missing ensembles detected");
    // Codes 11 and 20 act on the indicator alone, the first by setting a cell and the second by
    // flashing it.
    flow.OnSetStatus(11);
    EXPECT_EQ(view.cells.back(), (IndicatorCell{32, 1}));
    flow.OnSetStatus(20);
    EXPECT_EQ(view.flashes, 1);
    flow.OnSetStatus(13);  // not the Test page's
    // Codes 4 and 5 wrote one status each, which makes two; 11, 20 and 13 added none.
    EXPECT_EQ(view.statuses.size(), 2u);
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace velmora::pages
