// Link recovery: the descriptions file, the machine's port list, reopening a serial driver (only a
// successful Open counts), the listed ports tried with one test byte, the port-number dialog and
// broadcast 5005 after every recovery.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/dialogs.h"
#include "app/link_recovery.h"
#include "app/strings.h"
#include "link/serial/serial_port.h"
#include "platform/serial/ports.h"
#include "platform/serial/pty.h"
#include "platform/ui/message_box.h"
#include "tests/app/fakes.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

#include <QLineEdit>

namespace velmora::app {
namespace {

// Runs the recovery of a serial link through RecoveryServices, whose lambdas stand in for message
// boxes, the port listing, the number question and the broadcast, counting calls and replaying
// prepared answers. The Recovery fixture pairs them with a scripted driver and compares the exact
// list of ports opened, where 0 is the reopen with stored settings. LineRig pairs them with the
// real driver on a pseudo-terminal or the simulator, so the test byte can be read at the far end.
// The reading of descriptions, the port names and the number dialog are checked on their own.
void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Expected at the front of every result, which is why the counts below are written as 2 plus the
// file's lines.
std::vector<std::u16string> Builtins() { return {u"Bluetooth COM Port", u"Bluetooth Serial Port"}; }

TEST(PortDescriptions, BuiltInTextsThenTheFileLinesTrimmedWithoutEmptyOnes) {
    test::TempDir dir;
    // A missing file is no error: the built-in texts stand alone.
    EXPECT_EQ(ReadPortDescriptions(dir.path() / "missing.TXT").texts, Builtins());

    // Covers an empty line, blanks on both sides, a carriage return before the line feed, and a
    // last line without a line feed.
    WriteFile(dir.path() / "d.TXT", "Generic BT Port\n\n   My Serial  \r\nLast");
    const auto read = ReadPortDescriptions(dir.path() / "d.TXT");
    auto expected = Builtins();
    expected.insert(expected.end(), {u"Generic BT Port", u"My Serial", u"Last"});
    EXPECT_EQ(read.texts, expected);
    EXPECT_FALSE(read.tooBig);
}

TEST(PortDescriptions, AFileOfExactlyTheLimitIsReadWholeAndALongerOneOnlyToItsLastFullLine) {
    test::TempDir dir;
    // 99 lines of nine characters and a line feed, then a last line of ten characters: 1000 bytes.
    std::string exact;
    // "Port 1000" to "Port 1098": ten bytes each with the line feed, 990 in all, so the ten of
    // "LastPort99" end exactly at 1000.
    for (int i = 0; i < 99; ++i) exact += "Port " + std::to_string(1000 + i) + "\n";
    exact += "LastPort99";
    // Ties the sample to the constant: if the limit changes, the test stops here and not at a
    // puzzling count below.
    ASSERT_EQ(exact.size(), kDescriptionsFileLimit);
    WriteFile(dir.path() / "exact.TXT", exact);
    const auto whole = ReadPortDescriptions(dir.path() / "exact.TXT");
    // The limit itself still fits; only a file beyond it is too big.
    EXPECT_FALSE(whole.tooBig);
    ASSERT_EQ(whole.texts.size(), 2u + 100u);
    EXPECT_EQ(whole.texts.back(), u"LastPort99");

    // The X is byte 1001, so the limit falls inside "LastPort99X". That line is dropped whole,
    // since a shortened text would be a description nobody wrote.
    WriteFile(dir.path() / "long.TXT", exact + "X\nMore\n");
    const auto cut = ReadPortDescriptions(dir.path() / "long.TXT");
    EXPECT_TRUE(cut.tooBig);
    ASSERT_EQ(cut.texts.size(), 2u + 99u);  // "LastPort99X" was cut by the limit
    EXPECT_EQ(cut.texts.back(), u"Port 1098");
}

TEST(PortDescriptions, APipeInTheFilesPlaceIsNotWaitedOn) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "BluetoothDescriptions.TXT").c_str(), 0600), 0);  // nobody writes to it
    // An ordinary open of a pipe for reading blocks until a writer comes, so a reader that does
    // not check the file's kind would hang here. The pipe counts as no file at all.
    const auto read = ReadPortDescriptions(dir.path() / "BluetoothDescriptions.TXT");
    EXPECT_EQ(read.texts, Builtins());
    EXPECT_FALSE(read.tooBig);
}

TEST(PortItems, TheNumberLiesBetweenComAndTheColon) {
    struct Case {
        std::u16string_view name;
        int number;
    };
    // 0 means that no number was found. Capitals, digits and the colon are all required, but text
    // may stand before COM: "XCOM4:" gives 4.
    for (const Case& c : {Case{u"COM6:", 6}, Case{u"COM17:", 17}, Case{u"com6:", 0}, Case{u"COM:", 0},
                          Case{u"COMx:", 0}, Case{u"COM6", 0}, Case{u"XCOM4:", 4}}) {
        EXPECT_EQ(PortNumberOfItem(c.name), c.number) << text::ToUtf8(c.name);
    }
}

TEST(PortItems, TheMachinesUsbAndBluetoothPortsWithTheirFriendlyNames) {
    test::TestRoot root(false);
    test::TempDir machine;
    for (auto name : {"rfcomm0", "ttyUSB1", "ttyS0", "tty0"})
        std::filesystem::create_directories(machine.path() / "sys" / "class" / "tty" / name);
    const auto items = EnumerateComPorts(machine.path());
    // ttyS0 and tty0 are listed by the machine but yield no item.
    ASSERT_EQ(items.size(), 2u);
    // USB devices count from 0 and their ports from 1, so ttyUSB1 is COM2; rfcomm0 is COM17 in the
    // same default map.
    EXPECT_EQ(items[0].deviceName, u"COM2:");
    EXPECT_NE(items[0].friendlyName.find(u"USB Serial Port"), std::u16string::npos);
    EXPECT_EQ(items[1].deviceName, u"COM17:");
    EXPECT_NE(items[1].friendlyName.find(u"Bluetooth Serial Port"), std::u16string::npos);
}

// --- recovery with a scripted driver -------------------------------------------------------

struct Recovery : ::testing::Test {
    test::TestRoot root{false};  // the default port map: COM3 is /dev/ttyUSB2, COM5 /dev/ttyUSB4
    test::TempDir dir;
    com::ComPtr<test::FakePort> port = com::MakeObject<test::FakePort>();
    std::vector<PortItem> listed;
    int listings = 0;
    std::vector<std::pair<std::u16string, std::u16string>> boxes;
    // Used from the front, one for each box shown; once they run out, each box is answered with
    // OK.
    std::vector<int> answers;
    // What the operator enters when asked for a port; empty stands for Cancel.
    std::optional<int> typed;
    int asked = 0;
    int broadcasts = 0;
    RecoveryServices services;

    Recovery() {
        services.messageBox = [this](std::u16string_view text, std::u16string_view caption, uint32_t) {
            boxes.emplace_back(text, caption);
            if (answers.empty()) return ui::IDOK;
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        // The count lets a test prove that the machine's ports were not looked up at all.
        services.listPorts = [this] {
            ++listings;
            return listed;
        };
        // The file does not exist until a test writes it, so by default only the built-in
        // descriptions apply.
        services.descriptionsFile = dir.path() / "BluetoothDescriptions.TXT";
        services.askPortNumber = [this] {
            ++asked;
            return typed;
        };
        services.broadcastReconnected = [this] { ++broadcasts; };
    }
};

TEST_F(Recovery, AReopenThatSucceedsNeedsNothingElseAndSaysWhichPortIsOpen) {
    EXPECT_TRUE(RecoverSerialPort(port.Get(), services));
    // The reopen passes no record, which the scripted driver notes as port 0; its settings, and so
    // the port named in the message, stay at COM3.
    EXPECT_EQ(port->openedPorts, std::vector<uint32_t>{0});
    EXPECT_EQ(listings, 0);
    const decltype(boxes) told = {{u"The instrument's port COM3: (/dev/ttyUSB2) is open.", u"Re-Connect Bluetooth"}};
    EXPECT_EQ(boxes, told);
    EXPECT_EQ(broadcasts, 1);
}

TEST_F(Recovery, TheOpenPortIsTheOneThatTookTheByte) {
    // Only the reopen fails. The script is then used up, so COM17 opens and takes the byte, and
    // the message names it in place of the stored COM3.
    port->openResults = {E_FAIL};
    listed = {{u"COM17:", u"Bluetooth Serial Port rfcomm0"}};
    EXPECT_TRUE(RecoverSerialPort(port.Get(), services));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, u"The instrument's port COM17: (/dev/rfcomm0) is open.");
}

TEST_F(Recovery, OnlySuccessCountsAsAnOpenPort) {
    // A failure other than E_FAIL is a failure all the same, and so is a success code that is
    // not S_OK: the listed ports are tried next.
    for (HRESULT first : {E_ACCESSDENIED, E_INVALIDARG, S_FALSE, E_FAIL}) {
        // The driver is shared by the four rounds, so the list is cleared to judge each one alone.
        port->openedPorts.clear();
        port->openResults = {first};
        listed = {{u"COM17:", u"Bluetooth Serial Port rfcomm0"}};
        EXPECT_TRUE(RecoverSerialPort(port.Get(), services));
        EXPECT_EQ(port->openedPorts, (std::vector<uint32_t>{0, 17})) << std::hex << first;
    }
    // One for each of the four rounds.
    EXPECT_EQ(broadcasts, 4);
}

TEST_F(Recovery, TheFirstListedPortWithAKnownDescriptionThatTakesTheByteWins) {
    WriteFile(services.descriptionsFile, "Generic BT Port\n");
    listed = {{u"COM1:", u"USB Serial Port ttyUSB0"},          // not a known description
              {u"COM6:", u"Bluetooth Serial Port rfcomm5"},    // cannot be opened
              {u"COM7:", u"A Generic BT Port here"},           // the file's description
              {u"COM8:", u"Bluetooth COM Port"}};

    // Ports that open but do not take the byte are no link: the operator is asked at last.
    port->writeResult = 0;
    // The two failures go to the reopen and to COM6. COM1 uses none of them, as its description is
    // unknown and it is never opened; COM7 and COM8 then open.
    port->openResults = {E_FAIL, E_FAIL};
    EXPECT_FALSE(RecoverSerialPort(port.Get(), services));
    EXPECT_EQ(port->openedPorts, (std::vector<uint32_t>{0, 6, 7, 8}));
    // COM7 and COM8 were each sent one zero byte; COM6 never opened, so nothing was written to it.
    ASSERT_EQ(port->written.size(), 2u);
    EXPECT_EQ(port->written[0], std::vector<BYTE>{0});
    EXPECT_EQ(asked, 1);

    port->openedPorts.clear();
    port->written.clear();
    port->writeResult = 1;
    port->openResults = {E_FAIL, E_FAIL};
    // The same failures as before, but now COM7 takes the byte, so COM8 is not opened and the
    // operator is not asked.
    EXPECT_TRUE(RecoverSerialPort(port.Get(), services));
    EXPECT_EQ(port->openedPorts, (std::vector<uint32_t>{0, 6, 7}));
    EXPECT_EQ(port->written.size(), 1u);
    // Still the single question from the first round.
    EXPECT_EQ(asked, 1);
    // Each try hands the driver a full record, so the stored baud rate has to be carried over into
    // it.
    EXPECT_EQ(uint32_t{port->config.m_dwBaudRate}, 9600u);  // only the port number changes
    EXPECT_EQ(broadcasts, 2);
}

TEST_F(Recovery, TheOperatorsNumberIsTriedLastAndAFailureIsReported) {
    // One failure for the reopen and one for the typed COM5; nothing is listed, so no port is
    // tried between them.
    port->openResults = {E_FAIL, E_FAIL};
    typed = 5;
    EXPECT_FALSE(RecoverSerialPort(port.Get(), services));
    EXPECT_EQ(port->openedPorts, (std::vector<uint32_t>{0, 5}));
    // The failed reopen is not reported by itself; only the end of the whole attempt is.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, u"BlueTooth Communications Failed!!\nCheck BlueTooth Settings.\n\n"
                              u"COM5: (/dev/ttyUSB4) could not be opened.");
    EXPECT_EQ(boxes[0].second, u"Serial Communications Error");
    EXPECT_EQ(broadcasts, 1);

    // Cancel: the driver stays closed, nothing is said, 5005 all the same.
    boxes.clear();
    port->openedPorts.clear();
    port->openResults = {E_FAIL};
    // With no number typed there is no further port to try, hence the single Open expected below.
    typed.reset();
    EXPECT_FALSE(RecoverSerialPort(port.Get(), services));
    EXPECT_EQ(port->openedPorts, std::vector<uint32_t>{0});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(broadcasts, 2);
}

TEST_F(Recovery, ADescriptionsFileOverTheLimitIsReportedAndItsFirstPartUsed) {
    std::string big;
    while (big.size() < 1200) big += "Some Port Name\n";
    // 80 lines of 15 bytes make 1200, which is 200 over the limit.
    WriteFile(services.descriptionsFile, big);
    port->openResults = {E_FAIL};
    typed.reset();
    RecoverSerialPort(port.Get(), services);
    // The size report is the only box, because leaving the number question by Cancel adds none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].first.find(u"is too big to read in all the descriptions!"), std::u16string::npos);
    EXPECT_NE(boxes[0].first.find(u"BluetoothDescriptions.TXT"), std::u16string::npos);
    EXPECT_EQ(boxes[0].second, u"Error");
}

TEST_F(Recovery, ReConnectAsksFirstAndRecoversEverySerialPortOfTheDeviceManager) {
    auto log = std::make_shared<test::CallLog>();
    auto app = com::MakeObject<test::FakeAppManager>(log);
    app->devices = com::MakeObject<test::FakeDeviceManager>();
    auto filePort = com::MakeObject<test::FakePort>();
    filePort->name = u"File Port";
    // Wraps a driver in a port behaviour and returns it as IBehavior. The reference taken by
    // QueryInterface keeps the behaviour alive after the local one is gone, and the behaviour in
    // turn holds the driver.
    auto behaviourOf = [](const com::ComPtr<test::FakePort>& p) {
        com::ComPtr<IBehavior> b;
        auto object = com::MakeObject<test::FakePortBehaviour>(com::ComPtr<IPort>(p.Get()));
        object->QueryInterface(IID_IBehavior, b.PutVoid());
        return b;
    };
    // The serial port behaviour serves two tasks, so it is listed twice.
    const auto serialBehaviour = behaviourOf(port);
    // The two scripted drivers differ only in their names, so the name is what has to keep the
    // file port out.
    app->devices->ports = {behaviourOf(filePort), serialBehaviour, serialBehaviour};

    // Answers the question that comes before any work: after No, no port is touched and nothing is
    // broadcast.
    answers = {ui::IDNO};
    ReconnectPort(app.Get(), services);
    EXPECT_TRUE(port->openedPorts.empty());
    EXPECT_EQ(broadcasts, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, u"Do you really want to establish a new link?");
    EXPECT_EQ(boxes[0].second, u"Re-Connect Bluetooth");

    answers = {ui::IDYES};
    ReconnectPort(app.Get(), services);
    EXPECT_EQ(app->devices->lastTypeFilter, u"PORT");
    EXPECT_TRUE(filePort->openedPorts.empty());
    // A single reopen although the behaviour is listed twice: a second pass would add another 0
    // here and another broadcast.
    EXPECT_EQ(port->openedPorts, std::vector<uint32_t>{0});
    EXPECT_EQ(broadcasts, 1);

    // No device manager: nothing after the question, and nothing broadcast.
    app->devices.Reset();
    answers = {ui::IDYES};
    ReconnectPort(app.Get(), services);
    // Unchanged from the round before, even though the question was answered with Yes.
    EXPECT_EQ(broadcasts, 1);
}

// --- the real serial driver on a line ------------------------------------------------------

// A machine whose listing shows one Bluetooth link, rfcomm0, reached as COM5 and leading to
// `device`; the real serial driver set to COM3, which leads nowhere, so its reopen fails first.
struct LineRig {
    test::TempDir machine;
    com::ComPtr<link::CSerialPort> driver = com::MakeObject<link::CSerialPort>();
    int broadcasts = 0;
    RecoveryServices services;

    explicit LineRig(const std::filesystem::path& device) {
        // The listing looks for devices under sys/class/tty below the given root, so an empty
        // directory is enough to make rfcomm0 appear.
        std::filesystem::create_directories(machine.path() / "sys" / "class" / "tty" / "rfcomm0");
        std::filesystem::create_directories(machine.path() / "dev");
        std::filesystem::create_symlink(device, machine.path() / "dev" / "rfcomm0");
        // Replaces the default map, in which COM5 is a USB device, so that a try of COM5 leads
        // through the link to the given device.
        EXPECT_TRUE(serial::MapPort(5, machine.path() / "dev" / "rfcomm0"));
        // This path is never created, which makes the first reopen fail.
        EXPECT_TRUE(serial::MapPort(3, machine.path() / "dev" / "gone"));
        S_SERIAL_PORT_CONFIG config{3, 115200, 0, 8, 0, 0, 0};
        driver->SetConfiguration(sizeof config, reinterpret_cast<BYTE*>(&config), 0);
        services.messageBox = [](std::u16string_view, std::u16string_view, uint32_t) { return ui::IDOK; };
        services.listPorts = [this] { return EnumerateComPorts(machine.path()); };
        services.descriptionsFile = machine.path() / "none.TXT";
        // Acts as Cancel, so a recovery that finds no listed port ends in failure and does not
        // wait for an operator.
        services.askPortNumber = [] { return std::optional<int>(); };
        services.broadcastReconnected = [this] { ++broadcasts; };
    }
    // Closes the driver while the machine's directory still exists; the members are destroyed only
    // after this body has run.
    ~LineRig() { driver->Close(); }
};

TEST(RecoveryOnALine, AFailedReopenFindsTheListedBluetoothPortAndTheLineGetsOneByte) {
    test::TestRoot root(false);
    std::string error;
    auto line = serial::PseudoTerminal::Create(&error);
    // Systems without pseudo-terminals skip the test, since that says nothing about the recovery.
    if (!line) GTEST_SKIP() << "no pseudo-terminal: " << error;
    // Declared after the line, so it is destroyed first and the driver is closed before the
    // terminal goes away.
    LineRig rig(line->SlavePath());

    EXPECT_TRUE(RecoverSerialPort(rig.driver.Get(), rig.services));
    EXPECT_EQ(rig.broadcasts, 1);
    // Asks for up to two bytes so that a surplus one would show. The expected text is built with a
    // length because a plain "\0" literal would convert to an empty string.
    EXPECT_EQ(line->ReadSome(2, 300), std::string(1, '\0'));
    LPWSTR name = nullptr;
    rig.driver->GetName(&name);
    // The driver now carries the port it was recovered on and no longer COM3.
    EXPECT_EQ(std::u16string(name), u"Serial Port COM 5");
    CoTaskMemFree(name);
}

TEST(RecoveryOnALine, TheSimulatedInstrumentReceivesTheTestByteOnTheRecoveredPort) {
    test::TestRoot root(false);
    std::string error;
    auto instrument = simulator::PtySimulator::Start({}, {}, nullptr, &error);
    if (!instrument) GTEST_SKIP() << "no simulator: " << error;
    LineRig rig(instrument->DevicePath());

    // Checks the starting point: if COM3 could be opened, the recovery would succeed without ever
    // reaching the instrument.
    EXPECT_EQ(rig.driver->Open(0, nullptr, 0), E_FAIL);
    EXPECT_TRUE(RecoverSerialPort(rig.driver.Get(), rig.services));
    EXPECT_EQ(rig.broadcasts, 1);

    // The instrument took the zero byte: ended by a carriage return it is the line it records.
    BYTE end = '\r';
    EXPECT_EQ(rig.driver->Write(1, &end), 1);
    // The instrument records the line in its own time, so the test waits for it and does not read
    // the list at once.
    ASSERT_TRUE(simulator::PtySimulator::WaitFor([&] { return !instrument->Commands().empty(); }, 3000));
    EXPECT_EQ(instrument->Commands(), std::vector<std::string>{std::string(1, '\0')});
}

// --- the port-number dialog -----------------------------------------------------------------

TEST(PortNumberDialog, RefusesZeroAnd255AndAcceptsOneAnd254) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // The bounds from both sides, 0 and 1, 254 and 255, then a negative number, letters, an empty
    // field, and blanks around a good number, which are accepted.
    for (const Case& c : {Case{"0", false}, Case{"255", false}, Case{"-4", false}, Case{"abc", false},
                          Case{"", false}, Case{"1", true}, Case{"254", true}, Case{" 17 ", true}}) {
        // Has to exist before TryAccept: it catches the boxes, which would otherwise wait for
        // someone to press a button.
        ui::ScriptedMessageBoxes boxes;
        PortNumberDialog dialog;
        dialog.Edit()->setText(QString::fromUtf8(c.typed));
        dialog.TryAccept();
        // A refused number leaves the result at 0, the value a QDialog starts with, so the dialog
        // has not ended with an answer.
        EXPECT_EQ(dialog.result(), c.accepted ? 1 : 0) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.Number(), QString::fromUtf8(c.typed).trimmed().toInt());
            EXPECT_TRUE(boxes.Seen().empty());
        } else {
            // A refusal shows exactly one box, with the same text whether the entry is out of
            // range or no number at all.
            ASSERT_EQ(boxes.Seen().size(), 1u) << c.typed;
            EXPECT_EQ(boxes.Seen()[0].text, u"Serial port number must be greater than 0 and less than 255!");
            EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
            EXPECT_EQ(boxes.Seen()[0].icon, ui::MessageBoxIcon::Exclamation);
        }
    }
}

}  // namespace
}  // namespace velmora::app
