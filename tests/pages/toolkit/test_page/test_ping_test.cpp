// A test ping from the Test page against the instrument simulator on a pseudo-terminal: the page's
// commands reach an owner that talks to the instrument through the control's command exchange, so
// what the instrument hears follows what the page asks, and reception is paused while the
// instrument is programmed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/exchange/instrument_exchange.h"
#include "pages/toolkit/test_page/test_page.h"
#include "platform/com/com.h"
#include "platform/serial/ports.h"
#include "platform/xml/document_object.h"
#include "platform/xml/xml.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::pages {
namespace {

using namespace test_page;

// Runs a test ping from the page's menu down to the simulated instrument. The page sends its
// commands to InstrumentOwner, which logs each one and passes the instrument commands to a
// CInstrumentExchange on a serial port mapped to the simulator's pseudo-terminal. The test then
// compares both ends: the calls the owner logged and the commands the simulator heard. The port
// has to be mapped before it is opened, and handed to the exchange's line before pinging is
// started.
constexpr int kComPort = 8;
// Sent as the second size of ConfigureSerialPort. The owner treats this value as a pause and any
// other as reception running.
constexpr uint32_t kPauseReception = 3;
constexpr uint32_t kResumeReception = 2;

// The control's side of the commands a test ping sends: the instrument commands go through the
// command exchange on the simulator's line; the port behaviour's reception is a flag.
class InstrumentOwner final : public IPageCommand, private IExchangeHost {
public:
    explicit InstrumentOwner(PageResources resources) : m_exchange(*this, std::move(resources)) {
        // Three command lists, each with its own entries, so that the test can tell from what the
        // simulator hears in which order the lists were sent.
        m_document->Load(
            u"<Configuration><Recording><Filename_Prefix>R</Filename_Prefix></Recording>"
            u"<Fixed_Commands><CR1/><CF11110/></Fixed_Commands><Wizard_Commands><WS25/></Wizard_Commands>"
            u"<Commands><WN20/><BP1/><CS/></Commands></Configuration>");
    }
    CInstrumentExchange& Exchange() { return m_exchange; }

    struct Call {
        std::u16string name;
        uint32_t size1, size2;
        // Taken before the call takes effect: the call that pauses reception is logged with true,
        // and the one that resumes it with false.
        bool receiving;  // whether the port behaviour was reading the line when the call came
        bool operator==(const Call&) const = default;
    };
    // Returns a copy made under the lock, so the caller can compare it while further calls are
    // logged.
    std::vector<Call> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return 0; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue, uint32_t size2, PageValue,
                    const void*) override {
        {
            // The lock covers only the log and the flag. It is released before the exchange talks
            // to the instrument, so Calls() or a nested Execute isn't blocked for the length of
            // that conversation.
            std::lock_guard lock(m_mutex);
            m_calls.push_back({std::u16string(name), size1, size2, m_receiving});
            if (name == u"ConfigureSerialPort") m_receiving = size2 != kPauseReception;
        }
        // The two sizes carry flags here, not byte counts. The result of the exchange goes back to
        // the page, so a failure on the line reaches it as it would from the real control.
        if (name == u"LoadCmdsIntoInstrument") return m_exchange.LoadCmdsIntoInstrument(size1 != 0, size2 != 0);
        if (name == u"SendBreak") return m_exchange.Line().SendBreak(size2 != 0);
        if (name == u"EmptyReadBuffer") return m_exchange.Line().EmptyReadBuffer(0);
        if (name == u"StartPing") return m_exchange.StartPing();
        // Commands without an instrument side, such as SetStatus or ResetTransect, are only logged
        // and succeed.
        return S_OK;
    }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = m_object.Get();
        return S_OK;
    }
    // This owner keeps no messages, so the three message queries clear their outputs and fail.
    HRESULT GetMessageCount(uint32_t* count) override {
        *count = 0;
        return E_FAIL;
    }
    HRESULT GetLastMessage(uint32_t* timeStamp) override {
        *timeStamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) override {
        *size = 0;
        *data = nullptr;
        return E_FAIL;
    }

private:
    // Wraps the same document that GetSetupXMLDoc hands out as an object, so the page and the
    // exchange work from one configuration.
    ConfigXml SetupDocument() override { return ConfigXml(m_document); }
    Handle32 OwnerWindow() override { return 0; }
    void AddNote(std::u16string_view) override {}
    bool UseCompass() override { return true; }
    void PingStarted() override {}

    // The order of these members matters: m_object is made from m_document, and m_exchange gets a
    // host whose SetupDocument needs the document.
    std::shared_ptr<xml::Document> m_document = xml::Document::Create();
    com::ComPtr<IXmlDocument> m_object = xml::MakeDocumentObject(m_document);
    CInstrumentExchange m_exchange;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    // Starts as true because the start sequence expects the port behaviour to be reading until the
    // page pauses it.
    bool m_receiving = true;
};

TEST(TestPingOnTheSimulator, StartAndStopSendTheirSequencesWithReceptionPausedWhileProgramming) {
    velmora::test::TestRoot root;  // the port driver is created by its ProgID
    test::TestPageTexts texts;
    // The modules' texts are added before the exchange and the page are built from them.
    AddControlsResources(*texts.module);
    AddExchangeResources(*texts.module);
    auto simulator = simulator::PtySimulator::Start({}, {.pingIntervalMs = 200}, nullptr);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(serial::MapPort(kComPort, simulator->DevicePath()));
    com::ComPtr<IPort> port;
    ASSERT_EQ(com::CreateInstance(kSerialPortProgId, &port), S_OK);
    S_SERIAL_PORT_CONFIG record{};
    record.m_dwPort = kComPort;
    record.m_dwBaudRate = 115200;
    record.m_ucDataBits = 8;
    ASSERT_EQ(port->Open(sizeof record, reinterpret_cast<BYTE*>(&record), 0), S_OK);

    InstrumentOwner owner(texts.resources);
    owner.Exchange().Line().SetPort(port);
    QWidget tabView;
    PageContext context{&owner, &tabView, &texts.resources, 6149, kDialog, 0, nullptr};
    std::unique_ptr<QWidget> widget(MakeTestPage(context));
    auto* page = dynamic_cast<CTestPage*>(widget.get());
    ASSERT_TRUE(page);
    tabView.show();
    auto* instrument = ui::FindControl<CIconButton>(page, kInstrumentButton);
    // Stands in for the operator. Any message box would be recorded in Seen(), and the test
    // expects none for the start or the stop.
    ui::ScriptedMessageBoxes boxes;

    instrument->m_hMenuNotify(kStartPinging);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(page, kStatusLine2)->m_item.m_strText, u"Test Pinging in progress...");
    // The start travels over the line to the simulator, so its pinging is awaited for up to five
    // seconds rather than checked at once.
    EXPECT_TRUE(simulator::PtySimulator::WaitFor([&] { return simulator->Pinging(); }, 5000));
    // Whole calls are compared in order, so an extra, missing or moved command fails. Emptying the
    // buffer, programming and starting must all fall between the pause and the resume.
    const std::vector<InstrumentOwner::Call> start = {
        {u"Clear Memory", 0, 0, true},
        {u"ResetTransect", 0, 0, true},
        {u"SetStatus", 24, 0, true},
        {u"SetTabStatus", 1, 0, true},
        {u"Initialize Controls", 0, 0, true},
        {u"ConfigureSerialPort", 0, kPauseReception, true},
        {u"EmptyReadBuffer", 0, 0, false},
        {u"LoadCmdsIntoInstrument", 1, 1, false},  // programmed while nobody else reads the line
        {u"StartPing", 0, 0, false},
        {u"ConfigureSerialPort", 0, kResumeReception, false},
    };
    EXPECT_EQ(owner.Calls(), start);
    // The instrument heard the wake-up, the three lists in order (the start of pinging left for
    // last), then the start.
    const std::vector<std::string> heard = simulator->Commands();
    // CR1 and CF11110 are the fixed commands, WS25 the wizard's, and WN20, BP1 and CS the last
    // list.
    const std::vector<std::string> programmed = {"CR1", "CF11110", "WS25", "WN20", "BP1", "CS"};
    // Keeps the last six commands, since the wake-up may have left others before them: of eight
    // heard, the first two are dropped. The min keeps the start of the range valid when fewer than
    // six were heard.
    std::vector<std::string> tail(heard.end() - std::min(heard.size(), programmed.size()), heard.end());
    EXPECT_EQ(tail, programmed);

    instrument->m_hMenuNotify(kStopPinging);
    EXPECT_TRUE(boxes.Seen().empty()) << "the stop's break was acknowledged";
    // Checked without waiting, unlike the start, because the break has been acknowledged by now.
    EXPECT_FALSE(simulator->Pinging());
    const auto calls = owner.Calls();
    // The first ten calls belong to the start, so the stop is compared from the eleventh on.
    const std::vector<InstrumentOwner::Call> stop(calls.begin() + static_cast<long>(start.size()), calls.end());
    // The tabs are freed before the break is sent, and reception stays paused to the end of this
    // sequence, which is why ResetTransect is logged with false.
    EXPECT_EQ(stop, (std::vector<InstrumentOwner::Call>{
                        {u"Clear Memory", 0, 0, true},
                        {u"SetTabStatus", 0, 0, true},
                        {u"SetStatus", 25, 0, true},
                        {u"ConfigureSerialPort", 0, kPauseReception, true},
                        {u"EmptyReadBuffer", 0, 0, false},
                        {u"SendBreak", 0, 1, false},
                        {u"ResetTransect", 0, 0, false},
                    }));
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(page, kStatusLine1)->m_item.m_strText, u"Communications Test Complete");
    // Destroys the page while the owner and the tab view its context points to still exist.
    widget.reset();
}

}  // namespace
}  // namespace velmora::pages
