// CDataCollectionPage: the third tab of the moving-boat control, where transects are measured. The
// Transect button starts a transect at one bank and stops it at the other; between the two the page
// shows the averaged water velocity, the discharge, the depth and the distance travelled, or one of
// three graphs, at normal size or over the whole page.
//
// The transect flow (TransectFlow) and the values (TransectValues) hold every decision; the page
// builds the controls of template 6124 and shows what they say. Every page command that touches the
// page runs on the GUI thread (posted from the owner's threads), except "UpdatePage": each result
// goes into the values on the owner's thread, and the page draws the newest, one drawing waiting at
// most; the flow's start thread reaches the page only through posts and message boxes.
//
// The owner constructs the page with its deliverable's resources, sets m_pOwner, creates it in its
// tab view and sets its configuration-current flag (SetConfigurationCurrent). Page commands:
// "SetStatus", "SetFolderPath", "Settings Changed", "PortReconnected", "SetProductVersion",
// "Change Units", "UpdatePage", "SetAveraging", "NumberOfCells", "MaxStreamDepth".
#pragma once

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "link/codec/codec_interfaces.h"
#include "pages/transect/values/transect_values.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/tab_control/page_table.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "platform/ui/application.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CStatusIndicator;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;

namespace velmora::ui {
class TapAndHold;
}

class CDataCollectionPage : public CTabPage,
                            public velmora::pages::IConfigurationCurrentRole,
                            private velmora::pages::TransectFlowView {
    Q_OBJECT

public:
    explicit CDataCollectionPage(velmora::pages::PageResources resources, QWidget* parent = nullptr);
    ~CDataCollectionPage() override;

    // The control's configuration-current flag: 1 at start-up and after a configuration was loaded
    // in the Setup page, 0 after the last one was reloaded at start-up.
    void SetConfigurationCurrent(bool current) override;
    // The control's group of threads, which starts each transect's start thread (and joins it).
    void SetThreads(velmora::pages::CControlThreads* threads) { m_threads = threads; }

    velmora::pages::TransectFlow& Flow() { return *m_flow; }
    velmora::pages::TransectValues& Values() { return m_values; }
    // Waits (serving the GUI thread) for the start thread of the last transect; tests.
    void JoinStart();
    // The graph window and what it shows; tests.
    velmora::ui::BackingStoreWidget* GraphWindow() const { return m_graphWindow; }

    // The menu commands of the Display button and the graph's popup menu.
    void OnMenuCommand(uint32_t command);
    // The graph's popup menu at a point of the page (the tap-and-hold); none in Digits mode or
    // outside the graph window. The menu is returned for a test to read; it runs when shown.
    std::unique_ptr<QMenu> BuildGraphMenu();
    bool OnContextMenu(QPoint pagePoint, bool run = true);

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // --- TransectFlowView (posted to the GUI thread when called from another) ---
    void ShowPanel(const velmora::pages::TransectPanel& panel) override;
    void EnableAbort(bool enabled) override;
    void ShowLamp(int row, int column) override;
    void FlashLamp(uint32_t ms) override;
    void SetProgressRange(uint32_t maximum) override;
    void SetProgress(uint32_t position) override;
    void StepProgress() override;
    void ShowEdgeArrow(bool shown, bool towardsLeft) override;
    void RefreshValues() override;
    void RedrawProfileBar() override;
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
    velmora::pages::EdgeAnswer AskEdgeDistance(const velmora::pages::EdgeQuestion& question) override;
    bool StartThread(std::function<void()> start) override;

    // Runs work on the GUI thread: at once there, posted from any other thread.
    void OnGui(std::function<void(CDataCollectionPage&)> work);
    // The newest panel the flow gave onto the status lines and the Transect button (GUI thread).
    void ApplyPanel();

    // The value boxes or the graph with the newest result of the values.
    void ShowNewestResult();
    void ShowValueBoxes(bool initial);
    void SetGroupCaptions();
    // The shown graph (kinds 1-3) or the profile bar (kind 0; flag: the newest ensemble or only the frame).
    void DrawDisplay(bool profileFlag);
    std::vector<S_DISCHARGE_RESULT> OwnerResults();
    void LayoutGraph(bool fromMenu);
    void OnChangeSettings();

    velmora::pages::PageResources m_resources;
    velmora::pages::TransectValues m_values;
    std::unique_ptr<velmora::pages::TransectFlow> m_flow;
    velmora::ui::DialogLayout m_layout;
    velmora::com::ComPtr<IADCP_V1> m_codec;
    velmora::pages::CGraphCtrl m_graph;
    std::shared_ptr<velmora::ui::BackingStore> m_store;
    bool m_unitsChanged = false;
    bool m_configurationCurrent = true;
    velmora::Handle32 m_handle = 0;

    CIconButton* m_btnTransect = nullptr;
    CIconButton* m_btnAbort = nullptr;
    CIconButton* m_btnDisplay = nullptr;
    CStatusIndicator* m_indicator = nullptr;
    QProgressBar* m_progress = nullptr;
    CLabelCtrl* m_status[2] = {};
    CLabelCtrl* m_valueBoxes[4] = {};
    CLabelCtrl* m_edgeLabels[2] = {};
    QGroupBox* m_groups[4] = {};
    QGroupBox* m_frame = nullptr;
    QLabel* m_edgeArrow = nullptr;
    velmora::ui::BackingStoreWidget* m_graphWindow = nullptr;
    velmora::ui::TapAndHold* m_tapAndHold = nullptr;
    velmora::ui::LatestPost m_redraw;  // the newest result's drawing, one at a time
    std::mutex m_panelLock;            // guards the two panels: the newest given and the one shown
    velmora::pages::TransectPanel m_newestPanel;
    uint64_t m_shownPanel = 0;
    uint32_t m_shownCheckClears = 0;

    velmora::pages::CControlThreads* m_threads = nullptr;
    std::thread m_start;
};

namespace velmora::pages {
// The page's factory for the control's page table (tab "DataCollection", template 6124).
QWidget* MakeDataCollectionPage(const PageContext& context);
}  // namespace velmora::pages
