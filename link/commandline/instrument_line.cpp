/*
 * Sends an instrument short ASCII commands over a port and reads the text that comes back until a
 * stop character, a byte count or a time-out. The operations take the port once through Port(),
 * write through Send, which empties the line first, and read through ReadUntil or ReadSome. The
 * queries pause after sending and start again when the expected character does not come. The mutex
 * covers the port pointer and not the exchange on it, so callers have to keep two operations from
 * overlapping.
 */
#include "link/commandline/instrument_line.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/text/text.h"

namespace velmora::link {
namespace {

// The span points into the text and leaves out a terminating zero, so the text must outlive the
// call that uses it.
std::span<const BYTE> Bytes(std::string_view text) {
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// Two decimal digits at `at`, or -1.
int TwoDigits(std::string_view text, size_t at) {
    // The bound is tested first, so a short text gives -1 instead of a read past its end. The cast
    // matters because isdigit is undefined for negative char values.
    if (at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

uint32_t SerialNumberOfPS0(std::string_view reply) {
    const size_t colon = reply.find(':');
    std::string_view rest = colon == std::string_view::npos ? reply : reply.substr(colon + 1);
    // Searched for only behind the colon: "SN: 1234 Frequency" gives 1234, while a "Frequency" in
    // front of the colon does not count.
    const size_t frequency = rest.find("Frequency");
    if (frequency == std::string_view::npos) return 0;
    rest = rest.substr(0, frequency);
    size_t at = 0;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
    uint64_t number = 0;
    // Stops one digit after the value leaves the 32-bit range, so the 64-bit sum cannot overflow;
    // 4294967295 is kept and 4294967296 becomes 0.
    for (; at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])) && number <= UINT32_MAX; ++at)
        number = number * 10 + static_cast<uint64_t>(rest[at] - '0');
    return number > UINT32_MAX ? 0 : static_cast<uint32_t>(number);
}

CInstrumentLine::CInstrumentLine(clock::Clock& clock) : m_clock(clock) {}

void CInstrumentLine::SetPort(com::ComPtr<IPort> port) {
    std::lock_guard lock(m_portLock);
    m_pPort = std::move(port);
}

// The caller gets a pointer of its own, so a SetPort during an operation takes effect for the next
// one and not for the exchange under way.
com::ComPtr<IPort> CInstrumentLine::Port() const {
    std::lock_guard lock(m_portLock);
    return m_pPort;
}

bool CInstrumentLine::Wait(IPort& port, uint32_t ms) {
    if (m_inputWait) {
        m_inputWait(port, ms);
        return true;
    }
    com::ComPtr<IPortDataWait> waiter;
    if (FAILED(port.QueryInterface(IPortDataWait::kIID, waiter.PutVoid())) || !waiter) return false;
    // Waits in slices of at most 50 ms; the reading loops call again until their own time is used
    // up, so a return without input is not yet a time-out.
    waiter->WaitForData(std::min<uint32_t>(ms, 50));
    return true;
}

void CInstrumentLine::Drain(IPort& port) {
    for (;;) {
        LONG count = 0;
        com::TaskMem<BYTE> block;
        if (FAILED(port.Read(256, &count, block.Put())) || count <= 0) return;
    }
}

bool CInstrumentLine::Send(IPort& port, std::span<const BYTE> bytes) {
    Drain(port);
    std::vector<BYTE> copy(bytes.begin(), bytes.end());  // Write takes a mutable buffer
    return SUCCEEDED(port.Write(static_cast<DWORD>(copy.size()), copy.data()));
}

// Reads before it looks at the time, so a byte already waiting is taken even when the time is used
// up. ReadUntil passes the same `start` for each byte, so the time-out covers the whole read and
// not the gap between two bytes.
std::optional<BYTE> CInstrumentLine::ReadByte(IPort& port, uint32_t start, uint32_t timeoutMs) {
    for (;;) {
        LONG count = 0;
        com::TaskMem<BYTE> block;
        if (SUCCEEDED(port.Read(1, &count, block.Put())) && count > 0 && block) return block.Get()[0];
        if (count < 0) return std::nullopt;  // the line is gone
        const uint32_t elapsed = clock::Elapsed(start, m_clock.TickCount());
        // Testing elapsed first keeps the unsigned timeoutMs - elapsed from wrapping.
        if (elapsed >= timeoutMs || !Wait(port, timeoutMs - elapsed)) return std::nullopt;
    }
}

bool CInstrumentLine::ReadUntil(IPort& port, char stop, uint32_t timeoutMs, std::string* collected,
                                    size_t maxBytes) {
    const uint32_t start = m_clock.TickCount();
    // The stop character counts towards maxBytes but is not collected: with a limit of 10000, at
    // most 9999 characters can come before it.
    for (size_t n = 0; n < maxBytes; ++n) {
        const auto byte = ReadByte(port, start, timeoutMs);
        if (!byte) return false;
        if (static_cast<char>(*byte) == stop) return true;
        if (collected) *collected += static_cast<char>(*byte);
    }
    return false;
}

// Returns as soon as anything arrives, possibly fewer bytes than asked for, so callers that need
// more loop.
std::string CInstrumentLine::ReadSome(IPort& port, size_t count, uint32_t ms) {
    const uint32_t start = m_clock.TickCount();
    for (;;) {
        LONG n = 0;
        com::TaskMem<BYTE> block;
        if (SUCCEEDED(port.Read(static_cast<DWORD>(count), &n, block.Put())) && n > 0 && block)
            return std::string(reinterpret_cast<const char*>(block.Get()), static_cast<size_t>(n));
        const uint32_t elapsed = clock::Elapsed(start, m_clock.TickCount());
        if (n < 0 || elapsed >= ms || !Wait(port, ms - elapsed)) return {};
    }
}

HRESULT CInstrumentLine::SendCommand(std::span<const BYTE> bytes, bool waitPrompt, uint32_t timeoutMs,
                                         bool pauseFirst) {
    const auto port = Port();
    if (!port) return E_FAIL;
    // A 2000 ms command gets three attempts and the 10000 ms break two, which with the one-second
    // pauses keeps the break to about 22 s.
    const int attempts = timeoutMs < 5000 ? 3 : 2;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (pauseFirst) m_clock.Sleep(kQueryPauseMs);
        Send(*port.Get(), bytes);
        if (!waitPrompt) return S_OK;
        if (ReadUntil(*port.Get(), '>', timeoutMs)) return S_OK;
    }
    return E_FAIL;
}

HRESULT CInstrumentLine::SendCommand(std::string_view text, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst) {
    return SendCommand(Bytes(text), waitPrompt, timeoutMs, pauseFirst);
}

HRESULT CInstrumentLine::EmptyReadBuffer(int32_t n) {
    const auto port = Port();
    if (!port) return E_FAIL;
    const uint32_t start = m_clock.TickCount();
    int64_t taken = 0;
    while (ReadByte(*port.Get(), start, kEmptyReadMs)) {
        // With n = 3 the fourth byte is read as well and ends the loop; an n of 0 or less sets no
        // byte limit.
        if (n > 0 && ++taken > n) break;
    }
    return S_OK;
}

HRESULT CInstrumentLine::SendBreak(bool waitPrompt) {
    const HRESULT result = SendCommand(std::string_view("==="), waitPrompt, kBreakTimeoutMs, true);
    // The break ends the pinging, whether or not the prompt came back: the measurement that asked
    // for the pings is over.
    if (Port()) m_pinging = false;
    m_clock.Sleep(kBreakSettleMs);
    return result;
}

HRESULT CInstrumentLine::StartPinging() {
    const HRESULT result = SendCommand(std::string_view("CS\r"), false, kCommandTimeoutMs, false);
    if (SUCCEEDED(result)) m_pinging = true;
    EmptyReadBuffer(3);
    m_clock.Sleep(kAfterPingStartMs);
    return result;
}

bool CInstrumentLine::SetInstrumentClock(bool waitPrompt) {
    const SYSTEMTIME now = m_clock.LocalTime();
    const std::string command = text::Format8("TS%02d%02d%02d%02d%02d%02d\r\n", now.wYear - 2000, int{now.wMonth},
                                              int{now.wDay}, int{now.wHour}, int{now.wMinute}, int{now.wSecond});
    const int tries = waitPrompt ? 3 : 1;
    for (int i = 0; i < tries; ++i) {
        // SendCommand repeats by itself, so with waitPrompt the command can go out up to nine
        // times.
        if (FAILED(SendCommand(command, waitPrompt, kCommandTimeoutMs, false))) continue;
        if (!waitPrompt || SUCCEEDED(VerifyClock(now))) return true;
    }
    return false;
}

HRESULT CInstrumentLine::VerifyClock(const SYSTEMTIME& sent) {
    const auto port = Port();
    if (!port) return E_FAIL;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("TS?\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        // Skips to the blank before the time. Only a missing blank leads to another attempt; a
        // short or differing answer fails at once.
        if (!ReadUntil(*port.Get(), ' ', kQueryTimeoutMs)) continue;
        // "yy/mm/dd,hh:mm:ss.hh" and CR: 21 bytes.
        std::string answer;
        while (answer.size() < 21) {
            const std::string more = ReadSome(*port.Get(), 21 - answer.size(), kQueryPauseMs);
            if (more.empty()) break;
            answer += more;
        }
        if (answer.size() != 21) return E_FAIL;
        // The offsets follow the layout above: year at 0, month at 3, day at 6, hour at 9, minute
        // at 12. Seconds are left out because the pause alone puts a second between setting and
        // reading.
        const bool same = TwoDigits(answer, 0) == sent.wYear - 2000 && TwoDigits(answer, 3) == sent.wMonth &&
                          TwoDigits(answer, 6) == sent.wDay && TwoDigits(answer, 9) == sent.wHour &&
                          TwoDigits(answer, 12) == sent.wMinute;
        return same ? S_OK : E_FAIL;
    }
    return E_FAIL;
}

std::u16string CInstrumentLine::GetSensorSource() {
    const auto port = Port();
    if (!port) return {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("EZ?\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        if (!ReadUntil(*port.Get(), ' ', kQueryTimeoutMs)) continue;
        std::string answer;
        // Ends too when a second passes without input; the line is then whatever has come.
        while (answer.find("\r\n") == std::string::npos) {
            const std::string more = ReadSome(*port.Get(), 100, kQueryPauseMs);
            if (more.empty()) break;
            answer += more;
        }
        // The answer's line: a read may bring the start of the next line with it, and a " --" there
        // is not this answer's.
        const std::string_view line = std::string_view(answer).substr(0, answer.find("\r\n"));
        const size_t dashes = line.find(" --");
        return dashes == std::string_view::npos ? std::u16string() : text::FromLatin1(line.substr(0, dashes));
    }
    return {};
}

std::optional<std::string> CInstrumentLine::FetchPS0Reply() {
    const auto port = Port();
    if (!port) return std::nullopt;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("PS0\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        // Fresh for each attempt, so text from a try without a '>' is not joined to the next
        // answer.
        std::string reply;
        if (ReadUntil(*port.Get(), '>', kQueryTimeoutMs, &reply, 10000)) return reply;
    }
    return std::nullopt;
}

}  // namespace velmora::link
