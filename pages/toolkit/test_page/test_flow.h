// What the Test page does with its owner and the operator: test pinging started and stopped, the
// self-test begun and ended, and the "SetStatus" codes shown. The page's widget is reached
// through TestPageView, so the same flow runs headless in the tests with a recording view.
//
// Every call here is made on the GUI thread. The owner commands that talk to the instrument (they
// take seconds) run inside the view's RunBusy, which covers the page while the GUI thread goes on
// serving its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/test_page/test_model.h"

namespace velmora::pages {

// What RunBusy answers when the page is covered already (the system's E_PENDING).
inline constexpr HRESULT kPageBusy = static_cast<HRESULT>(0x8000000Au);

class TestPageView {
public:
    virtual ~TestPageView() = default;
    // Status line kStatusLine1 or kStatusLine2.
    virtual void ShowStatus(uint32_t line, std::u16string_view text, TextColour colour) = 0;
    virtual void ShowIndicator(IndicatorCell cell) = 0;
    virtual void FlashIndicator(uint32_t ms) = 0;
    virtual void ShowMenu(TestActivity activity) = 0;
    // The diagnostics edit box shown and enabled, or hidden and disabled.
    virtual void ShowDiagnostics(bool shown) = 0;
    virtual void ClearDiagnostics() = 0;
    // The four value labels from the model (fromUpdate as TestPageModel::ValueTexts).
    virtual void ShowValues(bool fromUpdate) = 0;
    virtual int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) = 0;
    // Runs work off the GUI thread with the page covered and the wait cursor shown; returns what
    // the work returned, or kPageBusy without running it while the page is covered already.
    virtual HRESULT RunBusy(const std::function<HRESULT()>& work) = 0;
    // Starts the self-test thread; false when it could not be started.
    virtual bool StartSelfTest() = 0;
};

// Whether the owner's set-up document holds a loaded configuration (none without an owner).
bool ConfigurationLoaded(IPageCommand* owner);

class TestPageFlow {
public:
    // The page's sender identity is passed to every owner command. Without an owner every command
    // fails.
    TestPageFlow(IPageCommand* owner, const void* sender, TestPageModel& model, TestPageView& view,
                 const PageResources& resources);

    // Menu "Start Pinging": programs the instrument for a test ping and starts it.
    void StartTestPing();
    // Menu "Stop Pinging" (byOperator), a failed start or a reconnection of the instrument.
    void StopPinging(bool byOperator);
    // Menu "Self-Test": starts the self-test thread when the port is known and none runs.
    void OnSelfTest(bool portKnown);
    // The self-test thread's last words, delivered on the GUI thread: the answers it kept, as the
    // instrument sent them.
    void SelfTestFinished(std::string_view wakeUpAnswer, std::string_view testAnswer);
    // A "SetStatus" code from the owner.
    void OnSetStatus(WatchdogStatus status);
    void OnSetStatus(uint32_t code);
    // "PortReconnected".
    void OnPortReconnected();

    bool Pinging() const { return m_pinging; }
    bool SelfTestRunning() const { return m_selfTestRunning; }
    bool DataReceived() const { return m_dataReceived; }
    void SetDataReceived(bool received) { m_dataReceived = received; }
    const std::u16string& WakeUpAnswer() const { return m_wakeUpAnswer; }
    const std::u16string& TestAnswer() const { return m_testAnswer; }

private:
    template <typename Payload>
    HRESULT Send(const PageCommand<Payload>& command, uint32_t size1 = 0, uint32_t size2 = 0) {
        return m_owner ? m_owner->Execute(command, size1, 0, size2, 0, m_sender) : E_FAIL;
    }
    template <typename Code>
    HRESULT Send(const CodeCommand<Code>& command, Code code);
    bool RequireConfiguration();
    std::u16string Text(uint32_t id) const { return m_resources.String(id); }

    IPageCommand* m_owner;
    const void* m_sender;
    TestPageModel& m_model;
    TestPageView& m_view;
    const PageResources& m_resources;
    bool m_pinging = false;
    bool m_selfTestRunning = false;
    bool m_dataReceived = false;
    std::u16string m_wakeUpAnswer;
    std::u16string m_testAnswer;
};

}  // namespace velmora::pages
