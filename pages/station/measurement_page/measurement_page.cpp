/*
 * Connects the Measurement page's widgets and the owner's commands to a StationRun, which carries
 * the measurement itself. Commands and button clicks go into the run or its state, and the run
 * answers through the StationView functions, which change the widgets inside OnGuiThread. Commands
 * are registered in the constructor but the widgets are made later in OnInitDialog, so a handler
 * that draws has to check that they exist. A new result is stored on the caller's thread, and its
 * drawing is posted when that is not the GUI thread.
 */
#include "pages/station/measurement_page/measurement_page.h"

#include <QProgressBar>

#include <cstring>

#include "framework/store/message.h"
#include "pages/station/records/station_commands.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

// Colours are written blue first: the high byte 0x8E is blue 142, and the low byte 0x2A is red 42.
constexpr uint32_t kStatusBack = 0x8E2A2A;  // RGB (42, 42, 142)
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;  // RGB (0, 0, 255)

}  // namespace

// The run receives the page as its view before any widget exists. The 160 by 166 size is the
// design size that the Place rectangles refer to.
CMeasurementPage::CMeasurementPage(QWidget* parent, clock::Clock& clock)
    : CTabPage(parent), m_run(std::make_unique<StationRun>(Sender(), static_cast<StationView&>(*this), clock)), m_layout(this, QSize(160, 166)) {
    RegisterCommands();
}

// The flow goes first: its threads end while the widgets they post to still stand.
CMeasurementPage::~CMeasurementPage() { m_run.reset(); }

void CMeasurementPage::RegisterCommands() {
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> bytes) {
        // Bytes that do not make up an S_UNITS leave the units unchanged, yet the refresh is still
        // requested. The flag is set before update() so that the paint finds it.
        if (const auto units = RecordOf<S_UNITS>(bytes)) m_run->State().m_units = *units;
        m_run->m_refresh = 1;
        update();
    });
    OnMessage(
        m_commands, kUpdatePage, [this](std::span<const uint8_t> result) { OnUpdatePage(result); },
        PageThread::kCaller);
    OnCode(m_commands, kShowStatus, [this](WatchdogStatus status) { m_run->OnSetStatus(status); });
    OnSignal(m_commands, kSettingsChanged, [this] { m_run->OnSettingsChanged(); });
    OnText(m_commands, kSetFolderPath, [this](const std::optional<std::u16string>& folder) {
        // The default folder replaces a missing text only; a text that is present but empty is
        // stored as it is.
        m_run->State().m_dataFolder = folder.value_or(u"\\My Documents\\Quellin Instruments\\Project Files\\");
    });
    // The record lives for its sender's call only: it is copied whole before the call returns.
    OnRecord<S_WIZARD_DATA>(m_commands, kWizardData,
                            [this](const S_WIZARD_DATA& site) { m_run->State().m_wizard = site; });
    // At least one cell: a count of 0 or -5 becomes 1.
    OnValue<int32_t>(m_commands, kNumberOfCells,
                     [this](int32_t cells) { m_run->m_numberOfCells = std::max<int32_t>(1, cells); });
    OnSignal(m_commands, kPortReconnected, [this] { m_run->OnPortReconnected(); });
    OnText(m_commands, kRawFileWriteFailed, [this](const TextCall& call) {
        if (call.text) m_run->OnRawFileWriteFailed(*call.text, static_cast<int>(call.data2));
    });
    OnSignal(m_commands, kAbortMeasurement, [this] { m_run->OnAbortMeasurement(); });
    // A note of the control's (the instrument's answers while a vertical starts): into the
    // measurement, on the caller's thread.
    OnText(
        m_commands, kAddNote,
        [this](const std::optional<std::u16string>& text) { m_run->AddControlNote(text.value_or(u"")); },
        PageThread::kCaller);
    // The program's menu asks for the measurement: data1 is an IUnknown* that takes its keeper.
    m_commands.OnCaller(kGetMeasurementKeeper, [this](const PageCall& call) -> HRESULT {
        auto** keeper = PagePointer<IUnknown*>(call.data1);
        // A null destination gives E_POINTER; a run that cannot supply a keeper gives
        // E_OUTOFMEMORY.
        if (!keeper) return E_POINTER;
        *keeper = m_run->Keeper();
        return *keeper ? S_OK : E_OUTOFMEMORY;
    });
    OnText(m_commands, kSetProductVersion, [this](const TextCall& call) {
        if (call.size >= 1 && call.text) m_run->m_productVersion = *call.text;
    });
}

// Runs on the caller's thread. A message that does not fit is ignored with S_OK, so the caller
// cannot tell it from one that was taken.
HRESULT CMeasurementPage::OnUpdatePage(std::span<const uint8_t> message) {
    const auto whole = RecordOf<S_DISCHARGE_RESULT>(message);
    if (!whole) return S_OK;
    const S_DISCHARGE_RESULT& result = *whole;
    const int16_t count = result.m_sQCount;
    // The size must match the count inside the record, with 28 further units of 8 bytes: a count
    // of 50 needs (50 + 28) * 8 = 624 bytes.
    if (message.size() != (static_cast<size_t>(count) + 28) * 8) return S_OK;
    // Stored before any drawing is requested, since the drawing reads its values from the run.
    m_run->TakeResult(result);
    // The value boxes and the profile bar show the newest result; the caller does not wait for
    // them, and one drawing waits at most however many results come meanwhile.
    const auto show = [](CMeasurementPage& p) {
        p.ShowValueBoxes(true);
        p.DrawProfileBar(true);
    };
    if (ui::IsGuiThread()) {
        OnGuiThread(show);
        return S_OK;
    }
    m_redraw.Post([page = QPointer<CMeasurementPage>(this), show] {
        // The page may be gone by the time this runs, which the QPointer shows, or its widgets may
        // not be made yet, which a null m_next shows.
        if (page && page->m_next) show(*page);
    });
    return S_OK;
}

bool CMeasurementPage::OnInitDialog() {
    // Kept so that Window() only has to return a stored value.
    m_window = ui::WindowHandle(this);
    for (int i = 0; i < 2; ++i) {
        m_status[i] = ui::AddControl<CLabelCtrl>(this, i == 0 ? IDC_MEAS_STATUS1 : IDC_MEAS_STATUS2, {});
        m_status[i]->SetBackColor(kStatusBack);
        // The two status lines start at 3 and 12 and are 10 high, so they overlap by one unit and
        // leave no gap between them.
        m_layout.Place(m_status[i], {5, 3 + 9 * i, 126, 10});
        m_layout.SetFont(m_status[i], u"Tahoma", 14);
    }
    m_dataFile = ui::AddControl<CLabelCtrl>(this, IDC_MEAS_DATA_FILE, {});
    m_dataFile->SetBackColor(kWhite);
    m_layout.Place(m_dataFile, {5, 26, 145, 10});
    m_layout.SetFont(m_dataFile, u"Tahoma", 14);
    m_next = ui::AddControl<CIconButton>(this, IDC_MEAS_NEXT, {});
    m_next->setText(QStringLiteral("Start"));
    m_layout.Place(m_next, {10, 36, 40, 14}, ui::DialogLayout::kTouch);
    m_stop = ui::AddControl<CIconButton>(this, IDC_MEAS_STOP, {});
    m_stop->setText(QStringLiteral("Stop"));
    // Nothing can be stopped yet; the run switches the buttons through EnableButtons.
    m_stop->setEnabled(false);
    m_layout.Place(m_stop, {120, 36, 31, 14}, ui::DialogLayout::kTouch);
    m_progress = ui::AddControl<QProgressBar>(this, IDC_MEAS_PROGRESS, {});
    m_progress->setRange(0, 10);
    m_progress->setTextVisible(false);
    m_layout.Place(m_progress, {3, 52, 148, 8});
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_run->OnNextStation(); });
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_run->OnStop(); });
    // Must come before Apply() below, whose Applied signal places the graph window.
    InitDisplay();
    ShowStatus(StatusLine::kUpper, u"Tap 'Start' to begin", kStatusWhite, true);
    ShowDataFile(u"");
    m_layout.Apply();
    return true;
}

void CMeasurementPage::ShowStatus(StatusLine line, std::u16string_view text, uint32_t color, bool bold) {
    // The text is copied into the closure, because the view's characters may be gone when the
    // closure runs. The same holds for the caption and the file path below.
    OnGuiThread([line, text = std::u16string(text), color, bold](CMeasurementPage& p) {
        CLabelCtrl* label = p.m_status[line == StatusLine::kUpper ? 0 : 1];
        // The bold flag is carried in the same word as the colour.
        label->SetItem(CStyledText(text, color | (bold ? kTextBold : 0u), kStatusBack));
    });
}

void CMeasurementPage::SetStartCaption(std::u16string_view caption) {
    OnGuiThread([caption = QString::fromStdU16String(std::u16string(caption))](CMeasurementPage& p) {
        p.m_next->setText(caption);
    });
}

void CMeasurementPage::EnableButtons(bool start, bool stop) {
    OnGuiThread([start, stop](CMeasurementPage& p) {
        p.m_next->setEnabled(start);
        p.m_stop->setEnabled(stop);
    });
}

void CMeasurementPage::SetProgress(int32_t position, int32_t range) {
    OnGuiThread([position, range](CMeasurementPage& p) {
        // A negative range keeps the present one. A range of 0 becomes 1, because a QProgressBar
        // from 0 to 0 shows a busy animation instead of a position.
        if (range >= 0) p.m_progress->setRange(0, std::max(range, 1));
        // Clamped because QProgressBar ignores a value outside its range: position 12 with a range
        // of 10 shows as full.
        p.m_progress->setValue(std::clamp(position, 0, p.m_progress->maximum()));
    });
}

void CMeasurementPage::ShowDataFile(std::u16string_view path) {
    OnGuiThread([path = std::u16string(path)](CMeasurementPage& p) {
        // The item is assigned directly, so the update() below asks for the repaint. The path
        // ellipsis is turned on only when there is a path to shorten.
        p.m_dataFile->m_item = CStyledText(u"Data File: " + path, kBlue, kWhite);
        p.m_dataFile->m_bPathEllipsis = !path.empty();
        p.m_dataFile->update();
    });
}

void CMeasurementPage::Repaint() {
    OnGuiThread([](CMeasurementPage& p) { p.update(); });
}

Handle32 CMeasurementPage::Window() { return m_window; }

QWidget* MakeMeasurementPage(const PageContext& context) {
    auto* page = new CMeasurementPage(context.parent);  // owned by the tab window
    // Owner and resources are set before Create, because building the widgets uses the resources
    // for the lamp and the menu icon. If Create fails, the page is deleted here and the caller
    // gets null.
    page->SetOwner(context.owner);
    if (context.resources) page->SetResources(*context.resources);
    if (!page->Create(context.parent)) {
        delete page;
        return nullptr;
    }
    return page;
}

}  // namespace velmora::pages::station
