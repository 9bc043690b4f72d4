// CTestPage: the Test tab of both user-interface controls. It checks the link to the instrument
// before a measurement: a self-test on its own thread (wake-ups, then the pre-deployment tests),
// and test pinging, in which the owner programs the instrument as for a measurement and the page
// shows the live values and the reception state. Mode 0 is the moving-boat build, mode 1 the
// section-by-section build (the second value is the coefficient of variation of the speeds).
//
// The control builds the page with MakeTestPage (its edition is the mode) and hands it the
// instrument port (SetPort). Page commands: "Change Units", "UpdatePage", "PortReconnected",
// "SetStatus".
#pragma once

#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>

#include "link/include/port.h"
#include "pages/toolkit/page/tab_page.h"
#include "pages/toolkit/page/page_table.h"
#include "link/dialogues/self_test.h"
#include "pages/toolkit/test_page/test_flow.h"
#include "pages/toolkit/test_page/test_model.h"
#include "platform/ui/dialog_layout.h"

class CIconButton;
class CLabelCtrl;
class CStatusIndicator;
class QGroupBox;
class QPlainTextEdit;

class CTestPage : public CTabPage, public velmora::pages::IPortPageRole, private velmora::pages::TestPageView {
    Q_OBJECT

public:
    CTestPage(uint32_t mode, velmora::pages::PageResources resources, QWidget* parent = nullptr);
    ~CTestPage() override;

    // Keeps the instrument port with a reference of its own (null: none).
    void SetPort(IPort* port) override;
    // The clock the self-test waits on (the machine's unless a test gives another); it must
    // outlive the page.
    void SetClock(velmora::clock::Clock& clock) { m_clock = &clock; }

    uint32_t Mode() const { return m_model.Mode(); }
    const velmora::pages::TestPageModel& Model() const { return m_model; }
    bool SelfTestRunning() const { return m_flow && m_flow->SelfTestRunning(); }
    // Waits (serving the GUI thread) for a self-test thread that has ended; true when none runs.
    bool JoinSelfTest();

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // --- TestPageView ---
    void ShowStatus(uint32_t line, std::u16string_view text, velmora::pages::TextColour colour) override;
    void ShowIndicator(velmora::pages::IndicatorCell cell) override;
    void FlashIndicator(uint32_t ms) override;
    void ShowMenu(velmora::pages::TestActivity activity) override;
    void ShowDiagnostics(bool shown) override;
    void ClearDiagnostics() override;
    void ShowValues(bool fromUpdate) override;
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
    HRESULT RunBusy(const std::function<HRESULT()>& work) override;
    bool StartSelfTest() override;

    void OnCommand(uint32_t command);
    void AppendDiagnostics(std::string_view bytes);
    void UpdateCaptions();
    void StopSelfTest();

    velmora::pages::PageResources m_resources;
    velmora::pages::TestPageModel m_model;
    std::unique_ptr<velmora::pages::TestPageFlow> m_flow;
    velmora::ui::DialogLayout m_layout;
    velmora::com::ComPtr<IPort> m_port;
    velmora::clock::Clock* m_clock;
    bool m_captionsStale = true;

    CIconButton* m_btnInstrument = nullptr;
    CIconButton* m_btnDisplay = nullptr;
    CStatusIndicator* m_indicator = nullptr;
    CLabelCtrl* m_values[4] = {};
    QGroupBox* m_boxes[4] = {};
    CLabelCtrl* m_status[2] = {};
    QPlainTextEdit* m_diagnostics = nullptr;

    // The self-test's thread and its stop request; the thread posts to the page and never waits.
    std::unique_ptr<std::thread> m_selfTest;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

namespace velmora::pages {
// The Test tab of a control: the page in the context's edition (0 moving-boat, 1 section-by-section),
// created in the tab window with the control as its owner.
QWidget* MakeTestPage(const PageContext& context);
}  // namespace velmora::pages
