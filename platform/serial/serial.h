// A serial line on a terminal device file (termios): line settings, reads that never wait or wait
// at most a given time, bounded writes, break and purge.
//
// A Port is not locked: its owner serialises the calls (the serial port driver holds its own lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <termios.h>

#include "platform/clock/clock.h"

namespace velmora::serial {

enum class Parity { kNone, kOdd, kEven, kMark, kSpace };
enum class StopBits { kOne, kTwo };

// How a modem control line is driven.
enum class LineControl {
    kUnchanged,  // left as the device has it
    kHandshake,  // driven by the driver for input flow control
};

// What a line is set to. The flow fields mirror what serial drivers commonly offer; Linux ties
// CTS output flow and RTS handshaking together (CRTSCTS) and has no DSR/DTR flow control, so
// Apply() turns on hardware flow control when either of CTS flow or RTS handshaking is asked for
// and leaves DSR/DTR flow to the device.
struct LineSettings {
    uint32_t baudRate = 9600;
    Parity parity = Parity::kNone;
    uint8_t dataBits = 8;  // 5 to 8
    StopBits stopBits = StopBits::kOne;

    bool ctsOutputFlow = false;
    bool dsrOutputFlow = false;
    LineControl rts = LineControl::kUnchanged;
    LineControl dtr = LineControl::kUnchanged;
    bool xonXoffOutput = false;  // honour XON/XOFF from the peer
    bool xonXoffInput = false;   // send XON/XOFF to the peer
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// What a line reports when it is read back from the device.
struct LineState {
    uint32_t baudRate = 0;
    Parity parity = Parity::kNone;
    uint8_t dataBits = 8;
    StopBits stopBits = StopBits::kOne;
    bool hardwareFlow = false;  // CRTSCTS
    bool xonXoffOutput = false;
    bool xonXoffInput = false;
    uint8_t xonChar = 0;
    uint8_t xoffChar = 0;
    bool raw = false;  // no line editing, echo or character translation
};

enum class Purge : unsigned { kInput = 1, kOutput = 2, kBoth = 3 };

// Result of a read.
struct ReadResult {
    size_t count = 0;       // bytes placed in the buffer
    bool hungUp = false;    // the peer hung up (device gone, pseudo-terminal closed)
};

class Port {
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    Port(Port&& other) noexcept;
    Port& operator=(Port&& other) noexcept;

    // Opens a terminal device for reading and writing, not shared with other openers, in raw
    // mode. Fails for files that are not terminals. An open port is closed first.
    bool Open(const std::filesystem::path& device, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& Device() const { return device_; }

    // Sets the line. Returns false (the reason in *error) when the device refuses a setting;
    // what it accepted stays set.
    bool Apply(const LineSettings& settings, std::string* error = nullptr);
    std::optional<LineState> State() const;

    // Takes what has arrived, up to the buffer's size, without waiting.
    ReadResult ReadAvailable(std::span<std::byte> buffer);
    // Waits up to timeoutMs for the first byte, then takes what has arrived.
    ReadResult Read(std::span<std::byte> buffer, uint32_t timeoutMs);
    // Writes the bytes, waiting up to timeoutMs in all while the line cannot take more (flow
    // control); returns how many were written.
    size_t Write(std::span<const std::byte> bytes, uint32_t timeoutMs);

    // Holds the line in the break state (true) or releases it.
    bool SetBreak(bool on);
    // Break held for `ms` milliseconds on `clock`, then released.
    bool SendBreak(uint32_t ms, clock::Clock& clock = clock::Default());
    // Discards what was received and not read yet, or written and not sent yet.
    bool Discard(Purge what);

    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::filesystem::path device_;
};

// Default write time-out: long enough for `bytes` at `baudRate` plus a second of slack.
uint32_t WriteTimeoutFor(size_t bytes, uint32_t baudRate);

// The terminal settings that `settings` make of `base` (raw mode, line, flow; a rate without a
// Bxxx constant is set apart, see detail::SetCustomBaudRate), and what a termios record holds.
termios Compose(termios base, const LineSettings& settings);
LineState Decode(const termios& settings);

// The line settings of an open terminal descriptor, as the device holds them.
std::optional<LineState> StateOf(int fd);

namespace detail {
// Writes to a descriptor opened without waiting, waiting up to timeoutMs in all while it cannot
// take more; returns how many bytes were written.
size_t WriteAll(int fd, std::span<const std::byte> bytes, uint32_t timeoutMs);
// Puts a terminal descriptor in raw mode: no line editing, echo, signals or translation.
bool MakeRaw(int fd);
// Sets a baud rate that has no Bxxx constant (Linux termios2); false when the device refuses it.
bool SetCustomBaudRate(int fd, uint32_t baudRate);
// The output baud rate as the device holds it (also custom rates); 0 when it cannot be read.
uint32_t GetBaudRate(int fd);
}  // namespace detail

}  // namespace velmora::serial
