// The Measurement page's display: the Display button and its menus, the value boxes and their
// frames, the status lamp, and the graph window with its two graphs over the station table and, in
// Digits, the profile bar of the newest ensemble. What it shows is decided in station_display.h.
#include <QGroupBox>
#include <QMenu>

#include <cstring>

#include "pages/station/measurement_page/measurement_page.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "pages/toolkit/datacollection/datacollection_painter.h"
#include "platform/com/comptr.h"
#include "platform/ui/application.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/commands.h"
#include "platform/ui/gestures.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kMenuIcon = 6201;
constexpr uint32_t kLampBitmap = 6208;
constexpr int kMenuBarHeight = 26;

// The arrays of four share one index: 0 velocity, 1 coefficient of variation, 2 depth, 3
// acquisition period. ShowValueBoxes and ShowFrameCaptions rely on the same order, so a change to
// one array has to be made in all of them.
constexpr MeasurementPageControl kValueBoxes[4] = {IDC_MEAS_VELOCITY, IDC_MEAS_CV, IDC_MEAS_DEPTH, IDC_MEAS_PERIOD};
constexpr uint32_t kGroupBoxes[4] = {5253, 5254, 5255, 5256};
constexpr std::u16string_view kGroupTexts[4] = {u"Water Velocity", u"Coef of Var", u"Bottom Depth", u"Acq Period"};
// In the units of the page's 160 by 166 layout. Each value box lies inside the group box of the
// same index: the first spans 12 to 58 across, within its group's 4 to 68.
constexpr QRect kValuePlaces[4] = {{12, 90, 46, 16}, {93, 90, 45, 16}, {12, 123, 46, 16}, {93, 123, 44, 16}};
constexpr QRect kGroupPlaces[4] = {{4, 77, 64, 33}, {83, 77, 64, 33}, {4, 110, 64, 33}, {83, 110, 64, 33}};

QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// A menu resource's first popup as a menu.
std::unique_ptr<QMenu> MenuOf(const ui::MenuResource& resource) {
    auto menu = std::make_unique<QMenu>();
    // Only the first top-level item's children are used. A resource without items gives an empty
    // menu, not a null one.
    if (!resource.items.empty()) ui::AppendMenuItems(menu.get(), resource.items.front().items);
    return menu;
}

}  // namespace

// Runs from OnInitDialog before the layout is applied, so that the Applied connection made here is
// in place to position the graph window, which is not placed through m_layout itself.
void CMeasurementPage::InitDisplay() {
    com::CreateInstance(u"Dodar.ADCP_V1.2", &m_codec);  // without it the profile bar keeps its frame

    m_lamp = ui::AddControl<CStatusIndicator>(this, IDC_MEAS_LAMP, {});
    if (m_resources) m_lamp->SetBitmap(*m_resources, kLampBitmap);
    m_layout.Place(m_lamp, {134, 4, 15, 13});
    m_lamp->SetImage(kLampRed, kLampLit, 0);

    m_frame = ui::AddControl<QGroupBox>(this, IDC_MEAS_FRAME, {});
    m_layout.Place(m_frame, {1, 63, 150, 83});
    m_display = ui::AddControl<CIconButton>(this, IDC_MEAS_DISPLAY, {}, BS_PUSHBUTTON);
    m_display->setText(QStringLiteral("Display"));
    if (m_resources) m_display->SetIconResources(*m_resources, kMenuIcon, 16, 16);
    m_layout.Place(m_display, {10, 62, 40, 14}, ui::DialogLayout::kTouch);
    SetMenu(false);
    for (int i = 0; i < 4; ++i) {
        m_groups[i] = ui::AddControl<QGroupBox>(this, static_cast<int>(kGroupBoxes[i]), {});
        m_groups[i]->setTitle(Q(kGroupTexts[i]));
        m_layout.Place(m_groups[i], kGroupPlaces[i]);
        m_layout.SetFont(m_groups[i], u"Tahoma", 13);
        m_valueBoxes[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kValueBoxes[i]), {});
        m_valueBoxes[i]->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_valueBoxes[i]->SetBackColor(kWhite);
        m_layout.Place(m_valueBoxes[i], kValuePlaces[i]);
        m_layout.SetFont(m_valueBoxes[i], u"Arial", 20);
    }
    // The button straddles the top border of the frame (it starts at 62, the frame at 63), and
    // widgets created later are stacked above earlier ones, so it is brought back to the front.
    m_display->raise();

    // A one-pixel surface to start with; the Resized connection below draws the display again once
    // LayoutGraph has given the window its size.
    m_store = std::make_shared<ui::BackingStore>(QSize(1, 1));
    m_graphWindow = ui::AddControl<ui::BackingStoreWidget>(this, IDC_MEAS_GRAPH, {}, m_store);
    m_graph.SubclassWindow(m_graphWindow);
    connect(m_graphWindow, &ui::BackingStoreWidget::Resized, this, [this] { DrawDisplay(false); });
    // Installs tap-and-hold on a widget and converts the point to page coordinates, which
    // OnContextMenu expects. Both the graph window and the page itself get it.
    const auto hold = [this](QWidget* target) {
        return new ui::TapAndHold(target, [this, target](QPoint at) { OnContextMenu(target->mapTo(this, at)); });
    };
    hold(m_graphWindow);
    hold(this);
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] { LayoutGraph(false); });
    ShowValueBoxes(false);
}

// Returns a copy taken under the lock, so the caller can go on using it while StationAdded widens
// the stored axes.
S_GRAPH_AXES CMeasurementPage::Axes(bool velocity) const {
    const std::lock_guard lock(m_axesLock);
    return velocity ? m_velocityAxes : m_dischargeAxes;
}

QWidget* CMeasurementPage::GraphWindow() const { return m_graphWindow; }

// --- Menus -----------------------------------------------------------------------------------------

void CMeasurementPage::SetMenu(bool station) {
    // There is no button before InitDisplay has run.
    if (!m_display) return;
    m_display->SetMenuHandle(MenuOf(station ? StationMenu() : DisplayMenu()),
                             [this](uint32_t command) { OnDisplayCommand(command); }, true);
}

void CMeasurementPage::SetDisplayMenu(bool station) {
    OnGuiThread([station](CMeasurementPage& p) {
        // A station or an edge is measured in Digits; the mode stays until the acquisition ends.
        if (station) p.SetDisplayMode(kDisplayDigits);
        // `station` true selects the station menu, false the normal display menu. Ending a station
        // restores the menu but does not switch the mode back.
        p.SetMenu(station);
    });
}

// Commands from the Display button's menu and from the graph's own menu both end here.
void CMeasurementPage::OnDisplayCommand(uint32_t command) {
    switch (command) {
        case kCmdDigits:
            SetDisplayMode(kDisplayDigits);
            break;
        case kCmdVelocityGraph:
            SetDisplayMode(kDisplayVelocity);
            break;
        case kCmdDischargeGraph:
            SetDisplayMode(kDisplayDischarge);
            break;
        case kCmdFullScreen:
            m_fullScreen = !m_fullScreen;
            // The flag doubles as the argument: switching full screen on counts as coming from the
            // menu, while switching it off gives the ordinary graph size whatever the argument is.
            LayoutGraph(m_fullScreen);
            DrawDisplay(true);
            update();
            break;
        case kCmdChangeSettings:
            OnChangeSettings();
            break;
        default:
            break;
    }
}

// The full-screen flag is left as it is, so going from a full-screen graph to Digits and back to a
// graph gives full screen again.
void CMeasurementPage::SetDisplayMode(uint32_t mode) {
    m_displayMode = mode;
    LayoutGraph(false);
    // The argument matters only to the profile bar; the two graphs ignore it. A switch to Digits
    // therefore passes false.
    DrawDisplay(mode != kDisplayDigits);
    update();
}

// Tells whether the graph has a menu at this point, and shows it unless `run` is false. The answer
// is false in Digits or outside the graph window, and true even when the operator closes the menu
// without choosing.
bool CMeasurementPage::OnContextMenu(QPoint pagePoint, bool run) {
    if (m_displayMode == kDisplayDigits || !m_graphWindow) return false;
    if (!m_graphWindow->geometry().contains(pagePoint)) return false;
    if (!run) return true;
    const std::unique_ptr<QMenu> menu = MenuOf(GraphMenu(m_fullScreen));
    // Opens the menu to the left of the finger: at x 300 with a menu 120 wide, its left side is at
    // 180. exec gives null when nothing is chosen, and the chosen action belongs to the menu,
    // which lives until the function returns.
    const QAction* chosen = menu->exec(mapToGlobal(pagePoint) - QPoint(menu->sizeHint().width(), 0));
    if (chosen) OnDisplayCommand(ui::CommandId(chosen));
    return true;
}

void CMeasurementPage::OnChangeSettings() {
    // Read once, so the axes shown in the dialog and those written afterwards belong to the same
    // graph, even if the display mode changes while the dialog is open. The units are copied for
    // the same reason.
    const uint32_t mode = m_displayMode;
    if (mode == kDisplayDigits) return;
    const bool velocity = mode == kDisplayVelocity;
    const S_UNITS units = m_run->State().m_units;
    StationAxisFields edited = AxisFieldsOf(Axes(velocity), velocity, AutoScale(velocity), units);
    const int result = ui::RunModal(
        ui::kActiveWindow,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CAxisDialog>(true, parent);
            dialog->SetFields(edited.fields);
            dialog->m_bAutoScale = edited.autoScale ? 1 : 0;
            return dialog;
        },
        [&](CAxisDialog& dialog, int answer) {
            // Any answer but Accepted leaves the axes and the auto-scale flag untouched.
            if (answer != QDialog::Accepted) return;
            dialog.ReadFields(edited.fields);
            edited.autoScale = dialog.m_bAutoScale != 0;
            // Locked only for the write, not while the dialog is open, so StationAdded does not
            // have to wait for the operator.
            const std::lock_guard lock(m_axesLock);
            ApplyAxisFields(edited, velocity, units, velocity ? m_velocityAxes : m_dischargeAxes,
                            velocity ? m_velocityAutoScale : m_dischargeAutoScale);
        });
    // Shown at once: the page's paint draws the graph again between stations.
    if (result == QDialog::Accepted) update();
}

// --- The graph window ------------------------------------------------------------------------------

void CMeasurementPage::LayoutGraph(bool fromMenu) {
    // Called again on each applied layout. Full screen needs both the flag and a graph mode;
    // Digits keeps its own place even with the flag set.
    if (!m_graphWindow || !m_frame) return;
    GraphMode mode = m_displayMode == kDisplayDigits ? GraphMode::kDigits : GraphMode::kGraph;
    if (m_fullScreen && m_displayMode != kDisplayDigits)
        mode = fromMenu ? GraphMode::kFullScreenFromMenu : GraphMode::kFullScreenResized;
    m_graphWindow->setGeometry(GraphWindowRect(mode, m_layout, m_frame->geometry(), size(), kMenuBarHeight));
    m_graphWindow->setEnabled(true);
    m_graphWindow->show();
    // Raised so that the page's other widgets do not cover the graph where they overlap.
    m_graphWindow->raise();
}

void CMeasurementPage::DrawDisplay(bool profile) {
    if (!m_store || !m_graphWindow) return;
    switch (m_displayMode) {
        case kDisplayVelocity:
            DrawStationGraph(true);
            break;
        case kDisplayDischarge:
            DrawStationGraph(false);
            break;
        default:
            DrawProfileBar(profile);
            break;
    }
}

void CMeasurementPage::DrawStationGraph(bool velocity) {
    // Works on its own copy of the table for the whole drawing.
    const std::vector<S_STATION> table = m_run->StationTable();
    const MeasurementState& state = m_run->State();
    const SectionSides sides{state.m_distancesIncreasing != 0, state.m_ipRight != 0};
    const S_UNITS units = state.m_units;
    S_GRAPH_AXES axes;
    {
        const std::lock_guard lock(m_axesLock);
        S_GRAPH_AXES& kept = velocity ? m_velocityAxes : m_dischargeAxes;
        // The fit is written to the stored axes, so the settings dialog later starts from the
        // fitted values. The axes adapted for drawing are a local copy, and painting happens after
        // the lock is released.
        if (velocity ? m_velocityAutoScale : m_dischargeAutoScale) FitStationAxes(table, velocity, sides, units, kept);
        axes = DrawingAxes(kept, sides);
    }
    // Station number 0 means that no measurement is in progress, as EndMeasurement leaves it.
    const bool finished = state.m_stationNumber == 0;
    const std::vector<SeriesPoint> points = StationSeries(table, velocity, finished, sides, units);
    {
        // The inner scope ends the painting before PostUpdate asks for the picture to be shown.
        auto canvas = m_store->Paint();
        DrawGraph(m_graph, canvas.Painter(), velocity ? kVelocityGraph : kDischargeGraph, axes, units,
                  StationCaptions(velocity, units), points);
    }
    m_store->PostUpdate();
}

void CMeasurementPage::DrawProfileBar(bool profile) {
    const auto stripes = NewestProfileStripes(m_pOwner, m_codec.Get(), m_graph, profile);
    if (!stripes) return;  // the window keeps its picture
    {
        auto canvas = m_store->Paint();
        // The pages:: prefix is needed: inside the class the plain name finds this member
        // function, not the free one.
        pages::DrawProfileBar(m_graph, canvas.Painter(), *stripes);
    }
    m_store->PostUpdate();
}

// --- Value boxes, lamp, paint -------------------------------------------------------------------------

void CMeasurementPage::ShowValueBoxes(bool fromResult) {
    // The four boxes are made together in InitDisplay, so the first stands for all of them.
    if (!m_valueBoxes[0]) return;
    const StationRun::LiveValues live = m_run->Live();
    const ValueBoxTexts t =
        ValueBoxes(live.velocity, live.cv, live.depth, m_run->ElapsedSeconds(), m_run->State().m_units, fromResult);
    // Points into `t`, which outlives the loop below.
    const std::u16string* texts[4] = {&t.velocity, &t.cv, &t.depth, &t.period};
    for (int i = 0; i < 4; ++i) {
        m_valueBoxes[i]->SetItem(CStyledText(*texts[i], kBlack, kWhite));
    }
}

void CMeasurementPage::ShowFrameCaptions() {
    const auto captions = ValueFrameCaptions(m_run->State().m_units);
    for (int i = 0; i < 4; ++i) m_groups[i]->setTitle(Q(captions[i]));
}

void CMeasurementPage::SetIndicator(int32_t row, int32_t column, bool flash) {
    // Rows count lamps (0 red, 1 green, 2 yellow); a flash lights the lamp shown for a moment.
    OnGuiThread([row, column, flash](CMeasurementPage& p) {
        if (!p.m_lamp) return;
        // A flash ignores row and column and acts on the lamp as it is. Otherwise the row number
        // is turned into an offset in the lamp bitmap, so row 2 starts two cells in.
        if (flash) p.m_lamp->Flash(100);
        else p.m_lamp->SetImage(row * CStatusIndicator::kCell, column, 0);
    });
}

// Extends the stored discharge axis for the new section's right boundary; the velocity axis is not
// touched here. The lock covers callers on a thread other than the GUI's.
void CMeasurementPage::StationAdded(const S_STATION& station) {
    const std::lock_guard lock(m_axesLock);
    WidenDischargeAxis(m_dischargeAxes, station.RightBoundary);
}

// Draws only between stations. While a station runs, the incoming results refresh the boxes and
// the bar through OnUpdatePage.
void CMeasurementPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    // The flow goes before the widgets when the page is destroyed.
    if (!m_run || !m_valueBoxes[0] || m_run->StationRunning()) return;
    if (m_displayMode != kDisplayDigits) {
        DrawDisplay(false);
        return;
    }
    // Reads and clears the request in one step, so a request set just afterwards is kept for the
    // next paint. In the graph modes it stays set until Digits is shown again.
    const bool refresh = m_run->m_refresh.exchange(0) != 0;
    if (refresh) {
        ShowFrameCaptions();
        ShowValueBoxes(false);
        ShowDataFile(m_run->State().m_rawDataFilePath);
    }
    DrawProfileBar(refresh);
}

}  // namespace velmora::pages::station
