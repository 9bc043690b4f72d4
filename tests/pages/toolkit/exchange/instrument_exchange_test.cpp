// The instrument command exchange against the instrument simulator on a pseudo-terminal, through
// the real serial driver. The exchange runs on a fake clock: a wait for input waits a little for
// real and then moves the clock on, so that ten seconds of silence take a fraction of a second.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/include/port.h"
#include "link/serial/serial_port.h"
#include "pages/toolkit/exchange/instrument_exchange.h"
#include "framework/configxml/config_keys.h"
#include "platform/serial/ports.h"
#include "platform/ui/message_box.h"
#include "platform/xml/xml.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::pages {
namespace {

using simulator::PtySimulator;

// What the control gives the exchange: the document, the notes, the compass-use flag.
struct FakeHost final : IExchangeHost {
    XmlDocument doc = xml::Document::Create();
    std::vector<std::u16string> notes;
    bool useCompass = true;
    int pingsStarted = 0;

    ConfigXml SetupDocument() override { return ConfigXml(doc); }
    Handle32 OwnerWindow() override { return 0; }
    void AddNote(std::u16string_view text) override { notes.emplace_back(text); }
    bool UseCompass() override { return useCompass; }
    void PingStarted() override { ++pingsStarted; }
};

std::shared_ptr<ui::ResourceModule> ExchangeTexts() {
    static const auto module = [] {
        auto m = ui::ResourceModule::Register(u"ExchangeTest");
        AddExchangeResources(*m);
        return m;
    }();
    return module;
}

// A measurement configuration with its three command lists and transect 4.
std::u16string Configuration(std::u16string_view fixed, std::u16string_view commands) {
    return u"<Configuration><Recording><Current_Transect_Number>4</Current_Transect_Number></Recording>"
           u"<Fixed_Commands>" + std::u16string(fixed) + u"</Fixed_Commands><Wizard_Commands><WS25/></Wizard_Commands>"
           u"<Commands>" + std::u16string(commands) + u"</Commands></Configuration>";
}

struct Line : ::testing::Test {
    test::TestRoot root{false};
    clock::FakeClock clock;
    std::unique_ptr<PtySimulator> sim;
    com::ComPtr<link::CSerialPort> driver = com::MakeObject<link::CSerialPort>();
    FakeHost host;
    std::unique_ptr<CInstrumentExchange> exchange;
    bool hasCompass = true;

    void Start(simulator::InstrumentOptions options = {}) {
        std::string error;
        sim = PtySimulator::Start(std::move(options), {}, nullptr, &error, clock);
        if (!sim) GTEST_SKIP() << "no pseudo-terminal: " << error;
        ASSERT_TRUE(serial::MapPort(7, sim->DevicePath()));
        S_SERIAL_PORT_CONFIG config{7, 115200, 0, 8, 0, 0, 0};
        ASSERT_TRUE(SUCCEEDED(driver->Open(sizeof config, reinterpret_cast<BYTE*>(&config), 0)));
        exchange = std::make_unique<CInstrumentExchange>(host, PageResources(ExchangeTexts(), {}), clock);
        exchange->Line().SetPort(com::ComPtr<IPort>(driver.Get()));
        exchange->Line().SetInputWait([this](IPort&, uint32_t ms) {
            // Up to 100 ms for real; nothing came: a second (or what is left) passes.
            if (driver->WaitForData(100) != S_OK) clock.Advance(std::min<uint32_t>(ms, 1000));
        });
        exchange->SetCompassQuery([this](IPort*) { return hasCompass; });
    }
    void TearDown() override {
        if (driver) driver->Close();
    }
    void Load(std::u16string_view configuration) { ASSERT_TRUE(host.doc->Load(std::u16string(configuration))); }
    std::u16string Commands() const {
        std::u16string names;
        for (const auto& name : ConfigXml(host.doc).KeyNames(keys::kCommands)) names += name + u",";
        return names;
    }
};

// "TS" with the fake clock's time (2000-01-01 00:00:xx): only its first letters are compared.
std::vector<std::string> WithoutClock(std::vector<std::string> sent) {
    for (auto& command : sent)
        if (command.starts_with("TS") && command != "TS?") command = "TS<now>";
    return sent;
}

TEST_F(Line, ProgrammingScenarios) {
    struct Case {
        const char* what;
        std::u16string fixed, commands;
        std::vector<std::string> refused;
        bool compass, useCompass;
        HRESULT result;
        std::vector<std::string> sent;      // what the instrument took, in order
        std::u16string system;              // Recording/Coordinate_System
        std::u16string commandsAfter;       // the Commands list afterwards
        std::vector<std::u16string> boxes;  // texts of the message boxes
        std::vector<std::u16string> notes;
    };
    const std::u16string refusedTransect =
        u"A programming command was not acknowledged by the instrument.\nTransect 4 is aborting.\n"
        u"Recommend verifying communications with the instrument.";
    const Case cases[] = {
        {"everything taken, compass used: Earth and the EZ digits 3 to 5 set to 1", u"<CR1/><TS/>",
         u"<WM12/><CS/><CB2/><CSX/><EZ1111101/>", {}, true, true, S_OK,
         {"CR1", "TS<now>", "TS?", "WS25", "WM12", "EZ1111101", "EZ?", "EZ1111101"}, u"Earth",
         u"WM12,CS,CB2,CSX,EZ1111101,", {}, {}},
        {"compass not used: Ship and the digits set to 0", u"", u"<WM12/>", {}, true, false, S_OK,
         {"WS25", "WM12", "EZ?", "EZ1100001"}, u"Ship", u"WM12,EZ1100001,", {}, {}},
        {"no compass: Instrument and no EZ sent", u"", u"<WM12/>", {}, false, true, S_OK, {"WS25", "WM12"},
         u"Instrument", u"WM12,", {}, {}},
        {"WM8 refused in Commands: WP1 in its place, the list keeps WM8", u"", u"<WM8/><WP6/>", {"WM8"}, false, true,
         S_OK, {"WS25", "WM8", "WM8", "WM8", "WP1", "WP6"}, u"Instrument", u"WM8,WP6,", {}, {}},
        {"WM8 refused in Fixed_Commands: the run stops", u"<WM8/>", u"<WP6/>", {"WM8"}, false, true, E_FAIL,
         {"WM8", "WM8", "WM8"}, u"<missing>", u"WP6,", {refusedTransect},
         {u"A programming command was not acknowledged by the instrument.\nTransect 4 is aborting."}},
    };
    Start();
    if (!sim) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Configuration(c.fixed, c.commands));
        sim = nullptr;  // a fresh instrument for each case (the refusals and the commands it took)
        driver->Close();
        simulator::InstrumentOptions options;
        options.refused = c.refused;
        std::string error;
        sim = PtySimulator::Start(options, {}, nullptr, &error, clock);
        ASSERT_TRUE(sim) << error;
        ASSERT_TRUE(serial::MapPort(7, sim->DevicePath()));
        S_SERIAL_PORT_CONFIG config{7, 115200, 0, 8, 0, 0, 0};
        ASSERT_TRUE(SUCCEEDED(driver->Open(sizeof config, reinterpret_cast<BYTE*>(&config), 0)));
        hasCompass = c.compass;
        host.useCompass = c.useCompass;
        host.notes.clear();

        ui::ScriptedMessageBoxes boxes;
        EXPECT_EQ(exchange->LoadCmdsIntoInstrument(false, true), c.result);
        // The last command may go without a wait for its prompt: the instrument takes it a moment later.
        PtySimulator::WaitFor([&] { return sim->Commands().size() >= c.sent.size(); }, 2000);
        EXPECT_EQ(WithoutClock(sim->Commands()), c.sent);
        EXPECT_EQ(ConfigXml(host.doc).Text(keys::kRecording, keys::kCoordinateSystem).value_or(u"<missing>"), c.system);
        EXPECT_EQ(Commands(), c.commandsAfter);
        std::vector<std::u16string> texts;
        for (const auto& box : boxes.Seen()) texts.push_back(box.text);
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(host.notes, c.notes);
    }
}

// An instrument that does not answer the break: Cancel stops programming with a note, OK goes on
// with a note (and here stops at the first command, which the silent instrument does not take).
TEST_F(Line, ABreakThatIsNotAcknowledgedAsksOkOrCancel) {
    Start();
    if (!sim) return;
    Load(Configuration(u"<CR1/>", u""));
    sim->SetSilent(true);
    struct Case {
        bool testPing;
        int answer;
        std::vector<std::u16string> notes;
    };
    const Case cases[] = {
        {false, ui::IDCANCEL, {u"Transect 4 aborted due to inability to program instrument."}},
        {false, ui::IDOK,
         {u"Operator ignored no acknowledgement to Break command during instrument programming for transect 4. "
          u"Transect 4 dataset may be corrupt or require renumbering.",
          u"A programming command was not acknowledged by the instrument.\nTransect 4 is aborting."}},
        {true, ui::IDOK,
         {u"Operator ignored no acknowledgement to Break command during instrument programming for test ping.",
          u"A programming command was not acknowledged by the instrument.\nTest Ping is aborting."}},
    };
    for (const Case& c : cases) {
        host.notes.clear();
        ui::ScriptedMessageBoxes boxes{c.answer};
        EXPECT_EQ(exchange->LoadCmdsIntoInstrument(c.testPing, true), E_FAIL);
        EXPECT_EQ(host.notes, c.notes);
        const auto seen = boxes.Seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].caption, u"Instrument Programming Error");
        EXPECT_EQ(seen[0].defaultAnswer, ui::IDCANCEL);
        EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Stop);
    }
    // Without waiting for prompts nothing stops and nothing is asked.
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(exchange->LoadCmdsIntoInstrument(false, false), S_OK);
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(Line, AClockOffByAMinuteFailsItsEntry) {
    simulator::InstrumentOptions options;
    options.clockSkewMs = 60'000;
    Start(options);
    if (!sim) return;
    SYSTEMTIME start{};
    start.wYear = 2009, start.wMonth = 5, start.wDay = 3, start.wHour = 10, start.wMinute = 20, start.wSecond = 5;
    ASSERT_TRUE(clock.SetLocalTime(start));
    Load(Configuration(u"<TS/>", u""));
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(exchange->LoadCmdsIntoInstrument(false, true), E_FAIL);
    // Three tries with the one time stamp, taken once, each checked.
    std::vector<std::string> stamps;
    for (const auto& command : sim->Commands())
        if (command.starts_with("TS")) stamps.push_back(command);
    ASSERT_EQ(stamps.size(), 6u);
    EXPECT_TRUE(stamps[0].starts_with("TS0905031020")) << stamps[0];
    EXPECT_EQ(stamps, (std::vector<std::string>{stamps[0], "TS?", stamps[0], "TS?", stamps[0], "TS?"}));
    ASSERT_EQ(boxes.Seen().size(), 1u);
}

// A '>' left in the line is not taken for the answer of the next command.
TEST_F(Line, AStalePromptDoesNotAcknowledgeTheNextCommand) {
    simulator::InstrumentOptions options;
    options.refused = {"WM8"};
    Start(options);
    if (!sim) return;
    sim->Send(">");
    ASSERT_EQ(driver->WaitForData(2000), S_OK);
    EXPECT_EQ(exchange->Line().SendCommand(std::string_view("WM8\r"), true, kCommandTimeoutMs, false), E_FAIL);
    EXPECT_EQ(exchange->Line().SendCommand(std::string_view("WP1\r"), true, kCommandTimeoutMs, false), S_OK);
}

TEST_F(Line, BreakClockSensorSourceAndPinging) {
    Start();
    if (!sim) return;
    EXPECT_EQ(exchange->Line().SendBreak(true), S_OK);
    EXPECT_EQ(exchange->Line().VerifyClock(clock.LocalTime()), S_OK);
    EXPECT_EQ(exchange->Line().GetSensorSource(), u"1111101");
    EXPECT_EQ(exchange->StartPing(), S_OK);
    EXPECT_TRUE(PtySimulator::WaitFor([&] { return sim->Pinging(); }, 5000));
    EXPECT_EQ(host.pingsStarted, 1);

    // Without a port every operation fails at once.
    exchange->Line().SetPort(nullptr);
    EXPECT_EQ(exchange->Line().SendBreak(true), E_FAIL);
    EXPECT_EQ(exchange->Line().EmptyReadBuffer(0), E_FAIL);
    EXPECT_EQ(exchange->Line().GetSensorSource(), u"");
}

// Whether the instrument pings follows what it was told: "CS" starts it, a break ends it (the
// transect's stop sends one without waiting for the prompt, the test ping's stop with).
TEST_F(Line, ThePingingStateFollowsTheStartAndTheBreak) {
    Start();
    if (!sim) return;
    EXPECT_FALSE(exchange->Line().Pinging());
    for (const bool waitPrompt : {false, true}) {
        ASSERT_EQ(exchange->StartPing(), S_OK);
        EXPECT_TRUE(PtySimulator::WaitFor([&] { return sim->Pinging(); }, 5000));
        EXPECT_TRUE(exchange->Line().Pinging());
        exchange->Line().SendBreak(waitPrompt);
        EXPECT_TRUE(PtySimulator::WaitFor([&] { return !sim->Pinging(); }, 5000));
        EXPECT_FALSE(exchange->Line().Pinging()) << waitPrompt;
    }
    // A start that reaches no instrument starts nothing.
    exchange->Line().SetPort(nullptr);
    EXPECT_EQ(exchange->StartPing(), E_FAIL);
    EXPECT_FALSE(exchange->Line().Pinging());
}

// The sensor source is the text of the answer's own line: a " --" that comes only on the next line,
// in the same read, does not make the line break and what follows it part of the source (which
// would be sent back to the instrument as a command).
TEST_F(Line, TheSensorSourceIsReadFromItsOwnLine) {
    simulator::InstrumentOptions options;
    options.sensorSource = "1111101\r\n --";
    Start(options);
    if (!sim) return;
    EXPECT_EQ(exchange->Line().GetSensorSource(), u"");
}

TEST_F(Line, ThePS0AnswerIsWrittenToTheSerialNumbersFile) {
    simulator::InstrumentOptions options;
    options.serialNumber = 4711;
    Start(options);
    if (!sim) return;
    const auto folder = root.path() / "Program Files" / "Quellin Instruments";
    std::filesystem::create_directories(folder);
    ui::ScriptedMessageBoxes boxes;
    exchange->CapturePS0();
    std::ifstream in(folder / "KV_SN4711.txt", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find("Instrument S/N:  4711"), std::string::npos);
    EXPECT_EQ(bytes.str().find('>'), std::string::npos);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text,
              u"The PS0 message has been sucessfully written to \\Program Files\\Quellin Instruments\\KV_SN4711.txt.");

    // A silent instrument: the break is reported.
    sim->SetSilent(true);
    ui::ScriptedMessageBoxes silent;
    exchange->CapturePS0();
    ASSERT_EQ(silent.Seen().size(), 1u);
    EXPECT_EQ(silent.Seen()[0].text,
              u"CapturePS0 to File FAILED!!\nBreak command was not acknowledged by the instrument.");
}

TEST(PS0Reply, TheSerialNumberBeforeFrequency) {
    struct Case {
        std::string_view reply;
        uint32_t serial;
    };
    const Case cases[] = {
        {"PS0\r\n    Instrument S/N:  12345\r\n       Frequency:  614400 HZ\r\n", 12345},
        {"  987 Frequency", 987},      // no ':': read from the start
        {"S/N: 12345\r\n", 0},        // no "Frequency" after it
        {"S/N: x12 Frequency", 0},    // no digits
        {"S/N: 99999999999 Frequency", 0},  // too large a number
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialNumberOfPS0(c.reply), c.serial) << c.reply;
}

}  // namespace
}  // namespace velmora::pages
