/*
 * Keeps the measured stations and shows them as a totals row above either a station table or one
 * station's detail. Commands registered in the constructor change the history, units, site or file
 * names, and Refresh then rebuilds the texts from the model functions for the view in m_viewMode.
 * The site record is shared with the thread that sends it and is read and written under
 * m_siteLock. The menu leads to the views and to saving and exporting, which gather the records
 * afresh after the file dialog.
 */
#include "pages/station/summary/summary_page.h"

#include <QMenu>

#include <algorithm>
#include <cstring>

#include "pages/station/records/station_commands.h"
#include "pages/station/summary/summary_files.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/files/file_choice.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/history/summary_file.h"
#include "pages/toolkit/lists/grid_columns.h"
#include "platform/text/language.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

#ifndef VELMORA_VERSION_MAJOR
#error "The build defines VELMORA_VERSION_MAJOR, _MINOR and _PATCH from the project's version."
#endif

namespace velmora::pages::station {

namespace {

using namespace summary_page;

constexpr uint32_t kIcon = 6201;
constexpr uint32_t kDefaultColor = ui::kSystemColorMarker;
constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);
constexpr uint32_t kRed = ui::MakeColorRef(255, 0, 0);
constexpr uint32_t kBlack = ui::MakeColorRef(0, 0, 0);

constexpr std::u16string_view kSummaryTitle = u"Summary Data";

// The template, in dialog units: the title, the totals row, the station (or detail) table and the
// "Measurement" button.
constexpr QRect kPlaceTitle{3, 2, 149, 12};
constexpr QRect kPlaceTotals{3, 16, 149, 31};
// The station and detail grids share this rectangle, so one must be hidden while the other shows.
// With the margins of 3 on both sides the width is 3 + 149 + 3 = 155, the layout's width.
constexpr QRect kPlaceList{3, 50, 149, 95};
constexpr QRect kPlaceMeasurement{3, 148, 73, 20};

// The grids' columns: caption, format and width in the handheld's pixels.
constexpr GridColumn kTotalsColumns[] = {{u"Total\nDischarge", LVCFMT_LEFT, 60},
                                     {u"% Diff\nRating", LVCFMT_LEFT, 50},
                                     {u"Avg.\nVelocity", LVCFMT_LEFT, 55},
                                     {u"Total\nArea", LVCFMT_LEFT, 51}};
// The order must match the texts of StationRows. The third column starts as the share of the rated
// discharge and is exchanged by SetPercentColumn.
constexpr GridColumn kStationColumns[] = {{u"Nmb", LVCFMT_CENTER, 40},     {u"Stn Q", LVCFMT_CENTER, 60},
                                      {u"% Rated Q", LVCFMT_CENTER, 60}, {u"Avg Vel", LVCFMT_CENTER, 60},
                                      {u"Coef Var", LVCFMT_CENTER, 60},  {u"Area", LVCFMT_CENTER, 45},
                                      {u"CF", LVCFMT_CENTER, 40}};
constexpr GridColumn kDetailColumns[] = {
    {u"Item", LVCFMT_CENTER, 85}, {u"Value", LVCFMT_CENTER, 70}, {u"Units", LVCFMT_CENTER, 72}};
// The two-line captions of the totals in the largest font that fits their columns.
constexpr int kTotalsHeaderFont = 13;

// The folder of a default name with its closing "\": the dialog's folder and file name join into
// the path again.
std::u16string FolderPart(std::u16string_view path) {
    // The part up to and including the last backslash: for "\Data\Sum_000.xml" it is found at 5
    // and six characters, "\Data\", remain. A name without a backslash gives an empty folder.
    const size_t slash = path.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1));
}

}  // namespace

// The handlers are registered before OnInitDialog creates the controls, so what they call has to
// cope with null control pointers. Default units are set first, so that there are factors to
// format with before a units command arrives.
CSummaryPage::CSummaryPage(PageResources resources, QWidget* parent)
    : CTabPage(parent), m_resources(std::move(resources)), m_layout(this, QSize(155, 171)) {
    InitDefaultUnits(&m_units);
    // The new units are only stored here; paintEvent rewrites the texts. Several changes before
    // the next paint therefore cost one rewrite. Bytes that do not form the record leave the old
    // units in force.
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> bytes) {
        const auto units = ExactRecordOf<S_UNITS>(bytes);
        if (!units) return;
        m_units = *units;
        m_unitsChanged = true;
        update();
    });
    OnBytes(m_commands, kUpdateHistory, [this](std::span<const uint8_t> bytes, uint32_t complete) {
        if (const auto record = CopyHistoryRecord(bytes)) AddStation(*record, complete != 0);
    });
    // The first block carries the corrected record and the second the station number; both must be
    // readable or nothing changes.
    OnBytes(m_commands, kUpdateHistoryWithNewWidthAndDischarge,
            [this](std::span<const uint8_t> row, std::span<const uint8_t> station) {
                const auto record = CopyHistoryRecord(row);
                if (const auto n = RecordOf<int32_t>(station); record && n) UpdateNewest(*record, *n);
            });
    OnSignal(m_commands, kClearHistory, [this] { ClearHistory(); });
    OnText(m_commands, kSetFolderPath,
           [this](const std::optional<std::u16string>& path) { m_folderPath = path.value_or(std::u16string()); });
    OnText(
        m_commands, kSetFileNamePrefix,
        [this](const std::optional<std::u16string>& prefix) { m_fileNamePrefix = prefix.value_or(std::u16string()); },
        PageThread::kGui, TextCount::kCharacters);
    // This handler runs on the caller's thread, so it replaces the record under the lock and
    // touches no control. A new rated discharge therefore shows at the next Refresh.
    OnRecord<S_WIZARD_DATA>(
        m_commands, kWizardData,
        [this](const S_WIZARD_DATA& site) {
            const std::lock_guard lock(m_siteLock);
            m_siteWizardData = site;
        },
        PageThread::kCaller);
}

CSummaryPage::~CSummaryPage() = default;

// Creates the controls, then lays them out and fills them. The order matters: columns before rows,
// and the connection to Applied before Apply, so that the first layout already sizes the columns.
bool CSummaryPage::OnInitDialog() {
    com::CreateInstance(u"Dodar.ADCP_V1.2", &m_codec);  // without it the export's instrument values read 0

    m_titleLabel = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kIdcTitle), {});
    m_titleLabel->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
    m_layout.Place(m_titleLabel, kPlaceTitle);
    m_layout.SetFont(m_titleLabel, u"Arial", 16);
    ShowTitle(kSummaryTitle);

    m_totalsGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcTotals), {});
    AddGridColumns(*m_totalsGrid, kTotalsColumns);
    m_totalsGrid->SetHeaderFont(kTotalsHeaderFont);
    // The totals grid has this one row for its whole life; ShowTotals overwrites its cells.
    m_totalsGrid->InsertRow(0, u"", kDefaultColor, kDefaultColor);
    m_layout.Place(m_totalsGrid, kPlaceTotals);

    m_stationGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcStations), {});
    AddGridColumns(*m_stationGrid, kStationColumns);
    m_layout.Place(m_stationGrid, kPlaceList, ui::DialogLayout::kTouch);

    m_detailGrid = ui::AddControl<CGridListCtrl>(this, static_cast<int>(kIdcDetail), {});
    AddGridColumns(*m_detailGrid, kDetailColumns);
    // The item names are written once. Later updates touch just the value column (1) and the units
    // column (2).
    for (size_t i = 0; i < kDetailItems.size(); ++i)
        m_detailGrid->InsertRow(static_cast<int>(i), kDetailItems[i], kDefaultColor, kDefaultColor);
    m_layout.Place(m_detailGrid, kPlaceList);
    m_detailGrid->hide();
    m_detailGrid->setEnabled(false);

    m_measurementButton = ui::AddControl<CIconButton>(this, static_cast<int>(kIdcMeasurement), {}, BS_PUSHBUTTON);
    m_measurementButton->setText(QStringLiteral("Measurement"));
    m_measurementButton->SetIconResources(m_resources, kIcon, 16, 16);
    m_layout.Place(m_measurementButton, kPlaceMeasurement, ui::DialogLayout::kTouch);
    RebuildMenu();

    // Column widths are computed again after each layout, since they depend on the size the grids
    // were given.
    connect(&m_layout, &ui::DialogLayout::Applied, this, [this] {
        SizeGridColumns(*m_totalsGrid, kTotalsColumns);
        SizeGridColumns(*m_stationGrid, kStationColumns);
        SizeGridColumns(*m_detailGrid, kDetailColumns);
    });
    // View 0 is the station table, matching the detail grid hidden above; view 1 is the detail.
    m_viewMode = 0;
    m_layout.Apply();
    ShowDetailUnits();
    Refresh();
    return true;
}

// The pointers are borrowed from m_history, not copies, so the list must not be kept across a
// change to the history. Empty entries are left out.
std::vector<const S_HISTORY_RECORD*> CSummaryPage::Records() const {
    std::vector<const S_HISTORY_RECORD*> records;
    const uint32_t count = m_history.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        if (const S_HISTORY_RECORD* record = m_history.GetAt(i)) records.push_back(record);
    return records;
}

// Reads the one field under the lock, so callers on the page need no locking of their own.
double CSummaryPage::RatedQ() const {
    const std::lock_guard lock(m_siteLock);
    return m_siteWizardData.StationRatedQ;
}

// Returns a copy, so a save or export works on one consistent record even if a new one arrives
// meanwhile.
S_WIZARD_DATA CSummaryPage::Site() const {
    const std::lock_guard lock(m_siteLock);
    return m_siteWizardData;
}

// --- Commands -------------------------------------------------------------------------------------

void CSummaryPage::AddStation(const S_HISTORY_RECORD& record, bool complete) {
    // The history gets its own copy, independent of the command's record.
    m_history.Add(std::make_unique<S_HISTORY_RECORD>(record));
    // A completed measurement has a final total, so the shares switch from the rated to the total
    // discharge. They stay that way until ClearHistory.
    if (complete) SetPercentColumn(true);
    Refresh();
    // The new station needs its own menu item.
    RebuildMenu();
}

// Corrects the last station once its width and discharge are known. Four fields are copied;
// velocity, CV, name and the rest keep their values, so the menu needs no rebuild.
void CSummaryPage::UpdateNewest(const S_HISTORY_RECORD& record, int32_t n) {
    const uint32_t count = m_history.GetCount();
    // The number counts from 1 and must name the last station: with 5 held, only 5 is accepted.
    // Testing for less than 1 first keeps a negative number from turning into a large unsigned
    // one.
    if (n < 1 || static_cast<uint32_t>(n) != count) return;
    S_HISTORY_RECORD* newest = m_history.GetAt(count - 1);
    if (!newest) return;
    newest->MeasuredQ = record.MeasuredQ;
    newest->TotalQ = record.TotalQ;
    newest->StationWidth = record.StationWidth;
    newest->TotalArea = record.TotalArea;
    Refresh();
}

// Returns the page to its state before the first station. Of the site record only the rated
// discharge is reset; the other fields stay for the next measurement.
void CSummaryPage::ClearHistory() {
    if (m_stationGrid) m_stationGrid->DeleteAllRows();
    m_history.DeleteAll();
    {
        // The block ends the lock before OnSummary runs, because its Refresh takes the same lock
        // through RatedQ.
        const std::lock_guard lock(m_siteLock);
        m_siteWizardData.StationRatedQ = 0.0f;
    }
    // Must come before OnSummary, whose Refresh writes the rows for the column chosen here.
    SetPercentColumn(false);
    OnSummary();
    RebuildMenu();
}

void CSummaryPage::OnSummary() {
    // Set even when there are no controls yet, so the view is right once they exist.
    m_viewMode = 0;
    if (!m_detailGrid) return;
    m_detailGrid->hide();
    m_detailGrid->setEnabled(false);
    m_stationGrid->show();
    m_stationGrid->setEnabled(true);
    Refresh();
}

// The index counts from 0. One outside the history leaves the present view alone, and the
// selection is stored before Refresh, which reads it to fill the detail.
void CSummaryPage::OnShowStation(uint32_t index) {
    if (!m_detailGrid || index >= m_history.GetCount()) return;
    m_viewMode = 1;
    m_selectedStation = index;
    m_stationGrid->hide();
    m_stationGrid->setEnabled(false);
    m_detailGrid->show();
    m_detailGrid->setEnabled(true);
    Refresh();
}

// Station ids run from 5500 to 5600, so 5502 opens index 2, the third station. Other ids are
// ignored.
void CSummaryPage::OnCommand(uint32_t command) {
    if (command == kSummaryCommand) OnSummary();
    else if (command == kSaveSummaryCommand) OnSaveSummary();
    else if (command == kExportSummaryCommand) OnExportSummary();
    else if (command >= kFirstStationCommand && command < kFirstStationCommand + kMaxStationItems)
        OnShowStation(command - kFirstStationCommand);
}

// Proposes a free name, lets the operator choose, checks the path and writes the file. An empty
// choice ends it without a message.
void CSummaryPage::OnSaveSummary() {
    const std::u16string proposed = DefaultSummaryName(m_folderPath, m_fileNamePrefix, u".xml");
    const std::u16string chosen = ChooseFile<CFileSaveDialog>(m_resources, this, u"Save Summary File As...", u"*.xml",
                                                              FolderPart(proposed), FileNameOf(proposed));
    if (chosen.empty()) return;
    // The extension is settled before the check, so the path checked is the path written.
    const std::u16string path = WithXmlExtension(chosen);
    const Handle32 window = ui::WindowHandle(this);
    if (!CheckSummaryPath(m_resources, window, path)) return;
    // Collected after the dialog and the path check, so no borrowed record pointer is held while
    // they are open.
    const auto records = Records();
    const FileOutcome saved = SaveSummaryFile(path, records, m_units, SiteOfMeasurement(records, Site()));
    if (!saved) ui::MessageBox(window, saved.message, saved.caption, ui::MB_OK | saved.icon);
}

// Works like saving, but one chosen name yields a CSV and an XML path, and the instrument's leader
// bytes are looked up before writing.
void CSummaryPage::OnExportSummary() {
    const std::u16string proposed = DefaultSummaryName(m_folderPath, m_fileNamePrefix, u".csv");
    const std::u16string chosen = ChooseFile<CFileSaveDialog>(m_resources, this, u"Export Summary File As...",
                                                              u"*.csv", FolderPart(proposed), FileNameOf(proposed));
    if (chosen.empty()) return;
    const ExportNames names = ExportNamesOf(chosen);
    const Handle32 window = ui::WindowHandle(this);
    // Both files the export writes are checked: neither replaces a file unasked.
    constexpr std::u16string_view kCaption = u"Export Summary CSV File";
    if (!CheckSummaryPath(m_resources, window, names.csv, kCaption)) return;
    // The operator chose the CSV name, not its XML twin, so the twin is checked only when such a
    // file already exists.
    if (FileExists(names.xml) && !CheckSummaryPath(m_resources, window, names.xml, kCaption)) return;
    const auto records = Records();
    const S_WIZARD_DATA site = SiteOfMeasurement(records, Site());
    // The instrument that made the measurement, from the measurement's raw data file; the store's
    // newest ensemble only when that file gives none (the store is emptied after every station).
    std::optional<FixedLeaderBytes> leader;
    // The first station's raw data file stands for the whole measurement. The test for an empty
    // list guards front().
    if (!records.empty()) leader = MeasurementFixedLeader(RecordText(records.front()->RawDataFile), m_codec.Get());
    if (!leader && m_pOwner) leader = NewestFixedLeader(*m_pOwner, m_codec.Get());
    const ExportInput input{records,
                            m_units,
                            site,
                            leader.value_or(FixedLeaderBytes{}),
                            ModuleVersionText(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH, 0),
                            text::ProgramFolder()};
    const FileOutcome exported = ExportSummary(names.base, input);
    // A failure without a text is passed over silently, so no empty box appears.
    if (!exported && !exported.message.empty())
        ui::MessageBox(window, exported.message, exported.caption, ui::MB_OK | exported.icon);
}

// --- What the page shows --------------------------------------------------------------------------

void CSummaryPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    // Without the grids the flag stays set, so the change is not lost.
    if (!m_detailGrid || !m_unitsChanged) return;
    // Cleared before the rewrite, so later paints do not repeat it.
    m_unitsChanged = false;
    ShowDetailUnits();
    Refresh();
}

// The one way to bring the page up to date: totals in both views, then the table or the detail.
// Before OnInitDialog it does nothing, which lets commands arrive early.
void CSummaryPage::Refresh() {
    if (!m_totalsGrid) return;
    ShowTotals();
    if (m_viewMode == 0) ShowStations();
    else ShowDetail(m_selectedStation);
}

void CSummaryPage::ShowTotals() {
    const auto texts = TotalsTexts(Records(), RatedQ(), m_units);
    for (size_t i = 0; i < texts.size(); ++i) m_totalsGrid->SetCellText(0, static_cast<int>(i), texts[i]);
    m_totalsGrid->viewport()->update();
}

void CSummaryPage::ShowStations() {
    ShowTitle(kSummaryTitle);
    const auto rows = StationRows(Records(), RatedQ(), m_percentOfTotal, m_units);
    // The table is rebuilt whole, since a new station changes the share of every earlier one when
    // shares are of the total.
    m_stationGrid->DeleteAllRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int row = m_stationGrid->InsertRow(static_cast<int>(r), rows[r][0], kBlack, kWhite);
        for (size_t column = 1; column < rows[r].size(); ++column)
            m_stationGrid->SetCellText(row, static_cast<int>(column), rows[r][column]);
    }
    m_stationGrid->viewport()->update();
}

void CSummaryPage::ShowDetail(uint32_t index) {
    const auto records = Records();
    // A selection that no longer exists leaves the previous texts in place.
    if (index >= records.size()) return;
    const StationDetail detail = DetailOf(records, index, RatedQ(), m_units);
    ShowTitle(detail.title);
    for (size_t row = 0; row < detail.values.size(); ++row)
        m_detailGrid->SetCellText(static_cast<int>(row), 1, detail.values[row]);
    // The spread is the last of the eleven values, so its row is 10. Black is set explicitly, or
    // the red of a station shown earlier would remain.
    const int spread = static_cast<int>(detail.values.size() - 1);
    m_detailGrid->SetCellTextColors(spread, 1, nullptr, detail.spreadWarning ? kRed : kBlack, kWhite);
    m_detailGrid->viewport()->update();
}

// Separate from ShowDetail because the units depend on the settings and not on the station; it
// runs at start and after a change of units.
void CSummaryPage::ShowDetailUnits() {
    if (!m_detailGrid) return;
    const auto units = DetailUnits(m_units);
    for (size_t row = 0; row < units.size(); ++row) m_detailGrid->SetCellText(static_cast<int>(row), 2, units[row]);
    m_detailGrid->viewport()->update();
}

void CSummaryPage::ShowTitle(std::u16string_view text) {
    m_titleLabel->m_item = CStyledText(text, kBlack, ui::kSystemColorMarker);
    m_titleLabel->update();
}

// Leaves the table empty when the column changes, so the caller must follow with Refresh;
// AddStation and ClearHistory both do.
void CSummaryPage::SetPercentColumn(bool total) {
    if (m_percentOfTotal == total) return;
    m_percentOfTotal = total;
    if (!m_stationGrid) return;
    // The column is replaced whole: the rows are written again with the new column.
    m_stationGrid->DeleteAllRows();
    // Index 2 is where StationRows puts the percent, so the new column must go back to the same
    // place.
    m_stationGrid->DeleteColumn(2);
    m_stationGrid->InsertColumn(2, total ? u"% Total Q" : u"% Rated Q", LVCFMT_CENTER, LVSCW_AUTOSIZE_USEHEADER);
    // Replaces the automatic width of the inserted column with the page's own proportions.
    SizeGridColumns(*m_stationGrid, kStationColumns);
}

void CSummaryPage::RebuildMenu() {
    if (!m_measurementButton) return;
    const ui::MenuResource menu = SummaryMenu(Records());
    auto popup = std::make_unique<QMenu>();
    // SummaryMenu returns a single popup; its inner items are used, because the button itself
    // takes the place of the popup's caption.
    ui::AppendMenuItems(popup.get(), menu.items.front().items);
    m_measurementButton->SetMenuHandle(std::move(popup), [this](uint32_t command) { OnCommand(command); }, true);
}

// The owner is set before Create, so it is already known while the page is being built. When
// Create fails, the unique pointer deletes the page and the caller gets null.
QWidget* MakeSummaryPage(const PageContext& context) {
    auto page = std::make_unique<CSummaryPage>(*context.resources);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages::station
