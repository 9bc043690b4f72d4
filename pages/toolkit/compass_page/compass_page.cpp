/*
 * Builds the compass calibration screen and connects its buttons to the run object that does the
 * calibration. The page starts, stops and reaps the run, and the run calls back through the page's
 * view methods. Callbacks that change controls go through PostToPage, which drops the work once
 * the page has been destroyed. m_bActive and m_bStopping see to it that the end of a run is
 * handled once, whether the operator stops it or it ends by itself. OnInitDialog has to build
 * every control before SetMode is first called, since SetMode uses nearly all of them.
 */
#include "pages/toolkit/compass_page/compass_page.h"

#include <QPainter>
#include <QRadioButton>

#include <utility>
#include <vector>

#include "pages/toolkit/compass_page/compass_page_ids.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/busy.h"
#include "platform/ui/drawing.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace ui = velmora::ui;
using namespace velmora::pages;
using namespace velmora::pages::compass_ids;

namespace {

// The dialog template, in dialog units.
constexpr QSize kTemplate(155, 171);
constexpr QRect kInstructions(3, 2, 149, 34);
constexpr QRect kSimpleButton(6, 38, 52, 12);
constexpr QRect kAdvancedButton(64, 38, 60, 12);
// Both tables are in the order heading, pitch, roll, the same as m_values. Each value box begins
// where its name ends: 3 + 31 = 34, 57 + 22 = 79 and 102 + 18 = 120.
constexpr QRect kNames[3] = {{3, 53, 31, 10}, {57, 53, 22, 10}, {102, 53, 18, 10}};
constexpr QRect kValues[3] = {{34, 53, 21, 10}, {79, 53, 21, 10}, {120, 53, 32, 10}};
constexpr QRect kPitchLabel(3, 66, 8, 62);
constexpr QRect kGrid(12, 66, 140, 62);
constexpr QRect kHeadingAxis(12, 129, 140, 9);
constexpr QRect kHeadingLabel(12, 138, 140, 9);
constexpr QRect kStartAdvanced(12, 151, 66, 16);   // at the grid's left edge
// The centres agree: 49 + 66 / 2 = 82 and, for the grid, 12 + 140 / 2 = 82.
constexpr QRect kStartSimple(49, 151, 66, 16);     // centred under the grid
// Ends at 86 + 66 = 152, which is also the grid's right edge, 12 + 140.
constexpr QRect kEndCycle(86, 151, 66, 16);

constexpr std::u16string_view kPageFace = u"Tahoma";
constexpr int kPageFontHeight = 13;

constexpr std::u16string_view kStreamDebugKey = u"SOFTWARE\\QLN\\PALMPROF\\Settings";

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The heading axis under the grid: the words of its text spread from the grid's left edge (0°) to
// its right edge (360°), so that each stands under its heading.
class CHeadingAxis : public QWidget {
public:
    using QWidget::QWidget;
    void SetText(std::u16string_view text) {
        m_words.clear();
        for (const auto& word : ToQString(text).split(u' ', Qt::SkipEmptyParts)) m_words.push_back(word);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Qt::black);
        const int n = static_cast<int>(m_words.size());
        for (int i = 0; i < n; ++i) {
            const int width = painter.fontMetrics().horizontalAdvance(m_words[i]);
            // Word i is centred at i / (n - 1) of the width: of five words on 240 pixels, the
            // second is centred at 60. A single word is put at the left, which also avoids
            // dividing by zero.
            const int at = n == 1 ? 0 : rect().width() * i / (n - 1);
            // Keeps the outer words whole, so the first starts at the left edge and the last ends
            // at the right one. The inner max stops the upper bound from going below zero when a
            // word is wider than the axis, as std::clamp needs ordered bounds.
            const int left = std::clamp(at - width / 2, 0, std::max(0, rect().width() - width));
            painter.drawText(QRect(left, 0, width, rect().height()), Qt::AlignVCenter | Qt::AlignLeft, m_words[i]);
        }
    }

private:
    std::vector<QString> m_words;
};

// A radio button that takes a tap anywhere on its touch target, not only on its circle and text.
class CTouchRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

CLabelCtrl* AddLabel(QWidget* page, uint32_t id, uint32_t format) {
    auto* label = ui::AddControl<CLabelCtrl>(page, static_cast<int>(id), QRect());
    label->m_uFormat = format;
    return label;
}

}  // namespace

CCompassPage::CCompassPage(PageResources resources, velmora::clock::Clock& clock, std::filesystem::path folder,
                           QWidget* parent)
    : CTabPage(parent), m_resources(std::move(resources)) {
    ICompassView& view = *this;
    m_run = std::make_unique<CCompassRun>(view, [this](uint32_t id) { return Text(id); }, clock, std::move(folder));
    OnSignal(m_commands, kSettingsChanged, [this] { DrawSampleGrid(); });
    // The calibration files go to the project folder; the path is kept, not used.
    OnText(m_commands, kSetFolderPath,
           [this](const std::optional<std::u16string>& path) { m_strFolderPath = path.value_or(std::u16string()); });
}

// The order matters. Closing is flagged first, so that a question from the run is answered without
// a message box; then posted work is disabled; and only then is the run destroyed, while the page
// it calls back into still exists.
CCompassPage::~CCompassPage() {
    m_bClosing = true;
    *m_alive = false;
    m_run.reset();
}

int CCompassPage::SetPort(IPort* port) {
    m_run->Port().SetPort(port);
    return 1;
}

namespace {

// On a wide page the instructions wrap into fewer lines than their box holds. The box keeps the
// lines its text takes (and a small gap); what it frees goes to the grid: the controls between
// them move up and the grid, with the pitch label beside it, grows upward.
void FitInstructions(QWidget* page, CLabelCtrl* instructions, QWidget* grid, const ui::PageMetrics& metrics) {
    const QRect box = instructions->geometry();
    const QFontMetrics font(instructions->font());
    const QString text = QString::fromStdU16String(instructions->m_item.m_strText);
    // Measured with the box's width and a practically unlimited height, so that only the word wrap
    // decides the result.
    const int needed = font.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, text).height() +
                       metrics.Px(2);
    const int slack = box.height() - needed;
    // A text that fills or overflows its box leaves the template's layout as it is.
    if (slack <= 0) return;
    // Taken before the loop, because the loop moves the grid's own top edge and later controls
    // must still be compared with the old one.
    const int gridTop = grid->geometry().top();
    // With a box of 70 pixels and a text needing 42, the slack is 28: controls wholly between box
    // and grid move up by 28, and those whose top equals the grid's grow by 28 with their bottom
    // edge fixed. Anything lower stays put. Hidden controls are adjusted too, so the layout is
    // right when they are shown.
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect place = control->geometry();
        if (place.top() > box.bottom() && place.bottom() < gridTop) {
            control->move(place.left(), place.top() - slack);
        } else if (place.top() == gridTop) {
            control->setGeometry(place.adjusted(0, -slack, 0, 0));
        }
    }
    instructions->setGeometry(box.adjusted(0, 0, 0, -slack));
}

}  // namespace

// Tells the owner to keep the operator on the compass tab during a run, or to open all tabs again.
// OnBnClickedStartCalibration locks and ShowIdle unlocks.
void CCompassPage::SetTabStatus(bool lock) {
    SendCode(m_pOwner, kSetTabStatus, lock ? TabStatus::kCompass : TabStatus::kAllTabs, Sender());
}

bool CCompassPage::OnInitDialog() {
    m_hWnd = ui::WindowHandle(this);
    m_layout = std::make_unique<ui::DialogLayout>(this, kTemplate);
    auto& layout = *m_layout;

    m_instructions = AddLabel(this, IDC_INSTRUCTIONS, ui::DT_WORDBREAK);
    layout.Place(m_instructions, kInstructions);
    layout.SetFont(m_instructions, kPageFace, kPageFontHeight);

    m_simple = ui::AddControl<CTouchRadioButton>(this, IDC_SIMPLE, QRect(), ToQString(Text(IDS_SIMPLE)));
    m_advanced = ui::AddControl<CTouchRadioButton>(this, IDC_ADVANCED, QRect(), ToQString(Text(IDS_ADVANCED)));
    layout.Place(m_simple, kSimpleButton, ui::DialogLayout::kTouch);
    layout.Place(m_advanced, kAdvancedButton, ui::DialogLayout::kTouch);
    // setChecked does not emit clicked, so this does not reach SetMode; the explicit call near the
    // end of this method applies the mode.
    m_simple->setChecked(true);
    connect(m_simple, &QRadioButton::clicked, this, [this] { SetMode(kSimpleMode); });
    connect(m_advanced, &QRadioButton::clicked, this, [this] { SetMode(kAdvancedMode); });

    const uint32_t names[3][2] = {{IDC_HEADING_NAME, IDS_HEADING}, {IDC_PITCH_NAME, IDS_PITCH}, {IDC_ROLL_NAME, IDS_ROLL}};
    const uint32_t values[3] = {IDC_HEADING_VALUE, IDC_PITCH_VALUE, IDC_ROLL_VALUE};
    for (int i = 0; i < 3; ++i) {
        auto* name = AddLabel(this, names[i][0], ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_RIGHT);
        name->m_item = CStyledText(Text(names[i][1]), 0, ui::kSystemColorMarker);
        layout.Place(name, kNames[i]);
        m_values[i] = AddLabel(this, values[i], ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_CENTER);
        layout.Place(m_values[i], kValues[i]);
    }

    m_pitchLabel = AddLabel(this, IDC_PITCH_LABEL, ui::DT_CENTER);
    m_pitchLabel->m_item = CStyledText(Text(IDS_PITCH_LABEL), 0, ui::kSystemColorMarker);
    layout.Place(m_pitchLabel, kPitchLabel);
    layout.SetFont(m_pitchLabel, kPageFace, kPageFontHeight);
    m_pitchLabel->hide();

    auto* heading = AddLabel(this, IDC_HEADING_LABEL, ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_CENTER);
    heading->m_item = CStyledText(Text(IDS_HEADING_LABEL), 0, ui::kSystemColorMarker);
    layout.Place(heading, kHeadingLabel);
    layout.SetFont(heading, kPageFace, kPageFontHeight);
    auto* axis = ui::AddControl<CHeadingAxis>(this, static_cast<int>(IDC_HEADING_AXIS), QRect());
    axis->SetText(Text(IDS_HEADING_AXIS));
    layout.Place(axis, kHeadingAxis);
    layout.SetFont(axis, kPageFace, kPageFontHeight);

    // The store starts at one pixel because the grid has no size yet; the Resized handler draws
    // the picture again whenever the widget's size changes.
    m_gridStore = std::make_shared<ui::BackingStore>(QSize(1, 1), ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNFACE)));
    m_grid = ui::AddControl<ui::BackingStoreWidget>(this, static_cast<int>(IDC_GRID), QRect(), m_gridStore);
    layout.Place(m_grid, kGrid);
    m_graph.SubclassWindow(m_grid);
    m_graph.RecalcLayout();
    m_graph.m_nKind = kGraphDefault;
    connect(m_grid, &ui::BackingStoreWidget::Resized, this, [this] { DrawSampleGrid(); });
    // Runs after the template has been applied, since FitInstructions starts from the geometry
    // that the layout gave the controls.
    connect(&layout, &ui::DialogLayout::Applied, this, [this] {
        m_graph.SetMetrics(m_layout->Metrics());
        FitInstructions(this, m_instructions, m_grid, m_layout->Metrics());
    });

    const auto face = ui::SysColor(ui::COLOR_BTNFACE);
    m_start = ui::AddControl<CIconButton>(this, static_cast<int>(IDC_START), QRect(), BS_PUSHBUTTON);
    m_endCycle = ui::AddControl<CIconButton>(this, static_cast<int>(IDC_END_CYCLE), QRect(), BS_PUSHBUTTON);
    for (auto* button : {m_start, m_endCycle}) {
        button->m_crColors[kColorBackIn] = face;
        button->update();
    }
    m_start->setText(ToQString(Text(IDS_START)));
    m_endCycle->setText(ToQString(Text(IDS_END_CYCLE)));
    // Only this button is placed here; the place of m_start depends on the mode, so SetMode sets
    // it.
    layout.Place(m_endCycle, kEndCycle, ui::DialogLayout::kTouch);
    m_endCycle->setEnabled(false);
    m_endCycle->hide();
    connect(m_start, &QAbstractButton::clicked, this, [this] { OnBnClickedStartCalibration(); });
    connect(m_endCycle, &QAbstractButton::clicked, this, [this] { EndCycle(); });

    // Has to follow the creation of the labels, buttons, grid and layout, all of which it uses.
    SetMode(kSimpleMode);

    // The raw log is written unless the registry says "StreamDebug" 0.
    if (const auto streamDebug =
            velmora::registry::GetDword(velmora::registry::Hive::LocalMachine, kStreamDebugKey, u"StreamDebug"))
        m_run->SetRawLog(*streamDebug != 0);
    return true;
}

// Any value other than kAdvancedMode counts as Simple. The instruction text is set before the
// layout is applied, because FitInstructions measures that text, and the grid is drawn last, when
// its size and the run's display mode are settled.
void CCompassPage::SetMode(uint32_t displayMode) {
    m_displayMode = displayMode == kAdvancedMode ? kAdvancedMode : kSimpleMode;
    const bool advanced = m_displayMode == kAdvancedMode;
    m_run->SetDisplayMode(m_displayMode);
    m_endCycle->setVisible(advanced);
    m_pitchLabel->setVisible(advanced);
    m_instructions->m_item = CStyledText(Text(advanced ? IDS_ADVANCED_INSTRUCTIONS : IDS_SIMPLE_INSTRUCTIONS), 0,
                                         ui::kSystemColorMarker);
    m_instructions->update();
    m_layout->Place(m_start, advanced ? kStartAdvanced : kStartSimple, ui::DialogLayout::kTouch);
    m_layout->Apply();
    DrawSampleGrid();
}

// One button both starts and stops, with m_bActive choosing which. A failed start returns before
// any control has changed, so the page stays idle and the operator can press again.
void CCompassPage::OnBnClickedStartCalibration() {
    // Ignores a press that arrives while an earlier start or stop is still being carried out.
    if (ui::IsBusy(this)) return;
    m_run->ClearGridCounts();
    if (!m_bActive) {
        bool started = false;
        ui::RunBusy(this, [&] { started = m_run->StartCalibration(); });
        if (!started) return;
        m_endCycle->setEnabled(true);
        m_simple->setEnabled(false);
        m_advanced->setEnabled(false);
        SetTabStatus(true);
        // Set before polling begins, because OnRunEnded ignores the end of a run while this flag
        // is false.
        m_bActive = true;
        m_run->BeginPolling();
        m_start->setText(ToQString(Text(IDS_STOP)));
        return;
    }
    // Confirmation is asked only while the run is in the polling state; any answer but Yes leaves
    // it going.
    if (m_run->CalibrationState() == COMPASS_POLLING &&
        ui::MessageBox(m_hWnd, Text(IDS_STOP_QUESTION), Text(IDS_WARNING), ui::MB_YESNO | ui::MB_ICONEXCLAMATION) !=
            ui::IDYES)
        return;
    // While this is set OnRunEnded does nothing, so an end reported during the wait does not reap
    // the run a second time. Once ShowIdle has cleared m_bActive, a late report is ignored for
    // that reason instead.
    m_bStopping = true;
    ui::RunBusy(this, [this] { m_run->StopPolling(); });
    m_bStopping = false;
    ShowIdle();
}

// Only passes the request on, and only during a run; the result is 0 either way.
int32_t CCompassPage::EndCycle() {
    if (m_bActive) m_run->RequestEndCycle();
    return 0;
}

// Undoes what a successful start changed on the page. Both ways of ending a run come through here,
// so a control newly disabled at the start has to be enabled again here.
void CCompassPage::ShowIdle() {
    m_bActive = false;
    m_start->setText(ToQString(Text(IDS_START)));
    m_endCycle->setEnabled(false);
    m_simple->setEnabled(true);
    m_advanced->setEnabled(true);
    SetTabStatus(false);
}

// Handles a run that ended by itself. The polling is reaped before the page goes idle, so Start
// cannot be pressed while the old run is still to be cleaned up.
void CCompassPage::OnRunEnded() {
    if (!m_bActive || m_bStopping) return;
    m_run->ReapPolling();
    ShowIdle();
}

void CCompassPage::DrawSampleGrid() {
    // A settings change can ask for a drawing before OnInitDialog has made the store.
    if (!m_gridStore) return;
    const SampleGridPicture picture = m_run->DrawSampleGrid();
    const QSize size = m_gridStore->Size();
    // Whole pixels only: 250 pixels over 12 columns gives cells 20 wide and leaves 10 at the
    // right, which keep the background fill.
    const int width = size.width() / static_cast<int>(picture.columns);
    const int height = size.height() / static_cast<int>(picture.displayRows);
    {
        auto canvas = m_gridStore->Paint();
        QPainter& dc = canvas.Painter();
        dc.fillRect(QRect(QPoint(0, 0), size), m_gridStore->Fill());
        auto cell = [&](uint32_t c, uint32_t d, uint32_t colour) {
            const int x = static_cast<int>(c) * width, y = static_cast<int>(d) * height;
            m_graph.DrawBox(dc, {x, y, x + width, y + height}, colour, colour);
        };
        for (uint32_t c = 0; c < picture.columns; ++c)
            for (uint32_t d = 0; d < picture.displayRows; ++d) cell(c, d, picture.Colour(c, d));
        // Drawn last so that blue covers the score colour of the current cell.
        cell(picture.markerColumn, picture.markerRow, kCellCurrent);
    }
    // Comes after the block above, so the canvas and its painter are finished before the update is
    // posted.
    m_gridStore->PostUpdate();
}

// --- What the run shows and asks ---------------------------------------------------------------------------

void CCompassPage::PostToPage(std::function<void()> work) {
    // The lambda holds its own copy of the shared flag, so the flag can still be read after the
    // page is gone, and work that captured the page's pointer is then skipped.
    ui::Post([alive = m_alive, work = std::move(work)] {
        if (*alive) work();
    });
}

// The texts are moved into the posted work, which therefore owns them until it runs, however long
// after this call returns.
void CCompassPage::ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) {
    PostToPage([this, texts = std::array{std::move(heading), std::move(pitch), std::move(roll)}] {
        for (int i = 0; i < 3; ++i) {
            m_values[i]->m_item = CStyledText(texts[i], 0, ui::kSystemColorMarker);
            m_values[i]->update();
        }
    });
}

void CCompassPage::RepaintGrid() {
    // Lets at most one repaint wait in the queue: if ten requests arrive before it runs, the first
    // posts and the other nine return here.
    if (m_bGridPosted.exchange(true)) return;
    PostToPage([this] {
        // Cleared before drawing, so that a score arriving during the drawing posts a further
        // repaint and is not lost.
        m_bGridPosted = false;
        DrawSampleGrid();
    });
}

// The mask strips the icon bits, so a yes/no question with a warning icon is still recognised and
// gets No on a closing page; other types get OK.
int CCompassPage::Message(std::u16string_view text, std::u16string_view caption, uint32_t type) {
    // A page that is going asks nothing more: its run ends without storing.
    if (m_bClosing) return (type & ui::MB_TYPEMASK) == ui::MB_YESNO ? ui::IDNO : ui::IDOK;
    return ui::MessageBox(m_hWnd, text, caption, type);
}

void CCompassPage::WaitCursor(bool show) {
    if (show) {
        ui::ShowWaitCursor();
    } else {
        ui::RestoreCursor();
    }
}

// Posted rather than called directly, so that the run is reaped from a later event and not from
// inside its own callback.
void CCompassPage::RunEnded() {
    PostToPage([this] { OnRunEnded(); });
}
