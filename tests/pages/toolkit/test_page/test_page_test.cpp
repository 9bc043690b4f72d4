// The Test page as the operator sees it: the self-test against the instrument simulator on a
// pseudo-terminal (the answers in the diagnostics box and in the set-up document, a silent
// instrument that ends the test with its message), the Instrument menu of each activity, live values
// of a test ping, and screenshots of the page.
#include "pages/toolkit/test_page/test_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

#include "framework/store/message.h"
#include "link/include/port.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/serial/ports.h"
#include "platform/ui/commands.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/recording_owner.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::pages {
namespace {

using namespace test_page;

constexpr int kComPort = 6;
constexpr char16_t kLoaded[] = u"<Configuration><Recording><Filename_Prefix>R</Filename_Prefix></Recording>"
                               u"</Configuration>";

std::string Utf8(const QString& text) { return text.toStdString(); }

// The serial port driver on a device file, open at 115200 baud.
com::ComPtr<IPort> OpenPort(const std::filesystem::path& device) {
    if (!serial::MapPort(kComPort, device)) return {};
    com::ComPtr<IPort> port;
    if (com::CreateInstance(kSerialPortProgId, &port) != S_OK) return {};
    S_SERIAL_PORT_CONFIG record{};
    record.m_dwPort = kComPort;
    record.m_dwBaudRate = 115200;
    record.m_ucDataBits = 8;
    if (port->Open(sizeof record, reinterpret_cast<BYTE*>(&record), 0) != S_OK) return {};
    return port;
}

// The machine's clock, which runs `first` at its first sleep: the self-test's pause before its first
// wake-up, after the break has emptied the line.
class FirstSleepClock final : public clock::Clock {
public:
    explicit FirstSleepClock(std::function<void()> first) : m_first(std::move(first)) {}
    uint32_t TickCount() override { return m_real.TickCount(); }
    SYSTEMTIME LocalTime() override { return m_real.LocalTime(); }
    void Sleep(uint32_t ms) override {
        if (auto first = std::exchange(m_first, nullptr)) first();
        m_real.Sleep(ms);
    }

private:
    clock::RealClock m_real;
    std::function<void()> m_first;
};

struct TestPageWidget : ::testing::Test {
    velmora::test::TestRoot root;  // the port driver is created by its ProgID
    test::TestPageTexts texts;
    test::RecordingOwner owner;
    QWidget tabView;
    std::unique_ptr<CTestPage> page;

    void SetUp() override {
        AddControlsResources(*texts.module);
        owner.LoadDocument(kLoaded);
        Build(0);
    }
    void TearDown() override { page.reset(); }

    void Build(uint32_t mode) {
        page = std::make_unique<CTestPage>(mode, texts.resources);
        page->m_pOwner = &owner;
        ASSERT_TRUE(page->Create(&tabView));
        tabView.show();
        page->show();
        tabView.resize(480, 640);
        page->resize(480, 640);
        QCoreApplication::processEvents();
    }
    void Choose(uint32_t command) { Instrument()->m_hMenuNotify(command); }
    CIconButton* Instrument() { return ui::FindControl<CIconButton>(page.get(), kInstrumentButton); }
    QPlainTextEdit* Diagnostics() { return ui::FindControl<QPlainTextEdit>(page.get(), kDiagnostics); }
    std::u16string Line(uint32_t id) { return ui::FindControl<CLabelCtrl>(page.get(), id)->m_item.m_strText; }
    std::u16string Value(int i) { return ui::FindControl<CLabelCtrl>(page.get(), kValueLabels[i])->m_item.m_strText; }
    // The Instrument menu's two items: text and whether each is enabled.
    std::vector<std::pair<std::string, bool>> Menu() {
        std::vector<std::pair<std::string, bool>> items;
        QMenu* popup = Instrument()->m_hMenu ? ui::SubMenuAt(Instrument()->m_hMenu.get(), 0) : nullptr;
        if (!popup) popup = Instrument()->m_hMenu.get();
        if (popup)
            for (QAction* a : popup->actions()) items.emplace_back(Utf8(a->text()), a->isEnabled());
        return items;
    }
    bool WaitForSelfTestEnd(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return ui::PumpEventsUntil([&] { return !page->SelfTestRunning(); }, limit) && page->JoinSelfTest();
    }
    std::optional<std::u16string> Key(std::u16string_view key) {
        return ConfigXml(owner.Document()).Text(u"SelfTest", key);
    }
    void SaveShot(const char* name) {
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
            page->grab().toImage().save(QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name)));
    }
};

TEST_F(TestPageWidget, TheSelfTestWakesTheSimulatorRunsItsTestsAndKeepsBothAnswers) {
    auto simulator = simulator::PtySimulator::Start({}, {}, nullptr);
    ASSERT_TRUE(simulator);
    auto port = OpenPort(simulator->DevicePath());
    ASSERT_TRUE(port);
    // An old prompt waiting in the line: it comes before any read has found the line empty, so it
    // is no answer to the wake-up and is kept as text.
    FirstSleepClock clock([&] { simulator->Send(">"); });
    page->SetClock(clock);
    page->SetPort(port.Get());

    Choose(kSelfTest);
    EXPECT_TRUE(page->SelfTestRunning());
    EXPECT_EQ(Menu(), (std::vector<std::pair<std::string, bool>>{{"Self-Test", false}, {"Start Pinging", false}}));
    EXPECT_TRUE(Diagnostics()->isVisible());
    ASSERT_TRUE(WaitForSelfTestEnd());

    EXPECT_EQ(Line(kStatusLine2), u"Self-Test Done");
    EXPECT_EQ(Line(kStatusLine1), u"Communications (Good)");
    EXPECT_EQ(Menu(), (std::vector<std::pair<std::string, bool>>{{"Self-Test", true}, {"Start Pinging", true}}));
    const auto wakeUp = Key(u"Instrument");
    const auto tests = Key(u"PreDeploymentTest");
    ASSERT_TRUE(wakeUp && tests);
    // The old prompt came first, before any empty read: kept as text. (Whether the first wake-up's
    // prompt counts depends on whether the line was found empty before it; a busy machine may need
    // the second wake-up.)
    EXPECT_TRUE(wakeUp->starts_with(u">")) << text::ToUtf8(*wakeUp);
    EXPECT_NE(wakeUp->find(u"\r\nVelmora ADCP simulator\r\nFirmware 51.38\r\n"), std::u16string::npos);
    EXPECT_FALSE(wakeUp->ends_with(u">"));  // the prompt that counted is left out
    EXPECT_TRUE(tests->starts_with(u"PA\r\nPRE-DEPLOYMENT TESTS")) << text::ToUtf8(*tests);
    EXPECT_NE(tests->find(u"SENSOR TESTS .........................PASS"), std::u16string::npos);
    EXPECT_EQ(tests->find(u'>'), std::u16string::npos);
    const auto commands = simulator->Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "PA"), commands.end());

    // Every byte went to the diagnostics box, prompts too, and the box shows its end.
    const std::string shown = Utf8(Diagnostics()->toPlainText());
    EXPECT_NE(shown.find("Velmora ADCP simulator"), std::string::npos);
    EXPECT_NE(shown.find("PRE-DEPLOYMENT TESTS\nCPU TESTS"), std::string::npos);  // one break a line
    EXPECT_GE(std::count(shown.begin(), shown.end(), '>'), 3);
    const QScrollBar* bar = Diagnostics()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    SaveShot("test-page-self-test.png");

    // The tabs were locked for the test and freed at its end.
    std::vector<uint32_t> tabStatus;
    for (const auto& call : owner.Calls())
        if (call.name == u"SetTabStatus") tabStatus.push_back(call.size1);
    EXPECT_EQ(tabStatus, (std::vector<uint32_t>{1, 0}));
}

TEST_F(TestPageWidget, ASilentInstrumentEndsTheSelfTestWithItsMessage) {
    // A line with nobody on the other end; the pauses before the wake-ups pass on a fake clock.
    std::string error;
    auto line = serial::PseudoTerminal::Create(&error);
    ASSERT_TRUE(line) << error;
    auto port = OpenPort(line->SlavePath());
    ASSERT_TRUE(port);
    clock::FakeClock clock;
    page->SetClock(clock);
    page->SetPort(port.Get());

    Choose(kSelfTest);
    ASSERT_TRUE(WaitForSelfTestEnd());
    EXPECT_EQ(Line(kStatusLine2), u"Error in communication");
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(page.get(), kStatusLine2)->m_item.GetTextColor(), ui::MakeColorRef(255, 0, 0));
    EXPECT_EQ(Line(kStatusLine1), u"Communications");
    EXPECT_EQ(Menu(), (std::vector<std::pair<std::string, bool>>{{"Self-Test", true}, {"Start Pinging", true}}));
    EXPECT_EQ(Key(u"Instrument"), u"");
    EXPECT_EQ(Key(u"PreDeploymentTest"), u"");
}

TEST_F(TestPageWidget, WithoutAConfigurationNothingStartsAndTheOperatorIsTold) {
    owner.LoadDocument(u"");
    ui::ScriptedMessageBoxes boxes{ui::IDOK};
    Choose(kSelfTest);
    Choose(kStartPinging);
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"No Configuration File Loaded");
    EXPECT_FALSE(page->SelfTestRunning());
    EXPECT_TRUE(owner.Calls().empty());
}

TEST_F(TestPageWidget, ATestPingShowsLiveValuesAndEndsOnZeros) {
    Choose(kStartPinging);
    EXPECT_EQ(Line(kStatusLine2), u"Test Pinging in progress...");
    EXPECT_EQ(Menu(), (std::vector<std::pair<std::string, bool>>{{"Self-Test", false}, {"Stop Pinging", true}}));

    // Results arrive on the ensemble thread; the page posts them to its own.
    const S_UNITS english = test::EnglishUnits();
    detail::PageCommandByName::Execute(*page, u"Change Units", sizeof english, PageData(&english), 0, 0, nullptr);
    const auto result = test::ResultMessage({.meanSpeed = 0.5, .depth = 2.0, .boatSpeed = 1.25, .goodBins = 1});
    std::thread ensembles([&] {
        CMessage message;
        message.m_pData = const_cast<uint8_t*>(result.data());
        message.m_ulSize = static_cast<uint32_t>(result.size());
        detail::PageCommandByName::Execute(*page, u"UpdatePage", 20, PageData(&message), 20, 0, nullptr);
        detail::PageCommandByName::Execute(*page, u"SetStatus", 20, 0, 0, 0, nullptr);
    });
    ASSERT_TRUE(ui::test::JoinPumping(ensembles));
    QCoreApplication::processEvents();
    page->repaint();
    EXPECT_EQ(Value(0), u"1.640 ");  // 0.5 m/s in ft/s
    EXPECT_EQ(Value(1), u"4.101 ");
    EXPECT_EQ(Value(2), u"6.562 ");
    EXPECT_EQ(Value(3), u"1 ");
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(page.get(), kValueLabels[3])->m_item.GetTextColor(),
              ui::MakeColorRef(255, 0, 0));  // fewer than two good bins
    EXPECT_EQ(Utf8(ui::FindControl<QGroupBox>(page.get(), kGroupBoxes[0])->title()), "Avg Vel [ft/s]");
    SaveShot("test-page-pinging.png");

    ui::ScriptedMessageBoxes boxes;
    Choose(kStopPinging);
    EXPECT_TRUE(boxes.Seen().empty());  // the break was acknowledged
    EXPECT_EQ(Line(kStatusLine1), u"Communications Test Complete");
    EXPECT_EQ(Value(0), u"0.000 ");
    EXPECT_EQ(Menu(), (std::vector<std::pair<std::string, bool>>{{"Self-Test", true}, {"Start Pinging", true}}));
}

TEST_F(TestPageWidget, TheSectionBySectionBuildShowsTheCoefficientOfVariation) {
    Build(1);
    Choose(kStartPinging);
    for (double speed : {0.4, 0.6}) {
        const auto result = test::ResultMessage({.meanSpeed = speed});
        CMessage message;
        message.m_pData = const_cast<uint8_t*>(result.data());
        message.m_ulSize = static_cast<uint32_t>(result.size());
        detail::PageCommandByName::Execute(*page, u"UpdatePage", 20, PageData(&message), 20, 0, nullptr);
    }
    EXPECT_EQ(Value(1), u"28.28 %");  // 100 x 0.1414 / 0.5
    page->repaint();
    EXPECT_EQ(Utf8(ui::FindControl<QGroupBox>(page.get(), kGroupBoxes[1])->title()), "Bottom Spd [%]");
}

}  // namespace
}  // namespace velmora::pages
