/*
 * Puts the Setup page on the screen over a model that holds the configuration. OnInitDialog builds
 * the controls once; after that, menu commands, reloads asked for from outside and repaints act on
 * the model or the units and copy the outcome back into the labels. ShowState writes the file
 * name, lamp, file menu and compass directly, while the value boxes mostly follow a refresh flag
 * that paintEvent takes, so update() is what brings them up to date. A set m_fileLabel is the sign
 * that the controls exist, and code that can run before OnInitDialog tests it first.
 */
#include "pages/toolkit/setup/setup_page.h"

#include <QGroupBox>
#include <QMenu>

#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/dialogs/storage_checks.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/file_choice.h"
#include "pages/toolkit/setup/change_settings_dialog.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

using namespace setup_page;

constexpr uint32_t kIcon = 6201;
constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);
constexpr uint32_t kBlue = ui::MakeColorRef(0, 0, 255);
constexpr uint32_t kBlack = ui::MakeColorRef(0, 0, 0);

// The template, in dialog units: the file button with the lamp and the file's name under it, the
// four values in their boxes, then the units, the compass and the free space.
constexpr QRect kPlaceFileButton{3, 2, 149, 20};
constexpr QRect kPlaceIndicator{3, 25, 12, 12};
constexpr QRect kPlaceFileLabel{17, 25, 135, 12};
// Index 0 is the cell size, 1 the transducer depth, 2 the cells, 3 the maximum depth, row by row.
// The id tables below and the two arrays in ShowValues use the same order, so a change to one must
// be made in all. Each value lies inside its group: the first spans 7 to 72 across within 3 to 76.
constexpr std::array<QRect, 4> kPlaceGroups = {{{3, 39, 73, 34}, {79, 39, 73, 34}, {3, 75, 73, 34}, {79, 75, 73, 34}}};
constexpr std::array<QRect, 4> kPlaceValues = {{{7, 50, 65, 19}, {83, 50, 65, 19}, {7, 86, 65, 19}, {83, 86, 65, 19}}};
constexpr QRect kPlaceUnitsCurrent{3, 116, 34, 10};
constexpr QRect kPlaceUnitsCaption{37, 116, 42, 10};
constexpr QRect kPlaceUnitsButton{82, 112, 70, 18};
constexpr QRect kPlaceCompassCurrent{3, 137, 34, 10};
constexpr QRect kPlaceCompassState{37, 137, 42, 10};
constexpr QRect kPlaceCompassButton{82, 133, 70, 18};
constexpr QRect kPlaceRemainingLabel{3, 156, 80, 10};
constexpr QRect kPlaceRemainingSpace{83, 156, 69, 10};

constexpr std::array<uint32_t, 4> kValueIds = {kIdcCellSize, kIdcTransducerDepth, kIdcCells, kIdcMaxDepth};
constexpr std::array<uint32_t, 4> kGroupIds = {kIdcCellSizeGroup, kIdcTransducerDepthGroup, kIdcCellsGroup,
                                               kIdcMaxDepthGroup};

// The length is passed on because a view need not end in a zero. The QString keeps its own copy,
// so the text behind the view may go away afterwards.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

namespace velmora::pages {

// The handlers are set up here, ahead of OnInitDialog, so they touch only the model and no
// control. In the layout size, the rightmost controls end at 82 + 70 = 152, so a width of 155
// leaves the same margin of 3 as on the left.
CSetupPage::CSetupPage(PageResources resources, bool wizardMenuOnly, QWidget* parent)
    : CTabPage(parent),
      m_resources(resources),
      m_model(resources, wizardMenuOnly),
      m_units(resources),
      m_layout(this, QSize(155, 171)) {
    OnValue<uint32_t>(m_commands, kIsStorageCardAvailable,
                      [this](uint32_t available) { m_model.SetStorageCardAvailable(available); });
    // A call with size 0 or without text leaves the path set earlier in place; it does not clear
    // it. The product version below follows the same rule.
    OnText(m_commands, kSetStorageCardPath, [this](const TextCall& call) {
        if (call.size >= 1 && call.text) m_model.SetStorageCardPath(*call.text);
    });
    OnText(m_commands, kSetProductVersion, [this](const TextCall& call) {
        if (call.size >= 1 && call.text) m_model.SetProductVersion(*call.text);
    });
    m_model.SetStorageCheck([this](std::u16string_view path) {
        return CheckPersistentStorage(m_resources, ui::WindowHandle(this), path);
    });
    // The file's name and the settings show before the other pages are told of them.
    m_model.SetShowHook([this] {
        // Returning before TakeRefresh matters: when the controls are not there yet, or the call
        // comes from another thread, the flag stays set and a later paint still shows the new
        // settings.
        if (!m_fileLabel || !ui::IsGuiThread()) return;
        ShowValues(m_model.TakeRefresh());
        ShowState();
        // repaint() paints before it returns. update() would wait for the event loop, which cannot
        // run while the model goes on to tell the other pages.
        repaint();
    });
}

CSetupPage::~CSetupPage() = default;

bool CSetupPage::OnInitDialog() {
    using namespace setup_strings;
    // This comes before the units and the compass are set below, because the model's Broadcast and
    // Execute send nothing while it has no owner.
    m_model.SetOwner(m_pOwner, Sender(), ui::WindowHandle(this));
    const auto label = [this](uint32_t id, QRect place, int height = 13) {
        auto* l = ui::AddControl<CLabelCtrl>(this, static_cast<int>(id), {});
        l->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_layout.Place(l, place);
        m_layout.SetFont(l, u"Arial", height);
        return l;
    };
    const auto button = [this](uint32_t id, uint32_t caption, QRect place) {
        auto* b = ui::AddControl<CIconButton>(this, static_cast<int>(id), {}, BS_PUSHBUTTON);
        b->setText(Q(m_resources.String(caption)));
        b->SetIconResources(m_resources, kIcon, 16, 16);
        m_layout.Place(b, place, ui::DialogLayout::kTouch);
        return b;
    };
    const auto notify = [this](uint32_t command) { OnCommand(command); };

    // 1. Metric units, and the compass in use.
    SetMetricUnits();
    m_model.OnCompass(true);

    // 2. Captions and the three buttons with their menus.
    SetText(label(kIdcRemainingLabel, kPlaceRemainingLabel), m_resources.String(kIdsRemainingDiskSpace));
    SetText(label(kIdcUnitsCurrent, kPlaceUnitsCurrent), m_resources.String(kIdsCurrent));
    SetText(label(kIdcCompassCurrent, kPlaceCompassCurrent), m_resources.String(kIdsCompassCurrent));
    // This button gets no menu here, unlike the other two: its items depend on whether a
    // configuration is loaded, so ShowSetupMenu supplies them, first through the ShowState call at
    // the end.
    m_btnFile = button(kIdcConfigurationFile, kIdsConfigurationFile, kPlaceFileButton);
    m_btnUnits = button(kIdcUnits, kIdsUnits, kPlaceUnitsButton);
    m_btnUnits->SetMenu(m_resources, setup_menu::kUnitsMenu, notify, false);
    m_btnCompass = button(kIdcCompass, kIdsCompass, kPlaceCompassButton);
    m_btnCompass->SetMenu(m_resources, setup_menu::kCompassMenu, notify, false);

    // 3. The lamp and the value boxes.
    m_indicator = ui::AddControl<CStatusIndicator>(this, static_cast<int>(kIdcIndicator), {});
    m_indicator->SetBitmap(m_resources, kIndicatorBitmap);
    m_layout.Place(m_indicator, kPlaceIndicator);
    for (size_t i = 0; i < m_values.size(); ++i) {
        m_groups[i] = ui::AddControl<QGroupBox>(this, static_cast<int>(kGroupIds[i]), {});
        m_layout.Place(m_groups[i], kPlaceGroups[i]);
        m_layout.SetFont(m_groups[i], u"Tahoma", 13);
        m_values[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kValueIds[i]), {});
        m_values[i]->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_values[i]->SetBackColor(kWhite);
        m_layout.Place(m_values[i], kPlaceValues[i]);
        m_layout.SetFont(m_values[i], u"Arial", 20);
    }

    // 5. The file label; 6. the units and the free space.
    m_fileLabel = label(kIdcFileLabel, kPlaceFileLabel, 16);
    m_fileLabel->m_bPathEllipsis = true;
    m_unitsCaption = label(kIdcUnitsCaption, kPlaceUnitsCaption);
    m_remainingSpace = label(kIdcRemainingSpace, kPlaceRemainingSpace);
    m_compassState = label(kIdcCompassState, kPlaceCompassState);
    m_layout.Apply();
    // The first fill is made directly, since paintEvent writes the values only when a refresh flag
    // is set.
    ShowValues(false);
    ShowState();
    return true;
}

// --- The control's calls ------------------------------------------------------------------------

bool CSetupPage::LoadLastXML(std::u16string_view path) { return Reload(path, NextStart::kThisFile); }

bool CSetupPage::LoadReplayedXML(std::u16string_view path) { return Reload(path, NextStart::kUnchanged); }

// Can be called before the controls exist: the model loads all the same, and OnInitDialog shows
// the result when it ends. After a failure ShowState runs too, so that the label and lamp match
// what the model then holds. The value boxes are left to the paint that update() asks for.
bool CSetupPage::Reload(std::u16string_view path, NextStart nextStart) {
    const bool loaded = m_model.LoadLastXML(path, nextStart) != 0;
    if (m_fileLabel) ShowState();
    update();
    return loaded;
}

// OnInitDialog calls this before any control is made. That works because update() only requests a
// paint, and paintEvent does nothing further while m_fileLabel is null.
void CSetupPage::SetMetricUnits() {
    m_units.SetMetricUnits(m_pOwner, Sender());
    update();
}

void CSetupPage::SetEnglishUnits() {
    m_units.SetEnglishUnits(m_pOwner, Sender());
    update();
}

// --- The menus ------------------------------------------------------------------------------------

void CSetupPage::OnCommand(uint32_t command) {
    switch (command) {
        case setup_menu::kIdSI:
            SetMetricUnits();
            break;
        case setup_menu::kIdEnglish:
            SetEnglishUnits();
            break;
        case setup_menu::kIdLoad:
            LoadXML();
            break;
        case setup_menu::kIdFactoryDefault:
            LoadFactoryDefaults();
            break;
        case setup_menu::kIdChangeSettings:
            OnChangeSettings();
            break;
        case setup_menu::kIdSaveAs:
            OnSaveAs();
            break;
        case setup_menu::kIdCompassUse:
        case setup_menu::kIdCompassIgnore:
            m_model.OnCompass(command == setup_menu::kIdCompassUse);
            break;
        default:  // the site wizard belongs to the section-by-section build
            // Commands not listed above leave by the return, so the ShowState and update() after
            // the switch do not run for them.
            OnEditionCommand(command);
            return;
    }
    // Runs after a cancelled dialog as well. After a load it also rebuilds the file menu, which is
    // how Change Settings and Save As become available.
    ShowState();
    update();
}

void CSetupPage::LoadXML() {
    const std::u16string remembered = m_model.ConfigPath();
    const std::u16string chosen = ChooseFile<CFileOpenDialog>(m_resources, this, u"Configuration File Selection (*.xml)",
                                                              u"*.XML", FolderOf(remembered));
    // An empty choice means no file was picked, and the loaded configuration stays. The result of
    // the load is not needed here, as OnCommand refreshes the page either way.
    if (!chosen.empty()) m_model.LoadXML(chosen);
}

void CSetupPage::LoadFactoryDefaults() { m_model.LoadFactoryDefaults(SetupXmlPath()); }

void CSetupPage::OnChangeSettings() {
    // The units are read once and used for the fields, the dialog's unit texts and the accepted
    // values, so that numbers typed in one unit are not taken back in another.
    const S_UNITS units = m_units.Units();
    const auto fields = m_model.ChangeSettingsFields(units);
    if (!fields) return;
    const SChangeSettingsUnits shown = ChangeSettingsUnitsOf(units);
    std::optional<std::pair<SChangeSettingsFields, bool>> accepted;
    ui::RunModal(
        ui::WindowHandle(this),
        [&](QWidget* parent) {
            return std::make_unique<CChangeSettingsDlg>(m_resources, *fields, shown, m_model.Limits(),
                                                        m_model.LowNoise(), parent);
        },
        [&](CChangeSettingsDlg& dialog, int result) {
            // The fields are copied out here, while the dialog is at hand. Any other result leaves
            // `accepted` empty, and the model is not touched.
            if (result == QDialog::Accepted) accepted.emplace(dialog.Model().Fields(), dialog.Model().LowNoise());
        });
    if (!accepted) return;
    m_model.OnChangeSettings(accepted->first, accepted->second, units);
    // In units other than metres the depths appear with three decimals here, until a repaint that
    // finds a refresh flag writes them with two.
    ShowValues(false);
}

void CSetupPage::OnSaveAs() {
    const std::u16string proposal = m_model.SaveAsProposal();
    // A configuration not saved yet (the factory default's name, no folder) is proposed in the
    // documents folder, not at the device's root.
    const std::u16string folder = FolderOf(proposal).empty() ? PersonalFolder() : std::u16string(FolderOf(proposal));
    // Folder and name go in separately: a proposal of just "Site.xml" has no folder, so the dialog
    // opens in PersonalFolder() with "Site.xml" as the name.
    const std::u16string chosen =
        ChooseFile<CFileSaveDialog>(m_resources, this, m_resources.String(setup_strings::kIdsSaveConfigurationAs),
                                    u"*.xml", folder, FileNameOf(proposal));
    if (!chosen.empty()) m_model.OnSaveAs(chosen);
}

// Builds the whole menu anew on each call, because the greyed state is fixed when the items are
// made. It must therefore run again whenever ConfigurationLoaded() may have changed.
void CSetupPage::ShowSetupMenu() {
    using namespace setup_strings;
    using ui::MenuItem;
    std::vector<MenuItem> items;
    if (m_model.WizardMenuOnly()) {
        // OnCommand has no case for this command, so it reaches OnEditionCommand.
        items.push_back(MenuItem::Command(m_resources.String(kIdsSiteWizard), setup_menu::kIdSiteWizard));
    } else {
        const uint32_t loaded = m_model.ConfigurationLoaded() ? ui::MFS_ENABLED : ui::MFS_GRAYED;
        items = {MenuItem::Command(m_resources.String(kIdsLoad), setup_menu::kIdLoad),
                 MenuItem::Command(m_resources.String(kIdsFactoryDefault), setup_menu::kIdFactoryDefault),
                 MenuItem::Command(m_resources.String(kIdsChangeSettings), setup_menu::kIdChangeSettings, loaded),
                 MenuItem::Command(m_resources.String(kIdsSaveAs), setup_menu::kIdSaveAs, loaded)};
    }
    auto popup = std::make_unique<QMenu>();
    ui::AppendMenuItems(popup.get(), items);
    m_btnFile->SetMenuHandle(std::move(popup), [this](uint32_t command) { OnCommand(command); }, true);
}

// --- What the page shows --------------------------------------------------------------------------

void CSetupPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    if (!m_fileLabel) return;
    // Both flags are taken before either is tested. Joined in one || expression, a set settings
    // flag would leave the units flag standing and cause a second, needless rewrite at the next
    // paint.
    const bool settings = m_model.TakeRefresh();
    const bool units = m_units.TakeRefresh();
    // An ordinary paint ends here. Writing the labels every time could keep asking for new paints,
    // and would look up the free space on each one.
    if (!settings && !units) return;
    ShowValues(true);
    SetText(m_unitsCaption, m_units.Caption());
    SetText(m_remainingSpace, m_model.RemainingSpace().value_or(u""));
}

// Needs the controls to exist. It leaves the four value boxes alone; those are written by
// ShowValues.
void CSetupPage::ShowState() {
    const SFileLabel& file = m_model.FileLabel();
    SetText(m_fileLabel, file.text, file.loaded ? kBlue : kBlack);
    m_fileLabel->m_bPathEllipsis = file.path;
    m_indicator->SetImage(m_model.StatusImage() == 0 ? kLampRed : kLampGreen, kLampLit, 0);
    ShowSetupMenu();
    SetText(m_compassState, m_model.CompassText());
    SetText(m_unitsCaption, m_units.Caption());
    SetText(m_remainingSpace, m_model.RemainingSpace().value_or(u""));
}

void CSetupPage::ShowValues(bool current) {
    const SSetupValues v = m_model.Values(m_units.Units(), current);
    // The pointers refer to strings inside `v` and are good only while it lives, which is to the
    // end of this method.
    const std::array<const std::u16string*, 4> values = {&v.cellSize, &v.transducerDepth, &v.cells, &v.maxDepth};
    const std::array<const std::u16string*, 4> captions = {&v.cellSizeCaption, &v.transducerDepthCaption,
                                                           &v.cellsCaption, &v.maxDepthCaption};
    for (size_t i = 0; i < m_values.size(); ++i) {
        m_values[i]->SetItem(CStyledText(*values[i], kBlack, kWhite));
        m_groups[i]->setTitle(Q(*captions[i]));
    }
}

void CSetupPage::SetText(CLabelCtrl* label, std::u16string_view text, uint32_t color) {
    label->SetItem(CStyledText(text, color, ui::kSystemColorMarker));
}

// The owner is set before Create because OnInitDialog passes it on to the model and the units. If
// Create fails, the unique_ptr destroys the page and the caller gets null. An edition other than 0
// gives the menu that holds only the site wizard.
QWidget* MakeSetupPage(const PageContext& context) {
    auto page = std::make_unique<CSetupPage>(*context.resources, context.edition != 0);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages
