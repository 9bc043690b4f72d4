// The site wizard's sheet on the screen: the walk from an empty document through the pages to a
// saved measurement file, the edge pages skipped without them, a page with an empty field keeping
// the operator on it, a picked file that fails to load leaving the operator's file as it was, and
// screenshots of the station, edges and file pages on a handheld and a laptop.
#include "pages/station/wizard/site_wizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QLabel>

#include "pages/station/wizard/wizard_config.h"
#include "platform/text/text.h"
#include "tests/pages/station/wizard/site_wizard_fixture.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/dialog_exits.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

using namespace wizardtest;

class SiteWizardSheet : public ::testing::Test {
protected:
    void SetUp() override {
        InitDefaultUnits(&units_);
        SetMetricTable(units_, resources_);
        PutSetupFile();
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    std::unique_ptr<CSiteWizard> Open(QSize size = {480, 640}) {
        auto wizard = std::make_unique<CSiteWizard>(resources_, ConfigXml(document_), units_);
        S_WIZARD_DATA& data = wizard->Data();
        data.MaxCells = 30, data.MaxCellSize = 0.20f, data.MaxProfileRange = 7.0f;
        wizard->resize(size);
        wizard->show();
        QApplication::processEvents();
        return wizard;
    }
    bool Checked(QWidget* page, int id) { return ui::FindControl<QRadioButton>(page, id)->isChecked(); }

    test::TestRoot root_{false};
    std::shared_ptr<ui::ResourceModule> module_ = FilledModule(u"SiteWizardTest");
    PageResources resources_{module_};
    S_UNITS units_{};
    std::shared_ptr<xml::Document> document_ = xml::Document::Create();
};

// The sheet left without Finish in its own modal loop, on its first page and halfway: Cancel,
// Escape and the window's close end it at once with Cancel.
TEST_F(SiteWizardSheet, CancelEscapeAndCloseEndTheSheetWithCancelAndSaveNothing) {
    for (const bool halfway : {false, true}) {
        for (const ui::test::Leave how : ui::test::kEveryLeave) {
            SCOPED_TRACE(std::string(halfway ? "station page, " : "start page, ") + ui::test::NameOf(how));
            CSiteWizard wizard(resources_, ConfigXml(document_), units_);
            S_WIZARD_DATA& data = wizard.Data();
            data.MaxCells = 30, data.MaxCellSize = 0.20f, data.MaxProfileRange = 7.0f;
            wizard.resize(480, 640);
            const auto before = [&] {
                if (halfway) wizard.OnNext();
            };
            const auto outcome = ui::test::ExecAndLeave(
                wizard, how, [&] { return ui::FindControl<QAbstractButton>(&wizard, ui::IDCANCEL); }, before);
            ASSERT_TRUE(outcome.result.has_value()) << "the sheet did not end";
            EXPECT_EQ(*outcome.result, ui::IDCANCEL);
            EXPECT_FALSE(wizard.isVisible());
        }
    }
}

TEST_F(SiteWizardSheet, ANewConfigurationWalkedToFinishIsSaved) {
    auto wizard = Open();
    Hand hand{*wizard};
    // An empty document: "New Configuration" checked, "Change Current Configuration" disabled.
    QWidget* start = wizard->Page(kStartPage);
    EXPECT_TRUE(Checked(start, 5279));
    EXPECT_FALSE(ui::FindControl<QRadioButton>(start, 5281)->isEnabled());
    EXPECT_FALSE(ui::FindControl<QWidget>(wizard.get(), 5235)->isVisible());  // Back

    hand.Next();  // New: the factory default
    ASSERT_EQ(wizard->CurrentPage(), kStationPage);
    EXPECT_EQ(ConfigXml(document_).KeyNames(u"Fixed_Commands"), std::vector<std::u16string>{u"CR1"});
    // Back with an empty required field shows the page's message and stays.
    {
        ui::ScriptedMessageBoxes boxes;
        hand.Back();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text,
                  u"Please, enter the following data fields: Station Number, Station Name, Measurement Number");
        EXPECT_EQ(boxes.Seen()[0].caption, u"Missing Data");
        EXPECT_EQ(wizard->CurrentPage(), kStationPage);
    }
    hand.FillStationAndParty(false);
    ASSERT_EQ(wizard->CurrentPage(), kSpacingPage);
    hand.Next();  // irregular positions: the edge pages are skipped
    ASSERT_EQ(wizard->CurrentPage(), kAdcpPage);
    hand.Back();
    ASSERT_EQ(wizard->CurrentPage(), kSpacingPage);
    hand.Next();
    // The factory's cells are what "Default" proposes; a deeper stream takes the most cells.
    EXPECT_TRUE(ui::FindControl<QCheckBox>(hand.Page(), 5223)->isChecked());
    hand.Type(5211, u"2.5");
    EXPECT_EQ(ui::FindControl<QLineEdit>(hand.Page(), 5210)->text(), QStringLiteral("30"));
    const std::u16string cellSize = ui::FindControl<QLineEdit>(hand.Page(), 5206)->text().toStdU16String();
    EXPECT_FALSE(ui::FindControl<QLineEdit>(hand.Page(), 5206)->isEnabled());
    hand.Next();
    ASSERT_EQ(wizard->CurrentPage(), kSamplingPage);
    // A new configuration hides the cut-bins fields.
    EXPECT_FALSE(ui::FindControl<QWidget>(hand.Page(), 5311)->isVisible());
    hand.Next();
    ASSERT_EQ(wizard->CurrentPage(), kFilePage);
    EXPECT_EQ(ui::FindControl<QWidget>(wizard.get(), 5234)->property("text").toString(), QStringLiteral("Finish"));
    // Finish without a name: the file page's message.
    {
        ui::ScriptedMessageBoxes boxes;
        hand.Next();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, u"Please, enter the following data fields: File Name");
    }
    {
        FileChoices files;
        files.choices.push_back({u"\\Data\\", u"Creek"});
        ui::FindControl<QAbstractButton>(hand.Page(), 5307)->click();
    }
    EXPECT_EQ(static_cast<CWizardFilePage*>(hand.Page())->Path(), u"\\Data\\Creek.xml");
    hand.Next();
    EXPECT_EQ(wizard->result(), ui::IDOK);

    // The measurement file holds what was entered.
    S_WIZARD_DATA data;
    wizard->GetData(data);
    EXPECT_EQ(data.NewConfiguration, 1);
    ConfigXml saved(xml::Document::Create());
    ASSERT_TRUE(saved.LoadFile(u"\\Data\\Creek.xml"));
    EXPECT_EQ(saved.Text(u"Location", u"Name"), u"Mill Creek");
    EXPECT_EQ(saved.Text(u"SiteConfiguration", u"StnStageRatedQ"), u"12.500");
    EXPECT_EQ(saved.Text(u"Recording", u"Filename_Prefix"), u"Creek");
    // The measurement number typed (3) is the one the next measurement's files take.
    EXPECT_EQ(saved.Text(u"Recording", u"Next_Transect_Number"), u"3");
    EXPECT_EQ(saved.Text(u"Offsets", u"Max_Stream_Depth_Q4HmH4Q"), u"2.500");
    EXPECT_EQ(saved.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WS" + cellSize, u"WN30", u"WM12", u"WP6"}));
    EXPECT_EQ(saved.Text(u"History", u"CreateDate"),
              text::FromUtf8(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toStdString()));
}

TEST_F(SiteWizardSheet, APickedFileThatFailsToLoadLeavesTheOperatorsFileAsItWas) {
    const std::string operators =
        "<Configuration><Location><Number>1</Number><Name>Own</Name></Location><Recording><Output_Directory>\\Data\\"
        "</Output_Directory><Filename_Prefix>Own</Filename_Prefix><Next_Transect_Number>2</Next_Transect_Number>"
        "</Recording><ADCP><MeterNumber>SN9</MeterNumber></ADCP><Site><Party>AB</Party></Site>"
        "<SiteConfiguration><StnStageRatedQ>3</StnStageRatedQ><MeasurementType>1</MeasurementType>"
        "<LeftDistance>1</LeftDistance><RightDistance>9</RightDistance><RightEdgeDistance>10</RightEdgeDistance>"
        "</SiteConfiguration><Commands><WS10/><WN20/></Commands></Configuration>";
    Put(u"\\Data\\Own.xml", operators);
    Put(u"\\Data\\Broken.xml", "<Configuration><Loc");
    ASSERT_TRUE(ConfigXml(document_).LoadFile(u"\\Data\\Own.xml"));
    auto wizard = Open();
    Hand hand{*wizard};
    // A loaded document: "Change Current Configuration" checked.
    EXPECT_TRUE(Checked(hand.Page(), 5281));
    hand.Pick(5280);  // Load Configuration
    FileChoices files;
    files.choices.push_back({u"\\Data\\", u"Broken.xml"});
    {
        ui::ScriptedMessageBoxes boxes;
        hand.Next();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_NE(boxes.Seen()[0].text.find(u"could not be loaded"), std::u16string::npos);
    }
    EXPECT_EQ(wizard->CurrentPage(), kStartPage);
    // Walked on with the configuration it has, Finish saves under the operator's own file.
    hand.Pick(5281);
    hand.Next();
    ASSERT_EQ(wizard->CurrentPage(), kStationPage);
    EXPECT_EQ(ui::FindControl<QLineEdit>(hand.Page(), 5330)->text(), QStringLiteral("Own"));
    hand.Type(5306, u"1");
    for (int page = kStationPage; page < kFilePage && wizard->CurrentPage() != kFilePage; ++page) {
        ui::ScriptedMessageBoxes boxes({ui::IDYES});
        hand.Next();
    }
    ASSERT_EQ(wizard->CurrentPage(), kFilePage);
    EXPECT_EQ(static_cast<CWizardFilePage*>(hand.Page())->Path(), u"\\Data\\Own.xml");
    // Back from the file page walks the sampling, ADCP, edge type and edges pages.
    for (int expected : {kSamplingPage, kAdcpPage, kEdgeTypePage, kEdgesPage, kSpacingPage}) {
        hand.Back();
        EXPECT_EQ(wizard->CurrentPage(), expected);
    }
    for (int page = kSpacingPage; page < kFilePage; ++page) {
        ui::ScriptedMessageBoxes boxes({ui::IDYES});
        hand.Next();
    }
    hand.Next();
    EXPECT_EQ(wizard->result(), ui::IDOK);
    EXPECT_EQ(Get(u"\\Data\\Broken.xml"), "<Configuration><Loc");
    ConfigXml saved(xml::Document::Create());
    ASSERT_TRUE(saved.LoadFile(u"\\Data\\Own.xml"));
    EXPECT_EQ(saved.Text(u"Location", u"Name"), u"Own");
}

// The ADCP page offers the low-noise mode beside a narrowed "Calculated Values" group for a
// shallow, slow stream only, and marks a depth that leaves no profiling range in red.
TEST_F(SiteWizardSheet, TheAdcpPageOffersLowNoiseForAShallowSlowStream) {
    document_->Load(
        u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.1</ADCP_Transducer_Depth_Q4HmH4Q>"
        u"<Max_Stream_Depth_Q4HmH4Q>0.9</Max_Stream_Depth_Q4HmH4Q><Max_Stream_Velocity>0.2</Max_Stream_Velocity>"
        u"</Offsets><Commands><WS5/><WN15/><WM12/></Commands></Configuration>");
    auto wizard = Open();
    Hand hand{*wizard};
    ASSERT_EQ(wizard->ShowPage(kAdcpPage), S_OK);
    QApplication::processEvents();
    QWidget* mode = ui::FindControl<QWidget>(hand.Page(), 5420);
    auto* lowNoise = ui::FindControl<QCheckBox>(hand.Page(), 5319);
    const auto groups = hand.Page()->findChildren<QGroupBox*>();
    const auto calculatedGroup = std::find_if(groups.begin(), groups.end(), [](QGroupBox* g) {
        return g->title() == QStringLiteral("Calculated Values");
    });
    ASSERT_NE(calculatedGroup, groups.end());
    EXPECT_TRUE(mode->isVisible());
    EXPECT_FALSE(lowNoise->isChecked());
    EXPECT_LT((*calculatedGroup)->geometry().right(), mode->geometry().left());
    const int narrow = (*calculatedGroup)->width();

    hand.Type(5418, u"0.3");  // faster: no low-noise mode, the group widens again
    EXPECT_FALSE(mode->isVisible());
    EXPECT_GT((*calculatedGroup)->width(), narrow);

    hand.Type(5207, u"1.0");  // deeper than the stream: marked red
    const QColor text = ui::FindControl<QLineEdit>(hand.Page(), 5207)->palette().color(QPalette::Text);
    EXPECT_EQ(text, QColor(Qt::red));
}

class SiteWizardScreens : public SiteWizardSheet, public ::testing::WithParamInterface<QSize> {};

TEST_P(SiteWizardScreens, StationEdgesAndFilePages) {
    const QSize screen = GetParam();
    auto wizard = Open(QSize(100, 100));
    wizard->resize(views::Fill(*wizard, screen));
    QApplication::processEvents();
    Hand hand{*wizard};
    hand.Next();
    hand.Type(5284, u"0815");
    hand.Type(5330, u"Mill Creek at the Old Bridge");
    hand.Type(5307, u"1.25");
    hand.Type(5308, u"12.5");
    hand.Type(5306, u"3");
    views::Save(*wizard, "site_wizard_station", screen);
    const QImage number = ui::FindControl<QWidget>(hand.Page(), 5284)->grab().toImage();
    EXPECT_TRUE(views::Inked(number, number.rect()));
    hand.Next();
    hand.Type(5332, u"AB");
    hand.Type(5333, u"SN1234");
    hand.Next();
    hand.Pick(5297);  // the predetermined options exist but are not offered; the edge pages follow them
    hand.Next();
    ASSERT_EQ(wizard->CurrentPage(), kEdgesPage);
    hand.Type(5289, u"5");  // the left edge: its hint and marker on the sketch
    QApplication::processEvents();
    auto* sketch = static_cast<CWizardEdgesPage*>(hand.Page())->Sketch();
    ASSERT_TRUE(sketch->Loaded());
    views::Save(*wizard, "site_wizard_edges", screen);
    // The dashed red marker stands at x 32 of the sketch's 240.
    const QImage drawn = sketch->grab().toImage();
    const int x = static_cast<int>(32.0 * drawn.width() / 240.0);
    bool red = false;
    for (int y = 0; y < drawn.height() && !red; ++y)
        for (int dx = -3; dx <= 3 && !red; ++dx) {
            const QColor c = drawn.pixelColor(std::clamp(x + dx, 0, drawn.width() - 1), y);
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(red);
    wizard->Data().ConfigFile = u"\\My Documents\\Project Files\\Surveys 2026\\Mill Creek at the Old Bridge.xml";
    wizard->ShowPage(kFilePage);
    QApplication::processEvents();
    views::Save(*wizard, "site_wizard_file", screen);
}

INSTANTIATE_TEST_SUITE_P(Screens, SiteWizardScreens, views::kScreens, views::ScreenName);

}  // namespace
}  // namespace velmora::pages::station
