/*
 * Shows the means of the kept transect records above either a comparison of them or one record's
 * summary. Commands and menu choices change the records, the units or the view, and Refresh then
 * rewrites the means and the grid in view from the record list. The comparison grid runs in the
 * opposite order to the list: index i is at row count - 1 - i, so the newest is on top and a
 * change to one must be matched in the other. The controls are null until OnInitDialog has run.
 */
#include "pages/transect/history/history_page.h"

#include <QMenu>
#include <QScrollBar>

#include <algorithm>

#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/lists/grid_columns.h"
#include "pages/toolkit/page/page_table.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/file_choice.h"
#include "pages/toolkit/history/summary_file.h"
#include "platform/com/comptr.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

using namespace history_page;

constexpr uint32_t kIcon = 6201;
constexpr uint32_t kDefaultColor = ui::kSystemColorMarker;  // the window's own colours
constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);
constexpr uint32_t kRed = ui::MakeColorRef(255, 0, 0);
constexpr uint32_t kBlack = ui::MakeColorRef(0, 0, 0);

constexpr std::u16string_view kComparisonCaption = u"Transect Comparison Data";

// The template, in dialog units: the caption, the mean row, the comparison (or the summary) and
// the "Transect" button.
constexpr QRect kPlaceCaption{3, 2, 149, 12};
constexpr QRect kPlaceMean{3, 16, 149, 31};
constexpr QRect kPlaceList{3, 50, 149, 95};
constexpr QRect kPlaceTransect{3, 148, 73, 20};

// The grids' columns: caption, format and width in the handheld's pixels.
constexpr GridColumn kMeanColumns[] = {{u"Mean\nDischarge", LVCFMT_LEFT, 60},
                                   {u"Mean\nVelocity", LVCFMT_LEFT, 50},
                                   {u"Mean\nDistance", LVCFMT_LEFT, 55},
                                   {u"Mean\nArea", LVCFMT_LEFT, 51}};
constexpr GridColumn kComparisonColumns[] = {{u"Use", LVCFMT_CENTER, 50},
                                         {u"Delta Q", LVCFMT_CENTER, 60},
                                         {u"Total Q", LVCFMT_CENTER, 60},
                                         {u"Area", LVCFMT_CENTER, 60},
                                         {u"Avg. Vel.", LVCFMT_CENTER, 55}};
constexpr GridColumn kSummaryColumns[] = {
    {u"Item", LVCFMT_CENTER, 85}, {u"Value", LVCFMT_CENTER, 70}, {u"Units", LVCFMT_CENTER, 72}};
constexpr std::u16string_view kSummaryItems[kSummaryRows] = {u"Total Q",  u"Measured Q",   u"Left Q",
                                                             u"Right Q",  u"Top Q",        u"Bottom Q",
                                                             u"Total Length", u"Avg. Velocity", u"Total Area"};
// The two-line captions of the mean grid in the largest font that fits their columns.
constexpr int kMeanHeaderFont = 13;

// Background of a comparison row's cells. kWithin shares the white at the end with a value outside
// the enum.
uint32_t ShadeColor(DeltaShade shade) {
    switch (shade) {
        case DeltaShade::kBeyond:
            return kRed;
        case DeltaShade::kUnused:
            return ui::SysColor(ui::COLOR_BTNFACE);
        case DeltaShade::kWithin:
            break;
    }
    return kWhite;
}

}  // namespace

namespace velmora::pages {

// The layout's base size is in the units of the kPlace rectangles. The button ends at y 148 + 20 =
// 168 and the grids at x 3 + 149 = 152, so 3 units stay free at the bottom and right.
CHistoryPage::CHistoryPage(PageResources resources, QWidget* parent)
    : CTabPage(parent), m_resources(std::move(resources)), m_layout(this, QSize(155, 171)) {
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> bytes) {
        const auto units = ExactRecordOf<S_UNITS>(bytes);
        if (!units) return;
        m_pUnits = *units;
        // The handler only marks the change and asks for a paint; paintEvent rewrites the grids.
        // Several changes before the next paint thus cost one refresh.
        m_unitsChanged = true;
        update();
    });
    OnBytes(m_commands, kUpdateHistory, [this](std::span<const uint8_t> bytes) {
        if (const auto record = CopyHistoryRecord(bytes)) AddRecord(*record);
    });
    OnSignal(m_commands, kClearScreen, [this] { ClearHistory(); });
}

CHistoryPage::~CHistoryPage() = default;

bool CHistoryPage::OnInitDialog() {
    com::CreateInstance(u"Dodar.ADCP_V1.2", &m_codec);  // without it the summary's instrument values read 0

    m_meanGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcMeanGrid), {});
    AddGridColumns(*m_meanGrid, kMeanColumns);
    m_meanGrid->SetHeaderFont(kMeanHeaderFont);
    // ShowMeans writes its cells to row 0 and adds no row itself, so the row has to exist first.
    m_meanGrid->InsertRow(0, u"", kDefaultColor, kDefaultColor);
    m_layout.Place(m_meanGrid, kPlaceMean);

    m_comparisonGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcComparisonGrid), {});
    AddGridColumns(*m_comparisonGrid, kComparisonColumns);
    // Makes this page the receiver of the grid's check box changes, which event() passes to
    // OnCheckToggled.
    m_comparisonGrid->m_hWndNotify = ui::WindowHandle(this);
    m_layout.Place(m_comparisonGrid, kPlaceList, ui::DialogLayout::kTouch);

    m_summaryGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcSummaryGrid), {});
    AddGridColumns(*m_summaryGrid, kSummaryColumns);
    // The rows are made once with their item names; later code only rewrites the value column 1
    // and the units column 2.
    for (size_t i = 0; i < kSummaryRows; ++i)
        m_summaryGrid->InsertRow(static_cast<int>(i), kSummaryItems[i], kDefaultColor, kDefaultColor);
    // Takes the same place as the comparison grid, so only one of the two may be visible at a
    // time.
    m_layout.Place(m_summaryGrid, kPlaceList);
    ShowSummaryUnits();
    m_summaryGrid->hide();

    m_btnTransect = ui::AddControl<CIconButton>(this, static_cast<int>(kIdcTransect), {}, BS_PUSHBUTTON);
    m_btnTransect->setText(QStringLiteral("Transect"));
    m_btnTransect->SetIconResources(m_resources, kIcon, 16, 16);
    m_layout.Place(m_btnTransect, kPlaceTransect, ui::DialogLayout::kTouch);
    RebuildMenu();

    m_caption = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kIdcCaption), {});
    m_caption->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
    m_layout.Place(m_caption, kPlaceCaption);
    m_layout.SetFont(m_caption, u"Arial", 16);
    ShowCaption(kComparisonCaption);

    // Connected before the Apply below, so that the first layout also sizes the columns.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        SizeGridColumns(*m_meanGrid, kMeanColumns);
        SizeGridColumns(*m_comparisonGrid, kComparisonColumns);
        SizeGridColumns(*m_summaryGrid, kSummaryColumns);
    });
    m_view = View::kComparison;
    m_layout.Apply();
    // Refresh tests only m_meanGrid but goes on to use the caption and the other grids, so it has
    // to wait until all of them are made.
    Refresh();
    return true;
}

// The pointers are borrowed from m_history and must not be kept across a change to it. Callers use
// a position in the result as a list index, which holds as long as no entry below the count is
// null.
std::vector<const S_HISTORY_RECORD*> CHistoryPage::Records() const {
    std::vector<const S_HISTORY_RECORD*> records;
    const uint32_t count = m_history.GetCount();
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (const S_HISTORY_RECORD* record = m_history.GetAt(i)) records.push_back(record);
    return records;
}

// --- Commands -------------------------------------------------------------------------------------

void CHistoryPage::AddRecord(const S_HISTORY_RECORD& record) {
    const auto records = Records();
    if (const auto held = IndexOfName(records, RecordText(record.Name))) {
        if (!TakesPlaceOf(*records[*held], record)) return;  // the same transect again
        // Another recording's transect of that number: its row, in the same place, in use.
        m_history.Replace(*held, std::make_unique<S_HISTORY_RECORD>(record));
        if (m_comparisonGrid) {
            // With 5 records, list index 1 is at row 5 - 1 - 1 = 3. Replace leaves the count as it
            // was, so the size taken before it still fits; the old pointer at this index is no
            // longer read.
            const int row = static_cast<int>(records.size() - 1 - *held);
            m_comparisonGrid->SetCellValue(row, 0, record.Use != 0 ? 1 : 0);
            m_comparisonGrid->SetRowFlags(row, record.Use != 0 ? 1 : 0);
        }
        Refresh();
        RebuildMenu();
        return;
    }
    auto copy = std::make_unique<S_HISTORY_RECORD>(record);
    if (m_comparisonGrid) {
        // The new record enters the grid at the top and the list at the end. Older rows move down
        // by one, which keeps row = count - 1 - index true for them.
        m_comparisonGrid->InsertRow(0, RecordText(copy->Name), kBlack, kWhite);
        m_comparisonGrid->SetCellValue(0, 0, 1);
    }
    // The list takes ownership here, so the name has to be read from the copy before this line.
    m_history.Add(std::move(copy));
    Refresh();
    RebuildMenu();
}

void CHistoryPage::ClearHistory() {
    m_history.DeleteAll();
    if (m_comparisonGrid) m_comparisonGrid->DeleteAllRows();
    // With the list empty, the Refresh below finds no record for the summary and leaves its cells
    // alone, so the old values are overwritten here.
    if (m_summaryGrid && m_view == View::kSummary)
        for (size_t row = 0; row < kSummaryRows; ++row) m_summaryGrid->SetCellText(static_cast<int>(row), 1, u"0.00");
    Refresh();
    RebuildMenu();
}

void CHistoryPage::OnCompareTransects() {
    m_view = View::kComparison;
    m_summaryGrid->hide();
    m_summaryGrid->setEnabled(false);
    m_comparisonGrid->show();
    m_comparisonGrid->setEnabled(true);
    Refresh();
}

// The index is a position in the record list, not a grid row. It is remembered so that later
// refreshes, such as after a change of units, show the same transect again.
void CHistoryPage::OnShowTransect(uint32_t index) {
    m_view = View::kSummary;
    m_shown = index;
    m_comparisonGrid->hide();
    m_comparisonGrid->setEnabled(false);
    m_summaryGrid->show();
    m_summaryGrid->setEnabled(true);
    Refresh();
}

void CHistoryPage::OnCheckToggled(int row, int column) {
    const int value = m_comparisonGrid->GetCellValue(row, column);
    const uint32_t count = m_history.GetCount();
    // The sign is tested before the cast, since a negative row would turn into a huge unsigned
    // number. A row below the count also keeps the subtraction in the next step from wrapping.
    if (row < 0 || static_cast<uint32_t>(row) >= count) return;
    // Row 0 is the newest record: with 4 records it stands for index 3, and row 3 for index 0.
    S_HISTORY_RECORD* record = m_history.GetAt(count - 1 - static_cast<uint32_t>(row));
    if (!record) return;
    record->Use = value != 0 ? 1 : 0;
    m_comparisonGrid->SetRowFlags(row, value != 0 ? 1 : 0);
    // The means depend on which records are in use, and the comparison on the means, so both are
    // redone.
    Refresh();
}

// Takes the choices of the Transect button's menu. The two fixed commands are tested first;
// another id must decode to a transect index or it is ignored.
void CHistoryPage::OnCommand(uint32_t command) {
    if (command == history_menu::kIdCompareTransects) {
        OnCompareTransects();
    } else if (command == history_menu::kIdSaveSummary) {
        WriteSummaryFile();
    } else if (const auto index = TransectIndexOfCommand(command)) {
        OnShowTransect(*index);
    }
}

void CHistoryPage::WriteSummaryFile() {
    if (!m_pOwner) return;
    const std::u16string proposed = DefaultSummaryPath();
    const std::u16string chosen = ChooseFile<CFileSaveDialog>(m_resources, this, u"Save Summary File As...", u"*.xml",
                                                              FolderOf(proposed), FileNameOf(proposed));
    // An empty path means that no file was chosen, and nothing is written.
    if (chosen.empty()) return;
    // Collected after the dialog has closed: a command handled while it was open could have
    // replaced or deleted records, leaving earlier pointers dangling.
    const auto records = Records();
    WriteSummaryTo(chosen, m_resources, ui::WindowHandle(this), *m_pOwner, records, m_pUnits, m_codec.Get());
}

// --- What the page shows --------------------------------------------------------------------------

bool CHistoryPage::event(QEvent* event) {
    if (event->type() == GridCheckChangedEvent::kType) {
        const auto* changed = static_cast<GridCheckChangedEvent*>(event);
        OnCheckToggled(changed->Row(), changed->Column());
        return true;
    }
    return CTabPage::event(event);
}

void CHistoryPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    if (!m_summaryGrid || !m_unitsChanged) return;
    // Cleared before the refresh, which itself asks for repaints; a flag left set would make each
    // paint start another refresh. Until the grids exist the flag stays set, so the change isn't
    // lost.
    m_unitsChanged = false;
    Refresh();
    ShowSummaryUnits();
}

void CHistoryPage::Refresh() {
    if (!m_meanGrid) return;
    ShowMeans();
    if (m_view == View::kComparison)
        ShowComparison();
    else
        ShowTransectSummary(m_shown);
}

void CHistoryPage::ShowMeans() {
    const auto texts = MeanTexts(ComputeMeans(Records()), m_pUnits);
    for (size_t i = 0; i < texts.size(); ++i) m_meanGrid->SetCellText(0, static_cast<int>(i), texts[i]);
    m_meanGrid->viewport()->update();
}

void CHistoryPage::ShowComparison() {
    ShowCaption(kComparisonCaption);
    const auto records = Records();
    // The pages:: prefix reaches the free function, which this method of the same name would
    // otherwise hide.
    for (const SComparisonRow& row : pages::ShowComparison(records, m_pUnits)) {
        const int r = static_cast<int>(records.size() - 1 - row.index);
        for (size_t column = 0; column < row.cells.size(); ++column) {
            const std::u16string& text = row.cells[column];
            // Column 0 holds the check box, so the cells start one column further on: cell 0 goes
            // to "Delta Q" in column 1.
            m_comparisonGrid->SetCellTextColors(r, static_cast<int>(column + 1), text.c_str(), kDefaultColor,
                                                ShadeColor(row.shade));
        }
    }
    m_comparisonGrid->viewport()->update();
}

void CHistoryPage::ShowTransectSummary(uint32_t index) {
    const S_HISTORY_RECORD* record = m_history.GetAt(index);
    if (!record) return;  // cleared meanwhile: the values stay as they are
    const STransectSummary summary = pages::ShowTransectSummary(*record, m_pUnits);
    ShowCaption(summary.caption);
    for (size_t row = 0; row < summary.values.size(); ++row)
        m_summaryGrid->SetCellText(static_cast<int>(row), 1, summary.values[row]);
    m_summaryGrid->viewport()->update();
}

// The units depend on the unit settings and not on the record shown, so they are written at start
// and after a change of units, not in Refresh.
void CHistoryPage::ShowSummaryUnits() {
    const auto units = SummaryUnits(m_pUnits);
    for (size_t row = 0; row < units.size(); ++row) m_summaryGrid->SetCellText(static_cast<int>(row), 2, units[row]);
    m_summaryGrid->viewport()->update();
}

void CHistoryPage::ShowCaption(std::u16string_view text) {
    m_caption->m_item = CStyledText(text, kBlack, ui::kSystemColorMarker);
    m_caption->update();
}

// The menu has an item for each transect, so it is built anew whenever a record is added or
// replaced or the list is cleared.
void CHistoryPage::RebuildMenu() {
    if (!m_btnTransect) return;
    const ui::MenuResource menu = TransectMenu(Records());
    auto popup = std::make_unique<QMenu>();
    // Only the entries under the first top-level item are used; TransectMenu has to supply that
    // item even for an empty history, since front() needs one.
    ui::AppendMenuItems(popup.get(), menu.items.front().items);
    // The button takes over the popup. The callback holds a plain pointer to this page, which is
    // sound because the button is the page's child and goes with it.
    m_btnTransect->SetMenuHandle(std::move(popup), [this](uint32_t command) { OnCommand(command); }, true);
}

// The context's resources must not be null. If Create fails, the unique_ptr deletes the page and
// the caller gets null.
QWidget* MakeHistoryPage(const PageContext& context) {
    auto page = std::make_unique<CHistoryPage>(*context.resources);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages
