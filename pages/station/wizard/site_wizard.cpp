/*
 * Runs the configuration wizard as a modal sheet that walks through a fixed list of pages, all
 * working on one site record. The first show event builds the header, the buttons and the pages,
 * reads a configuration that was passed in and opens page 0. From then on Back and Next take the
 * same path: the current page saves into the record, NavigationStep decides from it where to go,
 * and ShowPage loads the record into the page it opens. Next can also load a configuration or, at
 * the end, write the record out and close the sheet.
 */
#include "pages/station/wizard/site_wizard.h"

#include <QLabel>

#include "pages/station/wizard/wizard_config.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/files/file_choice.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);
constexpr uint32_t kTitleBlue = ui::MakeColorRef(51, 51, 255);
// In the units of the 160 x 166 sheet: the area starts at 21, under the captions that end at 19,
// and ends at 21 + 127 = 148, just above the button row at 150.
constexpr QRect kPageArea{0, 21, 160, 127};

// The pages in the order of the walk, with the labels their creation failure names.
template <typename Page>
CWizardPageFrame* Make(const PageResources& resources, QWidget* sheet) {
    return new Page(resources, sheet);
}
struct SPageSpec {
    const char16_t* label;
    CWizardPageFrame* (*make)(const PageResources&, QWidget*);
};
// The row's place, not its label, is the page index: "4" stands before "3" and "7" before "6".
// OnNext jumps by kStartPage, kStationPage and kFilePage into the list built from these rows, so a
// change of order must agree with those constants. An entry without a row is zero, and CreatePages
// stops there.
const SPageSpec kPages[kWizardPageCount] = {
    {u"1", &Make<CWizardStartPage>},      {u"2b", &Make<CWizardStationPage>}, {u"2c", &Make<CWizardPartyPage>},
    {u"4", &Make<CWizardSpacingPage>},    {u"3", &Make<CWizardEdgesPage>},    {u"3b", &Make<CWizardEdgeTypePage>},
    {u"5", &Make<CWizardAdcpPage>},       {u"7", &Make<CWizardSamplingPage>}, {u"6", &Make<CWizardFilePage>},
};

}  // namespace

CSiteWizard::CSiteWizard(PageResources resources, ConfigXml config, S_UNITS& units, QWidget* parent)
    : StationDialogFrame(parent, QSize(160, 166), u"", 13),
      m_resources(std::move(resources)),
      m_config(std::move(config)),
      m_units(units),
      m_data(NewWizardData(units)) {
    setWindowFlag(Qt::FramelessWindowHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

CSiteWizard::~CSiteWizard() = default;

void CSiteWizard::showEvent(QShowEvent* event) {
    // Building waits for the first show, so what the caller puts in through Data() after
    // construction is there when the pages load. The flag keeps a later hide and show from
    // building everything again.
    if (!m_initialized) OnInitDialog();
    StationDialogFrame::showEvent(event);
}

void CSiteWizard::OnInitDialog() {
    using namespace wizard_strings;
    m_initialized = true;
    // 1. The header.
    auto* icon = ui::AddControl<QLabel>(this, 0, QRect());
    icon->setAlignment(Qt::AlignCenter);
    m_layout.Place(icon, {3, 3, 14, 14});
    // The icon as large as its place allows, square.
    connect(&m_layout, &ui::DialogLayout::Applied, icon, [this, icon] {
        // The icon gets its picture only in this handler, so the connection has to stand before
        // the first Apply below. Scaling is done in device pixels: a side of 28 at ratio 1.5 gives
        // 42 x 42 pixels, and the ratio set on the pixmap makes it 28 wide again in layout.
        const int side = std::min(icon->width(), icon->height());
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(m_resources.Image(wizard_images::kIcon, 2.0))
                             .scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
        icon->setPixmap(pixmap);
    });
    const auto caption = [this](int id, uint32_t text, uint32_t color, QRect place, int height) {
        auto* label = ui::AddControl<CLabelCtrl>(this, id, QRect());
        label->m_item = CStyledText(m_resources.String(text), color | kTextBold, kWhite);
        label->SetBackColor(kWhite);
        label->m_uFormat = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_layout.Place(label, place);
        m_layout.SetFont(label, u"Tahoma", height, 700);
        return label;
    };
    m_product = caption(5232, kIdsProduct, kBlack, {20, 1, 137, 9}, 14);
    m_title = caption(5233, kIdsWizardTitle, kTitleBlue, {20, 10, 137, 9}, 13);
    // 2. The buttons.
    const auto button = [this](int id, const char16_t* text, uint32_t image, QRect place) {
        auto* b = ui::AddControl<CIconButton>(this, id, QRect(), BS_PUSHBUTTON);
        b->setText(Q(text));
        b->SetIconResources(m_resources, image, 16, 16);
        m_layout.Place(b, place, ui::DialogLayout::kTouch);
        m_layout.SetFont(b, u"Tahoma", 13, 700);
        return b;
    };
    m_cancel = button(ui::IDCANCEL, u"Cancel", wizard_images::kCancel, {3, 150, 40, 14});
    m_back = button(5235, u"Back", wizard_images::kBack, {71, 150, 40, 14});
    m_next = button(5234, u"Next", wizard_images::kNext, {114, 150, 40, 14});
    m_next->m_nAlign = kAlignRight;
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { done(ui::IDCANCEL); });
    connect(m_back, &QAbstractButton::clicked, this, &CSiteWizard::OnBack);
    connect(m_next, &QAbstractButton::clicked, this, &CSiteWizard::OnNext);
    // Made while the sheet opens: shown by hand.
    for (QWidget* control : std::initializer_list<QWidget*>{icon, m_product, m_title, m_cancel, m_back, m_next})
        control->show();
    // Stays hidden: the pages are laid over the same rectangle themselves. The pointer tells
    // PlacePages that the set-up has come this far.
    m_pageArea = ui::AddControl<QWidget>(this, 5282, QRect());
    m_pageArea->hide();
    m_layout.Place(m_pageArea, kPageArea);
    // 3. A loaded configuration is read first.
    if (!m_config.IsEmpty()) {
        // Read before ShowPage(0), so the start page loads with the configuration's values.
        // StartChoice 2 with ConfigurationLoaded 1 is also the state OnNext leaves after a
        // successful load.
        ReadConfiguration(m_config, m_data, true);
        m_data.ConfigurationLoaded = 1;
        m_data.StartChoice = 2;
    } else {
        m_data.StartChoice = 0;
        m_data.ConfigurationLoaded = 0;
    }
    // 4. The pages fill the page area whenever the layout is placed.
    CreatePages();
    connect(&m_layout, &ui::DialogLayout::Applied, this, &CSiteWizard::PlacePages);
    m_layout.Apply();
    PlacePages();
    ShowPage(0);
}

void CSiteWizard::CreatePages() {
    // Stops at the first page that cannot be made. The earlier ones stay in the list and the walk
    // gets shorter, because PageCount() counts the list and not the table.
    for (const SPageSpec& spec : kPages) {
        CWizardPageFrame* window = spec.make ? spec.make(m_resources, this) : nullptr;
        if (!window) {
            ui::MessageBox(ui::WindowHandle(this), std::u16string(u"Wizard Page ") + spec.label + u" not created",
                           m_resources.String(wizard_strings::kIdsError), ui::MB_OK);
            break;
        }
        window->hide();
        window->setEnabled(false);
        // One object under two types: the widget to place and show, and the IWizardPage to load
        // and save.
        m_pages.push_back({window, window});
    }
}

void CSiteWizard::PlacePages() {
    // A resize can arrive before OnInitDialog has run; there is nothing to place then.
    if (!m_pageArea) return;
    const QRect area = m_layout.Map(kPageArea);
    // Hidden pages are placed as well, so ShowPage needs no geometry of its own.
    for (const SPage& p : m_pages) p.window->setGeometry(area);
}

void CSiteWizard::resizeEvent(QResizeEvent* event) {
    StationDialogFrame::resizeEvent(event);
    PlacePages();
}

QWidget* CSiteWizard::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[index].window : nullptr;
}

HRESULT CSiteWizard::ShowPage(int index) {
    // With an empty list no index passes, so the code below can index m_pages.
    if (index < 0 || index >= PageCount()) return E_FAIL;
    // On the first call m_current is already 0, so page 0 is hidden and then shown.
    if (m_current < PageCount()) {
        m_pages[m_current].window->hide();
        m_pages[m_current].window->setEnabled(false);
    }
    m_current = index;
    m_pages[index].window->setEnabled(true);
    m_pages[index].window->show();
    // Loaded at each showing, also on the way back, so the page picks up what other pages have
    // changed in the record since.
    m_pages[index].page->LoadData(m_data, m_units);
    m_back->setVisible(index != 0);
    m_back->setEnabled(index != 0);
    // Measured by the pages really made: with nine, index 8 gets the Finish text and icon; had
    // creation stopped after five, index 4 would.
    const bool last = index == PageCount() - 1;
    m_next->setText(Q(m_resources.String(last ? wizard_strings::kIdsFinish : wizard_strings::kIdsNext)));
    m_next->SetIconResources(m_resources, last ? wizard_images::kFinish : wizard_images::kNext, 16, 16);
    return S_OK;
}

bool CSiteWizard::LoadConfiguration(bool factory) {
    if (factory) return LoadFactoryConfiguration(m_config, m_data, SetupXmlPath());
    const std::u16string chosen =
        ChooseFile<CFileOpenDialog>(m_resources, this, m_resources.String(wizard_strings::kIdsSelectConfig), u"*.XML",
                                    FolderOf(m_data.ConfigFile));
    // An empty path means no file was chosen: neither the document nor the record has been
    // touched, and OnNext returns to the start page.
    if (chosen.empty()) return false;
    return LoadPickedConfiguration(m_config, m_data, chosen, m_resources, ui::WindowHandle(this));
}

void CSiteWizard::OnBack() {
    // Back saves too, so a page whose SaveData does not return S_OK holds the user in both
    // directions. The test for an empty list comes first because m_current is 0 even when no page
    // was made.
    if (m_pages.empty() || m_pages[m_current].page->SaveData(m_data, m_units) != S_OK) return;
    const SWizardStep step = NavigationStep(EWizardButton::Back, m_current, PageCount() - 1, m_data);
    if (step.kind == SWizardStep::Go) ShowPage(step.page);
}

void CSiteWizard::OnNext() {
    if (m_pages.empty() || m_pages[m_current].page->SaveData(m_data, m_units) != S_OK) return;
    const SWizardStep step = NavigationStep(EWizardButton::Next, m_current, PageCount() - 1, m_data);
    switch (step.kind) {
        case SWizardStep::Finish:
            // The sheet closes only when writing succeeds; otherwise it stays open on the same
            // page.
            if (WriteConfiguration(m_config, m_data, m_resources, ui::WindowHandle(this))) done(ui::IDOK);
            return;
        case SWizardStep::LoadFactory:
        case SWizardStep::LoadPicked: {
            const bool factory = step.kind == SWizardStep::LoadFactory;
            const bool loaded = LoadConfiguration(factory);
            m_data.NewConfiguration = 1;
            if (loaded) {
                m_data.StartChoice = 2;
                m_data.ConfigurationLoaded = 1;
            }
            // Without a loaded configuration the start page comes up again. The factory one
            // continues at the station page, a picked one jumps ahead to the file page. The
            // minimum keeps that jump inside a shortened list: with five pages it ends at index 4.
            ShowPage(!loaded ? kStartPage : factory ? kStationPage : std::min<int>(kFilePage, PageCount() - 1));
            return;
        }
        case SWizardStep::Go:
            ShowPage(step.page);
            return;
        case SWizardStep::Stay:
            return;
    }
}

}  // namespace velmora::pages::station
