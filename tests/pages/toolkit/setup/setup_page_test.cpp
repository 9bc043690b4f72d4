// The Setup page on the screen: a configuration loaded through the file dialog with its values,
// name and menu; English units repainted with two decimals; Change Settings through its dialog;
// Factory Default then a cancelled Save As leaving the control the file it can reload; and
// screenshots on a handheld and a laptop.
#include "pages/toolkit/setup/setup_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>

#include <fstream>
#include <iterator>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/setup/change_settings_dialog.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

namespace fsys = std::filesystem;
namespace sp = setup_page;

// The labels the tests expect come from these values: WS25 shows as a cell size of 0.25 m, WN20 as
// 20 cells, and the two depths keep their three decimals. The transect number 3 is lower than the
// 5 expected after a load, because a later recording lies beside the file.
constexpr char kRiver[] =
    "<Configuration><Recording><Next_Transect_Number>3</Next_Transect_Number></Recording>"
    "<Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.150</ADCP_Transducer_Depth_Q4HmH4Q>"
    "<Max_Stream_Depth_Q4HmH4Q>2.500</Max_Stream_Depth_Q4HmH4Q><Max_Stream_Velocity>1.200</Max_Stream_Velocity>"
    "<Magnetic_Variation_Q4HdegH4Q>-3.5</Magnetic_Variation_Q4HdegH4Q></Offsets>"
    "<Discharge><Shore_Pings_Avg>12</Shore_Pings_Avg></Discharge>"
    "<Commands><WS25/><WN20/><WM12/><WP6/></Commands></Configuration>";

// Every resource set the page and its dialogs draw on goes into one registered module. The
// fixtures unregister it by its handle in TearDown, so each test registers it afresh.
std::shared_ptr<ui::ResourceModule> Module() {
    auto module = ui::ResourceModule::Register(u"SetupPageTest");
    AddSetupPageResources(*module);
    AddUnitsResources(*module);
    AddControlsResources(*module);
    AddDialogResources(*module);
    return module;
}

// Writes a file at a device path, its folders made.
void Put(std::u16string_view devicePath, std::string_view bytes) {
    // The device path is turned into a host path, so the folders made and the bytes written land
    // there. Binary mode keeps the bytes exactly as given.
    const fsys::path file = fs::MapDevicePath(devicePath).path;
    fsys::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Answers the next dialogs in turn; each answer sees the dialog and gives its result.
class Dialogs {
public:
    // The responder captures this, so the object must live through the command that opens the
    // dialog. The responder it replaces is kept and put back by the destructor, which is why
    // several tests wrap an instance in its own block.
    explicit Dialogs(std::vector<std::function<int(QDialog&)>> answers) : answers_(std::move(answers)) {
        previous_ = ui::SetDialogResponder([this](QDialog& dialog) {
            // With no answers left, a further dialog is rejected at once and not counted, so an
            // unexpected dialog ends as a cancel and does not hold up the test.
            if (next_ >= answers_.size()) return static_cast<int>(QDialog::Rejected);
            // The dialog is shown and its events run first, so an answer meets it as it stands on
            // the screen, with its fields filled.
            dialog.show();
            QCoreApplication::processEvents();
            // The index moves on before the answer is called, so a dialog opened from inside an
            // answer would get the next one. Answered() therefore counts answers begun.
            return answers_[next_++](dialog);
        });
    }
    ~Dialogs() { ui::SetDialogResponder(previous_); }
    size_t Answered() const { return next_; }

private:
    std::vector<std::function<int(QDialog&)>> answers_;
    size_t next_ = 0;
    ui::DialogResponder previous_;
};

// A file dialog's answer: the folder and name chosen, and OK.
template <typename Dialog>
std::function<int(QDialog&)> Choose(std::u16string folder, std::u16string file) {
    // The folder and name are captured by value because the answer runs after Choose has returned.
    // The cast to a reference throws std::bad_cast if the page opens another kind of dialog, which
    // fails the test.
    return [folder, file](QDialog& dialog) {
        auto& d = dynamic_cast<Dialog&>(dialog);
        d.m_strFolder = folder;
        d.m_strFile = file;
        return static_cast<int>(QDialog::Accepted);
    };
}

std::u16string LabelText(QWidget* page, uint32_t id) {
    auto* label = ui::FindControl<CLabelCtrl>(page, static_cast<int>(id));
    return label ? label->m_item.m_strText : u"<none>";
}

class SetupPage : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the Change Settings notice shows in its dialog
        // The owner is set before Create, and its record is cleared at the end of the set-up, so a
        // test sees only the calls its own actions cause.
        page_.m_pOwner = &owner_;
        ASSERT_TRUE(page_.Create(nullptr));
        page_.resize(480, 640);
        page_.show();
        QCoreApplication::processEvents();
        owner_.Clear();
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }

    // Each pair holds an item's text and whether it is enabled, in menu order. The items are read
    // from the menu held by the configuration button, not from a popup on the screen.
    std::vector<std::pair<std::u16string, bool>> MenuItems() {
        std::vector<std::pair<std::u16string, bool>> items;
        auto* button = ui::FindControl<CIconButton>(&page_, sp::kIdcConfigurationFile);
        for (QAction* action : button->m_hMenu->actions())
            items.emplace_back(action->text().toStdU16String(), action->isEnabled());
        return items;
    }
    // Runs the page's real Load command with the file dialog answered. The answers live until the
    // function ends, so they cover the command and are gone before the test opens its next dialog.
    // The repaint brings the labels up to date before they are read.
    void Load(std::u16string folder, std::u16string file) {
        Dialogs dialogs({Choose<CFileOpenDialog>(std::move(folder), std::move(file))});
        page_.OnCommand(setup_menu::kIdLoad);
        page_.repaint();
    }

    // The order of the members matters: page_ is built last, from module_, and destroyed first,
    // while the owner it points to still exists.
    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    fixture::FakeOwner owner_;
    CSetupPage page_{PageResources(module_), false};
};

TEST_F(SetupPage, ALoadedFileShowsItsValuesNameAndTheWholeMenu) {
    // Before a configuration is loaded, only the two items that bring one in are enabled. Change
    // Settings and Save As need something to work on.
    EXPECT_EQ(MenuItems(), (std::vector<std::pair<std::u16string, bool>>{
                               {u"Load...", true}, {u"Factory Default", true}, {u"Change Settings", false},
                               {u"Save As...", false}}));
    EXPECT_EQ(LabelText(&page_, sp::kIdcFileLabel), u"<No File Loaded...>");
    Put(u"\\Data\\River_003w.xml", kRiver);
    // A recording numbered 004 beside the configuration raises the next transect number: the file
    // says 3, but 5 is expected after loading, one past the highest number found.
    Put(u"\\Data\\River_004r.000", "ensembles");

    Load(u"\\Data\\", u"River_003w.xml");
    EXPECT_EQ(LabelText(&page_, sp::kIdcFileLabel), u"\\Data\\River_003w.xml");
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(&page_, sp::kIdcFileLabel)->m_item.GetTextColor(), ui::MakeColorRef(0, 0, 255));
    struct Value {
        uint32_t label, group;
        const char16_t *text, *caption;
    };
    // Values with decimals carry a trailing space and the cell count has none, so the texts must
    // match to the last character. The captions show the unit the page adds to the group's title.
    const Value values[] = {{sp::kIdcCellSize, sp::kIdcCellSizeGroup, u"0.25 ", u"Cell Size [m]"},
                            {sp::kIdcTransducerDepth, sp::kIdcTransducerDepthGroup, u"0.150 ", u"Transd. Depth [m]"},
                            {sp::kIdcCells, sp::kIdcCellsGroup, u"20", u"# of Depth Cells"},
                            {sp::kIdcMaxDepth, sp::kIdcMaxDepthGroup, u"2.500 ", u"Max. Depth [m]"}};
    for (const Value& v : values) {
        EXPECT_EQ(LabelText(&page_, v.label), v.text);
        EXPECT_EQ(ui::FindControl<QGroupBox>(&page_, static_cast<int>(v.group))->title().toStdU16String(), v.caption);
    }
    for (const auto& [text, enabled] : MenuItems()) EXPECT_TRUE(enabled) << text::ToUtf8(text);
    // The free space depends on the machine running the test, so only the unit at the end is
    // checked.
    EXPECT_TRUE(LabelText(&page_, sp::kIdcRemainingSpace).ends_with(u" MB"));
    EXPECT_EQ(ConfigXml(owner_.document).Text(u"Recording", u"Next_Transect_Number"), u"5");
    EXPECT_EQ(owner_.Names().back(), u"XmlLoadedFromSetup");
    EXPECT_EQ(page_.ConfigPath(), u"\\Data\\River_003w.xml");
}

TEST_F(SetupPage, EnglishUnitsAreBroadcastAndTheDepthsRepaintWithTwoDecimals) {
    Put(u"\\Data\\River_003w.xml", kRiver);
    Load(u"\\Data\\", u"River_003w.xml");
    // The load's own calls are dropped, so that front() below is the first call made by the change
    // of units.
    owner_.Clear();
    page_.OnCommand(setup_menu::kIdEnglish);
    page_.repaint();
    ASSERT_FALSE(owner_.Calls().empty());
    EXPECT_EQ(owner_.Names().front(), u"*Change Units");
    EXPECT_EQ(owner_.Calls().front().size1, 672u);
    EXPECT_EQ(page_.SIUnits(), 0u);
    EXPECT_EQ(LabelText(&page_, sp::kIdcUnitsCaption), u"English");
    // The metres are converted and cut to two decimals: 0.150 m is 0.492 ft, shown as 0.49, and
    // 2.500 m is 8.202 ft, shown as 8.20.
    EXPECT_EQ(LabelText(&page_, sp::kIdcTransducerDepth), u"0.49 ");
    EXPECT_EQ(LabelText(&page_, sp::kIdcMaxDepth), u"8.20 ");
    EXPECT_EQ(ui::FindControl<QGroupBox>(&page_, sp::kIdcMaxDepthGroup)->title(), QStringLiteral("Max. Depth [ft]"));
}

TEST_F(SetupPage, ChangeSettingsTakesTheDialogsValuesIntoTheConfiguration) {
    Put(u"\\Data\\River_003w.xml", kRiver);
    Load(u"\\Data\\", u"River_003w.xml");
    owner_.Clear();
    // The answer first checks that the dialog opened with the configuration's depth, then types
    // another and accepts. It returns the dialog's own result, so a refused value would not pass
    // for an accepted one.
    Dialogs dialogs({[](QDialog& dialog) {
        auto& d = dynamic_cast<CChangeSettingsDlg&>(dialog);
        EXPECT_EQ(d.Edit(change_settings::kIdcMaxDepth)->text(), QStringLiteral("2.500"));
        d.Edit(change_settings::kIdcMaxDepth)->setText(QStringLiteral("3.0"));
        d.OnAccept();
        return d.result();
    }});
    page_.OnCommand(setup_menu::kIdChangeSettings);
    page_.repaint();
    ASSERT_EQ(dialogs.Answered(), 1u);
    const ConfigXml config(owner_.document);
    // The typed "3.0" is stored with three decimals as "3.000". The transducer depth, which was
    // not touched, must come back as the same text, because accepting takes all the dialog's
    // fields and not just the edited one.
    EXPECT_EQ(config.Text(u"Offsets", u"Max_Stream_Depth_Q4HmH4Q"), u"3.000");
    EXPECT_EQ(config.Text(u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q"), u"0.150");
    EXPECT_EQ(LabelText(&page_, sp::kIdcMaxDepth), u"3.000 ");
    EXPECT_EQ(owner_.Names().back(), u"XmlLoadedFromSetup");
}

// The other pages are told of a configuration loaded, changed or reloaded at a restart after the
// Setup page shows it: when they hear of it (and talk to the instrument, which takes a while) the
// page already names the file and shows the values in use.
TEST_F(SetupPage, TheFileAndTheValuesInUseShowBeforeTheOtherPagesAreTold) {
    Put(u"\\Data\\River_003w.xml", kRiver);
    struct Seen {
        std::u16string file, depth;
    };
    std::vector<Seen> seen;
    // Records what the page shows at the very moment "Settings Changed" goes out. Reading the
    // labels after the command would not tell whether they were set before or after the broadcast.
    // Other broadcasts are ignored, so one load gives one entry.
    const auto watch = [&](CSetupPage& page) {
        owner_.onBroadcast = [&seen, &page](std::u16string_view name) {
            if (name == u"Settings Changed")
                seen.push_back({LabelText(&page, sp::kIdcFileLabel), LabelText(&page, sp::kIdcTransducerDepth)});
        };
    };
    watch(page_);
    Load(u"\\Data\\", u"River_003w.xml");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, u"\\Data\\River_003w.xml");
    EXPECT_EQ(seen[0].depth, u"0.150 ");
    seen.clear();
    Dialogs dialogs({[](QDialog& dialog) {
        auto& d = dynamic_cast<CChangeSettingsDlg&>(dialog);
        d.Edit(change_settings::kIdcTransducerDepth)->setText(QStringLiteral("0.25"));
        d.OnAccept();
        return d.result();
    }});
    // There is no repaint here: the new depth must already be in the label when the broadcast is
    // made.
    page_.OnCommand(setup_menu::kIdChangeSettings);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].depth, u"0.250 ");

    // A restart: a new page reloads the file the control remembered.
    CSetupPage next{PageResources(module_), false};
    next.m_pOwner = &owner_;
    ASSERT_TRUE(next.Create(nullptr));
    next.show();
    // The watch moves to the new page, since the callback reads the labels of the page it was
    // given. seen is not cleared, so the reload adds the second entry.
    watch(next);
    ASSERT_TRUE(next.LoadLastXML(page_.ConfigPath()));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].file, u"\\Data\\River_003w.xml");
    // The change to 0.25 was never saved, so the reload brings back the file's 0.150 and not the
    // 0.250 that was in use.
    EXPECT_EQ(seen[1].depth, u"0.150 ");
    // The callback refers to seen and next, which end with this test, while owner_ lives on in the
    // fixture. It is removed before they go.
    owner_.onBroadcast = nullptr;
}

// After Factory Default the Save As dialog proposes "FACTORY-DEFAULT_"; cancelling it must not make
// that name the file the control reloads at the next start.
TEST_F(SetupPage, FactoryDefaultThenACancelledSaveAsLeavesTheControlTheLastFile) {
    Put(u"\\Data\\River_003w.xml", kRiver);
    // The factory file holds the same configuration one level down, inside the TAVO, Defaults and
    // Application elements, where the Factory Default command looks for it.
    Put(u"\\Windows\\TAVO_CE_Setup.xml",
        std::string("<TAVO><Defaults><Application>") + kRiver + "</Application></Defaults></TAVO>");
    Load(u"\\Data\\", u"River_003w.xml");
    page_.OnCommand(setup_menu::kIdFactoryDefault);
    EXPECT_EQ(LabelText(&page_, sp::kIdcFileLabel), u"Factory Defaults Loaded");

    // This text survives only if the Save As dialog never opens, which tells that case apart from
    // an empty proposal.
    std::u16string proposed = u"<not asked>";
    {
        Dialogs dialogs({[&](QDialog& dialog) {
            auto& d = dynamic_cast<CFileSaveDialog&>(dialog);
            proposed = d.m_strFile;
            return static_cast<int>(QDialog::Rejected);
        }});
        page_.OnCommand(setup_menu::kIdSaveAs);
    }
    EXPECT_EQ(proposed, u"FACTORY-DEFAULT_");
    // The label names the factory defaults, but the path for the next start is still the last real
    // file. A path made from the proposed name would lead to no file, and the reload below would
    // fail.
    EXPECT_EQ(page_.ConfigPath(), u"\\Data\\River_003w.xml");
    CSetupPage next{PageResources(module_), false};
    next.m_pOwner = &owner_;
    ASSERT_TRUE(next.Create(nullptr));
    EXPECT_TRUE(next.LoadLastXML(page_.ConfigPath()));
}

// The factory default that ships passes Change Settings as it stands: Factory Default, then Change
// Settings and Accept with nothing typed, in either units, says nothing, closes the dialog and
// keeps the factory's cells, which are what the dialog's "Default" proposes.
TEST_F(SetupPage, TheShippedFactoryDefaultIsAcceptedByChangeSettingsAsItStands) {
    // The file is read from the source tree and copied to the device path unchanged, so an edit to
    // the shipped defaults that the dialog would refuse fails here.
    std::ifstream shipped(test::SourceDir() / "config" / "TAVO_CE_Setup.xml", std::ios::binary);
    Put(u"\\Windows\\TAVO_CE_Setup.xml", std::string(std::istreambuf_iterator<char>(shipped), {}));
    struct Case {
        const char* units;
        uint32_t command;
        const char16_t* cellSize;  // as the dialog shows it
    };
    // The same 16 cm cell reads 0.16 in metres and, as 0.525 ft, 0.52 in feet. Each round loads
    // the factory default again, so the English round does not start from what the SI round
    // accepted.
    for (const Case& c : {Case{"SI", setup_menu::kIdSI, u"0.16"}, Case{"English", setup_menu::kIdEnglish, u"0.52"}}) {
        SCOPED_TRACE(c.units);
        page_.OnCommand(setup_menu::kIdFactoryDefault);
        ASSERT_EQ(LabelText(&page_, sp::kIdcFileLabel), u"Factory Defaults Loaded");
        page_.OnCommand(c.command);
        ui::ScriptedMessageBoxes boxes;
        int result = -1;
        bool proposed = false;
        std::u16string shown;
        Dialogs dialogs({[&](QDialog& dialog) {
            auto& d = dynamic_cast<CChangeSettingsDlg&>(dialog);
            // The box and the cell size are read before OnAccept, while they still hold what the
            // dialog proposed.
            proposed = d.DefaultBox()->isChecked();
            shown = d.Edit(change_settings::kIdcCellSize)->text().toStdU16String();
            d.OnAccept();
            result = d.result();
            return result;
        }});
        page_.OnCommand(setup_menu::kIdChangeSettings);
        ASSERT_EQ(dialogs.Answered(), 1u);
        // A message box would mean that the dialog refused a value. Each one becomes a failure
        // carrying its caption and text, which shows what was refused.
        for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
        EXPECT_EQ(result, static_cast<int>(QDialog::Accepted));
        EXPECT_TRUE(proposed);
        EXPECT_EQ(shown, c.cellSize);
        const ConfigXml config(owner_.document);
        const std::vector<std::u16string> commands = config.KeyNames(u"Commands");
        ASSERT_GE(commands.size(), 2u);
        // The commands must still be WS16 and WN30 after the English round too, so showing the
        // cell size as a rounded 0.52 ft must not shift the stored value.
        EXPECT_EQ(commands[0], u"WS16");
        EXPECT_EQ(commands[1], u"WN30");
    }
}

TEST_F(SetupPage, SaveAsThroughTheDialogWritesTheFileAndNamesIt) {
    Put(u"\\Data\\River_003w.xml", kRiver);
    Load(u"\\Data\\", u"River_003w.xml");
    {
        // The name is given without an extension and the page adds ".xml". The test makes no Site
        // folder itself, so the save has to cope with one that does not exist yet.
        Dialogs dialogs({Choose<CFileSaveDialog>(u"\\Data\\Site\\", u"Bridge")});
        page_.OnCommand(setup_menu::kIdSaveAs);
    }
    page_.repaint();
    EXPECT_TRUE(fsys::is_regular_file(fs::MapDevicePath(u"\\Data\\Site\\Bridge.xml").path));
    EXPECT_EQ(page_.ConfigPath(), u"\\Data\\Site\\Bridge.xml");
    EXPECT_EQ(LabelText(&page_, sp::kIdcFileLabel), u"\\Data\\Site\\Bridge.xml");
}

TEST_F(SetupPage, TheCompassMenuTappedShowsTheChoiceAndTellsTheControl) {
    auto* button = ui::FindControl<CIconButton>(&page_, sp::kIdcCompass);
    ASSERT_NE(button, nullptr);
    // The tap is posted before the click because the popup is handled inside click(): the label is
    // checked straight after it, with no further event processing. An ASSERT in here leaves only
    // the lambda, not the test.
    ui::Post([] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        QAction* ignore = ui::FindCommand(popup, setup_menu::kIdCompassIgnore);
        ASSERT_NE(ignore, nullptr);
        const QPointF at = popup->actionGeometry(ignore).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, popup->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The release reports no button held, since the left one has just gone up. The menu needs
        // both events at the item's centre to count them as a tap.
        QMouseEvent release(QEvent::MouseButtonRelease, at, popup->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
        QApplication::sendEvent(popup, &release);
    });
    button->click();
    EXPECT_EQ(LabelText(&page_, sp::kIdcCompassState), u"Ignore");
    // The whole list is compared, so a missing, additional or reordered call fails the test.
    EXPECT_EQ(owner_.Names(), (std::vector<std::u16string>{u"Change Compass", u"*Change Compass", u"Clear Memory",
                                                           u"*Clear Screen", u"ClearHistory"}));
}

// The page is not a member here, because each test sizes its own from the screen given as the
// parameter.
class SetupOnAScreen : public ::testing::TestWithParam<QSize> {
protected:
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    fixture::FakeOwner owner_;
};

TEST_P(SetupOnAScreen, EveryControlFitsAndTheButtonsAreLargeEnough) {
    Put(u"\\Storage Card\\Measurements\\Green River\\River_003w.xml", kRiver);
    CSetupPage page{PageResources(module_), false};
    page.m_pOwner = &owner_;
    ASSERT_TRUE(page.Create(nullptr));
    page.resize(views::Fill(page, GetParam()));
    page.show();
    {
        // A long folder name with spaces puts a long path in the file label while the layout is
        // checked.
        Dialogs dialogs({Choose<CFileOpenDialog>(u"\\Storage Card\\Measurements\\Green River\\", u"River_003w.xml")});
        page.OnCommand(setup_menu::kIdLoad);
    }
    QCoreApplication::processEvents();
    page.repaint();
    // Only direct children are checked, because a widget's geometry is in its parent's coordinates
    // and can be compared with page.rect() only at this level. Hidden controls may lie anywhere.
    for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(page.rect().contains(child->geometry())) << ui::ControlId(child);
        }
    }
    // The least height comes from the facts of the screen the page is on, so it is not a fixed
    // number of pixels.
    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&page)).MinimumTouchTarget();
    for (uint32_t id : {sp::kIdcConfigurationFile, sp::kIdcUnits, sp::kIdcCompass})
        EXPECT_GE(ui::FindControl(&page, static_cast<int>(id))->height(), touch) << id;
    views::Save(page, "setup", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Screens, SetupOnAScreen, views::kScreens, views::ScreenName);

}  // namespace
}  // namespace velmora::pages
