#include "pages/transect/test/test_flow.h"

#include "pages/toolkit/xml/config_xml.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

// Operations of the port behaviour's "ConfigurePort" ("ConfigureSerialPort" size 2).
constexpr uint32_t kResumeReception = 2;
constexpr uint32_t kPauseReception = 3;
// Run statuses of the owner's watchdog.
constexpr uint32_t kWatchReception = 24;
constexpr uint32_t kStopped = 25;
// "SetTabStatus": only Test and Expert usable, or every tab.
constexpr uint32_t kTestTabsOnly = 1;
constexpr uint32_t kAllTabs = 0;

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
    return !ConfigXml::FromObject(document).IsEmpty();
}

TestPageFlow::TestPageFlow(IPageCommand* owner, const void* sender, TestPageModel& model, TestPageView& view,
                           const PageResources& resources)
    : m_owner(owner), m_sender(sender), m_model(model), m_view(view), m_resources(resources) {}

HRESULT TestPageFlow::Send(std::u16string_view name, uint32_t size1, uint32_t size2) {
    return m_owner ? m_owner->Execute(name, size1, 0, size2, 0, m_sender) : E_FAIL;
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

    Send(u"Clear Memory");
    if (m_model.Mode() == 1) m_model.ClearSpeeds();
    Send(u"ResetTransect");
    Send(u"SetStatus", kWatchReception);
    Send(u"SetTabStatus", kTestTabsOnly);
    const HRESULT programmed = m_view.RunBusy([this] {
        Send(u"Initialize Controls");
        // Reception is paused while the instrument is programmed, so that the port's reader takes
        // none of the instrument's answers away from the programming.
        Send(u"ConfigureSerialPort", 0, kPauseReception);
        Send(u"EmptyReadBuffer");
        const HRESULT loaded = Send(u"LoadCmdsIntoInstrument", 1, 1);
        if (FAILED(loaded)) return loaded;
        Send(u"StartPing");
        Send(u"ConfigureSerialPort", 0, kResumeReception);
        return loaded;
    });

    m_dataReceived = false;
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
    Send(u"SetTabStatus", kAllTabs);
    Send(u"SetStatus", kStopped);
    HRESULT breakAnswer = S_OK;
    m_view.RunBusy([this, byOperator, &breakAnswer] {
        Send(u"ConfigureSerialPort", 0, kPauseReception);
        if (byOperator) {
            Send(u"EmptyReadBuffer");
            breakAnswer = Send(u"SendBreak", 0, 1);
        }
        return S_OK;
    });
    if (FAILED(breakAnswer)) {
        m_view.Message(Text(kStopBreakText), Text(kProgrammingErrorText), ui::MB_OK | ui::MB_ICONSTOP);
    }
    Send(u"ResetTransect");
    Send(u"Clear Memory");
    if (m_model.Mode() == 1) m_model.ClearSpeeds();

    m_view.ShowStatus(kStatusLine1, Text(kTestCompleteText), TextColour::kNormal);
    m_view.ShowIndicator({m_dataReceived ? 16 : 0, 0});
    m_view.ShowStatus(kStatusLine2, u"", TextColour::kNormal);
    m_view.ShowMenu(TestActivity::kIdle);
    m_model.ShowZero();
    m_view.ShowValues(false);
    m_pinging = false;
}

void TestPageFlow::OnSelfTest(bool portKnown) {
    using namespace test_page;
    if (!RequireConfiguration()) return;
    m_view.ShowDiagnostics(true);
    if (!portKnown || m_selfTestRunning) return;
    m_view.ShowStatus(kStatusLine2, Text(kWakingUpText), TextColour::kBlue);
    m_view.ClearDiagnostics();
    Send(u"SetTabStatus", kTestTabsOnly);
    m_selfTestRunning = m_view.StartSelfTest();
    if (!m_selfTestRunning) {
        Send(u"SetTabStatus", kAllTabs);
        return;
    }
    m_view.ShowMenu(TestActivity::kSelfTest);
}

void TestPageFlow::SelfTestFinished(std::string_view wakeUpAnswer, std::string_view testAnswer) {
    m_wakeUpAnswer = AnswerText(wakeUpAnswer);
    m_testAnswer = AnswerText(testAnswer);
    m_selfTestRunning = false;
    OnSetStatus(21);
}

void TestPageFlow::OnSetStatus(uint32_t code) {
    const StatusEffect effect = StatusEffectOf(code);
    if (effect.line2Text) m_view.ShowStatus(test_page::kStatusLine2, Text(*effect.line2Text), TextColour::kRed);
    if (effect.cell) m_view.ShowIndicator(*effect.cell);
    if (effect.flash) m_view.FlashIndicator(kFlashMs);
    if (!effect.selfTestEnd) return;

    Send(u"SetTabStatus", kAllTabs);
    m_view.ShowMenu(TestActivity::kIdle);
    IUnknown* document = nullptr;
    if (!m_owner || FAILED(m_owner->GetSetupXMLDoc(&document)) || !document) return;
    ConfigXml config = ConfigXml::FromObject(document);
    if (config.IsEmpty()) return;
    // The document is saved with the next measurement, not here.
    config.SetText(u"SelfTest", u"Instrument", m_wakeUpAnswer);
    config.SetText(u"SelfTest", u"PreDeploymentTest", m_testAnswer);
}

void TestPageFlow::OnPortReconnected() {
    if (m_pinging) StopPinging(false);
}

}  // namespace velmora::pages
