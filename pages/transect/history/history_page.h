// CHistoryPage: the History tab of the moving-boat control (template 6264). It keeps the finished
// transects, compares their discharges with the mean of those in use (a check box per transect),
// shows one transect's summary, and writes the summary file.
//
// What the grids show comes from history_model.h; the page keeps the records (CHistoryList) and
// the view. Page commands: "Change Units", "UpdateHistory" (may come from any thread: it is posted
// to the GUI thread with a copy of its record), "Clear Screen". The "Transect" button's menu holds
// "Compare Transects", "Save Summary..." and one item per transect.
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

#include "link/codec/codec_interfaces.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/history/history_model.h"
#include "pages/toolkit/history_list/history_list.h"
#include "platform/com/comptr.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;

namespace velmora::pages {

class CGridListCtrl;

// Controls of the page.
namespace history_page {
inline constexpr uint32_t kDialog = 6264;
inline constexpr uint32_t kIdcCaption = 6201;
inline constexpr uint32_t kIdcTransect = 6202;
inline constexpr uint32_t kIdcSummaryGrid = 6220;
inline constexpr uint32_t kIdcComparisonGrid = 6221;
inline constexpr uint32_t kIdcMeanGrid = 6222;
}  // namespace history_page

class CHistoryPage : public CTabPage {
    Q_OBJECT

public:
    enum class View { kComparison = 0, kSummary = 1 };

    explicit CHistoryPage(PageResources resources, QWidget* parent = nullptr);
    ~CHistoryPage() override;

    // --- What the commands and the menu do (GUI thread) ---
    // A copy of the record joins the history unless one of its name is there already; a record of
    // that name from another raw data file takes that row's place (TakesPlaceOf).
    void AddRecord(const S_HISTORY_RECORD& record);
    void ClearHistory();
    void OnCompareTransects();
    void OnShowTransect(uint32_t index);
    // The comparison grid's check box of a row was toggled (message 2024).
    void OnCheckToggled(int row, int column);
    // "Save Summary...": the file-save dialog, then the summary file.
    void WriteSummaryFile();

    // --- For the tests ---
    View ViewMode() const { return m_view; }
    const CHistoryList& History() const { return m_history; }
    const S_UNITS& Units() const { return m_pUnits; }
    CGridListCtrl* MeanGrid() const { return m_meanGrid; }
    CGridListCtrl* ComparisonGrid() const { return m_comparisonGrid; }
    CGridListCtrl* SummaryGrid() const { return m_summaryGrid; }
    CLabelCtrl* Caption() const { return m_caption; }
    CIconButton* TransectButton() const { return m_btnTransect; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<const S_HISTORY_RECORD*> Records() const;
    void OnCommand(uint32_t command);
    // Means, then the comparison or the shown transect's summary, as the view is.
    void Refresh();
    void ShowMeans();
    void ShowComparison();
    void ShowTransectSummary(uint32_t index);
    void ShowSummaryUnits();
    void ShowCaption(std::u16string_view text);
    void RebuildMenu();

    PageResources m_resources;
    ui::DialogLayout m_layout;
    CLabelCtrl* m_caption = nullptr;
    CIconButton* m_btnTransect = nullptr;
    CGridListCtrl* m_meanGrid = nullptr;
    CGridListCtrl* m_comparisonGrid = nullptr;
    CGridListCtrl* m_summaryGrid = nullptr;
    S_UNITS m_pUnits{};
    bool m_unitsChanged = false;
    View m_view = View::kComparison;
    uint32_t m_shown = 0;
    CHistoryList m_history;
    com::ComPtr<IADCP_V1> m_codec;
};

// The tab's factory: the page as a child of the tab window, its owner set and its window made.
struct PageContext;
QWidget* MakeHistoryPage(const PageContext& context);

}  // namespace velmora::pages
