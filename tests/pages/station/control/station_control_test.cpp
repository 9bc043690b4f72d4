// The section-by-section control with recording pages, hosted offscreen and driven as the
// user-interface manager drives it: its seven tabs, the tab locks of its codes, what it forwards to
// the Measurement and Summary pages, the replay of a measurement file followed on fake timers, the
// width recalculation without a section discharge behaviour, and the PS0 capture's messages under
// this deliverable's texts.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/include/event_codes.h"
#include "framework/include/measurement_keeper.h"
#include "framework/include/ui_manager.h"
#include "framework/store/message.h"
#include "pages/station/control/tab_view_ctrl.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "pages/transect/module/transect_control.h"
#include "platform/com/module.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/pages/toolkit/tab_control/control_fixture.h"
#include "tests/pages/toolkit/tab_control/recording_page.h"

namespace velmora::pages::test {
namespace {

using station::CTabViewCtrl;

// A recording page that also writes down the second size and whether data came, for the commands
// this control forwards with all their arguments.
class StationRecordingPage : public RecordingPage {
public:
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override {
        if (name == u"GetMeasurementKeeper") {
            // The measurement's keeper: a stand-in, with a reference for the asker.
            if (auto** keeper = PagePointer<IUnknown*>(data1)) {
                *keeper = keeper_->Unknown();
                keeper_->AddRef();
            }
        }
        if (name == u"InitPlaybackControls" || name.find(u"History") != std::u16string_view::npos ||
            name == u"AbortMeasurement" || name == u"GetMeasurementKeeper") {
            log_.Add(std::to_string(tab_) + ":" + text::ToUtf8(name) + " " + std::to_string(size1) + " " +
                     (data1 ? "d" : "-") + " " + std::to_string(size2) + " " + (data2 ? "d" : "-"));
            return S_OK;
        }
        return RecordingPage::Execute(name, size1, data1, size2, data2, sender);
    }

    StationRecordingPage(const PageContext& context, int tab, PageLog& log, const RecordingPageSettings& settings = {})
        : RecordingPage(context, tab, log, settings), tab_(tab), log_(log) {}

private:
    // Stands in for the measurement's keeper.
    class Keeper final : public com::Object<IMeasurementKeeper> {
    public:
        HRESULT GetNotes(LPWSTR*) override { return S_FALSE; }
        HRESULT AddNote(LPCWSTR, LPWSTR*) override { return S_FALSE; }
        HRESULT IsUnderWay() override { return S_FALSE; }
        HRESULT GetNumber(int32_t*) override { return S_FALSE; }
        HRESULT AskingToAbort(BOOL) override { return S_OK; }
    };
    int tab_;
    PageLog& log_;
    com::ComPtr<Keeper> keeper_ = com::MakeObject<Keeper>();
};

class StationControlTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        config_.Averaging = 1;
        for (STabPageSpec row : station::StationPageTable()) {
            const int tab = static_cast<int>(pages_.size());
            row.make = [this, tab](const PageContext& context) -> QWidget* {
                return new StationRecordingPage(context, tab, log_, settings_);  // owned by the tab window
            };
            pages_.push_back(row);
        }
        station_ = com::MakeObject<CTabViewCtrl>(station::StationEdition(pages_), SControlServices{});
        ASSERT_TRUE(station_);
        Host(*station_.Get());
        StartUp();
        log_.Clear();
    }
    void TearDown() override {
        ControlTest::TearDown();
        station_.Reset();
    }

    com::ComPtr<CTabViewCtrl> station_;  // the control hosted
    RecordingPageSettings settings_{.playbackConfigPath = u"\\My Documents\\Site_007w.xml"};
};

TEST_F(StationControlTest, SevenTabsWithTheMeasurementAndSummaryPages) {
    CTabView& view = View();
    ASSERT_EQ(view.PageCount(), 7);
    EXPECT_EQ(view.TabCaptions(),
              (QStringList{"Setup", "Test", "Measurement", "History", "Expert", "Playback", "Compass"}));
    EXPECT_EQ(view.CurrentPage(), 0);
    // The control answers for its empty custom interface with its own identity.
    com::ComPtr<IUnknown> custom;
    ASSERT_EQ(station_->QueryInterface(station::ITabViewCtrl::kIID, custom.PutVoid()), S_OK);
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(station_->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(custom.Get(), identity.Get());
}

TEST_F(StationControlTest, TabLocksOfItsCodesWithoutTheMovingBoatsCodeThree) {
    struct Case {
        uint32_t code;
        const char* enabled;   // tabs 0..6 after `code`, from all enabled
        int playbackControls;  // what the Expert page was sent; -1: nothing
    };
    const Case cases[] = {
        {1, "0100100", 0}, {2, "0010000", 0}, {3, "1111111", -1}, {4, "0000010", 1}, {5, "0000001", -1},
        {0, "1111111", -1},
    };
    for (const Case& c : cases) {
        Command(u"SetTabStatus", 0);
        Pump();
        log_.Clear();
        EXPECT_EQ(Command(u"SetTabStatus", c.code, 0, 7), S_OK);
        Pump();
        std::string enabled;
        for (int tab = 0; tab < 7; ++tab) enabled += View().IsTabEnabled(tab) ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled) << "code " << c.code;
        const auto sent = log_.Of("4:EnablePlaybackCtrls");
        if (c.playbackControls < 0) EXPECT_TRUE(sent.empty()) << "code " << c.code;
        else EXPECT_EQ(sent.size(), 1u) << "code " << c.code;
        // The second size is the number of stations the replay expects.
        ASSERT_NE(station_->ReplayEnd(), nullptr);
        EXPECT_EQ(station_->ReplayEnd()->ExpectedStations(), 7u);
    }
}

// From its starting edge to its end a measurement keeps the Setup and Playback tabs locked: the
// codes the pages send meanwhile (a station's, a test ping's, a calibration's, the frees after them)
// leave both locked, and when the measurement is over they take what the last code gives.
TEST_F(StationControlTest, AMeasurementUnderWayHoldsTheSetupAndPlaybackTabs) {
    const auto enabled = [&] {
        Pump();
        std::string tabs;
        for (int tab = 0; tab < 7; ++tab) tabs += View().IsTabEnabled(tab) ? '1' : '0';
        return tabs;
    };
    EXPECT_EQ(Command(u"MeasurementUnderWay", 1), S_OK);
    EXPECT_EQ(enabled(), "0111101");
    struct Step {
        uint32_t code;
        const char* tabs;
    };
    const Step steps[] = {{2, "0010000"}, {0, "0111101"}, {1, "0100100"}, {0, "0111101"},
                          {5, "0000001"}, {0, "0111101"}, {3, "0111101"}};
    for (const Step& step : steps) {
        Command(u"SetTabStatus", step.code);
        EXPECT_EQ(enabled(), step.tabs) << "code " << step.code;
    }
    Command(u"SetTabStatus", 2);
    EXPECT_EQ(Command(u"MeasurementUnderWay", 0), S_OK);
    EXPECT_EQ(enabled(), "0010000");  // a station starting still locks them
    Command(u"SetTabStatus", 0);
    EXPECT_EQ(enabled(), "1111111");
    Command(u"MeasurementUnderWay", 1);
    Command(u"MeasurementUnderWay", 0);
    EXPECT_EQ(enabled(), "1111111");
}

TEST_F(StationControlTest, TheMeasurementAndSummaryPagesGetWhatIsTheirs) {
    double width = 2.5, q = 0.75;
    std::vector<BYTE> row(1996);
    EXPECT_EQ(Command(u"UpdateHistory", 1996, PageData(row.data()), 1), S_OK);
    EXPECT_EQ(Command(u"ClearHistory", 3, PageData(row.data())), S_OK);
    EXPECT_EQ(Command(u"UpdateHistoryWithNewWidthAndDischarge", 8, PageData(&width), 8, PageData(&q)), S_OK);
    EXPECT_EQ(SendEvent(BROADCAST_ABORT_MEASUREMENT), S_OK);
    // The program's search for the measurement's keeper: the Measurement page answers it.
    IUnknown* keeper = nullptr;
    EXPECT_EQ(SendEvent(BROADCAST_FIND_MEASUREMENT_KEEPER, sizeof keeper, reinterpret_cast<BYTE*>(&keeper)), S_OK);
    EXPECT_NE(keeper, nullptr);
    if (keeper) keeper->Release();
    Pump();
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                                "3:UpdateHistory 1996 d 1 -",
                                "3:ClearHistory 3 d 0 -",
                                "3:UpdateHistoryWithNewWidthAndDischarge 8 d 8 d",
                                "2:AbortMeasurement 0 - 0 -",
                                "2:GetMeasurementKeeper 0 d 0 -",
                            }));
    // Not a command of this control.
    EXPECT_EQ(Command(u"SetEndDistance", 8, PageData(&width)), S_OK);
}

// A misspelling of a command of this control's own, or of one it shares with the moving-boat
// control, is told once; the commands themselves are not.
TEST_F(StationControlTest, AMisspeltCommandIsReportedOnce) {
    velmora::test::FakeErrorManager errors;
    EXPECT_EQ(Command(u"MeasurementUnderWay", 0), S_OK);
    EXPECT_EQ(Command(u"ResetTransect"), S_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Command(u"MeasurementUnderway", 1), E_NOTIMPL);
        EXPECT_EQ(Command(u"Reset Transect"), E_NOTIMPL);
    }
    std::vector<std::u16string> messages;
    for (const auto& report : errors.Reports()) messages.push_back(report.message);
    EXPECT_EQ(messages,
              (std::vector<std::u16string>{u"unknown page command \"MeasurementUnderway\" (Failed in method Execute())",
                                           u"unknown page command \"Reset Transect\" (Failed in method Execute())"}));
}

// The Compass choice reaches the section-by-section discharge behaviour, each time it is made (the
// Setup page makes it at start and at every change; a replay runs through the same behaviour), and
// never the moving-boat one, which this application does not run.
TEST_F(StationControlTest, TheCompassChoiceReachesTheSectionDischargeBehaviour) {
    auto runtime = com::MakeObject<FakeRuntimeManager>();
    const auto& section = runtime->Add(u"SectionDischarge Component");
    const auto& movingBoat = runtime->Add(u"Discharge Component");
    app_->managers[eRuntimeManager] = static_cast<IManagerBehavior*>(runtime.Get());
    for (const PageValue use : {1, 0, 1}) EXPECT_EQ(Command(u"Change Compass", 1, use), S_OK);
    app_->managers[eRuntimeManager] = nullptr;
    EXPECT_EQ(section.Compass(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(movingBoat.Compass().empty());
    EXPECT_TRUE(station_->UseCompass());
}

TEST_F(StationControlTest, WithoutASectionDischargeBehaviourTheRecalculatedDischargeIsZero) {
    double width = 3.0, result = 99.0;
    EXPECT_EQ(Command(u"ReCalcDischgWithNewWidth", 0, PageData(&width), 0, PageData(&result)), S_OK);
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(Command(u"ReCalcDischgWithNewWidth", 0, 0, 0, PageData(&result)), E_INVALIDARG);
}

// The configuration is remembered as the moving-boat control remembers it: once the Setup page
// has loaded or saved one (the site wizard's Finish), the project is saved at once with its path,
// so that the next start, even after a crash, loads it again; the same path again saves nothing.
TEST_F(StationControlTest, TheSetupPagesConfigurationIsRememberedAtOnce) {
    app_->project = u"SectionBySection";
    dynamic_cast<RecordingPage*>(View().PageWindow(kSetupTab))->SetEnglishUnits();
    EXPECT_EQ(Command(u"XmlLoadedFromSetup"), S_OK);
    Pump();
    EXPECT_EQ(app_->savedProjects, std::vector<std::u16string>{u"SectionBySection"});
    EXPECT_EQ(log_.Of("2:Clear Screen").size(), 1u);
    EXPECT_EQ(Command(u"XmlLoadedFromSetup"), S_OK);
    Pump();
    EXPECT_EQ(app_->savedProjects.size(), 1u);

    LONG written = 0;
    BYTE* data = nullptr;
    LPWSTR schema = nullptr;
    ASSERT_EQ(station_->GetConfiguration(&written, &data, &schema), S_OK);
    ASSERT_EQ(written, 2052);
    S_TABCTRL_CONFIG saved;
    std::memcpy(&saved, data, sizeof saved);
    CoTaskMemFree(data);
    CoTaskMemFree(schema);
    EXPECT_EQ(uint32_t{saved.SIUnits}, 0u);
    EXPECT_EQ(RecordText(saved.LastConfigPath), u"\\My Documents\\River_003w.xml");
}

// A replay's configuration is the one the pages use now, but not the one the next start loads: the
// Setup page reloads the replayed measurement's copy without taking it for the site's.
TEST_F(StationControlTest, AReplaysConfigurationIsReloadedButNotKeptForTheNextStart) {
    EXPECT_EQ(Command(u"LoadLastXML"), S_OK);
    Pump();
    EXPECT_EQ(log_.Of("0:Load"), (std::vector<std::string>{"0:LoadReplayedXML \\My Documents\\Site_007w.xml"}));
}

TEST_F(StationControlTest, AReplayEndsWithTheEndOfItsFileAfterItsLastStation) {
    // The Playback page starts a replay of three stations; the section discharge reports them and
    // the end of the file comes after them: the page hears of it at once.
    Command(u"SetTabStatus", 4, 0, 3);
    for (const ULONG code : std::initializer_list<ULONG>{BROADCAST_SECTION_STATION, BROADCAST_SECTION_UPDATED,
                                                          BROADCAST_SECTION_STATION, BROADCAST_SECTION_STATION})
        SendEvent(code);
    Pump();
    log_.Clear();
    SendEvent(eEND_OF_DATA);
    Pump();
    EXPECT_EQ(log_.Of("5:"), (std::vector<std::string>{"5:InitPlaybackControls 1 - 0 -"}));

    // A file of one station that gives none: 0, and an edge after the end says 0 again.
    log_.Clear();
    Command(u"SetTabStatus", 4, 0, 1);
    SendEvent(eEND_OF_DATA);
    SendEvent(BROADCAST_SECTION_EDGE);
    Pump();
    EXPECT_EQ(log_.Of("5:"), (std::vector<std::string>{"5:InitPlaybackControls 0 - 0 -", "5:InitPlaybackControls 0 - 0 -"}));
}

// Outside a replay the data end only when the instrument's line is gone (a serial port that hung
// up): the Measurement page hears at once that communication is lost, its lamp red, whether a
// station starts, pings or waits between verticals; the Playback page hears nothing.
TEST_F(StationControlTest, AnEndOfDataOutsideAReplayIsTheLineLost) {
    for (const uint32_t code : {2u, 0u}) {
        Command(u"SetTabStatus", code);
        Pump();
        log_.Clear();
        SendEvent(eEND_OF_DATA);
        Pump();
        EXPECT_EQ(log_.Of("2:SetStatus"), (std::vector<std::string>{"2:SetStatus 4", "2:SetStatus 7"})) << code;
        EXPECT_TRUE(log_.Of("5:").empty()) << code;
    }
}

TEST_F(StationControlTest, ClearMemoryEmptiesTheStoreAndTheNewestMessageGivesItsTimeStamp) {
    uint32_t stamp = 1;
    EXPECT_EQ(station_->GetLastMessage(&stamp), E_FAIL);
    EXPECT_EQ(stamp, 0u);
    const BYTE bytes[4] = {1, 2, 3, 4};
    auto message = store::MakeMessage(bytes, sizeof bytes, 1234);
    ASSERT_TRUE(app_->memory.AddMessage(kResults, message.release()));
    EXPECT_EQ(station_->GetLastMessage(&stamp), S_OK);
    EXPECT_EQ(stamp, 1234u);
    EXPECT_EQ(Command(u"Clear Memory"), S_OK);
    EXPECT_EQ(station_->GetLastMessage(&stamp), E_FAIL);
}

TEST_F(StationControlTest, APS0CaptureWithoutAPortSaysSoInThisControlsWords) {
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(SendEvent(BROADCAST_CAPTURE_PS0), S_OK);
    Pump();
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"CapturePS0 to File FAILED!!\nNo valid Serial Port.");
    EXPECT_EQ(seen[0].caption, u"Error");
}

// Each control of the running program, with the services the program gives it, finds the storage
// card itself: the device root's first folder that is a mount point, here a folder linked into the
// root whose target the mount table lists. At start-up, and again when the card is taken out.
class StorageCardTest : public ControlTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        ControlTest::TearDown();
        station_.Reset();
    }
    com::ComPtr<CTabViewCtrl> station_;  // the section-by-section control hosted
};

TEST_P(StorageCardTest, TheControlFindsTheCardLinkedIntoTheDeviceRoot) {
    velmora::test::TempDir card;
    std::filesystem::create_directories(root_.path() / "My Documents");
    std::filesystem::create_directory_symlink(card.path(), root_.path() / "Storage Card");
    const std::vector<fs::MountEntry> table{{"/", "ext4"}, {std::filesystem::canonical(card.path()), "vfat"}};
    const fs::MountTableReader previous = fs::SetMountTableReader([table] { return table; });
    struct Restore {
        fs::MountTableReader reader;
        ~Restore() { fs::SetMountTableReader(reader); }
    } restore{previous};

    if (std::string_view(GetParam()) == "moving boat") {
        Make(TransectServices());
    } else {
        for (STabPageSpec row : station::StationPageTable()) {
            const int tab = static_cast<int>(pages_.size());
            row.make = [this, tab](const PageContext& context) -> QWidget* {
                return new RecordingPage(context, tab, log_, {});  // owned by the tab window
            };
            pages_.push_back(row);
        }
        station_ = com::MakeObject<CTabViewCtrl>(station::StationEdition(pages_), station::StationServices());
        Host(*station_.Get());
    }
    StartUp();
    for (int tab = 0; tab < kTabCount; ++tab) {
        const auto lines = log_.Of(std::to_string(tab) + ":");
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::to_string(tab) + ":SetStorageCardPath 28 \\Storage Card"),
                  lines.end())
            << tab;
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::to_string(tab) + ":IsStorageCardAvailable 4 =1"),
                  lines.end())
            << tab;
    }

    // The card is taken out: the storage watch hears of it and the pages are told.
    log_.Clear();
    std::filesystem::remove(root_.path() / "Storage Card");
    EXPECT_TRUE(ui::PumpEventsUntil(
        [&] {
            const auto lines = log_.Of("0:");
            return std::find(lines.begin(), lines.end(), "0:IsStorageCardAvailable 4 =0") != lines.end();
        },
        std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(BothControls, StorageCardTest, ::testing::Values("moving boat", "section by section"));

}  // namespace
}  // namespace velmora::pages::test
