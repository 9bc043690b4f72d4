/*
 * Shows the playback model in a tab page and passes the operator's input back to it. Menu
 * commands, ruler movements and commands from the owner reach the model, which changes its own
 * state. Refresh then lets the model work out what to show, copies texts, captions, ruler and
 * enabled state into the controls, and places and draws the graph. In the other direction the
 * model calls the page for message boxes, dialogs, long work, the wait cursor and a new refresh.
 * The controls exist from OnInitDialog on, so the methods that can run earlier check for them
 * first.
 */
#include "pages/toolkit/playback/playback_page.h"

#include <QGroupBox>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "platform/ui/busy.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/feedback.h"
#include "platform/ui/gestures.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

// Controls of dialog 6141 (155 x 174 dialog units).
enum ePLAYBACK_CONTROL : int {
    IDC_PB_FILE_LABEL = 6201,
    IDC_PB_RULER = 6202,
    IDC_PB_FILE = 6203,
    IDC_PB_VELOCITY_BOX = 6213,
    IDC_PB_DISCHARGE_BOX = 6214,
    IDC_PB_DISTANCE_BOX = 6215,
    IDC_PB_DEPTH_BOX = 6216,
    IDC_PB_LEFT_EDGE = 6217,
    IDC_PB_RIGHT_EDGE = 6218,
    IDC_PB_ENSEMBLE = 6219,
    IDC_PB_DISPLAY = 6240,
    IDC_PB_VELOCITY = 6243,
    IDC_PB_DISCHARGE = 6244,
    IDC_PB_DEPTH = 6245,
    IDC_PB_DISTANCE = 6246,
    IDC_PB_FRAME = 6273,
    IDC_PB_GRAPH = 6276,
    IDC_PB_EDGE_BOX = 6323,
};

constexpr QSize kTemplate{155, 174};
// The strip the full-screen graph leaves at the bottom of the page, in the handheld's pixels.
constexpr int kFullScreenStrip = 24;

// Colour and the bold flag share one style word, so the colour is masked first and cannot set the
// flag by accident.
CStyledText Styled(const PlaybackText& text) {
    return CStyledText(text.text, (text.color & kTextColorMask) | (text.bold ? kTextBold : 0u), text.back);
}

// Sets a label's item, repainting it only when what it shows changed.
void Show(CLabelCtrl* label, const PlaybackText& text) {
    // A label not created yet is skipped. The comparison below covers text, style (colour and
    // bold) and background; a further attribute in Styled has to be compared here too, or its
    // changes would not be painted.
    if (!label) return;
    const CStyledText item = Styled(text);
    if (item.m_strText == label->m_item.m_strText && item.m_dwStyle == label->m_item.m_dwStyle &&
        item.m_crBack == label->m_item.m_crBack)
        return;
    label->m_item = item;
    label->update();
}

}  // namespace

// The model keeps references to m_resources and to this page as its view, so both have to outlive
// it.
CPlaybackPage::CPlaybackPage(bool stationMode, PageResources resources, QWidget* parent)
    : CTabPage(parent),
      m_resources(std::move(resources)),
      // The page names itself, not its IPageCommand part, as the sender of what it broadcasts, so
      // that its own "Change Ruler" comes back to it as well.
      m_model(stationMode, m_resources, *this, static_cast<const void*>(this)),
      m_layout(this, kTemplate),
      m_store(std::make_shared<ui::BackingStore>(QSize(1, 1))) {
    // The handlers ask for the model at each call, not once here, because Owned also hands it the
    // current owner.
    CPlaybackModel::RegisterCommands(m_commands, PageThread::kGui, [this]() -> CPlaybackModel& { return Owned(); });
}

CPlaybackPage::~CPlaybackPage() = default;

// Copies the page's owner into the model before it is used. The model sends its commands through
// that pointer and gets E_FAIL without one, so calls that may send go through Owned; plain reads
// of model state use m_model directly.
CPlaybackModel& CPlaybackPage::Owned() {
    m_model.m_pOwner = m_pOwner;
    return m_model;
}

// --- Set-up --------------------------------------------------------------------------------------

namespace {

// The Edge box is one line of labels high: with its caption above the frame the labels would lie
// over the frame's top line. Its frame's top line runs through the middle of the caption instead,
// so that the labels lie inside the frame.
void CaptionOnFrame(QGroupBox* box, const ui::PageMetrics& metrics) {
    // At least one pixel, so that the border does not vanish at a small scale.
    const int line = std::max(1, metrics.Px(1));
    // The top margin is half the caption's height, and the border starts below the margin: a
    // caption 16 pixels high gives a margin of 8, which puts the line through its middle.
    box->setStyleSheet(QString("QGroupBox { border: %1px solid palette(mid); border-radius: %2px; margin-top: %3px; }"
                               "QGroupBox::title { subcontrol-origin: margin; left: %4px; padding: 0 %5px; }")
                           .arg(line)
                           .arg(metrics.Px(2))
                           .arg(QFontMetrics(box->font()).height() / 2)
                           .arg(metrics.Px(6))
                           .arg(metrics.Px(2)));
}

}  // namespace

// Creates the controls first, then sets up the model, applies the layout and refreshes. The order
// matters: the layout places controls that must exist, and the refresh shows texts and a mode that
// the model's set-up has to have prepared.
bool CPlaybackPage::OnInitDialog() {
    // Without the menu resource m_hGraphMenu stays empty, and GraphPopup then gives no popup.
    if (const auto menu = m_resources.Module().Menu(m_resources.Id(IDR_PB_GRAPH_MENU))) m_hGraphMenu = ui::BuildMenu(*menu);

    m_frame = ui::AddControl<QGroupBox>(this, IDC_PB_FRAME, QRect());
    m_layout.Place(m_frame, {1, 4, 150, 106});
    // The order is that of the model's m_groupCaptions, which ShowTexts copies by index. Entry 4,
    // the Edge box, is also the one that CaptionOnFrame styles, so reordering the table means
    // changing both places.
    const struct {
        int id;
        QRect units;
    } boxes[5] = {{IDC_PB_VELOCITY_BOX, {7, 16, 65, 32}},
                  {IDC_PB_DISCHARGE_BOX, {79, 16, 65, 32}},
                  {IDC_PB_DEPTH_BOX, {7, 52, 65, 32}},
                  {IDC_PB_DISTANCE_BOX, {79, 52, 65, 32}},
                  {IDC_PB_EDGE_BOX, {7, 86, 137, 18}}};
    for (int i = 0; i < 5; ++i) {
        m_hGroupBoxes[i] = ui::AddControl<QGroupBox>(this, boxes[i].id, QRect());
        m_layout.Place(m_hGroupBoxes[i], boxes[i].units);
        m_layout.SetFont(m_hGroupBoxes[i], u"Arial", 14);
    }

    m_scrollEnsemble = ui::AddControl<CScrollBarWnd>(this, IDC_PB_RULER, QRect());
    m_layout.Place(m_scrollEnsemble, {3, 138, 148, 8}, ui::DialogLayout::kTouch);
    connect(m_scrollEnsemble, &CScrollBarWnd::Scroll, this, [this](int code, int thumb) { OnHScroll(code, thumb); });

    m_graphWindow = ui::AddControl<ui::BackingStoreWidget>(this, IDC_PB_GRAPH, QRect(), m_store);
    m_graph.SubclassWindow(m_graphWindow);
    m_graph.RecalcLayout();
    // Hidden and disabled until PlaceGraph finds that the model wants a graph, so it neither
    // covers the values nor takes their taps.
    m_graphWindow->setVisible(false);
    m_graphWindow->setEnabled(false);
    // A new size needs a new picture. While the window is hidden DrawGraph returns at once, so
    // early resizes cost nothing.
    connect(m_graphWindow, &ui::BackingStoreWidget::Resized, this, [this] { DrawGraph(); });
    new ui::TapAndHold(m_graphWindow, [this](QPoint at) { OnContextMenu(at); });  // owned by the window

    m_background.SetColor(0xFFFFFF);

    // Makes a button whose menu choices end in OnCommand, the same path as the graph's popup.
    const auto button = [this](int id, uint32_t caption, uint32_t menu, QRect units) {
        auto* b = ui::AddControl<CIconButton>(this, id, QRect(), BS_PUSHBUTTON);
        b->setText(QString::fromStdU16String(m_resources.String(caption)));
        b->SetIconResources(m_resources, IDI_PB_BUTTON, 16, 16);
        b->m_crColors[kColorBackIn] = ui::SysColor(ui::COLOR_BTNFACE);
        b->SetMenu(m_resources, menu, [this](uint32_t command) { OnCommand(command); }, true);
        m_layout.Place(b, units, ui::DialogLayout::kTouch);
        m_layout.SetFont(b, u"Arial", 16);
        return b;
    };
    m_btnFile = button(IDC_PB_FILE, IDS_PB_FILE, IDR_PB_FILE_MENU, {110, 114, 42, 14});
    m_btnDisplay = button(IDC_PB_DISPLAY, IDS_PB_DISPLAY, IDR_PB_DISPLAY_MENU, {10, 2, 50, 14});

    const auto label = [this](int id, QRect units, int height, uint32_t format, bool white) {
        auto* l = ui::AddControl<CLabelCtrl>(this, id, QRect());
        m_layout.Place(l, units);
        m_layout.SetFont(l, u"Arial", height);
        l->m_uFormat = format | ui::DT_VCENTER | ui::DT_SINGLELINE;
        if (white) l->SetBackColor(kWhite);
        return l;
    };
    m_lblFile = label(IDC_PB_FILE_LABEL, {3, 116, 103, 10}, 16, ui::DT_LEFT, false);
    m_lblFile->m_bPathEllipsis = true;
    m_lblVelocity = label(IDC_PB_VELOCITY, {16, 27, 50, 16}, 20, ui::DT_CENTER, true);
    m_lblDischarge = label(IDC_PB_DISCHARGE, {85, 27, 55, 16}, 20, ui::DT_CENTER, true);
    m_lblDepth = label(IDC_PB_DEPTH, {16, 63, 50, 16}, 20, ui::DT_CENTER, true);
    m_lblDistance = label(IDC_PB_DISTANCE, {85, 63, 55, 16}, 20, ui::DT_CENTER, true);
    m_lblLeftEdge = label(IDC_PB_LEFT_EDGE, {28, 92, 49, 10}, 16, ui::DT_LEFT, true);
    m_lblRightEdge = label(IDC_PB_RIGHT_EDGE, {83, 92, 57, 10}, 16, ui::DT_LEFT, true);
    m_lblEnsemble = label(IDC_PB_ENSEMBLE, {11, 128, 133, 8}, 16, ui::DT_LEFT, true);

    // The frame and the boxes lie under the values they hold.
    for (QGroupBox* box : m_hGroupBoxes) box->lower();
    // Lowered after the boxes, since each lower() goes to the very bottom: the frame ends up
    // beneath the boxes, and the boxes beneath the labels.
    m_frame->lower();

    // Connected before the first Apply below, so that the first layout is followed too. The graph
    // gets the new scale before PlaceGraph, which may draw with it and which reads the frame's new
    // geometry.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        m_graph.SetMetrics(m_layout.Metrics());
        CaptionOnFrame(m_hGroupBoxes[4], m_layout.Metrics());
        PlaceGraph();
    });
    Owned().OnInitDialog();
    m_layout.Apply();
    Refresh();
    return true;
}

// May come before OnInitDialog; PlaceGraph then returns, as there is no graph window or frame yet.
// The full-screen graph takes its size from the page itself, so it has to be placed again here.
void CPlaybackPage::resizeEvent(QResizeEvent* event) {
    CTabPage::resizeEvent(event);
    PlaceGraph();
}

// --- Menus, taps, the ruler ----------------------------------------------------------------------

void CPlaybackPage::OnCommand(uint32_t command) {
    // The button menus and the graph's popup both arrive here. A known command is followed by a
    // refresh at once; an unknown one returns without it.
    CPlaybackModel& model = Owned();
    switch (command) {
        case ID_PB_LOAD: model.OnLoad(); break;
        case ID_PB_DIGITS: model.OnDigits(); break;
        case ID_PB_VEL_MAGNITUDE: model.OnVelMagnitude(); break;
        case ID_PB_DISCHARGE: model.OnDischarge(); break;
        case ID_PB_SHIP_TRACK: model.OnShipTrack(); break;
        case ID_PB_CHANGE_SETTINGS: model.OnChangeSettings(); break;
        case ID_PB_FULL_SCREEN: model.OnFullScreen(); break;
        default: return;
    }
    Refresh();
}

// Gives the popup for a point in the graph window's own coordinates, or null while values are
// shown, when the graph is hidden or when the point lies outside it. The popup belongs to
// m_hGraphMenu, so the caller must not delete it.
QMenu* CPlaybackPage::GraphPopup(QPoint at) {
    if (!m_hGraphMenu || m_model.m_nDisplayMode == eModeDigits || !m_graphWindow->isVisible() ||
        !m_graphWindow->rect().contains(at))
        return nullptr;
    QMenu* popup = ui::SubMenuAt(m_hGraphMenu.get(), 0);
    if (!popup) return nullptr;
    // The second item reads as what choosing it does now.
    if (QAction* item = ui::FindCommand(popup, ID_PB_FULL_SCREEN))
        item->setText(QString::fromStdU16String(m_model.GraphMenuItemText()));
    return popup;
}

void CPlaybackPage::OnContextMenu(QPoint at) {
    QMenu* popup = GraphPopup(at);
    if (!popup) return;
    update();
    // exec runs its own event loop, in which the page can be destroyed. The guarded pointer is
    // then null, and no member may be touched any more.
    const QPointer<CPlaybackPage> alive(this);
    QAction* chosen = popup->exec(m_graphWindow->mapToGlobal(at));
    if (!alive) return;
    if (chosen) OnCommand(ui::CommandId(chosen));
    update();
}

// The model decides the new position; the refresh then writes it back to the bar, so a position
// the model limits or refuses is corrected on screen.
void CPlaybackPage::OnHScroll(int code, int thumb) {
    Owned().OnHScroll(code, thumb);
    Refresh();
}

// --- What the model asks of its widget -----------------------------------------------------------

int CPlaybackPage::Message(std::u16string_view text, std::u16string_view caption, uint32_t type, bool overPage) {
    return ui::MessageBox(overPage ? ui::WindowHandle(this) : Handle32{0}, text, caption, type);
}

std::optional<std::u16string> CPlaybackPage::ChooseFile(std::u16string_view title, std::u16string_view filter,
                                                        std::u16string_view folder) {
    // Stays empty unless the dialog is accepted, which is how the model learns of a cancel.
    std::optional<std::u16string> chosen;
    ui::RunModal(
        ui::WindowHandle(this),
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CFileOpenDialog>(m_resources, parent);
            dialog->m_strTitle = title;
            dialog->m_strFilter = filter;
            // An empty folder leaves the dialog's own starting folder in place.
            if (!folder.empty()) dialog->m_strFolder = folder;
            return dialog;
        },
        [&](CFileOpenDialog& dialog, int result) {
            // The parts are joined with nothing between them, so the separator has to be part of
            // one of them.
            if (result == QDialog::Accepted) chosen = dialog.m_strFolder + dialog.m_strFile;
        });
    return chosen;
}

// Copies the fields into the dialog and, on OK only, the limits and the auto-scale choice back;
// after a cancel the caller's fields are unchanged. The units and m_bShowAutoScale only go in. A
// new field needs a line in both lambdas.
bool CPlaybackPage::EditAxes(AxisDialogFields& fields) {
    bool accepted = false;
    ui::RunModal(
        ui::WindowHandle(this),
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CAxisDialog>(fields.m_bShowAutoScale, parent);
            dialog->m_dXMin = fields.m_dXMin;
            dialog->m_dXMax = fields.m_dXMax;
            dialog->m_strXUnits = fields.m_strXUnits;
            dialog->m_dYTop = fields.m_dYTop;
            dialog->m_dYBottom = fields.m_dYBottom;
            dialog->m_strYUnits = fields.m_strYUnits;
            dialog->m_dZTop = fields.m_dZTop;
            dialog->m_dZBottom = fields.m_dZBottom;
            dialog->m_strZUnits = fields.m_strZUnits;
            dialog->m_bAutoScale = fields.m_bAutoScale ? 1 : 0;
            return dialog;
        },
        [&](CAxisDialog& dialog, int result) {
            if (result != QDialog::Accepted) return;
            accepted = true;
            fields.m_dXMin = dialog.m_dXMin;
            fields.m_dXMax = dialog.m_dXMax;
            fields.m_dYTop = dialog.m_dYTop;
            fields.m_dYBottom = dialog.m_dYBottom;
            fields.m_dZTop = dialog.m_dZTop;
            fields.m_dZBottom = dialog.m_dZBottom;
            fields.m_bAutoScale = dialog.m_bAutoScale != 0;
        });
    return accepted;
}

void CPlaybackPage::RunBusy(const std::function<void()>& work) { ui::RunBusy(this, work); }

void CPlaybackPage::RunBusy(const std::function<void()>& work, const std::function<std::u16string()>& status,
                            const std::function<void()>& cancel) {
    ui::RunBusy(this, work, ui::BusyReport{status, cancel});
}

// Counts nested requests, so that an inner piece of work does not end the outer one's wait cursor.
// On, on, off, off counts 1, 2, 1, 0: the cursor is shown at the first call and restored at the
// last. An off without an on is ignored.
void CPlaybackPage::SetWaitCursor(bool on) {
    if (on) {
        if (m_waitCursor++ == 0) ui::ShowWaitCursor();
    } else if (m_waitCursor > 0 && --m_waitCursor == 0) {
        ui::RestoreCursor();
    }
}

void CPlaybackPage::Update(bool) {
    // What a refresh is running for is shown when it ends; otherwise one refresh is posted.
    if (m_refreshing || m_refreshPosted) return;
    // However many updates one command asks for, the flag lets a single refresh into the queue. It
    // runs from the event loop, after the model's current call has returned, and Qt drops it if
    // the page is destroyed first.
    m_refreshPosted = true;
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

// --- Showing the model ---------------------------------------------------------------------------

void CPlaybackPage::Refresh() {
    // Cleared before the early return below; left set, it would keep Update from ever posting
    // again.
    m_refreshPosted = false;
    if (!m_lblVelocity) return;
    // Makes Update ignore what the model asks for during OnPaint and the drawing. Otherwise a
    // refresh could post the next one, without end.
    m_refreshing = true;
    // Has to come first: it brings the ruler's result and the captions up to date, which ShowTexts
    // then copies and the graph draws.
    Owned().OnPaint();
    ShowTexts();
    PlaceGraph();
    m_refreshing = false;
    update();
}

void CPlaybackPage::ShowTexts() {
    Show(m_lblVelocity, m_model.m_velocityText);
    Show(m_lblDischarge, m_model.m_dischargeText);
    Show(m_lblDepth, m_model.m_depthText);
    Show(m_lblDistance, m_model.m_distanceText);
    Show(m_lblLeftEdge, m_model.m_leftEdgeText);
    Show(m_lblRightEdge, m_model.m_rightEdgeText);
    Show(m_lblFile, m_model.m_fileText);
    Show(m_lblEnsemble, m_model.m_ensembleText);
    // Setting a title makes the box lay out and paint again, so equal ones are left alone.
    for (int i = 0; i < 5; ++i) {
        const QString caption = QString::fromStdU16String(m_model.m_groupCaptions[i]);
        if (m_hGroupBoxes[i]->title() != caption) m_hGroupBoxes[i]->setTitle(caption);
    }
    // The model's scroll state is the one that counts. The bar is read back and written only where
    // range, page or position differ from it.
    const ScrollState& s = m_model.m_scroll;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, s.min, s.max, s.page, s.pos, 0};
    SCROLLINFO shown{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    m_scrollEnsemble->GetScrollInfo(shown);
    if (shown.nMin != info.nMin || shown.nMax != info.nMax || shown.nPage != info.nPage || shown.nPos != info.nPos)
        m_scrollEnsemble->SetScrollInfo(info);
    const bool enabled = m_model.m_bControlsEnabled;
    m_btnFile->setEnabled(enabled);
    m_btnDisplay->setEnabled(enabled);
    m_scrollEnsemble->setEnabled(enabled);
}

// Puts the graph where the model wants it, then shows and draws it, or hides it. Refresh, a resize
// and a new layout all come through here, so it must cope with being called again when nothing has
// changed.
void CPlaybackPage::PlaceGraph() {
    if (!m_graphWindow || !m_frame) return;
    const GraphPlacement placement = m_model.Placement();
    QRect area;
    // With a page 300 pixels high and a strip scaled to 24, the area starts at row 1 and is 275
    // high, which leaves rows 276 to 299 free. On a very low page the height stays at least 1.
    if (placement.fullScreen) {
        // The whole page but a strip at the bottom.
        area = QRect(0, 1, width(), std::max(1, height() - 1 - m_layout.Metrics().Px(kFullScreenStrip)));
    } else {
        // Inside the frame, below the Display button that opens the other modes.
        area = m_frame->geometry();
        // QRect's bottom() is the last row inside the rectangle, so one is added: a button in rows
        // 4 to 31 lets the graph begin at 32. The lower edge stays that of the frame.
        area.setTop(std::max(area.top(), m_btnDisplay->geometry().bottom() + 1));
    }
    if (m_graphWindow->geometry() != area) m_graphWindow->setGeometry(area);
    m_graphWindow->setVisible(placement.visible);
    m_graphWindow->setEnabled(placement.visible);
    if (placement.visible) {
        // The graph shares the frame's area with the value labels and boxes, so it has to lie
        // above them. Drawing comes after it is made visible, because DrawGraph does nothing for a
        // hidden window.
        m_graphWindow->raise();
        DrawGraph();
    }
}

void CPlaybackPage::DrawGraph() {
    if (!m_graphWindow || !m_graphWindow->isVisible() || m_model.m_nDisplayMode == eModeDigits) return;
    // Drawing takes two steps. Kind and colour band decide the layout and so the plot's width,
    // which the model needs before it can build the series; only then can the full picture be
    // asked for.
    const GraphPicture frame = m_model.GraphFrame();
    m_graph.m_nKind = static_cast<uint8_t>(frame.kind);
    m_graph.m_bColorBand = frame.colorBand;
    m_graph.RecalcLayout();
    const GraphPicture picture = Owned().DrawGraph(m_graph.PlotRect().Width());
    for (size_t i = 0; i < picture.labels.size(); ++i) m_graph.SetLabel(static_cast<int>(i), picture.labels[i]);
    for (size_t i = 0; i < picture.axes.size(); ++i) {
        const GraphAxis& a = picture.axes[i];
        m_graph.SetAxis(static_cast<int>(i), a.min, a.max, a.intervals, a.decimals);
    }
    m_graph.SetBackColor(kNoColor);  // the button face
    // Laid out a second time, now that labels and axes are set, so that the rectangles read below
    // match them.
    m_graph.RecalcLayout();
    {
        // The canvas lives only in this block, so painting has ended before PostUpdate shows the
        // result.
        auto canvas = m_store->Paint();
        QPainter& dc = canvas.Painter();
        const GraphLayout layout = m_graph.Layout();
        m_graph.DrawBox(dc, layout.client, kBlack, m_graph.GetBackColor());
        m_graph.DrawBox(dc, layout.plot, kBlack, kWhite);
        if (picture.axes.empty()) {
            // The section-by-section build has no ship track: the frame alone.
            m_graph.m_bColorBand = false;
        } else {
            const bool velocity = picture.mode == eModeVelocity;
            if (velocity) m_graph.ClearBelowPlot(dc);
            // The restore after the points needs a saved painter state to match. No save stands
            // here, so BeginSeries has to leave one, and what it sets for the series does not
            // reach the texts drawn afterwards.
            m_graph.BeginSeries(dc);
            for (const GraphPoint& p : picture.points) m_graph.PlotPoint(dc, p.x, p.left, p.right, p.band);
            dc.restore();

            // One scaled pixel in from the window's edge, so that titles and captions stay off the
            // border drawn around it.
            const int one = m_graph.Px(1);
            const GraphRect c{layout.client.left + one, layout.client.top + one, layout.client.right - one,
                              layout.client.bottom - one};
            const auto title = [&] { m_graph.DrawTitle(dc, c.left, c.top, c.right, c.bottom); };
            const auto legend = [&] { m_graph.DrawLegend(dc, c.left, c.top, c.right, c.bottom, picture.legend); };
            const auto left = [&] {
                m_graph.DrawLeftAxisLabel(dc, c.left, c.top, c.right, c.bottom);
                m_graph.DrawLeftTicks(dc, kTickNumbers);
            };
            const auto right = [&] {
                m_graph.DrawRightAxisLabel(dc, c.left, c.top, c.right, c.bottom);
                m_graph.DrawRightTicks(dc);
            };
            const auto x = [&] {
                m_graph.DrawXAxisLabel(dc, c.left, c.top, c.right, c.bottom);
                m_graph.DrawXTicks(dc, kTickNumbers);
            };
            title();
            legend();
            // Velocity and discharge have a second y axis; the ship track, in the last branch, has
            // only the left one.
            if (velocity) {
                left();
                right();
                x();
            } else if (picture.mode == eModeDischarge) {
                x();
                right();
                left();
            } else {
                x();
                left();
            }
            // Drawn after the points, so the grid lines lie over the series.
            m_graph.DrawGrid(dc, PS_DASH);
            m_graph.m_bColorBand = false;
        }
    }
    m_store->PostUpdate();
}
