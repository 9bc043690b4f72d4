// CSummaryPage: the History tab of the section-by-section control (template 5264). It keeps the
// measurement's completed stations (CHistoryList) and shows the totals, the station table or one
// station's detail; its "Measurement" button's menu switches between them and writes the summary
// file and the export (summary_files.h). What the grids show comes from summary_model.h.
//
// Page commands: "Change Units", "UpdateHistory", "UpdateHistoryWithNewWidthAndDischarge",
// "ClearHistory", "SetFolderPath", "SetFileNamePrefix", "WizardData". The history commands come
// from the Measurement page's processing thread too: they are posted to the GUI thread with a copy
// of their record; "WizardData" is copied on the caller's thread (its record lives for the call).
#pragma once

#include <QPointer>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/codec/codec_interfaces.h"
#include "pages/station/records/wizard_data.h"
#include "pages/station/summary/summary_model.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/page/page_table.h"
#include "pages/toolkit/history_list/history_list.h"
#include "platform/com/comptr.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;

namespace velmora::pages {
class CGridListCtrl;
}

namespace velmora::pages::station {

namespace summary_page {
inline constexpr uint32_t kDialog = 5264;
inline constexpr uint32_t kIdcTitle = 5265;
inline constexpr uint32_t kIdcTotals = 5266;
inline constexpr uint32_t kIdcMeasurement = 5267;
inline constexpr uint32_t kIdcStations = 5268;
inline constexpr uint32_t kIdcDetail = 5269;
}  // namespace summary_page

class CSummaryPage : public CTabPage {
    Q_OBJECT

public:
    explicit CSummaryPage(PageResources resources, QWidget* parent = nullptr);
    ~CSummaryPage() override;

    // --- What the commands and the menu do (GUI thread) ---
    // complete: the measurement is complete (the percent column becomes "% Total Q").
    void AddStation(const S_HISTORY_RECORD& record, bool complete);
    // Station n (1-based, the newest) takes the record's discharges, width and area.
    void UpdateNewest(const S_HISTORY_RECORD& record, int32_t n);
    void ClearHistory();
    void OnSummary();
    void OnShowStation(uint32_t index);
    void OnSaveSummary();
    void OnExportSummary();

    // --- For the tests ---
    int ViewMode() const { return m_viewMode; }
    bool PercentOfTotal() const { return m_percentOfTotal; }
    double RatedQ() const;
    const CHistoryList& History() const { return m_history; }
    CGridListCtrl* TotalsGrid() const { return m_totalsGrid; }
    CGridListCtrl* StationGrid() const { return m_stationGrid; }
    CGridListCtrl* DetailGrid() const { return m_detailGrid; }
    CLabelCtrl* TitleLabel() const { return m_titleLabel; }
    CIconButton* MeasurementButton() const { return m_measurementButton; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<const S_HISTORY_RECORD*> Records() const;
    void OnCommand(uint32_t command);
    void Refresh();
    void ShowTotals();
    void ShowStations();
    void ShowDetail(uint32_t index);
    void ShowDetailUnits();
    void ShowTitle(std::u16string_view text);
    void SetPercentColumn(bool total);
    void RebuildMenu();
    S_WIZARD_DATA Site() const;

    PageResources m_resources;
    ui::DialogLayout m_layout;
    S_UNITS m_units{};
    bool m_unitsChanged = false;
    CIconButton* m_measurementButton = nullptr;
    CLabelCtrl* m_titleLabel = nullptr;
    CGridListCtrl* m_totalsGrid = nullptr;
    CGridListCtrl* m_stationGrid = nullptr;
    CGridListCtrl* m_detailGrid = nullptr;
    uint32_t m_selectedStation = 0;
    CHistoryList m_history;
    int m_viewMode = 0;
    std::u16string m_folderPath, m_fileNamePrefix;
    mutable std::mutex m_siteLock;  // "WizardData" is copied on its caller's thread
    S_WIZARD_DATA m_siteWizardData;
    bool m_percentOfTotal = false;
    com::ComPtr<IADCP_V1> m_codec;
};

// The control's factory of the History tab (its row in the control's page table).
QWidget* MakeSummaryPage(const PageContext& context);

}  // namespace velmora::pages::station
