// CPlaybackPage: the Playback tab of both user-interface controls. The operator picks a recorded
// raw data file ("File" > "Load..."), the owner replays it through the playback port, and the page
// shows the recomputed results one by one (the ruler picks which): as numbers, as a graph of mean
// velocity or discharge over distance, or as the boat's ship track (moving-boat build only).
//
// The page is a thin widget over CPlaybackModel, which decides everything; the page builds the
// controls of dialog 6141, forwards taps, menus and page commands to the model, shows the model's
// texts and draws the model's graph pictures through the graph control. Page commands that the
// owner sends from another thread are posted to the GUI thread with their data copied, so the
// model only ever runs on the GUI thread. What the model asks to show is shown at the next paint
// (posted), as a window's invalidation is.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>

#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/playback/playback_model.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CScrollBarWnd;
class QGroupBox;
class QMenu;

class CPlaybackPage : public CTabPage, private velmora::pages::IPlaybackView {
    Q_OBJECT

public:
    // stationMode: the section-by-section build (no ship track; the replay gives stations).
    CPlaybackPage(bool stationMode, velmora::pages::PageResources resources, QWidget* parent = nullptr);
    ~CPlaybackPage() override;

    // The model the page shows (its state, for the owner's tests and the page's own).
    velmora::pages::CPlaybackModel& Model() { return m_model; }
    const velmora::pages::CPlaybackModel& Model() const { return m_model; }
    // A command of the page's menus (WM_COMMAND): Load..., the display modes, Change Settings,
    // Full Screen.
    void OnCommand(uint32_t command);
    // Runs what the next paint would: the ruler's result, the ship track's widening, the captions
    // in the current units, the labels' texts, the graph window's place and picture.
    void Refresh();
    // What the graph window shows now.
    QImage GraphImage() const { return m_store->Snapshot(); }
    QWidget* GraphWindow() const { return m_graphWindow; }
    bool FullScreen() const { return m_model.m_bFullScreen; }
    // The tap-and-hold popup as it would open at a point of the graph window (no popup in Digits
    // mode or outside the graph): its items' texts, without showing it.
    QMenu* GraphPopup(QPoint at);

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- What the model needs of its widget ---
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type, bool overPage) override;
    std::optional<std::u16string> ChooseFile(std::u16string_view title, std::u16string_view filter,
                                             std::u16string_view folder) override;
    bool EditAxes(velmora::pages::AxisDialogFields& fields) override;
    void RunBusy(const std::function<void()>& work) override;
    void RunBusy(const std::function<void()>& work, const std::function<std::u16string()>& status,
                 const std::function<void()>& cancel) override;
    void SetWaitCursor(bool on) override;
    void Update(bool erase) override;

    // The model speaks to the owner the page was given.
    velmora::pages::CPlaybackModel& Owned();
    void OnContextMenu(QPoint at);
    void OnHScroll(int code, int thumb);
    void ShowTexts();
    void PlaceGraph();
    void DrawGraph();

    velmora::pages::PageResources m_resources;
    velmora::pages::CPlaybackModel m_model;
    velmora::ui::DialogLayout m_layout;
    velmora::pages::CGraphCtrl m_graph;
    std::shared_ptr<velmora::ui::BackingStore> m_store;
    bool m_refreshPosted = false;
    bool m_refreshing = false;
    int m_waitCursor = 0;

    CIconButton* m_btnDisplay = nullptr;
    CIconButton* m_btnFile = nullptr;
    QGroupBox* m_frame = nullptr;  // 6273: where the graph goes when not full screen
    QGroupBox* m_hGroupBoxes[5] = {};
    CLabelCtrl* m_lblVelocity = nullptr;
    CLabelCtrl* m_lblDischarge = nullptr;
    CLabelCtrl* m_lblDepth = nullptr;
    CLabelCtrl* m_lblDistance = nullptr;
    CLabelCtrl* m_lblLeftEdge = nullptr;
    CLabelCtrl* m_lblRightEdge = nullptr;
    CLabelCtrl* m_lblFile = nullptr;
    CLabelCtrl* m_lblEnsemble = nullptr;
    CScrollBarWnd* m_scrollEnsemble = nullptr;
    velmora::ui::BackingStoreWidget* m_graphWindow = nullptr;
    std::unique_ptr<QMenu> m_hGraphMenu;
};
