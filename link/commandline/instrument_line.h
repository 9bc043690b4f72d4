// The instrument's command line over the port driver's IPort: the software break, commands that
// wait for the prompt, the start of pinging, the clock set and checked, the sensor-source query and
// the PS0 answer. The command lists go out through link/dialogues/command_set.h; the pages'
// instrument exchange (pages/toolkit/exchange) uses a line for its programming runs and adds the
// operator's messages.
//
// The instrument's command line is ASCII: a command is its characters and a carriage return; the
// instrument answers with text that ends in the prompt '>'. A command counts as acknowledged when
// a '>' arrives within its time-out. Whatever is still waiting in the line is read and dropped
// before anything is sent, so a stale '>' never answers the next command.
//
// Every operation runs on its caller's thread and blocks for seconds. Time is measured on an
// injectable clock, and waiting for input goes through an injectable wait, so that tests run on a
// fake clock against the simulator.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/include/port.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"

namespace velmora::link {

// Time-outs and pauses, in milliseconds.
inline constexpr uint32_t kBreakTimeoutMs = 10000;
inline constexpr uint32_t kBreakSettleMs = 1100;
inline constexpr uint32_t kCommandTimeoutMs = 2000;
inline constexpr uint32_t kQueryPauseMs = 1000;
inline constexpr uint32_t kQueryTimeoutMs = 3000;
inline constexpr uint32_t kEmptyReadMs = 2000;
inline constexpr uint32_t kAfterPingStartMs = 200;

class CInstrumentLine {
public:
    // Waits for input on the port for at most `ms` on the line's clock (returning at once when
    // bytes arrive). Without one the line waits on the driver (IPortDataWait); a driver that
    // cannot announce its input is never waited on: what it holds is read at once, and a read
    // that finds nothing ends as a time-out does.
    using InputWait = std::function<void(IPort& port, uint32_t ms)>;

    explicit CInstrumentLine(clock::Clock& clock = clock::Default());

    void SetPort(com::ComPtr<IPort> port);
    com::ComPtr<IPort> Port() const;
    void SetInputWait(InputWait wait) { m_inputWait = std::move(wait); }

    // Sends bytes; with waitPrompt, until a '>' arrives within timeoutMs (3 attempts below 5000 ms,
    // else 2), each after a pause of a second when pauseFirst is set. E_FAIL without a port or
    // without a prompt.
    HRESULT SendCommand(std::span<const BYTE> bytes, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst);
    HRESULT SendCommand(std::string_view text, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst);
    // Reads and drops input for 2 s; with n > 0 it stops once more than n bytes came.
    HRESULT EmptyReadBuffer(int32_t n);
    // "===" with a 10 s time-out in two attempts a second apart, then 1.1 s for the instrument.
    HRESULT SendBreak(bool waitPrompt);
    // "CS" without a wait for the prompt, its echo read and dropped (3 bytes at most), then a pause
    // for the first ping.
    HRESULT StartPinging();
    // Whether the instrument pings: "CS" went out and no break since (a break ends the pinging).
    bool Pinging() const { return m_pinging.load(); }
    // "TS" with the clock's local time; with waitPrompt up to three tries, each acknowledged and
    // checked (VerifyClock) against the one time taken; without, one that is not waited for.
    bool SetInstrumentClock(bool waitPrompt);
    // Whether the instrument's clock shows the same year, month, day, hour and minute.
    HRESULT VerifyClock(const SYSTEMTIME& sent);
    // The instrument's sensor source ("EZ?"): the answer's text before " --"; empty when none.
    std::u16string GetSensorSource();
    // "PS0": the answer's bytes up to the first '>' (nothing when no '>' came in three tries).
    std::optional<std::string> FetchPS0Reply();

private:
    // Reads and drops whatever is waiting now.
    void Drain(IPort& port);
    // Drains, then writes.
    bool Send(IPort& port, std::span<const BYTE> bytes);
    // One byte, waiting until `deadline` (tick count) at most.
    std::optional<BYTE> ReadByte(IPort& port, uint32_t start, uint32_t timeoutMs);
    // Up to `count` bytes, waiting at most `ms` for the first of them.
    std::string ReadSome(IPort& port, size_t count, uint32_t ms);
    // Reads single bytes until `stop` arrives (true) or the time passes (false).
    bool ReadUntil(IPort& port, char stop, uint32_t timeoutMs, std::string* collected = nullptr,
                   size_t maxBytes = SIZE_MAX);
    // Waits for input for at most `ms`; false when the port cannot be waited on.
    bool Wait(IPort& port, uint32_t ms);

    clock::Clock& m_clock;
    std::atomic<bool> m_pinging{false};
    mutable std::mutex m_portLock;
    com::ComPtr<IPort> m_pPort;
    InputWait m_inputWait;
};

// The serial number in a PS0 answer: the decimal number at the start of the text after the first
// ':' (all of it when there is none; leading blanks skipped), cut where "Frequency" begins; 0 when
// no "Frequency" follows or no digit comes.
uint32_t SerialNumberOfPS0(std::string_view reply);

}  // namespace velmora::link
