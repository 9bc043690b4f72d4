/*
 * Runs test pinging and the self-test by sending commands to the owner and showing the outcome
 * through the view. Starting a ping clears the store, programs the instrument inside RunBusy and
 * ends with m_pinging set; StopPinging winds this down and is also the way out of a failed start.
 * The self-test runs on a thread the view starts, and its two answers come back through
 * SelfTestFinished, which keeps them and lets OnSetStatus write them into the set-up document.
 */
#include "pages/toolkit/test_page/test_flow.h"

#include "framework/configxml/config_keys.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

// An answer of the instrument as a key's text. A zero byte (what a line break often leaves in the
// input) is no text, and a document refuses a text that holds one: it is left out.
std::u16string AnswerText(std::string_view bytes) {
    std::u16string text = text::FromLatin1(bytes);
    std::erase(text, u'\0');
    return text;
}

}  // namespace

bool ConfigurationLoaded(IPageCommand* owner) {
    IUnknown* document = nullptr;
    if (!owner || FAILED(owner->GetSetupXMLDoc(&document)) || !document) return false;
    // A document that exists but holds nothing counts as not loaded.
    return !ConfigXml::FromObject(document).IsEmpty();
}

TestPageFlow::TestPageFlow(IPageCommand* owner, const void* sender, TestPageModel& model, TestPageView& view,
                           const PageResources& resources)
    : m_owner(owner), m_sender(sender), m_model(model), m_view(view), m_resources(resources) {}

template <typename Code>
HRESULT TestPageFlow::Send(const CodeCommand<Code>& command, Code code) {
    return SendCode(m_owner, command, code, m_sender);
}

bool TestPageFlow::RequireConfiguration() {
    if (ConfigurationLoaded(m_owner)) return true;
    m_view.Message(Text(test_page::kLoadFirstText), Text(test_page::kNoConfigurationText),
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
}

void TestPageFlow::StartTestPing() {
    using namespace test_page;
    if (!RequireConfiguration()) return;
    m_view.ShowDiagnostics(false);
    m_view.ShowMenu(TestActivity::kPinging);

    Send(kClearMemory);
    // Mode 1 works out its coefficient over the whole list, so speeds of the previous ping would
    // distort the new one.
    if (m_model.Mode() == 1) m_model.ClearSpeeds();
    Send(kResetTransect);
    Send(kSetRunStatus, RunStatus::kWatching);
    Send(kSetTabStatus, TabStatus::kTesting);
    const HRESULT programmed = m_view.RunBusy([this] {
        Send(kInitializeControls);
        // Reception is paused while the instrument is programmed, so that the port's reader takes
        // none of the instrument's answers away from the programming.
        Send(kConfigureSerialPort, PortCode::kPause);
        Send(kEmptyReadBuffer);
        const HRESULT loaded = Send(kLoadCmdsIntoInstrument, 1, 1);
        // Leaving here keeps kStartPing from reaching an instrument that has not taken its
        // commands.
        if (FAILED(loaded)) return loaded;
        Send(kStartPing);
        Send(kConfigureSerialPort, PortCode::kResume);
        return loaded;
    });

    m_dataReceived = false;
    // kPageBusy is a failure code too, so a start refused because the page is covered already also
    // ends in StopPinging. No break is sent then (false).
    if (FAILED(programmed)) {
        StopPinging(false);
        return;
    }
    m_view.ShowStatus(kStatusLine1, Text(kCommunicationsText), TextColour::kNormal);
    m_view.ShowIndicator({16, 1});
    m_view.ShowStatus(kStatusLine2, Text(kPingingText), TextColour::kBlue);
    m_pinging = true;
}

void TestPageFlow::StopPinging(bool byOperator) {
    using namespace test_page;
    // The store is emptied before the break, which waits while the GUI thread serves the operator:
    // a replay started meanwhile on the Playback page keeps its data.
    Send(kClearMemory);
    Send(kSetTabStatus, TabStatus::kAllTabs);
    Send(kSetRunStatus, RunStatus::kStopped);
    // Kept outside the work, which itself returns S_OK: it stays S_OK when no break was sent, so
    // the message appears for a failed break alone.
    HRESULT breakAnswer = S_OK;
    m_view.RunBusy([this, byOperator, &breakAnswer] {
        Send(kConfigureSerialPort, PortCode::kPause);
        if (byOperator) {
            Send(kEmptyReadBuffer);
            breakAnswer = Send(kSendBreak, 0, 1);
        }
        return S_OK;
    });
    if (FAILED(breakAnswer)) {
        m_view.Message(Text(kStopBreakText), Text(kProgrammingErrorText), ui::MB_OK | ui::MB_ICONSTOP);
    }
    Send(kResetTransect);
    if (m_model.Mode() == 1) m_model.ClearSpeeds();

    m_view.ShowStatus(kStatusLine1, Text(kTestCompleteText), TextColour::kNormal);
    // Lit green (row 16) when a result arrived since the start, lit red (row 0) when none did.
    m_view.ShowIndicator({m_dataReceived ? 16 : 0, 0});
    m_view.ShowStatus(kStatusLine2, u"", TextColour::kNormal);
    m_view.ShowMenu(TestActivity::kIdle);
    // The model goes to zero first, because ShowValues reads its texts from there.
    m_model.ShowZero();
    m_view.ShowValues(false);
    m_pinging = false;
}

void TestPageFlow::OnSelfTest(bool portKnown) {
    using namespace test_page;
    if (!RequireConfiguration()) return;
    // The diagnostics come up even when no test can start, for want of a port or because one is
    // running.
    m_view.ShowDiagnostics(true);
    if (!portKnown || m_selfTestRunning) return;
    m_view.ShowStatus(kStatusLine2, Text(kWakingUpText), TextColour::kBlue);
    m_view.ClearDiagnostics();
    Send(kSetTabStatus, TabStatus::kTesting);
    m_selfTestRunning = m_view.StartSelfTest();
    if (!m_selfTestRunning) {
        // The tabs were put into testing for a thread that did not start, so that is taken back.
        Send(kSetTabStatus, TabStatus::kAllTabs);
        return;
    }
    m_view.ShowMenu(TestActivity::kSelfTest);
}

// The answers are stored before OnSetStatus, which writes them to the document, and the running
// flag is dropped so that the next start may join the finished thread.
void TestPageFlow::SelfTestFinished(std::string_view wakeUpAnswer, std::string_view testAnswer) {
    m_wakeUpAnswer = AnswerText(wakeUpAnswer);
    m_testAnswer = AnswerText(testAnswer);
    m_selfTestRunning = false;
    OnSetStatus(WatchdogStatus::kSelfTestEnd);
}

void TestPageFlow::OnSetStatus(uint32_t code) { OnSetStatus(WatchdogStatus(code)); }

void TestPageFlow::OnSetStatus(WatchdogStatus status) {
    const StatusEffect effect = StatusEffectOf(status);
    if (effect.line2Text) m_view.ShowStatus(test_page::kStatusLine2, Text(*effect.line2Text), TextColour::kRed);
    if (effect.cell) m_view.ShowIndicator(*effect.cell);
    if (effect.flash) m_view.FlashIndicator(kFlashMs);
    if (!effect.selfTestEnd) return;

    Send(kSetTabStatus, TabStatus::kAllTabs);
    m_view.ShowMenu(TestActivity::kIdle);
    IUnknown* document = nullptr;
    // Without a document the answers stay in the members only; the tabs and the menu are released
    // already.
    if (!m_owner || FAILED(m_owner->GetSetupXMLDoc(&document)) || !document) return;
    ConfigXml config = ConfigXml::FromObject(document);
    if (config.IsEmpty()) return;
    // The document is saved with the next measurement, not here.
    config.SetText(keys::kSelfTest, keys::kSelfTestInstrument, m_wakeUpAnswer);
    config.SetText(keys::kSelfTest, keys::kPreDeploymentTest, m_testAnswer);
}

void TestPageFlow::OnPortReconnected() {
    // A reconnection while nothing is pinging changes nothing.
    if (m_pinging) StopPinging(false);
}

}  // namespace velmora::pages
