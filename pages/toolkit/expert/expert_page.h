// CExpertPage: the Expert tab. For the newest ensemble, or during playback for the ensemble the
// ruler points at, it shows a table of time, temperature and bottom-track values, or one of four
// profiles against depth (beam correlation, echo intensity, water velocity, discharge per cell).
// It decodes the raw ensemble with a codec of its own and takes the per-cell discharges from the
// result.
//
// Every page command that reaches the page on another thread is posted to the GUI thread with its
// data copied, so the kept ensemble is only ever used there. Edition 0 is the moving-boat build,
// edition 1 the section-by-section build (its full-screen graph and its box do not change with the
// user's language).
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <span>

#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/page/page_table.h"
#include "pages/toolkit/expert/ensemble_decoder.h"
#include "pages/toolkit/expert/expert_model.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CScrollBarWnd;
class QGroupBox;
class QMenu;

namespace velmora::pages {
class CHeaderListCtrl;
}

class CExpertPage : public CTabPage {
    Q_OBJECT

public:
    static constexpr int kChineseLanguage = 4;  // the primary language id the layout allows for

    explicit CExpertPage(velmora::pages::PageResources resources, uint32_t edition = 0, QWidget* parent = nullptr);
    ~CExpertPage() override;

    const velmora::pages::ExpertModel& Model() const { return m_model; }
    // The primary language of the user's locale, as the layout allows for it (taken at the start).
    void SetLanguageId(int id);
    bool FullScreen() const { return m_fullScreen; }
    bool PlaybackControlsShown() const { return m_playbackControls; }
    // A command of the page's menus (WM_COMMAND).
    void OnCommand(uint32_t command);
    // What the graph window shows now.
    QImage GraphImage() const { return m_store->Snapshot(); }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    HRESULT OnUpdatePage(std::span<const uint8_t> first, std::span<const uint8_t> second);
    void SetDisplayMode(velmora::pages::ExpertDisplayMode mode);
    void ShowRulerEnsemble(uint32_t position);
    void OnHScroll(int code, int thumb);
    void OnContextMenu(QPoint point);
    void OnChangeSettings();
    void ToggleFullScreen();
    void LayoutGraph();
    void LayoutPlaybackControls(bool shown);
    void ShowTable();
    void SizeTableColumns();
    void DrawGraph();
    void DrawBottomTrackState(QPainter& dc, const velmora::pages::GraphLayout& layout);

    velmora::pages::PageResources m_resources;
    uint32_t m_edition;
    velmora::pages::ExpertModel m_model;
    std::unique_ptr<velmora::pages::EnsembleDecoder> m_decoder;
    velmora::ui::DialogLayout m_layout;
    velmora::pages::CGraphCtrl m_graph;
    std::shared_ptr<velmora::ui::BackingStore> m_store;
    int m_languageId = 9;
    bool m_fullScreen = false;
    bool m_playbackControls = false;

    QGroupBox* m_box = nullptr;
    velmora::pages::CHeaderListCtrl* m_table = nullptr;
    velmora::ui::BackingStoreWidget* m_graphWindow = nullptr;
    CIconButton* m_btnDisplay = nullptr;
    CScrollBarWnd* m_scrollEnsemble = nullptr;
    CLabelCtrl* m_lblEnsemble = nullptr;
    CLabelCtrl* m_lblTitle = nullptr;
    std::unique_ptr<QMenu> m_graphMenu;
};

namespace velmora::pages {
// The Expert tab of a control: the page in the context's edition, created in the tab window with
// the control as its owner.
QWidget* MakeExpertPage(const PageContext& context);
}  // namespace velmora::pages
