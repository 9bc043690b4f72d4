/*
 * Connects the page's commands and controls to the model and draws what the model yields, as a
 * table or as a graph laid over it. Command handlers change the model first and then redraw,
 * either directly or through update(), whose paint event refills the table and picks up changed
 * units. Both views share one decoder, created in OnInitDialog before the first drawing. The
 * ruler, moved here or by a command, makes the model fetch another ensemble from the owner. The
 * graph is painted into a backing store, not in the paint event.
 */
#include "pages/toolkit/expert/expert_page.h"

#include <QGroupBox>
#include <QLocale>
#include <QMenu>

#include <cstring>

#include "framework/store/message.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/lists/header_list.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/expert/expert_dialogs.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/gestures.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

constexpr uint32_t kButtonFace = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr std::u16string_view kTableTitle = u"Time/Temperature/BT Data";
constexpr std::u16string_view kBottomTrackMissing = u"Bottom track Data Not Available";

// The template, in dialog units: the title line, the box that holds the table (and the graph over
// it), the ensemble line and ruler of playback, the Display button.
constexpr QRect kPlaceTitle{3, 2, 149, 11};
constexpr QRect kPlaceBox{3, 13, 149, 134};
// Box and table give up 31 units of height to the ruler: the box then ends at 13 + 103 = 116, just
// above the ensemble line at 118.
constexpr QRect kPlaceBoxWithRuler{3, 13, 149, 103};
constexpr QRect kPlaceTable{6, 22, 143, 122};
constexpr QRect kPlaceTableWithRuler{6, 22, 143, 91};
constexpr QRect kPlaceEnsemble{3, 118, 149, 10};
constexpr QRect kPlaceRuler{3, 130, 149, 14};
constexpr QRect kPlaceDisplay{3, 149, 73, 20};

}  // namespace

// The handlers are registered before OnInitDialog creates the controls, which is why several of
// them, and the drawing methods, test for a control before using it.
CExpertPage::CExpertPage(PageResources resources, uint32_t edition, QWidget* parent)
    : CTabPage(parent),
      m_resources(std::move(resources)),
      m_edition(edition),
      m_layout(this, QSize(155, 171)),
      m_store(std::make_shared<ui::BackingStore>(QSize(1, 1))) {
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> units) {
        m_model.SetUnits(units);
        // No direct redraw: the paint event takes the model's changed flag and refreshes both
        // table and graph.
        update();
    });
    OnMessage(
        m_commands, kUpdatePage,
        [this](std::span<const uint8_t> first, std::span<const uint8_t> second) { OnUpdatePage(first, second); },
        PageThread::kGuiLatest);
    OnValue<int>(m_commands, kChangeRuler, [this](int position) {
        // The bar is moved by hand because the command comes from elsewhere; OnHScroll, which
        // starts from the bar itself, does not pass through here.
        if (m_scrollEnsemble) m_scrollEnsemble->SetScrollPos(position);
        ShowRulerEnsemble(static_cast<uint32_t>(position));
    });
    OnSignal(m_commands, kClearScreen, [this] {
        // The model has to be emptied before the two redraws, as they read from it.
        m_model.ClearScreen();
        ShowTable();
        DrawGraph();
        LayoutPlaybackControls(false);
    });
    OnValue<bool>(m_commands, kEnablePlaybackCtrls, [this](bool enabled) { LayoutPlaybackControls(enabled); });
    OnSignal(m_commands, kPostScreenInitialize, [this] { LayoutPlaybackControls(false); });
    OnBytes(m_commands, kSetScrollInfo, [this](std::span<const uint8_t> bytes) {
        if (const auto info = RecordOf<SCROLLINFO>(bytes); info && m_scrollEnsemble)
            m_scrollEnsemble->SetScrollInfo(*info);
    });
    OnBytes(m_commands, kSetStartEnsembleNmb, [this](std::span<const uint8_t> bytes) {
        if (const auto number = RecordOf<uint32_t>(bytes)) m_model.SetStartEnsemble(*number);
    });
    OnBytes(m_commands, kSetEndEnsembleNmb, [this](std::span<const uint8_t> bytes) {
        if (const auto number = RecordOf<uint32_t>(bytes)) m_model.SetEndEnsemble(*number);
    });
    OnBytes(m_commands, kMaxStreamDepthChanged, [this](std::span<const uint8_t> bytes) {
        if (const auto depth = RecordOf<float>(bytes)) m_model.SetMaxStreamDepth(*depth);
        DrawGraph();
    });
    OnValue(m_commands, kChangeCompass, [this](bool use) {
        m_model.ChangeCompass(use);
        update();
        DrawGraph();
    });
    OnText(
        m_commands, kCoordinateSystemChanged,
        [this](const std::optional<std::u16string>& system) {
            // A missing text becomes an empty name, which the model takes as instrument
            // coordinates.
            m_model.SetCoordinateSystem(system.value_or(std::u16string()));
            update();
            DrawGraph();
        },
        PageThread::kGui, TextCount::kCharacters);
}

CExpertPage::~CExpertPage() = default;

QWidget* velmora::pages::MakeExpertPage(const PageContext& context) {
    if (!context.resources) return nullptr;
    // Held by a unique_ptr until Create succeeds, so a page that fails to start is destroyed on
    // the early return.
    auto page = std::make_unique<CExpertPage>(*context.resources, context.edition, context.parent);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

void CExpertPage::SetLanguageId(int id) {
    m_languageId = id;
    LayoutGraph();
}

// Creates the controls in dependency order: the decoder before anything is drawn, the table rows
// before ShowTable sets their texts, and the layout handler before the layout is first applied.
bool CExpertPage::OnInitDialog() {
    using namespace expert_page;
    // Kept even if its codec could not be created; Load then refuses each ensemble and the values
    // stay blank.
    m_decoder = std::make_unique<EnsembleDecoder>();
    if (const auto menu = m_resources.Module().Menu(m_resources.Id(kGraphMenu))) m_graphMenu = ui::BuildMenu(*menu);

    m_box = ui::AddControl<QGroupBox>(this, static_cast<int>(kGroupBox), {});
    m_scrollEnsemble = ui::AddControl<CScrollBarWnd>(this, static_cast<int>(kScrollBar), {});
    connect(m_scrollEnsemble, &CScrollBarWnd::Scroll, this, [this](int code, int thumb) { OnHScroll(code, thumb); });
    m_lblEnsemble = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kEnsembleLabel), {});
    m_lblEnsemble->SetBackColor(kWhite);
    m_lblEnsemble->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
    m_layout.SetFont(m_lblEnsemble, u"Arial", 16);
    m_lblTitle = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kTitleLabel), {});
    m_lblTitle->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
    m_lblTitle->m_item = CStyledText(kTableTitle, kBlack | kTextBold, kButtonFace);
    m_layout.SetFont(m_lblTitle, u"Arial", 16);
    m_layout.Place(m_lblTitle, kPlaceTitle);

    m_table = ui::AddControl<CHeaderListCtrl>(this, static_cast<int>(kTable), {});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->SetMetrics(m_layout.Metrics());
    m_table->InsertColumn(0, u"Item", LVCFMT_CENTER);
    m_table->InsertColumn(1, u"Value", LVCFMT_CENTER);
    m_table->InsertColumn(2, u"Units", LVCFMT_CENTER);
    SizeTableColumns();
    // ShowTable only changes cells and never adds rows, so the rows have to exist before it first
    // runs.
    for (const ExpertRow& row : m_model.Rows()) m_table->InsertItem(m_table->GetItemCount(), row.item);

    m_graphWindow = ui::AddControl<ui::BackingStoreWidget>(this, static_cast<int>(kGraph), {}, m_store);
    m_graph.SubclassWindow(m_graphWindow);
    m_graph.m_nKind = kGraphDefault;
    // Hidden and disabled to match the table mode the model starts in; SetDisplayMode switches
    // both together.
    m_graphWindow->setVisible(false);
    m_graphWindow->setEnabled(false);
    // A new size needs a new drawing, since the picture is stored rather than painted on demand.
    connect(m_graphWindow, &ui::BackingStoreWidget::Resized, this, [this] { DrawGraph(); });
    new ui::TapAndHold(m_graphWindow, [this](QPoint at) { OnContextMenu(at); });  // owned by the window

    m_btnDisplay = ui::AddControl<CIconButton>(this, static_cast<int>(kDisplayButton), {}, BS_PUSHBUTTON);
    m_btnDisplay->setText(QStringLiteral("Display"));
    m_btnDisplay->SetIconResources(m_resources, kIcon, 16, 16);
    m_btnDisplay->SetMenu(m_resources, kDisplayMenu, [this](uint32_t command) { OnCommand(command); }, false);
    m_layout.Place(m_btnDisplay, kPlaceDisplay, ui::DialogLayout::kTouch);

    // On a Chinese system this replaces a language set before the dialog was initialised.
    if (QLocale::system().language() == QLocale::Chinese) m_languageId = kChineseLanguage;
    // Metrics may change with the layout, so the table, its columns and the graph get the new ones
    // before LayoutGraph places the graph and redraws it.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        m_table->SetMetrics(m_layout.Metrics());
        SizeTableColumns();
        m_graph.SetMetrics(m_layout.Metrics());
        LayoutGraph();
    });
    // Hides the ruler and places the box and table at full height; the page starts without
    // playback.
    LayoutPlaybackControls(false);
    ShowTable();
    return true;
}

// The columns keep their handheld widths at the page's scale; "Units" takes the rest.
void CExpertPage::SizeTableColumns() {
    m_table->SetColumnWidth(0, m_layout.Metrics().Px(82));
    m_table->SetColumnWidth(1, m_layout.Metrics().Px(60));
    m_table->SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
}

// --- Commands -----------------------------------------------------------------------------------

HRESULT CExpertPage::OnUpdatePage(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    // A refused update leaves the screen as it is and is not reported as an error.
    if (!m_model.Update(first, second)) return S_OK;
    // Only the view on show is refreshed; the other one is brought up to date by SetDisplayMode
    // when it is chosen.
    if (m_model.DisplayMode() == kExpertTable) {
        ShowTable();
    } else {
        DrawGraph();
    }
    return S_OK;
}

// Serves both the Display button's menu and the graph's context menu; an unknown command is
// ignored.
void CExpertPage::OnCommand(uint32_t command) {
    using namespace expert_page;
    if (const auto mode = DisplayModeOfCommand(command)) {
        SetDisplayMode(*mode);
    } else if (command == kChangeSettings) {
        OnChangeSettings();
    } else if (command == kFullScreen) {
        ToggleFullScreen();
    }
}

void CExpertPage::SetDisplayMode(ExpertDisplayMode mode) {
    // Stays null without an owner.
    IUnknown* document = nullptr;
    if (m_pOwner) m_pOwner->GetSetupXMLDoc(&document);
    // The model has to have its new mode before the redraws below, because DrawGraph returns at
    // once in table mode.
    m_model.SetDisplayMode(mode, ConfigXml::FromObject(document));
    const bool graph = mode != kExpertTable;
    m_graphWindow->setVisible(graph);
    m_graphWindow->setEnabled(graph);
    if (graph) {
        // The graph covers the same area as the table, which stays visible underneath, so it has
        // to be on top.
        m_graphWindow->raise();
        DrawGraph();
    } else {
        ShowTable();
    }
    update();
}

void CExpertPage::ShowRulerEnsemble(uint32_t position) {
    if (m_pOwner) {
        // The label's text is also the call that fetches the ensemble, so the redraws have to come
        // after it. Without an owner neither changes.
        m_lblEnsemble->SetItem(CStyledText(m_model.ShowRulerEnsemble(*m_pOwner, position), kBlack, kWhite));
    }
    if (m_model.DisplayMode() == kExpertTable) ShowTable();
    DrawGraph();
}

void CExpertPage::OnHScroll(int code, int thumb) {
    // The bar's current position is the starting point for line and page steps; a thumb code uses
    // the thumb value instead.
    const auto asked = RulerPosition(code, m_scrollEnsemble->GetScrollPos(),
                                     static_cast<uint32_t>(m_scrollEnsemble->pageStep()), thumb);
    if (!asked) return;
    // Brought into int range before the narrowing cast: a line step from 2147483647 would be
    // 2147483648, and is held at 2147483647.
    const auto clamped = static_cast<int>(std::clamp<int64_t>(*asked, INT32_MIN, INT32_MAX));
    m_scrollEnsemble->SetScrollPos(clamped);
    // Read back because the bar holds the position within its own range; the ensemble shown and
    // the position sent out have to agree with the bar, not with the request.
    const int position = m_scrollEnsemble->GetScrollPos();
    ShowRulerEnsemble(static_cast<uint32_t>(std::max(position, 0)));
    update();
    // Tells the other pages, so that their rulers follow. A negative position is shown here as 0
    // but not sent.
    if (position >= 0) BroadcastToPages(kChangeRuler, 4, static_cast<PageValue>(position));
}

void CExpertPage::OnContextMenu(QPoint point) {
    using namespace expert_page;
    // The menu belongs to the graph, so the table view has none.
    if (m_model.DisplayMode() == kExpertTable || !m_graphMenu) return;
    QMenu* popup = ui::SubMenuAt(m_graphMenu.get(), 0);
    if (!popup) return;
    if (QAction* item = ui::FindCommand(popup, kFullScreen))
        item->setText(m_fullScreen ? QStringLiteral("Small Screen") : QStringLiteral("Full Screen"));
    update();
    // Dismissing the menu gives a null action and nothing happens.
    if (QAction* chosen = popup->exec(m_graphWindow->mapToGlobal(point))) OnCommand(ui::CommandId(chosen));
}

void CExpertPage::OnChangeSettings() {
    if (m_model.DisplayMode() == kExpertTable) return;
    // The fields are in display units both ways; ApplyAxisFields turns them back into the stored
    // metric ones.
    ProfileAxisFields fields = m_model.AxisFields();
    if (!RunProfileAxisDialog(ui::WindowHandle(this), fields)) return;
    m_model.ApplyAxisFields(fields);
    // The new axes show only once the picture is drawn again.
    DrawGraph();
}

// --- Layout -------------------------------------------------------------------------------------

void CExpertPage::ToggleFullScreen() {
    m_fullScreen = !m_fullScreen;
    // Only the graph is placed anew; the controls it covers in full screen stay where they are, so
    // switching back needs no other layout.
    LayoutGraph();
}

// Hides or shows the ensemble line and ruler and gives the space they need to or from the box and
// table. The new places are set first and take effect together with Apply at the end.
void CExpertPage::LayoutPlaybackControls(bool shown) {
    m_playbackControls = shown;
    m_lblEnsemble->setVisible(shown);
    m_scrollEnsemble->setVisible(shown);
    m_layout.Place(m_lblEnsemble, kPlaceEnsemble);
    m_layout.Place(m_scrollEnsemble, kPlaceRuler, ui::DialogLayout::kTouch);
    m_layout.Place(m_box, shown ? kPlaceBoxWithRuler : kPlaceBox);
    m_layout.Place(m_table, shown ? kPlaceTableWithRuler : kPlaceTable);
    m_layout.Apply();
}

void CExpertPage::LayoutGraph() {
    // SetLanguageId may call this before the controls exist.
    if (!m_graphWindow || !m_box) return;
    const ui::PageMetrics& metrics = m_layout.Metrics();
    // The box reaches to the page's right edge but for a margin: the moving-boat page keeps its
    // old margin for Chinese texts.
    const int margin = metrics.Px(m_edition == 0 && m_languageId != kChineseLanguage ? 4 : 2);
    QRect box = m_box->geometry();
    // With a width of 400 and a margin of 8 pixels the right edge lands on 391. On a very narrow
    // page it stops at the box's left edge, so the width does not turn negative.
    box.setRight(std::max(box.left(), width() - 1 - margin));
    m_box->setGeometry(box);
    m_table->setGeometry(m_table->geometry().adjusted(0, 0, box.right() - m_box->geometry().right(), 0));
    if (m_fullScreen) {
        // In full screen, edition 0 leaves a strip free at the foot of the page for Chinese;
        // otherwise the graph goes down to the lower edge.
        const int shorter = m_edition == 0 && m_languageId == kChineseLanguage ? metrics.Px(29) : 0;
        m_graphWindow->setGeometry(0, 1, width(), std::max(1, height() - 1 - shorter));
    } else {
        // Out of full screen the graph lies exactly over the table, so the table has to be placed
        // first.
        m_graphWindow->setGeometry(m_table->geometry());
    }
    m_graphWindow->raise();
    DrawGraph();
}

// --- Drawing ------------------------------------------------------------------------------------

void CExpertPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    // Taken once and kept, because asking clears the flag and two decisions below depend on it.
    const bool unitsChanged = m_model.TakeUnitsChanged();
    // Handlers for compass and coordinate changes can rely on update() alone for the table, since
    // in table mode each paint refills it.
    if (m_model.DisplayMode() == kExpertTable || unitsChanged) ShowTable();
    if (unitsChanged) DrawGraph();
}

void CExpertPage::ShowTable() {
    if (!m_table) return;
    // Has to come before Rows, which only reports the values that FillTable stored.
    if (m_decoder) m_model.FillTable(*m_decoder);
    // The cells change without a repaint each; the table is drawn once when they all are set.
    m_table->setUpdatesEnabled(false);
    const auto rows = m_model.Rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // Cells are written only where the text differs, so a paint with nothing new leaves the
        // table's contents alone.
        if (m_table->GetItemText(i, 0) != rows[i].item) m_table->SetItemText(i, 0, rows[i].item);
        if (m_table->GetItemText(i, 1) != rows[i].value) m_table->SetItemText(i, 1, rows[i].value);
        if (m_table->GetItemText(i, 2) != rows[i].units) m_table->SetItemText(i, 2, rows[i].units);
    }
    m_table->setUpdatesEnabled(true);
}

void CExpertPage::DrawGraph() {
    // Returning in table mode lets callers ask for a drawing without checking the mode themselves.
    if (!m_graphWindow || !m_decoder || m_model.DisplayMode() == kExpertTable) return;
    const ProfileTexts texts = m_model.Texts();
    const ProfileAxes axes = m_model.DisplayAxes();
    m_graph.SetLabel(0, texts.title);
    m_graph.SetLabel(1, texts.xCaption);
    m_graph.SetLabel(2, texts.yCaption);
    m_graph.SetAxis(0, axes.xMin, axes.xMax, axes.xTicks, axes.xDecimals);
    m_graph.SetAxis(1, axes.depthBottom, axes.depthTop, axes.yTicks, axes.yDecimals);
    // The layout depends on the labels and axes set above, and the scales taken from it below
    // would be stale without this step.
    m_graph.RecalcLayout();
    // Besides giving the curve, this updates the model's bottom-track state, which
    // DrawBottomTrackState reads later on.
    const auto profile = m_model.BuildProfile(*m_decoder);

    {
        auto canvas = m_store->Paint();
        QPainter& dc = canvas.Painter();
        const GraphLayout layout = m_graph.Layout();
        m_graph.DrawBox(dc, layout.client, kBlack, m_graph.GetBackColor());
        m_graph.DrawBox(dc, layout.plot, kBlack, kWhite);
        // Without a profile the frame, axes and legend are still drawn, so the plot is empty
        // rather than out of date.
        if (profile) {
            // Maps values to pixels from the plot's top left corner, which stands for xMin and
            // depthTop. Taking both from the axes just set keeps the curve in step with the ticks.
            const ProfileMapping mapping{layout.plot.left, layout.plot.top, axes.xMin, layout.scaleX, axes.depthTop,
                                         layout.scaleLeft};
            dc.save();
            // Values beyond the axis range are cut off at the plot's edge instead of running over
            // the labels.
            dc.setClipRect(layout.plot.ToQRect());
            for (const ProfileStroke& stroke : PlotProfile(*profile, mapping)) {
                dc.setPen(m_graph.Pen(stroke.series));
                if (stroke.mark) {
                    dc.drawPoint(stroke.x1, stroke.y1);
                } else {
                    dc.drawLine(stroke.x1, stroke.y1, stroke.x2, stroke.y2);
                }
            }
            dc.restore();
        }
        dc.save();
        dc.setPen(QColor(0, 0, 0));
        dc.setBrush(Qt::NoBrush);
        // The frame is drawn again because strokes may have covered it. A one-pixel pen draws one
        // pixel beyond a rectangle's width and height, so both are reduced by 1.
        dc.drawRect(layout.plot.ToQRect().adjusted(0, 0, -1, -1));
        dc.restore();
        const int one = m_graph.Px(1);
        const GraphRect c{layout.client.left + one, layout.client.top + one, layout.client.right - one,
                          layout.client.bottom - one};
        m_graph.DrawTitle(dc, c.left, c.top, c.right, c.bottom);
        m_graph.DrawLeftAxisLabel(dc, c.left, c.top, c.right, c.bottom);
        m_graph.DrawLeftTicks(dc, kTickNumbers);
        m_graph.DrawXAxisLabel(dc, c.left, c.top, c.right, c.bottom);
        m_graph.DrawXTicks(dc, kTickNumbers);
        m_graph.DrawGrid(dc, PS_DOT);
        m_graph.DrawLegend(dc, c.left, c.top, c.right, c.bottom, texts.legend);
        DrawBottomTrackState(dc, layout);
    }
    // Posted after the inner block has ended, so the canvas is finished before the widget is asked
    // to show it.
    m_store->PostUpdate();
}

void CExpertPage::DrawBottomTrackState(QPainter& dc, const GraphLayout& layout) {
    const ExpertDisplayMode mode = m_model.DisplayMode();
    // The discharge profile does not set the state, so what it holds there may belong to an
    // earlier ensemble.
    if (mode == kDischargeProfile || m_model.BottomTrack() != BottomTrackState::kMissing) return;
    // Shown in the plot for as long as the ensemble on show has no bottom track, never as a box.
    dc.save();
    QFont font = m_graph.LabelFont();
    font.setBold(true);
    dc.setFont(font);
    // On a white band at the foot of the plot, in a dark red that no series pen has.
    const QRect plot = layout.plot.ToQRect();
    const int band = QFontMetrics(font).height() + m_graph.Px(4);
    // Stays inside the frame: with a text height of 14 and 4 pixels of padding the band is 18 high
    // and ends one pixel above the plot's last row, with one column left free on each side.
    QRect area(plot.left() + 1, plot.bottom() - band, plot.width() - 2, band);
    dc.fillRect(area, QColor(255, 255, 255));
    dc.setPen(QColor(160, 0, 0));
    ui::DrawText(dc, kBottomTrackMissing, area, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    dc.restore();
}
