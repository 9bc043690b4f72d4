// CMeasurementPage: the Measurement tab of the section-by-section control, where a measurement is
// made station by station. The page hosts the station flow (StationRun) and shows what it says:
// the two status lines, the data-file line, the Start / Next Stn and Stop buttons and the progress
// of the valid pings. Its page commands reach the flow on the threads the page rules say.
#pragma once

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "link/codec/codec_interfaces.h"
#include "pages/station/measurement_page/station_display.h"
#include "pages/station/run/station_run.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "platform/com/comptr.h"
#include "pages/toolkit/tab_control/page_table.h"
#include "pages/toolkit/page/tab_page.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CStatusIndicator;
class QGroupBox;
class QMenu;
class QProgressBar;

namespace velmora::ui {
class BackingStore;
class BackingStoreWidget;
}  // namespace velmora::ui

namespace velmora::pages::station {

// The controls of dialog 5201 that the station flow drives.
enum MeasurementPageControl {
    IDC_MEAS_PROGRESS = 5202,
    IDC_MEAS_STOP = 5203,
    IDC_MEAS_DISPLAY = 5240,
    IDC_MEAS_VELOCITY = 5243,
    IDC_MEAS_CV = 5244,
    IDC_MEAS_DEPTH = 5245,
    IDC_MEAS_PERIOD = 5246,
    IDC_MEAS_FRAME = 5273,
    IDC_MEAS_GRAPH = 5276,
    IDC_MEAS_NEXT = 5309,
    IDC_MEAS_STATUS1 = 5327,
    IDC_MEAS_STATUS2 = 5328,
    IDC_MEAS_DATA_FILE = 5348,
    IDC_MEAS_LAMP = 5329,
};

class CMeasurementPage : public CTabPage, private StationView {
    Q_OBJECT

public:
    explicit CMeasurementPage(QWidget* parent = nullptr, clock::Clock& clock = clock::Default());
    ~CMeasurementPage() override;

    StationRun& Run() { return *m_run; }
    // The images of the lamp and the Display button (before Create).
    void SetResources(const PageResources& resources) { m_resources = resources; }
    void SetOwner(IPageCommand* owner) {
        m_pOwner = owner;
        m_run->SetOwner(owner);
    }

    void OnNextStation() { m_run->OnNextStation(); }
    void OnStop() { m_run->OnStop(); }

    // --- The display (GUI thread) ---
    // The Display button's and the graph's menu commands.
    void OnDisplayCommand(uint32_t command);
    // "Change Settings": the axis dialog for the shown graph.
    void OnChangeSettings();
    // The graph's context menu at a point of the page; false when no menu belongs there.
    bool OnContextMenu(QPoint pagePoint, bool run = true);
    uint32_t DisplayMode() const { return m_displayMode; }
    bool FullScreen() const { return m_fullScreen; }
    S_GRAPH_AXES Axes(bool velocity) const;
    bool AutoScale(bool velocity) const { return velocity ? m_velocityAutoScale : m_dischargeAutoScale; }
    QWidget* GraphWindow() const;
    CIconButton* DisplayButton() const { return m_display; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // StationView: every change goes to the widgets on the GUI thread, posted from any other.
    void ShowStatus(StatusLine line, std::u16string_view text, uint32_t color, bool bold) override;
    void SetStartCaption(std::u16string_view caption) override;
    void EnableButtons(bool start, bool stop) override;
    void SetProgress(int32_t position, int32_t range) override;
    void ShowDataFile(std::u16string_view path) override;
    void SetDisplayMenu(bool station) override;
    void SetIndicator(int32_t row, int32_t column, bool flash) override;
    void Repaint() override;
    Handle32 Window() override;
    void StationAdded(const S_STATION& station) override;
    template <typename Work>
    void OnGuiThread(Work work);

    HRESULT OnUpdatePage(std::span<const uint8_t> message);
    void RegisterCommands();
    // The display's controls, placed on the template.
    void InitDisplay();
    void SetDisplayMode(uint32_t mode);
    void LayoutGraph(bool fromMenu);
    // The graph of the display mode, or in Digits the profile bar (profile: the newest ensemble's
    // cells, else only the empty frame).
    void DrawDisplay(bool profile);
    void DrawStationGraph(bool velocity);
    void DrawProfileBar(bool profile);
    void ShowValueBoxes(bool fromResult);
    void ShowFrameCaptions();
    void SetMenu(bool station);

    std::unique_ptr<StationRun> m_run;
    ui::DialogLayout m_layout;
    CLabelCtrl* m_status[2] = {};
    CLabelCtrl* m_dataFile = nullptr;
    CIconButton* m_next = nullptr;
    ui::LatestPost m_redraw;  // the newest result's drawing, one at a time
    CIconButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
    Handle32 m_window = 0;

    // The display.
    std::optional<PageResources> m_resources;
    std::atomic<uint32_t> m_displayMode{kDisplayDigits};
    bool m_fullScreen = false;
    mutable std::mutex m_axesLock;  // the processing thread widens the discharge graph
    S_GRAPH_AXES m_velocityAxes = InitialVelocityAxes();
    S_GRAPH_AXES m_dischargeAxes = InitialDischargeAxes();
    bool m_velocityAutoScale = true;
    bool m_dischargeAutoScale = true;
    CIconButton* m_display = nullptr;
    QGroupBox* m_frame = nullptr;
    QGroupBox* m_groups[4] = {};
    CLabelCtrl* m_valueBoxes[4] = {};
    CStatusIndicator* m_lamp = nullptr;
    std::shared_ptr<ui::BackingStore> m_store;
    ui::BackingStoreWidget* m_graphWindow = nullptr;
    CGraphCtrl m_graph;
    com::ComPtr<IADCP_V1> m_codec;
};

template <typename Work>
void CMeasurementPage::OnGuiThread(Work work) {
    ui::RunOnGui([page = QPointer<CMeasurementPage>(this), work = std::move(work)] {
        if (page && page->m_next) work(*page);
    });
}

// The control's factory of the Measurement tab (its row in the control's page table).
QWidget* MakeMeasurementPage(const PageContext& context);

}  // namespace velmora::pages::station
