/*
 * Connects the data collection page's controls with the transect flow and with the values on show.
 * Commands arrive through m_commands and go to the flow or to m_values; the flow answers through
 * the view methods, which carry their work to the GUI thread with OnGui. Results are folded into
 * m_values on the sender's thread, while graphs are rebuilt from the messages the owner has
 * stored, not from the result a command brought. The flow is made in OnInitDialog, after the
 * commands are registered, so the handlers test for it.
 */
#include "pages/transect/datacollection/datacollection_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QProgressBar>

#include "framework/store/message.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/tab_control/control_threads.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/toolkit/datacollection/datacollection_painter.h"
#include "pages/transect/datacollection/edge_distance_dlg.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/gestures.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::datacollection;

namespace {

constexpr uint32_t kButtonFace = ui::kSystemColorMarker;
constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);
constexpr uint32_t kStatusBlue = ui::MakeColorRef(42, 42, 142);
// The handheld's menu bar, which a full-screen graph leaves free when the menu chose it.
constexpr int kMenuBarHeight = 26;

uint32_t ColourOf(LineColour colour) {
    switch (colour) {
        case LineColour::kRed:
            return ui::MakeColorRef(255, 0, 0);
        case LineColour::kYellow:
            return ui::MakeColorRef(255, 255, 0);
        // White leaves the switch instead of returning, so a value outside the enumeration also
        // ends up white.
        case LineColour::kWhite:
            break;
    }
    return kWhite;
}

QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// Template 6124 in dialog units.
struct Place {
    uint32_t id;
    QRect units;
};
constexpr QRect kStatusPlaces[2] = {{5, 3, 126, 10}, {5, 12, 126, 10}};
// Index order is velocity, discharge, depth, distance. The group boxes, their titles and the texts
// in ShowValueBoxes use the same index, so a change of order has to be made in all of them.
constexpr QRect kValuePlaces[4] = {{12, 90, 46, 16}, {93, 90, 45, 16}, {12, 123, 46, 16}, {93, 123, 44, 16}};
constexpr QRect kGroupPlaces[4] = {{4, 77, 64, 32}, {83, 77, 64, 33}, {4, 110, 64, 33}, {83, 110, 64, 33}};
// First titles, without units; SetGroupCaptions replaces them once a paint handles the units flag.
constexpr uint32_t kGroupTexts[4] = {kWaterVelocity, kDischarge, kBottomDepth, kDistTravelled};

}  // namespace

// The handlers are registered before the flow and the controls exist. What is meant for the flow
// is dropped until then, while m_values takes averaging, cell count and depth from the start.
CDataCollectionPage::CDataCollectionPage(PageResources resources, QWidget* parent)
    : CTabPage(parent), m_resources(std::move(resources)), m_layout(this, QSize(155, 171)) {
    OnCode(m_commands, kShowStatus, [this](WatchdogStatus status) {
        if (m_flow) m_flow->OnSetStatus(status);
    });
    OnText(m_commands, kSetFolderPath, [this](const std::optional<std::u16string>& path) {
        if (m_flow) m_flow->SetFolderPath(path);
    });
    OnText(m_commands, kRawFileWriteFailed, [this](const TextCall& call) {
        if (m_flow && call.text) m_flow->OnRawFileWriteFailed(*call.text, static_cast<int>(call.data2));
    });
    OnSignal(m_commands, kSettingsChanged, [this] {
        if (m_flow) m_flow->ResetPage();
    });
    OnSignal(m_commands, kPortReconnected, [this] {
        if (m_flow) m_flow->OnPortReconnected();
    });
    OnText(m_commands, kSetProductVersion, [this](const TextCall& call) {
        if (m_flow && call.size >= 1 && call.text) m_flow->SetProductVersion(*call.text);
    });
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> units) {
        if (units.empty() || !m_values.SetUnits(units)) return;
        // Only marked here. paintEvent writes the values and captions, and only while the flow is
        // idle, so a change during a transect stays marked until the first idle paint.
        m_unitsChanged = true;
        update();
    });
    // Every result counts in the values (the averages, the largest depth and speed), on the
    // caller's thread; the page shows the newest, redrawn once however many came meanwhile.
    OnMessage(
        m_commands, kUpdatePage,
        [this](std::span<const uint8_t> result) {
            // A result that m_values does not take causes no redraw.
            if (!m_values.Update(result)) return;
            if (ui::IsGuiThread()) {
                ShowNewestResult();
                return;
            }
            // The page may be destroyed before the posted work runs; the QPointer is null by then
            // and the work does nothing. Test and use both happen on the GUI thread, where the
            // page is destroyed too, so it cannot vanish between them.
            m_redraw.Post([page = QPointer<QWidget>(this)] {
                if (page) static_cast<CDataCollectionPage*>(page.data())->ShowNewestResult();
            });
        },
        PageThread::kCaller);
    OnValue<int32_t>(m_commands, kSetAveraging, [this](int32_t averaging) { m_values.SetAveraging(averaging); });
    OnValue<int32_t>(m_commands, kNumberOfCells, [this](int32_t cells) { m_values.SetNumberOfCells(cells); });
    OnBytes(m_commands, kMaxStreamDepthChanged, [this](std::span<const uint8_t> bytes) {
        // Bytes that do not form a float are ignored and the earlier depth stays.
        if (const auto depth = RecordOf<float>(bytes)) m_values.SetMaxStreamDepth(*depth);
    });
}

// The start thread must end while the page's members still exist, and destroying a std::thread
// that is still joinable would terminate the program.
CDataCollectionPage::~CDataCollectionPage() { JoinStart(); }

void CDataCollectionPage::SetConfigurationCurrent(bool current) {
    // Kept as well as passed on, because the call may come before the flow exists; OnInitDialog
    // then hands over the kept value.
    m_configurationCurrent = current;
    if (m_flow) m_flow->SetConfigurationCurrent(current);
}

void CDataCollectionPage::JoinStart() {
    // Joining a std::thread that was never started or is already joined would throw. With
    // m_threads set, m_start is never used and this returns at once.
    if (!m_start.joinable()) return;
    // The start thread posts to the page and waits only for message boxes, which the GUI thread
    // serves while it waits here.
    ui::RunBlockingWork([this] { m_start.join(); });
}

bool CDataCollectionPage::OnInitDialog() {
    // Stored for Message, which can then put up a box from the start thread without asking the
    // widget for its handle.
    m_handle = ui::WindowHandle(this);
    TransectFlowView& view = *this;
    m_flow = std::make_unique<TransectFlow>(m_pOwner, Sender(), m_values, view, m_resources);
    m_flow->SetConfigurationCurrent(m_configurationCurrent);
    com::CreateInstance(u"Dodar.ADCP_V1.2", &m_codec);
    m_background.SetColor(kWhite);

    for (int i = 0; i < 2; ++i) {
        m_status[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(i == 0 ? kStatusLine1 : kStatusLine2), {});
        m_status[i]->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_status[i]->SetBackColor(kStatusBlue);
        m_layout.Place(m_status[i], kStatusPlaces[i]);
        m_layout.SetFont(m_status[i], u"Tahoma", 14);
    }
    m_indicator = ui::AddControl<CStatusIndicator>(this, static_cast<int>(kIndicator), {});
    m_indicator->SetBitmap(m_resources, kIndicatorBitmap);
    m_indicator->SetBackdrop(kWhite);  // the page's own colour: it flashes on each ensemble
    m_layout.Place(m_indicator, {134, 4, 15, 13});

    m_btnTransect = ui::AddControl<CIconButton>(this, static_cast<int>(kTransectButton), {}, BS_CHECKBOX);
    m_layout.Place(m_btnTransect, {5, 27, 45, 20}, ui::DialogLayout::kTouch);
    m_layout.SetFont(m_btnTransect, u"Tahoma", 13);
    connect(m_btnTransect, &QAbstractButton::clicked, this, [this] {
        // Cleared before the flow is called, so that whatever the flow does starts from an
        // unchecked button.
        m_btnTransect->m_nCheck = 0;
        m_flow->OnTransectButton();
    });
    // Index 0 is the left edge and 1 the right one in all four arrays; ShowValueBoxes relies on
    // this when it asks the flow for the edge text.
    const uint32_t edgeGroups[2] = {kLeftEdgeBox, kRightEdgeBox};
    const QRect edgeGroupPlaces[2] = {{55, 25, 41, 20}, {108, 25, 44, 20}};
    const uint32_t edgeLabels[2] = {kLeftEdgeLabel, kRightEdgeLabel};
    const QRect edgeLabelPlaces[2] = {{60, 34, 32, 8}, {113, 34, 32, 8}};
    for (int i = 0; i < 2; ++i) {
        auto* group = ui::AddControl<QGroupBox>(this, static_cast<int>(edgeGroups[i]), {});
        group->setTitle(Q(m_resources.String(i == 0 ? kLeftEdge : kRightEdge)));
        m_layout.Place(group, edgeGroupPlaces[i]);
        m_layout.SetFont(group, u"Tahoma", 13);
        m_edgeLabels[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(edgeLabels[i]), {});
        m_edgeLabels[i]->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_edgeLabels[i]->SetBackColor(kWhite);
        m_layout.Place(m_edgeLabels[i], edgeLabelPlaces[i]);
        m_layout.SetFont(m_edgeLabels[i], u"Tahoma", 14);
    }
    m_edgeArrow = ui::AddControl<QLabel>(this, static_cast<int>(kEdgeArrow), {});
    m_edgeArrow->setScaledContents(true);
    m_layout.Place(m_edgeArrow, {96, 32, 11, 10});
    m_edgeArrow->hide();
    // ShowEdgeArrow changes enabled and visible together, so both start out false.
    m_edgeArrow->setEnabled(false);

    m_progress = ui::AddControl<QProgressBar>(this, static_cast<int>(kProgress), {});
    // A first range that SetProgressRange replaces. StepProgress reads the maximum back from the
    // bar, so no second copy has to be kept in step.
    m_progress->setRange(0, 10);
    m_progress->setTextVisible(false);
    m_layout.Place(m_progress, {3, 51, 113, 8});
    m_btnAbort = ui::AddControl<CIconButton>(this, static_cast<int>(kAbortButton), {}, BS_PUSHBUTTON);
    m_btnAbort->setText(Q(m_resources.String(kAbort)));
    m_btnAbort->setEnabled(false);
    m_layout.Place(m_btnAbort, {120, 48, 31, 14}, ui::DialogLayout::kTouch);
    m_layout.SetFont(m_btnAbort, u"Tahoma", 13);
    connect(m_btnAbort, &QAbstractButton::clicked, this, [this] { m_flow->AbortTransect(); });

    m_frame = ui::AddControl<QGroupBox>(this, static_cast<int>(kFrame), {});
    m_layout.Place(m_frame, {1, 63, 150, 83});
    m_btnDisplay = ui::AddControl<CIconButton>(this, static_cast<int>(kDisplayButton), {}, BS_PUSHBUTTON);
    m_btnDisplay->setText(Q(m_resources.String(kDisplay)));
    m_btnDisplay->SetIconResources(m_resources, kMenuIcon, 16, 16);
    // The same handler serves this menu and the graph's own, so a command acts alike from both.
    m_btnDisplay->SetMenu(m_resources, kDisplayMenu, [this](uint32_t command) { OnMenuCommand(command); }, false);
    m_layout.Place(m_btnDisplay, {10, 62, 40, 14}, ui::DialogLayout::kTouch);
    m_layout.SetFont(m_btnDisplay, u"Tahoma", 13);
    for (int i = 0; i < 4; ++i) {
        m_groups[i] = ui::AddControl<QGroupBox>(this, static_cast<int>(kGroupBoxes[i]), {});
        m_groups[i]->setTitle(Q(m_resources.String(kGroupTexts[i])));
        m_layout.Place(m_groups[i], kGroupPlaces[i]);
        m_layout.SetFont(m_groups[i], u"Tahoma", 13);
        m_valueBoxes[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kValueBoxes[i]), {});
        m_valueBoxes[i]->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_valueBoxes[i]->SetBackColor(kWhite);
        m_layout.Place(m_valueBoxes[i], kValuePlaces[i]);
        m_layout.SetFont(m_valueBoxes[i], u"Arial", 20);
    }

    // A placeholder of one pixel: the window gets its real place from LayoutGraph, and its Resized
    // signal then draws the picture.
    m_store = std::make_shared<ui::BackingStore>(QSize(1, 1));
    m_graphWindow = ui::AddControl<ui::BackingStoreWidget>(this, static_cast<int>(kGraphWindow), {}, m_store);
    m_graph.SubclassWindow(m_graphWindow);
    connect(m_graphWindow, &ui::BackingStoreWidget::Resized, this, [this] { DrawDisplay(false); });
    // OnContextMenu expects page coordinates, so the point is mapped from the widget that was
    // held. The page is a target as well, but OnContextMenu turns down points outside the graph
    // window.
    const auto hold = [this](QWidget* target) {
        return new ui::TapAndHold(target, [this, target](QPoint at) { OnContextMenu(target->mapTo(this, at)); });
    };
    m_tapAndHold = hold(m_graphWindow);
    hold(this);
    // The graph window is not registered with m_layout, because its place depends on the graph
    // kind and on full screen. It is therefore placed again after each layout pass, with false
    // since no menu command asked for it.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] { LayoutGraph(false); });

    // The first state: idle, the red lamp lit, values 0 in units not yet known.
    m_indicator->SetImage(kLampRed, kLampLit, 0);
    m_flow->ShowFirstPanel();
    ShowValueBoxes(true);
    // Comes last: the controls have their places by now, and the Applied handler must be connected
    // before this to place the graph window.
    m_layout.Apply();
    return true;
}

// --- What the flow shows ----------------------------------------------------------------------

void CDataCollectionPage::OnGui(std::function<void(CDataCollectionPage&)> work) {
    // On the GUI thread the work is done when OnGui returns; from another thread it is only
    // queued. The callers therefore capture values, not references to their locals.
    if (ui::IsGuiThread()) {
        work(*this);
        return;
    }
    ui::Post([page = QPointer<QWidget>(this), work = std::move(work)] {
        if (page) work(*static_cast<CDataCollectionPage*>(page.data()));
    });
}

void CDataCollectionPage::ShowPanel(const TransectPanel& panel) {
    {
        std::lock_guard lock(m_panelLock);
        // Sequence numbers must rise from panel to panel, as an equal one is dropped too. If 8 is
        // stored first and 7 arrives late from another thread, 7 <= 8 and the older panel is never
        // shown.
        if (panel.sequence <= m_newestPanel.sequence) return;  // a newer one came first
        m_newestPanel = panel;
    }
    // The lock has been released by now: on the GUI thread OnGui runs ApplyPanel within this call,
    // and that takes the same lock.
    OnGui([](CDataCollectionPage& p) { p.ApplyPanel(); });
}

void CDataCollectionPage::ApplyPanel() {
    TransectPanel panel;
    {
        std::lock_guard lock(m_panelLock);
        // Several posts can be waiting for one panel. If 7 and 8 were both stored before the GUI
        // thread got here, the first call shows 8 and the second finds nothing to do.
        if (m_newestPanel.sequence == m_shownPanel) return;
        // Copied under the lock, so that the controls are changed without holding up a thread in
        // ShowPanel.
        panel = m_newestPanel;
        m_shownPanel = panel.sequence;
    }
    for (int i = 0; i < 2; ++i) {
        const PanelLine& line = panel.lines[i];
        // The bold flag travels in the same word as the colour.
        m_status[i]->SetItem(CStyledText(line.text, ColourOf(line.colour) | (line.bold ? kTextBold : 0u), kButtonFace));
    }
    // The button repaints itself when its text or state changes; a cleared check is drawn anew.
    m_btnTransect->setText(Q(panel.button));
    // A running count rather than a flag, because panels can be skipped: if 2 was shown last and
    // the panels with 3 and 4 merge into one, 4 differs from 2 and the check is still cleared.
    if (panel.checkClears != m_shownCheckClears && m_btnTransect->m_nCheck != 0) {
        m_btnTransect->m_nCheck = 0;
        m_btnTransect->update();
    }
    m_shownCheckClears = panel.checkClears;
    m_btnTransect->setEnabled(panel.buttonEnabled);
}

void CDataCollectionPage::EnableAbort(bool enabled) {
    OnGui([enabled](CDataCollectionPage& p) { p.m_btnAbort->setEnabled(enabled); });
}

void CDataCollectionPage::ShowLamp(int row, int column) {
    OnGui([row, column](CDataCollectionPage& p) { p.m_indicator->SetImage(row, column, 0); });
}

void CDataCollectionPage::FlashLamp(uint32_t ms) {
    OnGui([ms](CDataCollectionPage& p) { p.m_indicator->Flash(static_cast<int>(ms)); });
}

void CDataCollectionPage::SetProgressRange(uint32_t maximum) {
    OnGui([maximum](CDataCollectionPage& p) { p.m_progress->setRange(0, static_cast<int>(maximum)); });
}

void CDataCollectionPage::SetProgress(uint32_t position) {
    OnGui([position](CDataCollectionPage& p) { p.m_progress->setValue(static_cast<int>(position)); });
}

void CDataCollectionPage::StepProgress() {
    // The value is read when the work runs, not when it is posted, so two queued steps from 3 give
    // 4 and then 5. At the end it stays put: with a maximum of 10, min(10, 11) is 10.
    OnGui([](CDataCollectionPage& p) { p.m_progress->setValue(std::min(p.m_progress->maximum(), p.m_progress->value() + 1)); });
}

void CDataCollectionPage::ShowEdgeArrow(bool shown, bool towardsLeft) {
    OnGui([shown, towardsLeft](CDataCollectionPage& p) {
        // Loaded inside the posted work, since a QPixmap and the widget's pixel ratio belong to
        // the GUI thread.
        const QImage arrow = p.m_resources.Image(towardsLeft ? kArrowLeft : kArrowRight, p.devicePixelRatioF());
        p.m_edgeArrow->setPixmap(QPixmap::fromImage(arrow));
        p.m_edgeArrow->setEnabled(shown);
        p.m_edgeArrow->setVisible(shown);
    });
}

void CDataCollectionPage::RefreshValues() {
    OnGui([](CDataCollectionPage& p) {
        // Uses the units flag to make the next idle paint write the value boxes and captions
        // again, even if the units are the same.
        p.m_unitsChanged = true;
        p.update();
    });
}

void CDataCollectionPage::RedrawProfileBar() {
    OnGui([](CDataCollectionPage& p) {
        // The kind is looked at when the work runs, so a switch to a graph in the meantime cancels
        // the drawing.
        if (p.m_values.GraphKind() == kDigits) p.DrawDisplay(false);
    });
}

int CDataCollectionPage::Message(std::u16string_view text, std::u16string_view caption, uint32_t type) {
    return ui::MessageBox(m_handle, text, caption, type);
}

EdgeAnswer CDataCollectionPage::AskEdgeDistance(const EdgeQuestion& question) {
    CEdgeDistanceDlg dialog(m_resources);
    dialog.m_nEdge = question.edge;
    dialog.m_fLeftDistance = question.left;
    dialog.m_fRightDistance = question.right;
    dialog.m_strUnit = question.unit;
    const int result = dialog.DoModal(ui::kActiveWindow);
    // The fields come back whichever way the dialog was closed; the caller has to check the result
    // before using them.
    return {result, dialog.m_nEdge, dialog.m_fLeftDistance, dialog.m_fRightDistance};
}

bool CDataCollectionPage::StartThread(std::function<void()> start) {
    if (m_threads) return m_threads->Start(std::move(start), "transect start");
    // Needed before the assignment below: assigning to a std::thread that is still joinable
    // terminates the program.
    JoinStart();  // the previous transect's start has long ended
    try {
        m_start = std::thread(std::move(start));
    } catch (const std::system_error&) {
        // No thread could be made. m_start stays empty, so a later JoinStart has nothing to wait
        // for, and the caller learns that the work will not run.
        return false;
    }
    return true;
}

// --- Values and graphs --------------------------------------------------------------------------

void CDataCollectionPage::ShowNewestResult() {
    const uint32_t kind = m_values.GraphKind();
    // The value boxes follow each result only while digits are chosen; for a graph just the
    // picture is drawn.
    if (kind == kDigits) ShowValueBoxes(false);
    DrawDisplay(true);
}

void CDataCollectionPage::ShowValueBoxes(bool initial) {
    const ValueTexts texts = m_values.Texts(m_resources);
    const std::u16string* shown[4] = {&texts.velocity, &texts.discharge, &texts.depth, &texts.distance};
    for (int i = 0; i < 4; ++i) {
        m_valueBoxes[i]->SetItem(CStyledText(*shown[i], 0u, kWhite));
    }
    if (!m_flow) return;
    for (int i = 0; i < 2; ++i) {
        // Index 1 asks for the right edge.
        m_edgeLabels[i]->SetItem(CStyledText(m_flow->EdgeText(i == 1, initial), 0u, kWhite));
    }
}

// Builds titles such as "Depth [ft]" from a text and the current unit's abbreviation, so it has to
// run again after each change of units. The first box also changes its text, from kWaterVelocity
// to kAvgVel.
void CDataCollectionPage::SetGroupCaptions() {
    const auto caption = [&](uint32_t text, uint32_t unit) {
        return Q(m_resources.String(text) + u" [" + m_values.Abbreviation(unit) + u"]");
    };
    m_groups[0]->setTitle(caption(kAvgVel, eUNIT_VELOCITY));
    m_groups[1]->setTitle(caption(kDischarge, eUNIT_DISCHARGE));
    m_groups[2]->setTitle(caption(kBottomDepth, eUNIT_LENGTH));
    m_groups[3]->setTitle(caption(kDistTraveled, eUNIT_LENGTH));
}

// Copies the discharge results out of the owner's messages. Other messages are skipped, so the
// list can be shorter than the count and its indices need not match the owner's. Without an owner,
// or when the count fails, the list is empty. Messages added after the count was read wait for the
// next drawing.
std::vector<S_DISCHARGE_RESULT> CDataCollectionPage::OwnerResults() {
    std::vector<S_DISCHARGE_RESULT> results;
    uint32_t count = 0;
    if (!m_pOwner || FAILED(m_pOwner->GetMessageCount(&count))) return results;
    results.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const OwnerCopy message(m_pOwner, 0, i);
        if (const auto result = ResultOfMessage(message.Bytes())) results.push_back(*result);
    }
    return results;
}

// Digits draw the newest profile bar; the other kinds draw a graph from the whole transect.
// profileFlag matters for digits only, the graphs never look at it.
void CDataCollectionPage::DrawDisplay(bool profileFlag) {
    if (!m_store || !m_graphWindow) return;
    const uint32_t kind = m_values.GraphKind();
    if (kind == kDigits) {
        const auto stripes = NewestProfileStripes(m_pOwner, m_codec.Get(), m_graph, profileFlag);
        if (!stripes) return;  // the window keeps its picture
        {
            // The canvas lives in its own block so that painting has ended before the window is
            // told to show the store.
            auto canvas = m_store->Paint();
            pages::DrawProfileBar(m_graph, canvas.Painter(), *stripes);
        }
        m_store->PostUpdate();
        return;
    }
    const std::vector<S_DISCHARGE_RESULT> stored = OwnerResults();
    // A view into stored, which therefore has to stay alive until the series is made.
    const std::span<const S_DISCHARGE_RESULT> results = ResultsOfTransect(stored, m_values.HeldEnsemble());
    // Must come before AxesForDrawing, so that the axes of this picture already include the
    // growth.
    if (kind == kShipTrackGraph && m_values.ShipTrackGrowth()) m_values.GrowShipTrack(results);
    const S_GRAPH_AXES axes = m_values.AxesForDrawing(kind);
    // One copy serves the series, the axes and the captions, so a single picture cannot mix units.
    const S_UNITS units = m_values.Units();
    {
        auto canvas = m_store->Paint();
        const int width = m_graph.Layout().plot.Width();
        const std::vector<SeriesPoint> points = GraphSeries(kind, results, units, width);
        DrawGraph(m_graph, canvas.Painter(), kind, axes, units, CaptionsFor(kind, units, m_resources), points);
    }
    m_store->PostUpdate();
}

void CDataCollectionPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    // While a transect runs, the drawing is left to the arriving results. Before OnInitDialog
    // there is no flow and nothing to draw.
    if (!m_flow || m_flow->State() != kIdle) return;
    const uint32_t kind = m_values.GraphKind();
    if (kind != kDigits) DrawDisplay(true);
    // Kept in a local because the member is cleared below, while the digits drawing at the end
    // still needs to know.
    const bool unitsChanged = m_unitsChanged;
    if (unitsChanged) {
        m_unitsChanged = false;
        ShowValueBoxes(false);
        SetGroupCaptions();
    }
    if (kind == kDigits) DrawDisplay(unitsChanged);
}

// --- The graph window's place, its menus and settings ---------------------------------------------

void CDataCollectionPage::LayoutGraph(bool fromMenu) {
    if (!m_graphWindow || !m_frame) return;
    GraphMode mode = GraphMode::kGraph;
    // Full screen goes before the kind. fromMenu counts only here; in the other modes it has no
    // effect.
    if (m_values.FullScreen())
        mode = fromMenu ? GraphMode::kFullScreenFromMenu : GraphMode::kFullScreenResized;
    else if (m_values.GraphKind() == kDigits)
        mode = GraphMode::kDigits;
    m_graphWindow->setGeometry(GraphWindowRect(mode, m_layout, m_frame->geometry(), size(), kMenuBarHeight));
    m_graphWindow->setEnabled(true);
    m_graphWindow->show();
    // In full screen the window overlaps its sibling controls and has to lie above them.
    m_graphWindow->raise();
}

void CDataCollectionPage::OnMenuCommand(uint32_t command) {
    switch (command) {
        case kCmdDigits:
        case kCmdVelMagnitude:
        case kCmdDischarge:
        case kCmdShipTrack:
            // The last branch takes whatever is left, so a new case label above also needs its own
            // branch here, or it would select the ship track.
            m_values.SetGraphKind(command == kCmdDigits        ? kDigits
                                  : command == kCmdVelMagnitude ? kVelocityGraph
                                  : command == kCmdDischarge    ? kDischargeGraph
                                                                : kShipTrackGraph);
            LayoutGraph(false);
            DrawDisplay(m_values.GraphKind() != kDigits);
            update();
            break;
        case kCmdFullScreen: {
            const bool full = !m_values.FullScreen();
            m_values.SetFullScreen(full);
            // Entering full screen passes true and gives kFullScreenFromMenu. Leaving passes
            // false, and the mode is then kDigits or kGraph according to the kind.
            LayoutGraph(full);
            DrawDisplay(true);
            update();
            break;
        }
        case kCmdChangeSettings:
            OnChangeSettings();
            break;
        default:
            break;
    }
}

// Built anew for each use, because the last entry depends on the current screen state. Returns
// null when the resource is not found or has no items.
std::unique_ptr<QMenu> CDataCollectionPage::BuildGraphMenu() {
    const auto resource = m_resources.Module().Menu(m_resources.Id(kGraphMenu));
    if (!resource || resource->items.empty()) return nullptr;
    std::vector<ui::MenuItem> items = resource->items.front().items;
    // The second entry gives way to the one appended below: A, B, C become A, C and the screen
    // entry. The size test keeps the erase inside the vector.
    if (items.size() > 1) items.erase(items.begin() + 1);
    // Both texts carry the same command, which switches to the other state.
    items.push_back(ui::MenuItem::Command(m_resources.String(m_values.FullScreen() ? kSmallScreen : kFullScreen),
                                          kCmdFullScreen));
    auto menu = std::make_unique<QMenu>();
    ui::AppendMenuItems(menu.get(), items);
    return menu;
}

// Returns whether the graph menu applies at this point of the page; with run false it only answers
// that and opens nothing. It does not apply to digits or outside the graph window.
bool CDataCollectionPage::OnContextMenu(QPoint pagePoint, bool run) {
    if (m_values.GraphKind() == kDigits || !m_graphWindow) return false;
    std::unique_ptr<QMenu> menu = BuildGraphMenu();
    update();
    if (!menu || !m_graphWindow->geometry().contains(pagePoint)) return false;
    if (!run) return true;
    const QPoint global = mapToGlobal(pagePoint);
    // Shifted left by the menu's width, so its right edge meets the point: at x 300 a menu 120
    // wide starts at 180. The result is null when the menu is dismissed, which still counts as
    // handled.
    const QAction* chosen = menu->exec(global - QPoint(menu->sizeHint().width(), 0));
    if (chosen) OnMenuCommand(ui::CommandId(chosen));
    return true;
}

void CDataCollectionPage::OnChangeSettings() {
    const uint32_t kind = m_values.GraphKind();
    // Digits have no axes to set.
    if (kind == kDigits) return;
    AxisFields fields = m_values.AxisDialogFields(kind);
    const int result = ui::RunModal(
        m_handle,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CAxisDialog>(false, parent);
            dialog->SetFields(fields);
            return dialog;
        },
        [&](CAxisDialog& dialog, int answer) {
            // Read while the dialog still exists, and only after acceptance, so a cancelled dialog
            // leaves the fields as they were.
            if (answer == QDialog::Accepted) dialog.ReadFields(fields);
        });
    if (result != QDialog::Accepted) return;
    m_values.ApplyAxisDialog(kind, fields);
    // Shown at once: the page's paint draws the graph again while no transect runs (during one,
    // the next ensemble does).
    update();
}

// Returns null when there are no resources or Create fails; in the second case the unique_ptr
// deletes the half-made page.
QWidget* velmora::pages::MakeDataCollectionPage(const PageContext& context) {
    if (!context.resources) return nullptr;
    auto page = std::make_unique<CDataCollectionPage>(*context.resources);
    // Owner and threads are set before Create, because OnInitDialog hands the owner to the flow
    // and a later change would not reach it.
    page->m_pOwner = context.owner;
    page->SetThreads(context.threads);
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // the tab window owns it now
}
