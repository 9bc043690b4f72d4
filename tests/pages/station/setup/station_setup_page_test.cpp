// The section-by-section Setup page: its menu holds only the site wizard; an accepted wizard run
// tells the pages the site record, the units when they changed and the new settings, a cancelled
// one tells them nothing; the reload of the last configuration hands the pages the site record;
// and the whole wizard, driven from the Setup page to Finish, makes the measurement file that the
// Measurement page then starts a station with.
#include "pages/station/setup/station_setup_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>

#include <fstream>
#include <iterator>

#include "pages/station/measurement_page/measurement_page.h"
#include "pages/station/wizard/site_wizard.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/text/text.h"
#include "tests/pages/station/run/run_fixture.h"
#include "tests/pages/station/wizard/site_wizard_fixture.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

using namespace wizardtest;
using namespace runtest;

std::shared_ptr<ui::ResourceModule> Module() {
    auto module = FilledModule(u"StationSetupTest");
    AddSetupPageResources(*module);
    return module;
}

// The control as the pages see it: it records every command and hands each broadcast to the
// other pages, as the control does.
class RelayOwner : public RunOwner {
public:
    using RunOwner::RunOwner;
    std::vector<IPageCommand*> pages;
    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override {
        RunOwner::Broadcast(name, size, data, sender);
        for (IPageCommand* page : pages) detail::PageCommandByName::Execute(*page, name, size, data, 0, 0, this);
        return S_OK;
    }
};

// Drives the wizard the Setup page runs: `walk` is the operator's hand from the start page on;
// the wizard's result is what the page sees.
class WizardRun {
public:
    explicit WizardRun(std::function<void(Hand&)> walk) : walk_(std::move(walk)) {
        files_.others = [this](QDialog& dialog) {
            auto* wizard = dynamic_cast<CSiteWizard*>(&dialog);
            if (!wizard) return static_cast<int>(ui::IDCANCEL);
            wizard->resize(480, 640);
            wizard->show();
            QApplication::processEvents();
            seen = true;
            limits = {wizard->Data().MaxCells, wizard->Data().MaxCellSize, wizard->Data().MaxProfileRange};
            Hand hand{*wizard};
            walk_(hand);
            return wizard->isVisible() ? static_cast<int>(ui::IDCANCEL) : wizard->result();
        };
    }
    FileChoices& Files() { return files_; }
    bool seen = false;
    std::tuple<int32_t, float, float> limits;

private:
    std::function<void(Hand&)> walk_;
    FileChoices files_;
};

// From a new configuration to the file "\Data\Creek.xml".
void WalkNewConfiguration(Hand& hand, bool english) {
    hand.Pick(5279);  // New Configuration
    hand.Next();
    hand.FillStationAndParty(english);
    hand.Next();  // spacing: irregular positions
    hand.Type(5207, english ? u"0.5" : u"0.15");
    hand.Next();  // ADCP
    hand.Next();  // sampling
    ui::FindControl<QAbstractButton>(hand.Page(), 5307)->click();  // Browse
    hand.Next();  // Finish
}

class StationSetup : public ::testing::Test {
protected:
    void SetUp() override {
        PutSetupFile();
        page_.m_pOwner = &owner_;
        ASSERT_TRUE(page_.Create(nullptr));
        page_.resize(480, 640);
        page_.show();
        QCoreApplication::processEvents();
        owner_.Forget();
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    std::vector<std::u16string> MenuItems() {
        std::vector<std::u16string> items;
        auto* button = ui::FindControl<CIconButton>(&page_, setup_page::kIdcConfigurationFile);
        for (QAction* action : button->m_hMenu->actions()) items.push_back(action->text().toStdU16String());
        return items;
    }
    void RunWizard(WizardRun& run) {
        run.Files().choices.push_back({u"\\Data\\", u"Creek"});
        page_.OnCommand(setup_menu::kIdSiteWizard);
        EXPECT_TRUE(run.seen);
    }

    test::TestRoot root_{false};
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    RelayOwner owner_{u""};
    CStationSetupPage page_{PageResources(module_)};
};

TEST_F(StationSetup, TheMenuHoldsOnlyTheWizardAndItsFirstRunTheLimits) {
    EXPECT_EQ(MenuItems(), std::vector<std::u16string>{u"Site Configuration Wizard"});
    WizardRun run([](Hand& hand) { hand.wizard.done(ui::IDCANCEL); });
    page_.OnCommand(setup_menu::kIdSiteWizard);
    ASSERT_TRUE(run.seen);
    EXPECT_EQ(run.limits, std::make_tuple(int32_t{30}, 0.20f, 7.0f));
    EXPECT_EQ(page_.MaxCells(), 30);
}

TEST_F(StationSetup, AnAcceptedWizardTellsThePagesACancelledOneNothing) {
    // Cancelled after "New Configuration": the factory default stays in the document; nothing is told.
    {
        WizardRun run([](Hand& hand) {
            hand.Next();
            hand.wizard.done(ui::IDCANCEL);
        });
        page_.OnCommand(setup_menu::kIdSiteWizard);
    }
    EXPECT_TRUE(owner_.Commands().empty());
    EXPECT_EQ(owner_.Config().KeyNames(u"Fixed_Commands"), std::vector<std::u16string>{u"CR1"});

    // Accepted with the units unchanged: no "Change Units". The site is remembered for the next start
    // before the pages take its settings.
    {
        WizardRun run([](Hand& hand) { WalkNewConfiguration(hand, false); });
        RunWizard(run);
    }
    EXPECT_EQ(owner_.Commands(), (std::vector<std::u16string>{
                                     u"*SetFolderPath", u"*SetFileNamePrefix", u"RememberConfiguration", u"*WizardData",
                                     u"*Settings Changed", u"*NumberOfCells", u"XmlLoadedFromSetup"}));
    const auto sent = owner_.CallsOf(u"WizardData");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wizard.StationName, u"Mill Creek");
    EXPECT_EQ(sent[0].wizard.ConfigFile, u"\\Data\\Creek.xml");
    EXPECT_EQ(page_.ConfigPath(), u"\\Data\\Creek.xml");
    EXPECT_EQ(page_.WizardNewConfiguration(), 1);

    // English chosen while the application shows SI: "Change Units" after "WizardData".
    owner_.Forget();
    {
        WizardRun run([](Hand& hand) { WalkNewConfiguration(hand, true); });
        run.Files().choices.push_back({u"\\Data\\", u"Creek"});
        ui::ScriptedMessageBoxes boxes({ui::IDYES});  // replace the existing file
        page_.OnCommand(setup_menu::kIdSiteWizard);
    }
    const auto names = owner_.Commands();
    const auto wizardData = std::find(names.begin(), names.end(), u"*WizardData");
    ASSERT_NE(wizardData, names.end());
    ASSERT_NE(wizardData + 1, names.end());
    EXPECT_EQ(*(wizardData + 1), u"*Change Units");
    EXPECT_EQ(page_.SIUnits(), 0u);
}

// The factory default that ships walks through the wizard as it stands: a new configuration with
// only the site's names and the file typed passes every page, the instrument's cells as the factory
// has them included, without a word, and the measurement file keeps those cells.
TEST_F(StationSetup, TheShippedFactoryDefaultPassesEveryPageOfTheWizard) {
    std::ifstream shipped(test::SourceDir() / "config" / "TAVO_CE_Setup.xml", std::ios::binary);
    Put(u"\\Windows\\TAVO_CE_Setup.xml", std::string(std::istreambuf_iterator<char>(shipped), {}));
    ui::ScriptedMessageBoxes boxes;
    bool proposed = false;
    std::u16string cells, cellSize;
    {
        WizardRun run([&](Hand& hand) {
            hand.Pick(5279);  // New Configuration
            hand.Next();
            hand.FillStationAndParty(false);
            hand.Next();  // spacing: irregular positions
            ASSERT_EQ(hand.wizard.CurrentPage(), kAdcpPage);
            proposed = ui::FindControl<QCheckBox>(hand.Page(), 5223)->isChecked();
            cells = ui::FindControl<QLineEdit>(hand.Page(), 5210)->text().toStdU16String();
            cellSize = ui::FindControl<QLineEdit>(hand.Page(), 5206)->text().toStdU16String();
            hand.Next();  // the instrument as the factory has it
            ASSERT_EQ(hand.wizard.CurrentPage(), kSamplingPage);
            hand.Next();
            ui::FindControl<QAbstractButton>(hand.Page(), 5307)->click();  // Browse
            hand.Next();  // Finish
        });
        RunWizard(run);
    }
    for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
    EXPECT_TRUE(proposed);
    EXPECT_EQ(cells, u"30");
    EXPECT_EQ(cellSize, u"16");
    EXPECT_EQ(page_.ConfigPath(), u"\\Data\\Creek.xml");
    ConfigXml saved(xml::Document::Create());
    ASSERT_TRUE(saved.LoadFile(u"\\Data\\Creek.xml"));
    const std::vector<std::u16string> commands = saved.KeyNames(u"Commands");
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], u"WS16");
    EXPECT_EQ(commands[1], u"WN30");
}

TEST_F(StationSetup, AReloadHandsThePagesTheSiteRecordAndItsUnits) {
    Put(u"\\Data\\Creek.xml",
        "<Configuration><Location><Name>Mill Creek</Name></Location><SiteConfiguration><SIUnits>NO</SIUnits>"
        "</SiteConfiguration><Recording><Output_Directory>\\Data\\</Output_Directory><Filename_Prefix>Creek"
        "</Filename_Prefix><Next_Transect_Number>3</Next_Transect_Number></Recording>"
        "<Commands><WS10/><WN20/></Commands></Configuration>");
    ASSERT_TRUE(page_.LoadLastXML(u"\\Data\\Creek.xml"));
    const auto names = owner_.Commands();
    const std::vector<std::u16string> tail(names.end() - 5, names.end());
    EXPECT_EQ(tail, (std::vector<std::u16string>{u"*WizardData", u"*Change Units", u"*Settings Changed",
                                                 u"*NumberOfCells", u"*MaxStreamDepth"}));
    const auto sent = owner_.CallsOf(u"WizardData");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wizard.StationName, u"Mill Creek");
    // The number the next measurement's files take.
    EXPECT_EQ(sent[0].wizard.MeasurementNumber, u"3");
    EXPECT_EQ(sent[0].wizard.NewConfiguration, 0);
    EXPECT_EQ(page_.SIUnits(), 0u);
    EXPECT_EQ(page_.WizardNewConfiguration(), 0);
}

// After a replay the document holds the replayed measurement's copy: its station list, its notes, the
// site as it was when it was measured. The wizard works on the site's own configuration all the same,
// as after a restart: Cancel (after New Configuration too: the new configuration is the wizard's
// alone until it finishes) leaves the replay's configuration in use and the site's file as it was;
// Finish saves the site as the wizard shows it, with nothing of the measurement, and the site is the
// configuration in use again.
TEST_F(StationSetup, AfterAReplayTheWizardWorksOnTheSitesOwnConfiguration) {
    {
        WizardRun run([](Hand& hand) { WalkNewConfiguration(hand, false); });
        RunWizard(run);
    }
    const std::string site = Get(u"\\Data\\Creek.xml");
    ASSERT_NE(site.find("Mill Creek"), std::string::npos);
    // Measurement 3 was measured before the site was renamed; its copy holds its takes and its note.
    std::string copy = site;
    copy.replace(copy.find("Mill Creek"), 10, "Old Mill");
    copy.insert(copy.rfind("</Configuration>"),
                "<Stations><Meas_1><Validation>Accepted</Validation><BeginFilePtr>0</BeginFilePtr><EndFilePtr>4096"
                "</EndFilePtr><DistanceFromIP>3.000</DistanceFromIP></Meas_1></Stations><Notes><Note_0>High water"
                "</Note_0></Notes>");
    Put(u"\\Data\\Creek003w.xml", copy);
    ASSERT_TRUE(page_.LoadReplayedXML(u"\\Data\\Creek003w.xml"));
    const auto holdsTheMeasurement = [&] {
        return !owner_.Config().Nodes(u"Configuration/Stations/Meas_1").empty() &&
               owner_.Config().Text(u"Notes", u"Note_0").has_value();
    };
    ASSERT_TRUE(holdsTheMeasurement());

    // Each walk goes from the start page (the current configuration, or a new one) to Finish, or
    // leaves on the station page; it notes the station name the wizard shows there.
    std::u16string shown;
    const auto walk = [&](bool fresh, bool finish) {
        return WizardRun([&shown, fresh, finish](Hand& hand) {
            if (fresh) hand.Pick(5279);  // New Configuration
            hand.Next();
            ASSERT_EQ(hand.wizard.CurrentPage(), kStationPage);
            shown = ui::FindControl<QLineEdit>(hand.Page(), 5330)->text().toStdU16String();
            if (!finish) return hand.wizard.done(ui::IDCANCEL);
            for (int step = 0; step < 12 && hand.wizard.isVisible(); ++step) hand.Next();
        });
    };
    struct Case {
        const char* what;
        bool restart;  // the site reloaded first, as a start loads it
        bool fresh;    // New Configuration
        bool finish;
    };
    for (const Case& c :
         {Case{"a replay, then Cancel", false, false, false},
          Case{"a replay, New Configuration, then Cancel", false, true, false},
          Case{"a replay, then Finish", false, false, true}, Case{"a restart, then Finish", true, false, true}}) {
        SCOPED_TRACE(c.what);
        if (c.restart)
            ASSERT_TRUE(page_.LoadLastXML(u"\\Data\\Creek.xml"));
        else
            ASSERT_TRUE(page_.LoadReplayedXML(u"\\Data\\Creek003w.xml"));
        owner_.Forget();
        shown.clear();
        ui::ScriptedMessageBoxes boxes;
        {
            WizardRun run = walk(c.fresh, c.finish);
            page_.OnCommand(setup_menu::kIdSiteWizard);
            ASSERT_TRUE(run.seen);
        }
        for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.text);
        EXPECT_EQ(shown, u"Mill Creek");
        const std::string saved = Get(u"\\Data\\Creek.xml");
        EXPECT_EQ(saved.find("<Stations>"), std::string::npos);
        EXPECT_EQ(saved.find("<Notes>"), std::string::npos);
        EXPECT_EQ(saved.find("Old Mill"), std::string::npos);
        EXPECT_EQ(page_.ConfigPath(), u"\\Data\\Creek.xml");
        if (c.finish) {
            // The site is in use again: the document, the page's file and the pages' site record.
            EXPECT_FALSE(holdsTheMeasurement());
            EXPECT_EQ(owner_.Config().Text(u"Location", u"Name"), u"Mill Creek");
            EXPECT_EQ(page_.Model().FileLabel().text, u"\\Data\\Creek.xml");
            const auto sent = owner_.CallsOf(u"WizardData");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].wizard.StationName, u"Mill Creek");
        } else {
            // Nothing changed: the replay's configuration is still the one in use.
            EXPECT_EQ(saved, site);
            EXPECT_TRUE(holdsTheMeasurement());
            EXPECT_EQ(page_.Model().FileLabel().text, u"\\Data\\Creek003w.xml");
            EXPECT_TRUE(owner_.Commands().empty());
        }
    }
}

TEST_F(StationSetup, TheWizardFromTheSetupPageToAStationOnTheMeasurementPage) {
    QWidget host;
    CMeasurementPage measurement;
    measurement.SetOwner(&owner_);
    measurement.Run().SetFreeSpaceQuery(Plenty);
    ASSERT_TRUE(measurement.Create(&host));
    host.resize(480, 640);
    owner_.pages.push_back(&measurement);
    {
        WizardRun run([](Hand& hand) { WalkNewConfiguration(hand, false); });
        RunWizard(run);
    }
    // The Measurement page holds the wizard's site record, and a station starts with the file's
    // folder, prefix and the measurement number entered.
    EXPECT_EQ(measurement.Run().State().m_wizard.StationName, u"Mill Creek");
    EXPECT_FLOAT_EQ(measurement.Run().State().m_wizard.TransducerDepth, 0.15f);
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});       // the edge
    op.places.push_back({"2", "4"});  // the first station
    ui::FindControl<CIconButton>(&measurement, IDC_MEAS_NEXT)->click();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return measurement.Run().StationRunning(); }));
    EXPECT_EQ(measurement.Run().State().m_rawDataFilePath, u"\\Data\\Creek003r.000");
    EXPECT_EQ(owner_.Count(u"LoadCmdsIntoInstrument"), 1u);
    // The station stopped again (Stop, Yes, and its data rejected).
    op.results.push_back(kRejectRepeat);
    ui::FindControl<CIconButton>(&measurement, IDC_MEAS_STOP)->click();
    EXPECT_TRUE(ui::PumpEventsUntil([&] { return !measurement.Run().StationRunning() && measurement.Run().Idle(); }));
    owner_.pages.clear();
}

}  // namespace
}  // namespace velmora::pages::station
