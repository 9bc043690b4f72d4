#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/serial/pty.h"
#include "platform/serial/serial.h"
#include "tests/support/test_support.h"

namespace velmora::serial {
namespace {

class SerialLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto created = PseudoTerminal::Create(&error);
        ASSERT_TRUE(created) << error;
        pty_.emplace(std::move(*created));
        ASSERT_TRUE(port_.Open(pty_->SlavePath(), &error)) << error;
    }

    std::string ReadFromPort(size_t count) {
        std::string out;
        std::byte buffer[256];
        for (int i = 0; i < 100 && out.size() < count; ++i) {
            const auto r = port_.Read(std::span(buffer, std::min(sizeof buffer, count - out.size())), 20);
            out.append(reinterpret_cast<const char*>(buffer), r.count);
        }
        return out;
    }

    std::optional<PseudoTerminal> pty_;
    Port port_;
};

LineSettings With(void (*change)(LineSettings&)) {
    LineSettings s;
    change(s);
    return s;
}

struct SettingsCase {
    const char* what;
    LineSettings settings;
};
const SettingsCase kSettingsCases[] = {
    {"9600 8N1", LineSettings{}},
    {"115200 even", With([](LineSettings& s) { s.baudRate = 115200; s.parity = Parity::kEven; })},
    {"odd, 7 bits, two stop bits",
     With([](LineSettings& s) { s.parity = Parity::kOdd; s.dataBits = 7; s.stopBits = StopBits::kTwo; })},
    {"mark", With([](LineSettings& s) { s.parity = Parity::kMark; })},
    {"space, 5 bits", With([](LineSettings& s) { s.parity = Parity::kSpace; s.dataBits = 5; })},
    {"14400, a rate without a constant", With([](LineSettings& s) { s.baudRate = 14400; })},
    {"CTS flow", With([](LineSettings& s) { s.ctsOutputFlow = true; })},
    {"RTS handshake", With([](LineSettings& s) { s.rts = LineControl::kHandshake; })},
    {"XON/XOFF", With([](LineSettings& s) { s.xonXoffInput = s.xonXoffOutput = true; })},
};

void ExpectFlow(const LineState& state, const LineSettings& s) {
    EXPECT_TRUE(state.raw);
    EXPECT_EQ(state.stopBits, s.stopBits);
    EXPECT_EQ(state.hardwareFlow, s.ctsOutputFlow || s.rts == LineControl::kHandshake);
    EXPECT_EQ(state.xonXoffInput, s.xonXoffInput);
    EXPECT_EQ(state.xonXoffOutput, s.xonXoffOutput);
    EXPECT_EQ(state.xonChar, 0x11);
    EXPECT_EQ(state.xoffChar, 0x13);
}

TEST(LineSettingsRecord, EverySettingReachesTheTerminalRecord) {
    termios dirty{};
    dirty.c_lflag = ICANON | ECHO | ISIG;
    dirty.c_oflag = OPOST;
    dirty.c_iflag = ICRNL | IXON;
    dirty.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    for (const auto& c : kSettingsCases) {
        SCOPED_TRACE(c.what);
        const auto state = Decode(Compose(dirty, c.settings));
        ExpectFlow(state, c.settings);
        EXPECT_EQ(state.parity, c.settings.parity);
        EXPECT_EQ(state.dataBits, c.settings.dataBits);
        // A rate without a constant is set on the device apart from the record.
        EXPECT_EQ(state.baudRate, c.settings.baudRate == 14400 ? 0u : c.settings.baudRate);
    }
}

// A pseudo-terminal keeps the rate, stop bits and flow control that a port sets (it always
// reports 8 bits without parity, so those are checked on the record above).
TEST_F(SerialLine, OpensRawAndAppliesTheLineToTheDevice) {
    for (const auto& c : kSettingsCases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(port_.Apply(c.settings, &error)) << error;
        const auto state = pty_->SlaveState();
        ASSERT_TRUE(state);
        ExpectFlow(*state, c.settings);
        EXPECT_EQ(state->baudRate, c.settings.baudRate);
        EXPECT_EQ(port_.State()->baudRate, state->baudRate);
    }
}

TEST_F(SerialLine, MovesBytesBothWaysUntranslated) {
    const std::string toPeer("AB\r\n\x00\x7F\x7F\xFF", 8);
    EXPECT_EQ(port_.Write(std::as_bytes(std::span(toPeer.data(), toPeer.size())), 1000), toPeer.size());
    EXPECT_EQ(pty_->ReadSome(toPeer.size(), 500), toPeer);

    // XON and XOFF are data too until flow control is asked for.
    const std::string fromPeer("\x7F\x7F\r\x03\x11\x13\x0A>", 8);
    ASSERT_EQ(pty_->Write(fromPeer), fromPeer.size());
    EXPECT_EQ(ReadFromPort(fromPeer.size()), fromPeer);
}

TEST_F(SerialLine, ReadingWithNothingArrivedReturnsAtOnce) {
    std::byte buffer[16];
    const auto r = port_.ReadAvailable(buffer);
    EXPECT_EQ(r.count, 0u);
    EXPECT_FALSE(r.hungUp);
}

TEST_F(SerialLine, DiscardDropsWhatArrivedBefore) {
    ASSERT_EQ(pty_->Write("stale"), 5u);
    EXPECT_EQ(ReadFromPort(1), "s");
    EXPECT_TRUE(port_.Discard(Purge::kInput));
    std::byte buffer[16];
    EXPECT_EQ(port_.ReadAvailable(buffer).count, 0u);
    ASSERT_EQ(pty_->Write("new"), 3u);
    EXPECT_EQ(ReadFromPort(3), "new");
}

TEST_F(SerialLine, BreakIsHeldForTheTimeAskedOnTheGivenClock) {
    clock::FakeClock clock;
    EXPECT_TRUE(port_.SendBreak(400, clock));
    EXPECT_EQ(clock.TickCount(), 400u);
}

TEST_F(SerialLine, HangUpOfThePeerIsReported) {
    pty_->HangUp();
    std::byte buffer[16];
    const auto r = port_.Read(buffer, 200);
    EXPECT_EQ(r.count, 0u);
    EXPECT_TRUE(r.hungUp);
}

TEST(SerialPort, RefusesWhatIsNotASerialDevice) {
    test::TempDir dir;
    const auto file = dir.path() / "plain.txt";
    std::ofstream(file) << "x";
    Port port;
    std::string error;
    EXPECT_FALSE(port.Open(file, &error));
    EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
    EXPECT_FALSE(port.Open(dir.path() / "missing", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(port.IsOpen());

    std::byte buffer[4];
    EXPECT_EQ(port.ReadAvailable(buffer).count, 0u);
    EXPECT_EQ(port.Write(std::span<const std::byte>(buffer, 4), 10), 0u);
    EXPECT_FALSE(port.SendBreak(400));
    EXPECT_FALSE(port.Apply(LineSettings{}));
}

TEST(SerialPort, WriteTimeoutGrowsWithTheTransfer) {
    EXPECT_EQ(WriteTimeoutFor(0, 9600), 1000u);
    EXPECT_EQ(WriteTimeoutFor(9600, 9600), 1000u + 11000u);
    EXPECT_EQ(WriteTimeoutFor(1 << 30, 300), 60000u);
}

}  // namespace
}  // namespace velmora::serial
