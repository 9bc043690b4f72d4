#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <thread>
#include <string>

#include "link/include/port.h"
#include "link/serial/serial_port.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/serial/ports.h"
#include "platform/serial/pty.h"
#include "platform/sync/poll_wake.h"
#include "tests/support/test_support.h"

namespace velmora::link {
namespace {

using com::ComPtr;
using com::TaskMem;

constexpr int kPort = 7;

S_SERIAL_PORT_CONFIG Record(uint32_t port, uint32_t baud, uint32_t parity, uint32_t stopBits, uint32_t flow) {
    S_SERIAL_PORT_CONFIG c{};
    c.m_dwPort = port;
    c.m_dwBaudRate = baud;
    c.m_dwParity = parity;
    c.m_ucDataBits = 8;
    c.m_dwStopBits = stopBits;
    c.m_dwFlowControl = flow;
    return c;
}

BYTE* Bytes(S_SERIAL_PORT_CONFIG& c) {
    return reinterpret_cast<BYTE*>(&c);
}

// The driver made by its ProgID, on a pseudo-terminal mapped to COM7.
class SerialDriver : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto created = serial::PseudoTerminal::Create(&error);
        ASSERT_TRUE(created) << error;
        pty_.emplace(std::move(*created));
        ASSERT_TRUE(serial::MapPort(kPort, pty_->SlavePath()));
        ASSERT_EQ(com::CreateInstance(kSerialPortProgId, &port_), S_OK);
    }

    void OpenDefault() {
        auto record = Record(kPort, 9600, 0, 0, 0);
        ASSERT_EQ(port_->Open(sizeof record, Bytes(record), 0), S_OK);
    }

    // What Read gives; the block is always allocated.
    std::pair<LONG, std::string> ReadOnce(DWORD count) {
        LONG n = -99;
        TaskMem<BYTE> block;
        EXPECT_EQ(port_->Read(count, &n, block.Put()), S_OK);
        EXPECT_TRUE(block);
        return {n, n > 0 ? std::string(reinterpret_cast<char*>(block.Get()), static_cast<size_t>(n)) : std::string()};
    }

    std::string ReadUntil(size_t count) {
        std::string out;
        for (int i = 0; i < 200 && out.size() < count; ++i) {
            auto [n, bytes] = ReadOnce(1024);
            if (n <= 0) clock::RealClock().Sleep(2);
            out += bytes;
        }
        return out;
    }

    HRESULT Write(std::string_view bytes) {
        return port_->Write(static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())));
    }

    test::TestRoot root_;
    std::optional<serial::PseudoTerminal> pty_;
    ComPtr<IPort> port_;
};

TEST_F(SerialDriver, OpenAppliesTheRecordToTheLine) {
    auto record = Record(kPort, 19200, 1, 1, 5);
    ASSERT_EQ(port_->Open(sizeof record, Bytes(record), 0), S_OK);
    const auto state = pty_->SlaveState();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->raw);
    EXPECT_EQ(state->baudRate, 19200u);
    EXPECT_EQ(state->stopBits, serial::StopBits::kTwo);
    EXPECT_TRUE(state->xonXoffInput);
    EXPECT_TRUE(state->xonXoffOutput);
    EXPECT_FALSE(state->hardwareFlow);

    // Mode 1 hands flow to CTS/RTS; mode 0 turns every handshake off again.
    record = Record(kPort, 57600, 0, 0, 1);
    ASSERT_EQ(port_->Open(sizeof record, Bytes(record), 0), S_OK);
    EXPECT_TRUE(pty_->SlaveState()->hardwareFlow);
    EXPECT_FALSE(pty_->SlaveState()->xonXoffInput);
    record.m_dwFlowControl = 0;
    ASSERT_EQ(port_->Open(sizeof record, Bytes(record), 0), S_OK);
    EXPECT_FALSE(pty_->SlaveState()->hardwareFlow);
    EXPECT_EQ(pty_->SlaveState()->baudRate, 57600u);

    TaskMem<char16_t> name;
    ASSERT_EQ(port_->GetName(name.Put()), S_OK);
    EXPECT_EQ(text::View(name.Get()), u"Serial Port COM 7");
    EXPECT_TRUE(port_.As<ISerialPort>());
}

TEST_F(SerialDriver, OpenWithoutARecordUsesTheStoredOne) {
    auto stored = Record(kPort, 38400, 0, 0, 0);
    ASSERT_EQ(port_->SetConfiguration(sizeof stored, Bytes(stored), 0), S_OK);
    ASSERT_EQ(port_->Open(0, nullptr, 0), S_OK);
    EXPECT_EQ(pty_->SlaveState()->baudRate, 38400u);

    LONG size = 0;
    TaskMem<BYTE> copy;
    ASSERT_EQ(port_->GetConfiguration(&size, copy.Put()), S_OK);
    ASSERT_EQ(size, 25);
    EXPECT_EQ(std::memcmp(copy.Get(), &stored, sizeof stored), 0);
}

TEST_F(SerialDriver, WritesAndReadsWhatThePeerSends) {
    OpenDefault();
    EXPECT_EQ(Write("0123456789"), 10);
    EXPECT_EQ(pty_->ReadSome(10, 500), "0123456789");

    const auto [none, nothing] = ReadOnce(1024);
    EXPECT_EQ(none, 0);

    ASSERT_EQ(pty_->Write(std::string_view("\x7F\x7F\x10\x00>", 5)), 5u);
    EXPECT_EQ(ReadUntil(5), std::string("\x7F\x7F\x10\x00>", 5));
}

TEST_F(SerialDriver, ClosedOrUnreachablePortsMoveNothing) {
    EXPECT_EQ(Write("abc"), 0);
    EXPECT_EQ(ReadOnce(16).first, 0);

    auto unmapped = Record(250, 9600, 0, 0, 0);
    EXPECT_EQ(port_->Open(sizeof unmapped, Bytes(unmapped), 0), E_FAIL);
    ASSERT_TRUE(serial::MapPort(250, root_.path() / "no-such-device"));
    EXPECT_EQ(port_->Open(sizeof unmapped, Bytes(unmapped), 0), E_FAIL);
    EXPECT_EQ(Write("abc"), 0);

    OpenDefault();
    EXPECT_EQ(port_->Close(), S_OK);
    EXPECT_EQ(Write("abc"), 0);
}

TEST_F(SerialDriver, RecordsOfTheWrongSizeAreRefusedAndChangeNothing) {
    auto stored = Record(kPort, 4800, 0, 0, 0);
    ASSERT_EQ(port_->SetConfiguration(sizeof stored, Bytes(stored), 0), S_OK);

    auto other = Record(3, 115200, 2, 0, 0);
    EXPECT_EQ(port_->SetConfiguration(24, Bytes(other), 0), E_INVALIDARG);
    EXPECT_EQ(port_->Open(10, Bytes(other), 0), E_FAIL);
    EXPECT_EQ(port_->Open(25, nullptr, 0), E_FAIL);

    LONG size = 0;
    TaskMem<BYTE> copy;
    ASSERT_EQ(port_->GetConfiguration(&size, copy.Put()), S_OK);
    EXPECT_EQ(std::memcmp(copy.Get(), &stored, sizeof stored), 0);
}

TEST_F(SerialDriver, BreakHoldsTheLineFourHundredMillisecondsAndDropsWhatCameBefore) {
    OpenDefault();
    ASSERT_EQ(pty_->Write("before"), 6u);
    clock::RealClock().Sleep(20);
    clock::FakeClock fake;
    clock::ScopedDefault useFake(fake);
    EXPECT_EQ(port_->SendBreak(), S_OK);
    EXPECT_EQ(fake.TickCount(), kBreakMilliseconds);
    EXPECT_EQ(ReadOnce(64).first, 0);
    ASSERT_EQ(pty_->Write("after"), 5u);
    EXPECT_EQ(ReadUntil(5), "after");
}

TEST_F(SerialDriver, AHungUpLineReportsTheEndOfDataOnceAndCanBeReopened) {
    OpenDefault();
    pty_->HangUp();
    LONG n = 0;
    for (int i = 0; i < 100 && n == 0; ++i) {
        n = ReadOnce(1024).first;
        if (n == 0) clock::RealClock().Sleep(2);
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(ReadOnce(1024).first, 0);

    auto fresh = serial::PseudoTerminal::Create();
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(serial::MapPort(kPort, fresh->SlavePath()));
    EXPECT_EQ(port_->Open(0, nullptr, 0), S_OK);
    EXPECT_EQ(Write("x"), 1);
    EXPECT_EQ(fresh->ReadSome(1, 500), "x");
}

// A read into the caller's memory gives what Read gives: the bytes the line holds (none while it
// is quiet), and once the line hangs up -1, once.
TEST_F(SerialDriver, AReadIntoTheCallersMemoryGivesWhatReadGives) {
    OpenDefault();
    ComPtr<IPortReadInto> into;
    ComPtr<IPortDataWait> wait;
    ASSERT_EQ(port_->QueryInterface(IPortReadInto::kIID, into.PutVoid()), S_OK);
    ASSERT_EQ(port_->QueryInterface(IPortDataWait::kIID, wait.PutVoid()), S_OK);
    std::vector<BYTE> memory(1024, 0xEE);
    const auto readInto = [&](DWORD count) {
        LONG n = -99;
        EXPECT_EQ(into->ReadInto(count, memory.data(), &n), S_OK);
        return n;
    };
    EXPECT_EQ(readInto(1024), 0);
    const std::string sent("\x7F\x7F\x10\x00>", 5);
    ASSERT_EQ(pty_->Write(sent), 5u);
    std::string got;
    while (got.size() < sent.size() && wait->WaitForData(5000) == S_OK) {
        const LONG n = readInto(3);  // no more than asked
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 3);
        got.append(reinterpret_cast<const char*>(memory.data()), static_cast<size_t>(n));
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(memory[3], 0xEE);

    pty_->HangUp();
    ASSERT_EQ(wait->WaitForData(5000), S_OK);  // a hang-up wakes the wait
    EXPECT_EQ(readInto(1024), -1);
    EXPECT_EQ(readInto(1024), 0);
}

// A line nobody reads is watched for its loss alone: what waits on it stays there to be read, and
// the watch wakes once the line hangs up (with no line open, the time passes and nothing is told).
TEST_F(SerialDriver, TheWatchOfAnUnreadLineWakesOnlyWhenItGoes) {
    ComPtr<IPortLineWatch> watch;
    ASSERT_EQ(port_->QueryInterface(IPortLineWatch::kIID, watch.PutVoid()), S_OK);
    EXPECT_EQ(watch->WaitForLineLoss(0), S_FALSE);  // not open
    OpenDefault();
    ASSERT_EQ(pty_->Write("waiting"), 7u);
    EXPECT_EQ(watch->WaitForLineLoss(50), S_FALSE);
    EXPECT_EQ(ReadUntil(7), "waiting");
    pty_->HangUp();
    EXPECT_EQ(watch->WaitForLineLoss(5000), S_OK);
}

// The waits of a reader on a quiet line end for what it must hear at once: its own wake-up (which
// stays set until its owner clears it) and the line closed or opened by another thread. Neither
// leaves anything behind: a wait on a closed line, or on a line opened again, takes its time
// instead of ending at once (a reader would spin on it).
TEST_F(SerialDriver, AWaitOnAQuietLineEndsForItsWakeUpAndForTheLineClosedOrOpened) {
    using namespace std::chrono_literals;
    ComPtr<IPortWakeableWait> wait;
    ASSERT_EQ(port_->QueryInterface(IPortWakeableWait::kIID, wait.PutVoid()), S_OK);
    constexpr DWORD kLong = 600000;  // only the event under test ends these waits
    const auto quietFor = [&](DWORD ms, auto call) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call(ms), S_FALSE);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms * 3 / 4));
    };
    sync::PollWake wake;
    OpenDefault();
    auto data = std::async(std::launch::async, [&] { return wait->WaitForDataOrWake(kLong, wake.Descriptor()); });
    wake.Set();
    ASSERT_EQ(data.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(data.get(), S_FALSE);
    EXPECT_EQ(wait->WaitForLineLossOrWake(kLong, wake.Descriptor()), S_FALSE);  // still set
    wake.Clear();
    ASSERT_EQ(pty_->Write("x"), 1u);
    EXPECT_EQ(wait->WaitForDataOrWake(kLong, wake.Descriptor()), S_OK);
    EXPECT_EQ(ReadUntil(1), "x");
    quietFor(200, [&](DWORD ms) { return wait->WaitForDataOrWake(ms, wake.Descriptor()); });

    // Waits under way, with a wake-up of their caller and without: whether each began on the open
    // line or after it was closed, closing or opening the line ends it.
    ComPtr<IPortDataWait> plain;
    ASSERT_EQ(port_->QueryInterface(IPortDataWait::kIID, plain.PutVoid()), S_OK);
    std::vector<std::future<HRESULT>> waits;
    waits.push_back(std::async(std::launch::async, [&] { return plain->WaitForData(kLong); }));
    waits.push_back(std::async(std::launch::async, [&] { return wait->WaitForDataOrWake(kLong, wake.Descriptor()); }));
    waits.push_back(std::async(std::launch::async, [&] { return wait->WaitForLineLossOrWake(kLong, -1); }));
    const auto allEnded = [&] {
        return std::all_of(waits.begin(), waits.end(),
                           [](auto& w) { return w.wait_for(0s) == std::future_status::ready; });
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (bool open = true; !allEnded() && std::chrono::steady_clock::now() < deadline; open = !open) {
        if (open) port_->Close();
        else OpenDefault();
        for (auto& w : waits) w.wait_for(20ms);
    }
    ASSERT_TRUE(allEnded());
    for (auto& w : waits) EXPECT_EQ(w.get(), S_FALSE);
    EXPECT_FALSE(wake.IsSet());

    port_->Close();
    quietFor(200, [&](DWORD ms) { return plain->WaitForData(ms); });
    OpenDefault();
    quietFor(200, [&](DWORD ms) { return plain->WaitForData(ms); });
    quietFor(200, [&](DWORD ms) { return wait->WaitForLineLossOrWake(ms, -1); });
}

TEST(SerialLineSettings, RecordCodesMapToTheLine) {
    const serial::LineSettings current{.baudRate = 4800, .parity = serial::Parity::kOdd, .dataBits = 7};
    const struct {
        uint32_t parity;
        serial::Parity expected;
    } parities[] = {{0, serial::Parity::kNone}, {1, serial::Parity::kEven}, {2, serial::Parity::kOdd},
                    {3, serial::Parity::kMark}, {4, serial::Parity::kSpace}, {9, serial::Parity::kOdd}};
    for (const auto& p : parities) {
        auto record = Record(1, 0, p.parity, 7, 0);
        record.m_ucDataBits = 0;
        const auto s = LineSettingsFor(record, current);
        EXPECT_EQ(s.parity, p.expected) << p.parity;
        EXPECT_EQ(s.baudRate, 4800u);  // rate 0 and 0 data bits leave the line as it is
        EXPECT_EQ(s.dataBits, 7);
    }
    auto record = Record(1, 9600, 0, 9, 5);
    const auto xon = LineSettingsFor(record, current);
    EXPECT_EQ(xon.stopBits, serial::StopBits::kOne);  // stop-bit code 9 leaves the setting
    EXPECT_TRUE(xon.xonXoffInput && xon.xonXoffOutput);
    EXPECT_EQ(xon.xonChar, 0x11);
    EXPECT_EQ(xon.xoffChar, 0x13);
    EXPECT_FALSE(xon.ctsOutputFlow);

    record.m_dwFlowControl = 2;
    const auto dtr = LineSettingsFor(record, xon);
    EXPECT_TRUE(dtr.ctsOutputFlow);
    EXPECT_EQ(dtr.dtr, serial::LineControl::kHandshake);
    EXPECT_FALSE(dtr.xonXoffInput);
    record.m_dwFlowControl = 6;  // not a mode: flow stays
    EXPECT_TRUE(LineSettingsFor(record, dtr).ctsOutputFlow);
}

// The settings dialog, given to the driver class directly.
TEST(SerialDriverDialog, CancelLeavesThePortClosedAndOkReopensWithTheChoice) {
    test::TestRoot root(false);
    auto pty = serial::PseudoTerminal::Create();
    ASSERT_TRUE(pty);
    ASSERT_TRUE(serial::MapPort(4, pty->SlavePath()));
    auto driver = com::MakeObject<CSerialPort>();
    ASSERT_TRUE(driver);
    auto record = Record(4, 9600, 0, 0, 0);
    ASSERT_EQ(driver->Open(sizeof record, Bytes(record), 0), S_OK);

    EXPECT_EQ(driver->ShowDialog(0), E_NOTIMPL);  // no dialog: nothing changes
    BYTE one = '1';
    EXPECT_EQ(driver->Write(1, &one), 1);

    SerialDialogFields seen;
    driver->SetSettingsDialog([&](uint32_t parent, SerialDialogFields& f) {
        seen = f;
        return false;
    });
    EXPECT_EQ(driver->ShowDialog(0), E_FAIL);
    EXPECT_EQ(seen.port, 4u);
    EXPECT_EQ(seen.baudRate, 9600u);
    EXPECT_EQ(driver->Write(1, &one), 0);  // closed

    driver->SetSettingsDialog([](uint32_t, SerialDialogFields& f) {
        f.baudRate = 115200;
        f.stopBits = 1;
        return true;
    });
    EXPECT_EQ(driver->ShowDialog(0), S_OK);
    EXPECT_EQ(driver->Write(1, &one), 1);
    EXPECT_EQ(pty->SlaveState()->baudRate, 115200u);
    EXPECT_EQ(pty->SlaveState()->stopBits, serial::StopBits::kTwo);
}

}  // namespace
}  // namespace velmora::link

namespace velmora::link {
namespace {

// The receive worker reads all the time while another thread reopens, writes and breaks the line:
// the driver's lock orders the calls (the threaded build checks it), and every write arrives.
TEST_F(SerialDriver, ReadsGoOnWhileOtherThreadsReopenWriteAndBreak) {
    OpenDefault();
    clock::FakeClock fake;
    clock::ScopedDefault useFake(fake);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            LONG n = 0;
            BYTE* block = nullptr;
            port_->Read(1024, &n, &block);
            CoTaskMemFree(block);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Write("abc"), 3);
        EXPECT_EQ(port_->SendBreak(), S_OK);
        EXPECT_EQ(port_->Open(0, nullptr, 0), S_OK);
    }
    EXPECT_EQ(pty_->ReadSome(150, 1000).size(), 150u);
    port_->Close();
    stop = true;
    reader.join();
}

}  // namespace
}  // namespace velmora::link
