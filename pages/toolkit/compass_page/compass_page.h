// The compass calibration page, the tab "Compass" of both user-interface controls: the operator
// starts a calibration, turns the instrument until the coverage grid is green, and the new
// calibration goes into the compass sensor. The page shows what its run (CCompassRun) does and
// forwards the operator's taps to it.
//
// What the page needs of its owner: SetPort with the instrument's port once the owner knows it,
// and the command "SetTabStatus" (5 while a calibration runs: lock the other tabs; 0: unlock). The
// port is the page's alone while a calibration runs: the owner's own reading of the line stands
// still meanwhile.
#pragma once

#include <QPointer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "link/include/port.h"
#include "pages/toolkit/compass_page/compass_run.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "pages/toolkit/page/tab_page.h"
#include "platform/clock/clock.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class QRadioButton;

class CCompassPage : public CTabPage, private velmora::pages::ICompassView {
    Q_OBJECT

public:
    // The texts come from `resources` by the moving-boat ids; `clock` takes the pauses of the
    // exchange with the sensor; the calibration files go to `folder`.
    explicit CCompassPage(velmora::pages::PageResources resources,
                          velmora::clock::Clock& clock = velmora::clock::Default(),
                          std::filesystem::path folder = velmora::pages::CCompassFiles::MakeProjectFolder(),
                          QWidget* parent = nullptr);
    // Ends a run that still polls (serving the user-interface thread meanwhile).
    ~CCompassPage() override;

    // Keeps a reference of its own to the instrument port; 1.
    int SetPort(IPort* port);
    // Lock (5) or unlock (0) the owner's other tabs.
    void SetTabStatus(bool lock);

    // A tap on Start/Stop Calibration.
    void OnBnClickedStartCalibration();
    // A tap on "End This Cycle": the run ends the cycle after its current poll. 0.
    int32_t EndCycle();
    // Simple (1) or Advanced (4).
    void SetMode(uint32_t displayMode);
    // Paints the grid from the run's cells.
    void DrawSampleGrid();

    velmora::pages::CCompassRun& Run() { return *m_run; }
    const std::u16string& FolderPath() const { return m_strFolderPath; }
    bool Calibrating() const { return m_bActive; }

protected:
    bool OnInitDialog() override;

private:
    // What the run shows and asks (from the polling thread too).
    void ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) override;
    void RepaintGrid() override;
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
    void WaitCursor(bool show) override;
    void RunEnded() override;

    void OnRunEnded();
    void ShowIdle();
    std::u16string Text(uint32_t id) const { return m_resources.String(id); }
    // Work for the user-interface thread, dropped when the page has gone.
    void PostToPage(std::function<void()> work);

    velmora::pages::PageResources m_resources;
    std::unique_ptr<velmora::pages::CCompassRun> m_run;
    std::u16string m_strFolderPath;
    uint32_t m_displayMode = velmora::pages::kSimpleMode;
    bool m_bActive = false;    // a run's thread is ours (user-interface thread only)
    bool m_bStopping = false;
    uint32_t m_hWnd = 0;  // the page's window handle, for the message boxes of any thread
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bGridPosted{false};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::unique_ptr<velmora::ui::DialogLayout> m_layout;
    CLabelCtrl* m_instructions = nullptr;
    QRadioButton* m_simple = nullptr;
    QRadioButton* m_advanced = nullptr;
    CLabelCtrl* m_values[3] = {};
    CLabelCtrl* m_pitchLabel = nullptr;
    std::shared_ptr<velmora::ui::BackingStore> m_gridStore;
    velmora::ui::BackingStoreWidget* m_grid = nullptr;
    velmora::pages::CGraphCtrl m_graph;
    CIconButton* m_start = nullptr;
    CIconButton* m_endCycle = nullptr;
};
