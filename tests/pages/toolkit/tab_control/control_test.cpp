// The moving-boat control with recording pages: its tabs, the start-up sequence, broadcasts and
// the tab locks, the configuration record, the array names, the store's messages and the
// dispatcher's forwarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "framework/include/event_codes.h"
#include "framework/include/ui_manager.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "pages/transect/watchdog/reception_watchdog.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "discharge/behaviours/discharge_result.h"
#include "link/codec/codec_types.h"
#include "platform/com/runtime.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/fake_behavior.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"
#include "tests/support/test_support.h"
#include "tests/pages/toolkit/tab_control/control_fixture.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages::test {
namespace {

// "tab:line" for every tab, in tab order (all but `except`).
std::vector<std::string> ToAll(const std::string& line, int except = -1) {
    std::vector<std::string> lines;
    for (int tab = 0; tab < kTabCount; ++tab)
        if (tab != except) lines.push_back(std::to_string(tab) + ":" + line);
    return lines;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

TEST_F(ControlTest, StartUpMakesTheSevenTabsAndTellsThePagesInOrder) {
    SetRecordText(config_.LastConfigPath, u"\\My Documents\\River_003w.xml");
    config_.SIUnits = 0;
    SControlServices services;
    services.findStorageCard = [] { return std::optional<std::u16string>(u"\\Storage Card"); };
    Make(services);
    StartUp();

    CTabView& view = View();
    ASSERT_EQ(view.PageCount(), 7);
    const std::u16string captions[] = {u"Setup", u"Test", u"DataCollection", u"History", u"Expert", u"Playback",
                                       u"Compass"};
    for (int tab = 0; tab < 7; ++tab) {
        EXPECT_EQ(view.Caption(tab), captions[tab]);
        EXPECT_TRUE(view.IsTabEnabled(tab));
        EXPECT_EQ(view.PageWindow(tab)->isVisible(), tab == 0) << tab;
    }
    EXPECT_EQ(view.CurrentPage(), 0);

    std::vector<std::string> expected;
    Append(expected, ToAll("SetProductVersion 10 0.01"));
    expected.push_back("1:SetPort none");  // no port behaviour of that name
    expected.push_back("0:LoadLastXML \\My Documents\\River_003w.xml");
    expected.push_back("0:SetEnglishUnits");
    Append(expected, ToAll("Change Units 672", 0));  // never back to the Setup page that sent it
    expected.push_back("2:ConfigurationCurrent 1");
    expected.push_back("6:SetPort none");
    Append(expected, ToAll("SetAveraging 4 =3"));
    Append(expected, ToAll("SetStorageCardPath 28 \\Storage Card"));
    Append(expected, ToAll("IsStorageCardAvailable 4 =1"));
    Append(expected, ToAll("PostScreenInitialize"));
    EXPECT_EQ(log_.Lines(), expected);
}

TEST_F(ControlTest, AReloadThatFailsAtStartUpFallsBackToSIUnitsAndForgetsThePath) {
    struct Case {
        std::u16string_view path;
        bool reloads;
        uint32_t siUnits;
        std::string units;
        uint32_t siAfter;
        std::u16string_view pathAfter;
    };
    const Case cases[] = {
        {u"", true, 0, "SetEnglishUnits", 0, u""},  // no path: the configured units stay
        {u"\\Data\\a.xml", true, 0, "SetEnglishUnits", 0, u"\\Data\\a.xml"},
        {u"\\Data\\gone.xml", false, 0, "SetMetricUnits", 1, u""},
    };
    for (const Case& c : cases) {
        SetRecordText(config_.LastConfigPath, c.path);
        config_.SIUnits = c.siUnits;
        RecordingPageSettings settings;
        settings.reloadSucceeds = c.reloads;
        log_.Clear();
        Make({}, settings);
        StartUp();
        const auto setup = log_.Of("0:Set");
        EXPECT_EQ(std::count(setup.begin(), setup.end(), "0:" + c.units), 1) << text::ToUtf8(c.path);
        const S_TABCTRL_CONFIG after = control_->Configuration();
        EXPECT_EQ(uint32_t{after.SIUnits}, c.siAfter) << text::ToUtf8(c.path);
        EXPECT_EQ(RecordText(after.LastConfigPath), c.pathAfter) << text::ToUtf8(c.path);
        TearDown();
    }
}

TEST_F(ControlTest, ABroadcastReachesEveryPageButItsSender) {
    Make();
    StartUp();
    log_.Clear();
    // A page's broadcast: six pages hear it.
    detail::PageCommandByName::Broadcast(*control_->PageCommand(), u"Settings Changed", 0, 0,
                                         static_cast<IPageCommand*>(Page(kSetupTab)));
    EXPECT_EQ(log_.Lines(), ToAll("Settings Changed", kSetupTab));
    // The control's own: all seven.
    log_.Clear();
    detail::PageCommandByName::Broadcast(*control_->PageCommand(), u"Clear Screen", 0, 0, control_->PageCommand());
    EXPECT_EQ(log_.Lines(), ToAll("Clear Screen"));
    // Events the main program broadcasts through the manager.
    log_.Clear();
    SendEvent(BROADCAST_PORT_RECONNECTED);
    EXPECT_EQ(log_.Lines(), ToAll("PortReconnected"));
}

// A misspelt name is told once, by whichever route it comes: a method of a task step or of the
// user-interface manager, a page's command to the control, a page's broadcast (which then reaches
// no page). What the shared Setup page asks of either control ("ClearHistory", which only the
// section-by-section control keeps) and what the manager tells every control pass quietly.
TEST_F(ControlTest, AMisspeltNameIsReportedOnceByEveryRoute) {
    velmora::test::FakeErrorManager errors;
    Make();
    StartUp();
    log_.Clear();
    std::u16string misspelt = u"ProcessEnsembles";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(control_->Execute(misspelt.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), E_NOTIMPL);
        EXPECT_EQ(Command(u"ResetTransects"), E_NOTIMPL);
        EXPECT_EQ(detail::PageCommandByName::Broadcast(*control_->PageCommand(), u"Clear Screens", 0, 0, control_->PageCommand()),
                  E_NOTIMPL);
        EXPECT_EQ(Command(u"ClearHistory"), S_OK);
    }
    // What the user-interface manager tells every control it hosts passes quietly.
    for (std::u16string told : {u"Initialize Control", u"Change Units"})
        EXPECT_EQ(control_->Execute(told.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_TRUE(log_.Lines().empty());
    std::vector<std::u16string> messages;
    for (const auto& report : errors.Reports()) {
        messages.push_back(report.message);
        EXPECT_EQ(report.hr, E_NOTIMPL);
    }
    EXPECT_EQ(messages, (std::vector<std::u16string>{
                            u"unknown method name \"ProcessEnsembles\" sent to \"Velmora\" (Failed in method Execute())",
                            u"unknown page command \"ResetTransects\" (Failed in method Execute())",
                            u"unknown page command \"Clear Screens\" (Failed in method Execute())"}));
}

// A device manager that holds one behaviour under each of the names it is given.
class NamedBehaviours : public com::Object<IManagerBehavior> {
public:
    explicit NamedBehaviours(std::vector<std::u16string> names) : names_(std::move(names)) {}
    HRESULT SetTask(LPWSTR) override { return S_OK; }
    HRESULT GetBehaviors(LPWSTR, LPWSTR name, LPWSTR, int* count, SBehavior** list) override {
        *count = 0;
        if (std::find(names_.begin(), names_.end(), text::View(name)) == names_.end()) return S_OK;
        *list = static_cast<SBehavior*>(CoTaskMemAlloc(sizeof(SBehavior)));
        std::memset(*list, 0, sizeof(SBehavior));
        (*list)->m_pIBeh = behaviour_.Get();
        *count = 1;
        return S_OK;
    }
    HRESULT LoadTasks(int, int, VARIANT*) override { return S_OK; }
    HRESULT GetTasks(int*, int*, VARIANT*) override { return S_OK; }

private:
    std::vector<std::u16string> names_;
    com::ComPtr<velmora::test::FakeBehavior> behaviour_ = com::MakeObject<velmora::test::FakeBehavior>();
};

// The port behaviours the control's configuration names are looked for when it starts: a name no
// step of the device manager's tasks has is told then, with the configuration value that gives it,
// not first when the port is wanted; so is an empty name, which names none.
TEST_F(ControlTest, APortBehaviourNameTheDeviceManagerDoesNotHoldIsToldAtTheStart) {
    const auto devices = com::MakeObject<NamedBehaviours>(
        std::vector<std::u16string>{u"Serial Port COM 1", u"Record Port", u"Playback Port"});
    const struct {
        char16_t (S_TABCTRL_CONFIG::*field)[255];
        std::u16string_view key, name;
    } cases[] = {
        {&S_TABCTRL_CONFIG::PortBehavior, u"PortBehavior", u"Serial Port COM"},
        {&S_TABCTRL_CONFIG::FilePortBehavior, u"FilePortBehavior", u"Record Prt"},
        {&S_TABCTRL_CONFIG::PlaybackPortBehavior, u"PlaybackPortBehavior", u"Playback"},
        {&S_TABCTRL_CONFIG::FilePortBehavior, u"FilePortBehavior", u""},
        {&S_TABCTRL_CONFIG::PortBehavior, u"PortBehavior", u""},
        {&S_TABCTRL_CONFIG::PlaybackPortBehavior, u"PlaybackPortBehavior", u""},
    };
    const S_TABCTRL_CONFIG shipped = config_;
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.key) + " \"" + text::ToUtf8(c.name) + "\"");
        velmora::test::FakeErrorManager errors;
        config_ = shipped;
        SetRecordText(config_.*c.field, c.name);
        Make();
        app_->managers[eDeviceManager] = static_cast<IManagerBehavior*>(devices.Get());
        StartUp();
        std::vector<std::u16string> told;
        for (const auto& report : errors.Reports()) told.push_back(report.message);
        if (c.name.empty()) {
            EXPECT_EQ(told, (std::vector<std::u16string>{u"\"Velmora\" is given " + std::u16string(c.key) +
                                                         u"=\"\", which names no behaviour (the control reaches no "
                                                         u"port by it)"}));
        } else {
            EXPECT_EQ(told, (std::vector<std::u16string>{
                                u"unknown behaviour name \"" + std::u16string(c.name) + u"\" given by \"Velmora\" as its " +
                                std::u16string(c.key) +
                                u" (no one step of the DeviceManager's tasks is called so: the control reaches no port by "
                                u"that name)"}));
        }
        TearDown();
    }
}

// The capture breaks into the instrument's pinging: it is refused while the instrument pings for a
// transect or a test ping, and runs once a break has stopped it (a transect's stop breaks without
// waiting for the prompt). The reception watchdog's event, which stays set after a transect and is
// set for a replay, has no say.
TEST_F(ControlTest, ThePS0CaptureIsRefusedOnlyWhileTheInstrumentPings) {
    static clock::FakeClock clock;  // outlives the control's worker
    MakeOnClock(clock);
    auto port = com::MakeObject<fakes::ResponderPort>([](const std::string& written) {
        if (written == "PS0\r\n") return std::string("Instrument S/N: 0 Frequency 1200 kHz\r\n>");
        return written == "CS\r" ? std::string() : std::string(">");
    });
    control_->Exchange().Line().SetPort(com::ComPtr<IPort>(port.Get()));
    const auto captures = [&] {
        const auto written = port->Written();
        return std::count(written.begin(), written.end(), "PS0\r\n");
    };
    const std::u16string refused =
        u"CapturePS0 to File FAILED!!\nThe instrument is measuring. Stop the transect or the test ping first.";
    ui::ScriptedMessageBoxes boxes;

    struct Step {
        const char* what;
        std::u16string_view command;
        uint32_t size2;
        bool captured;
    };
    const Step steps[] = {
        {"a transect or a test ping pings", u"StartPing", 0, false},
        {"the transect's stop breaks without waiting", u"SendBreak", 0, true},
        {"a replay watches reception", u"SetPingEvent", 0, true},
        {"the test ping pings again", u"StartPing", 0, false},
        {"the test ping's stop breaks", u"SendBreak", 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Command(step.command, 0, 0, step.size2);
        const size_t before = boxes.Seen().size();
        const auto capturedBefore = captures();
        SendEvent(BROADCAST_CAPTURE_PS0);
        const auto seen = boxes.Seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().text == refused, !step.captured) << text::ToUtf8(seen.back().text);
        EXPECT_EQ(captures(), capturedBefore + (step.captured ? 1 : 0));
    }
    // The watchdog's worker sleeps again, once its wait for a result has timed out.
    Command(u"ResetTransect");
    clock.Advance(kReceptionTimeoutMs + 1);
}

TEST_F(ControlTest, SetTabStatusLocksTheTabsOfEachCode) {
    Make();
    StartUp();
    struct Case {
        uint32_t before, code;
        const char* enabled;   // tabs 0..6 after `before` then `code`
        int playbackControls;  // what `code` sent to the Expert page; -1: nothing
    };
    const Case cases[] = {
        {0, 1, "0100100", 0},  {0, 2, "0010000", 0},  {0, 3, "0011100", 0}, {0, 4, "0000010", 1},
        {0, 5, "0000001", -1}, {5, 0, "1111111", -1}, {0, 7, "1111111", -1},
        {2, 3, "0011100", 0},  // a running transect frees History and Expert again
        {3, 4, "0000000", 1},  // an untouched tab keeps its state: Playback stays locked
    };
    for (const Case& c : cases) {
        Command(u"SetTabStatus", c.before);
        Pump();
        log_.Clear();
        EXPECT_EQ(Command(u"SetTabStatus", c.code), S_OK);
        Pump();
        std::string enabled;
        for (int tab = 0; tab < 7; ++tab) enabled += View().IsTabEnabled(tab) ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled) << "code " << c.code;
        const auto sent = log_.Of("4:EnablePlaybackCtrls");
        if (c.playbackControls < 0) {
            EXPECT_TRUE(sent.empty()) << "code " << c.code;
        } else {
            EXPECT_EQ(sent, std::vector<std::string>{"4:EnablePlaybackCtrls 4 =" + std::to_string(c.playbackControls)})
                << "code " << c.code;
        }
    }
}

TEST_F(ControlTest, ConfigureTakesExactlyTheRecordAndGetConfigurationWritesTheSetupPagesChoice) {
    Make();
    StartUp();
    std::u16string configure = u"Configure";
    S_TABCTRL_CONFIG other{};
    other.Averaging = 99;
    for (LONG size : {2051L, 2053L, 0L}) {
        EXPECT_EQ(control_->Execute(configure.data(), nullptr, &size, reinterpret_cast<BYTE*>(&other), nullptr, nullptr, 0, 0),
                  E_INVALIDARG);
    }
    EXPECT_EQ(uint32_t{control_->Configuration().Averaging}, 3u);

    Page(kSetupTab)->SetEnglishUnits();
    LONG size = 0;
    BYTE* data = nullptr;
    LPWSTR schema = nullptr;
    ASSERT_EQ(control_->GetConfiguration(&size, &data, &schema), S_OK);
    ASSERT_EQ(size, 2052);
    S_TABCTRL_CONFIG saved;
    std::memcpy(&saved, data, sizeof saved);
    CoTaskMemFree(data);
    CoTaskMemFree(schema);
    EXPECT_EQ(uint32_t{saved.SIUnits}, 0u);
    EXPECT_EQ(RecordText(saved.LastConfigPath), u"\\My Documents\\River_003w.xml");
    EXPECT_EQ(RecordText(saved.PortBehavior), u"Serial Port COM 1");
    EXPECT_EQ(uint32_t{saved.Averaging}, 3u);
}

TEST_F(ControlTest, ArrayNamesAndTheirLists) {
    Make();
    int count = -1;
    LPWSTR list = nullptr;
    ASSERT_EQ(control_->GetSubscriptionList(&count, &list), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(text::View(list), u"DischargeResults\tEnsembles");
    CoTaskMemFree(list);
    // Without a publication the list is left alone.
    count = -1;
    list = nullptr;
    EXPECT_EQ(control_->GetPublicationList(&count, &list), S_OK);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(list, nullptr);
    std::u16string published = u"Out";
    SendEvent(eSET_PUBLICATION, 3, reinterpret_cast<BYTE*>(published.data()));
    ASSERT_EQ(control_->GetPublicationList(&count, &list), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text::View(list), u"Out");
    CoTaskMemFree(list);

    // One subscription name alone: untouched.
    auto other = com::MakeObject<CVelmoraTabCtrl>(TransectEdition(pages_), SControlServices{});
    std::u16string name = u"OnlyOne";
    int length = 7;
    other->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(name.data()), nullptr, eSET_SUBSCRIPTION);
    count = -1;
    list = nullptr;
    EXPECT_EQ(other->GetSubscriptionList(&count, &list), S_OK);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(list, nullptr);

    // The window's style and rectangle as the manager asks for them.
    uint32_t style = 0;
    int styleSize = 4;
    control_->SendEvent(0, nullptr, &styleSize, reinterpret_cast<BYTE*>(&style), nullptr, eGET_WINDOW_STYLE);
    EXPECT_EQ(style, 0x40000000u);
    EXPECT_EQ(styleSize, 4);
}

TEST_F(ControlTest, MessagesOfTheStoreReachThePages) {
    Make();
    StartUp();
    uint32_t count = 99;
    EXPECT_EQ(control_->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    AddResult(Result(5));
    AddResult(std::vector<BYTE>(7, 1), kEnsembles);
    EXPECT_EQ(control_->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    uint32_t size = 0;
    BYTE* data = nullptr;
    ASSERT_EQ(control_->GetMessage(1, 0, &size, &data), S_OK);
    EXPECT_EQ(size, 7u);
    CoTaskMemFree(data);
    EXPECT_EQ(control_->GetMessage(0, 1, &size, &data), E_FAIL);  // no second message
    EXPECT_EQ(control_->GetMessage(2, 0, &size, &data), E_FAIL);  // no third array
    EXPECT_EQ(data, nullptr);
    uint32_t stamp = 1;
    EXPECT_EQ(control_->GetLastMessage(&stamp), E_FAIL);
    EXPECT_EQ(stamp, 0u);
}

// Once the result array is full its count stays, but results still arrive: each one still reaches
// the page and still runs a watchdog step (a long transect raises no false alarm and its page does
// not freeze).
TEST_F(ControlTest, AFullResultArrayKeepsThePageAndTheWatchdogGoing) {
    resultArraySize_ = 3;
    Make();
    StartUp();
    ASSERT_EQ(Command(u"SetStatus", uint32_t(RunStatus::kWatching)), S_OK);
    log_.Clear();
    std::u16string process = u"ProcessEnsemble";
    for (int i = 0; i < 6; ++i) {
        AddResult(Result(5));
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    // Nothing new: no update and no step.
    control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    const auto updates = log_.Of("0:UpdatePage");
    EXPECT_EQ(updates.size(), 6u);
    const auto flashes = log_.Of("0:SetStatus 20");  // a good result while watching flashes the lamp
    EXPECT_EQ(flashes.size(), 6u);
    uint32_t count = 0;
    control_->GetMessageCount(&count);
    EXPECT_EQ(count, 3u);
}

// The reception worker counts a silent line once per time limit on the control's clock, timed from
// the last watchdog step (a result's or its own): never sooner, and a result times it again. The
// third count tells the page of a gap. The worker ends with the control while it times the line.
TEST_F(ControlTest, TheReceptionWorkerCountsEachTimeLimitWithoutAResultFromTheLastStep) {
    static clock::FakeClock clock;  // outlives the control's worker
    MakeOnClock(clock);
    auto& watchdog = dynamic_cast<CReceptionWatchdog&>(control_->Watchdog());
    const auto missed = [&] { return watchdog.Snapshot().missedCount; };
    // The clock moved on in small steps until the worker has counted `count`: the time it took.
    const auto advanceUntilMissed = [&](int32_t count) -> int64_t {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int64_t moved = 0;
        while (missed() != count) {
            if (std::chrono::steady_clock::now() > limit) return -1;
            clock.Advance(10);
            moved += 10;
            std::this_thread::yield();
        }
        return moved;
    };
    std::u16string process = u"ProcessEnsemble";
    const auto result = [&] {
        AddResult(Result(5));
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    };
    ASSERT_EQ(Command(u"SetStatus", uint32_t(RunStatus::kWatching)), S_OK);
    ASSERT_EQ(Command(u"SetPingEvent"), S_OK);
    log_.Clear();
    for (int32_t count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        const int64_t took = advanceUntilMissed(count);
        EXPECT_GE(took, int64_t{kReceptionTimeoutMs});
    }
    Pump();
    EXPECT_EQ(log_.Of("0:SetStatus 12").size(), 1u);  // a short gap, at the third

    // Results closer than the time limit: none counted; each one times the line again.
    for (uint32_t gap : {500u, 1000u, kReceptionTimeoutMs - 10, 1000u}) {
        clock.Advance(gap);
        result();
        EXPECT_EQ(missed(), 0) << gap;
    }
    EXPECT_GE(advanceUntilMissed(1), int64_t{kReceptionTimeoutMs});
    EXPECT_GE(advanceUntilMissed(2), int64_t{kReceptionTimeoutMs});
    EXPECT_EQ(control_->UnInitialize(), S_OK);
}

// The end of a replay comes through the managers' queues after the replay's last results: the
// Playback page hears of it as it comes, once per end, with no wait for the arrays to settle.
TEST_F(ControlTest, TheEndOfAReplayReachesThePlaybackPageAsItComes) {
    Make();
    StartUp();
    log_.Clear();
    EXPECT_EQ(SendEvent(eEND_OF_DATA), S_OK);
    Pump();
    EXPECT_EQ(log_.Of("5:"), (std::vector<std::string>{"5:InitPlaybackControls"}));
    EXPECT_EQ(SendEvent(eEND_OF_DATA), S_OK);
    Pump();
    EXPECT_EQ(log_.Of("5:").size(), 2u);
}

// A block that did not reach its raw data file is told, from the file port's thread, to every page
// (the one recording into that file tells the operator) with the file's path and the system error.
// Once the control's window has gone, the event reaches no page and fails nothing.
TEST_F(ControlTest, AFailedWriteReachesEveryPageWithItsFileAndError) {
    Make();
    StartUp();
    log_.Clear();
    std::u16string path = u"\\Storage Card\\River_004r.000";
    const auto failedWrite = [&] {
        int error = ENOSPC;
        return hosted_->SendEvent(0, nullptr, &error, reinterpret_cast<BYTE*>(path.data()), nullptr, eWRITE_FAILED);
    };
    HRESULT fromPort = E_UNEXPECTED;
    std::thread port([&] { fromPort = failedWrite(); });
    ASSERT_TRUE(ui::test::JoinPumping(port));
    EXPECT_EQ(fromPort, S_OK);
    EXPECT_EQ(log_.Lines(), ToAll("RawFileWriteFailed \\Storage Card\\River_004r.000 =" + std::to_string(ENOSPC)));

    log_.Clear();
    host_.reset();
    EXPECT_EQ(failedWrite(), S_OK);
    EXPECT_TRUE(log_.Lines().empty());
}

// A replay's configuration reaches the pages through the Setup page's reload, which resets the
// DataCollection page as any change of settings does; its break is not sent: the instrument is
// not part of a replay. (This control has no instrument port: an attempted break fails.)
TEST_F(ControlTest, AReplaysConfigurationSendsNoBreakToTheInstrument) {
    RecordingPageSettings settings;
    settings.playbackConfigPath = u"\\My Documents\\River_001w.xml";
    HRESULT duringReload = E_UNEXPECTED;
    settings.onReload = [&](IPageCommand* owner) {
        duringReload = detail::PageCommandByName::Execute(*owner, u"SendBreak", 0, 0, 0, 0, nullptr);
    };
    Make({}, settings);
    StartUp();
    log_.Clear();
    duringReload = E_UNEXPECTED;
    EXPECT_EQ(Command(u"LoadLastXML"), S_OK);
    Pump();
    EXPECT_EQ(log_.Of("0:LoadLastXML"), (std::vector<std::string>{"0:LoadLastXML \\My Documents\\River_001w.xml"}));
    EXPECT_EQ(duringReload, S_OK);
    // Outside a replay's reload the break is attempted.
    EXPECT_EQ(Command(u"SendBreak"), E_FAIL);
}

// The user-interface manager runs one update for however many results came meanwhile: every
// result the array still holds reaches the page and the watchdog in turn, so edges and alarms count
// ensembles, not updates; the ones the array has already let go are not made up.
TEST_F(ControlTest, OneUpdateHandsOnEveryNewResultTheArrayHolds) {
    resultArraySize_ = 3;
    Make();
    StartUp();
    ASSERT_EQ(Command(u"SetStatus", uint32_t(RunStatus::kWatching)), S_OK);
    std::u16string process = u"ProcessEnsemble";
    // Each row: results added before one update, and the updates and steps the page sees.
    const struct {
        int added;
        size_t seen;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}};
    for (const auto& c : cases) {
        log_.Clear();
        for (int i = 0; i < c.added; ++i) AddResult(Result(5));
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        EXPECT_EQ(log_.Of("0:UpdatePage").size(), c.seen) << c.added;
        EXPECT_EQ(log_.Of("0:SetStatus 20").size(), c.seen) << c.added;
    }
}

// The lost-ensemble question blames the line only when nothing came over it: ensembles that came
// from the instrument and gave no result (a step of the configuration misspelt, memory refused)
// were lost inside the program, and the question, its caption and the note say so. A result starts
// the count again.
TEST_F(ControlTest, TheLostEnsembleQuestionBlamesTheLineOnlyWhenNoEnsembleCame) {
    static clock::FakeClock clock;  // outlives the control's worker, which it keeps from stepping
    MakeOnClock(clock);
    ASSERT_TRUE(document_->Document()->Load(u"<Configuration><Notes/></Configuration>"));
    auto& watchdog = dynamic_cast<CReceptionWatchdog&>(control_->Watchdog());
    std::u16string process = u"ProcessEnsemble";
    const std::u16string line = u"Due to communication errors, 10 ensembles have been lost.",
                         inside = u"10 ensembles have been lost inside the program: the instrument's ensembles "
                                  u"arrive, but no result comes of them (the error log says why).";
    const struct {
        const char* what;
        int ensembles, results;  // added before the question
        bool abort;
        std::u16string text, caption, note;
        int failedFrames = 0;  // the codec's records of frames that failed their checksum
    } cases[] = {
        {"nothing came", 0, 0, false, line, u"Error in communication",
         u"Transect 0 continued with 10 ensembles lost due to communication errors."},
        {"only frames that failed their checksum came", 0, 0, false, line, u"Error in communication",
         u"Transect 0 continued with 10 ensembles lost due to communication errors.", 3},
        {"ensembles came", 2, 0, false, inside, u"No result of the ensembles",
         u"Transect 0 continued with 10 ensembles lost inside the program: they came from the instrument but gave "
         u"no result."},
        {"a result came after them", 0, 1, true, line, u"Error in communication",
         u"Transect 0 aborted due to 10 ensembles lost due to communication errors."},
        {"an ensemble came after the result", 1, 0, true, inside, u"No result of the ensembles",
         u"Transect 0 aborted due to 10 ensembles lost inside the program: they came from the instrument but gave "
         u"no result."},
    };
    ASSERT_EQ(Command(u"SetStatus", uint32_t(RunStatus::kWatching)), S_OK);
    ASSERT_EQ(Command(u"SetPingEvent"), S_OK);  // pinging began: what comes from now on counts
    ui::ScriptedMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run takes the results the array still holds again: before anything comes.
        watchdog.Reset();
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        for (int i = 0; i < c.failedFrames; ++i) AddResult({ENSEMBLE_STATUS_ID, 1, 0, 0}, kEnsembles);
        for (int i = 0; i < c.ensembles; ++i) AddResult(Result(5), kEnsembles);
        for (int i = 0; i < c.results; ++i) AddResult(Result(5));
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        // A transect's start edge, then silent steps until the watchdog asks.
        boxes.Push(c.abort ? ui::IDYES : ui::IDNO);
        watchdog.SetRunStatus(RunStatus::kBeginEdge);
        const size_t before = boxes.Seen().size();
        for (int step = 0; step < 30 && boxes.Seen().size() == before; ++step) watchdog.CheckReception();
        ASSERT_EQ(boxes.Seen().size(), before + 1);
        const ui::MessageBoxRequest asked = boxes.Seen().back();
        EXPECT_EQ(asked.text, c.text + u"\nDo you wish to Abort this Transect?");
        EXPECT_EQ(asked.caption, c.caption);
        EXPECT_NE(document_->Document()->Xml().find(c.note), std::u16string::npos)
            << text::ToUtf8(document_->Document()->Xml());
    }
}

// Ensembles the results show lost while memory was refused were lost inside the program: the error
// log, a note and a box name them, by number where the gap between two results is the loss. A loss
// with no refusal since the one before (the line's) is not told here.
TEST_F(ControlTest, EnsemblesLostWhileMemoryWasRefusedAreToldByNumber) {
    velmora::test::FakeErrorManager errors;
    Make();
    StartUp();
    ASSERT_TRUE(document_->Document()->Load(u"<Configuration><Notes/></Configuration>"));
    ASSERT_EQ(Command(u"SetStatus", uint32_t(RunStatus::kWatching)), S_OK);
    ui::ScriptedMessageBoxes boxes;
    std::u16string process = u"ProcessEnsemble";
    auto arrive = [&](uint32_t number, uint32_t lost, bool refused) {
        if (refused) com::NoteMemoryRefused();
        S_DISCHARGE_RESULT r{};
        r.m_ulEnsembleNumber = number;
        r.m_ulLostEnsembles = lost;
        r.m_sGoodBins = 5;
        std::vector<BYTE> bytes(sizeof r);
        std::memcpy(bytes.data(), &r, sizeof r);
        AddResult(bytes);
        control_->Execute(process.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        Pump();
    };
    const struct {
        uint32_t number, lost;
        bool refused;
        std::u16string told;  // the ensembles named, when told
    } results[] = {
        {10, 0, false, u""},
        {11, 0, true, u""},        // memory refused, nothing lost
        {13, 1, false, u"12"},     // lost after that refusal
        {15, 2, false, u""},       // a loss with no refusal since: the line's
        {16, 2, true, u""},
        {20, 5, false, u"17 to 19"},
        {21, 5, true, u""},
        {30, 9, false, u"4 more"},  // numbers that do not match the count
    };
    size_t told = 0;
    for (const auto& r : results) {
        SCOPED_TRACE(r.number);
        arrive(r.number, r.lost, r.refused);
        if (r.told.empty()) {
            EXPECT_EQ(boxes.Seen().size(), told);
            continue;
        }
        ASSERT_EQ(boxes.Seen().size(), ++told);
        const uint32_t count = r.told == u"12" ? 1 : r.told == u"17 to 19" ? 3 : 4;
        const std::u16string named = r.told + text::Format(u" (%u in all)", count);
        EXPECT_EQ(boxes.Seen().back().text, u"Ensembles lost inside the program, where memory was refused: " + named +
                                                u".\nThe measurement's figures leave them out.");
        EXPECT_EQ(boxes.Seen().back().caption, u"Ensembles Lost");
        EXPECT_NE(document_->Document()->Xml().find(u"Transect 0: ensembles lost inside the program, where memory was "
                                                    u"refused: " + named + u"."),
                  std::u16string::npos);
        const auto reports = errors.Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().message, u"ensembles lost inside the program, where memory was refused: " + named +
                                              u"; the measurement's figures leave them out");
        EXPECT_EQ(reports.back().hr, E_OUTOFMEMORY);
        EXPECT_EQ(reports.back().type, ULONG(velmora::framework::kTypeMemory));
    }
}

// UnInitialize waits for the threads the control and its pages started, while the GUI thread
// serves (here a page's thread asks the operator first), and only then lets go of the pages.
TEST_F(ControlTest, UnInitializeJoinsThePagesThreadsWhileTheGuiIsServed) {
    Make();
    StartUp();
    ui::ScriptedMessageBoxes boxes{ui::IDOK};
    std::atomic<bool> asked{false}, finished{false};
    ASSERT_TRUE(control_->Threads().Start(
        [&] {
            ui::MessageBox(0, u"Stop the transect?", u"Test", ui::MB_OK);
            asked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished = true;
        },
        "transect start"));
    EXPECT_EQ(control_->UnInitialize(), S_OK);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(finished);
    EXPECT_EQ(View().PageCount(), 0);
    // The group is closed: nothing more starts.
    EXPECT_FALSE(control_->Threads().Start([] {}, "late"));
}

// A language table beside the program replaces the deliverable's texts whole: the tab captions
// come from it. English loads none.
TEST_F(ControlTest, ALanguageTableReplacesThePagesCaptions) {
    velmora::test::TempDir folder;
    {
        std::ofstream table(folder.path() / "KV_Language_7.txt");
        table << "6148=Einrichtung\n6149=Pr\xc3\xbc" "fung\n";
    }
    struct Case {
        int language;
        std::u16string setup, test;
    };
    for (const Case& c : {Case{7, u"Einrichtung", u"Pr\u00fcfung"}, Case{9, u"Setup", u"Test"}}) {
        SControlServices services;
        services.languageFolder = folder.path();
        services.primaryLanguage = c.language;
        Make(services);
        StartUp();
        EXPECT_EQ(View().Caption(0), c.setup);
        EXPECT_EQ(View().Caption(1), c.test);
        TearDown();
    }
}

}  // namespace
}  // namespace velmora::pages::test
