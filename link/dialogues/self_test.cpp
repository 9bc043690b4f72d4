/*
 * Runs the wake-up and test exchange byte by byte and gathers both answers into a SelfTestResult.
 * RunSelfTest writes the commands and takes the answers through NextByte, which reports the bytes
 * to the events, counts empty reads and watches the stop flag. Pause watches the same flag during
 * the fixed delays. PortLine is the link to a real port. An early end returns the result as filled
 * so far.
 */
#include "link/dialogues/self_test.h"

#include <algorithm>

namespace velmora::link {

namespace {

constexpr uint32_t kBeforeWakeUpMs = 1000;
constexpr uint32_t kBeforeTestAnswerMs = 500;
constexpr uint32_t kPauseSliceMs = 50;

// Sleeps on the clock in short slices, so that a stop request is heard; false when stopped.
bool Pause(clock::Clock& clock, uint32_t ms, const std::atomic<bool>& stop) {
    // A pause of 120 ms sleeps 50, 50 and 20 ms. The flag is read before each slice, so a stop is
    // noticed after about one slice at most.
    for (uint32_t slept = 0; slept < ms; slept += kPauseSliceMs) {
        if (stop.load()) return false;
        clock.Sleep(std::min(kPauseSliceMs, ms - slept));
    }
    return !stop.load();
}

// The next byte of an exchange, told to the caller as it comes; empty reads are counted and waited
// after. Nothing once the exchange has had its empty reads, or when a stop was asked for (stopped).
std::optional<uint8_t> NextByte(SelfTestLine& line, SelfTestEvents& events, uint32_t& emptyReads,
                                const std::atomic<bool>& stop, bool& stopped) {
    for (;;) {
        if (stop.load()) {
            stopped = true;
            return std::nullopt;
        }
        if (const auto byte = line.ReadByte()) {
            events.Received(*byte);
            return byte;
        }
        // The count is the caller's and is not reset when a byte comes, so it bounds a whole
        // attempt. A silent line ends at the 200th empty read after 199 waits of 10 ms, about 2
        // seconds.
        if (++emptyReads >= kSelfTestEmptyReads) return std::nullopt;
        line.WaitForByte(kSelfTestReadWaitMs);
    }
}

}  // namespace

// A null port is accepted: breaks and writes then do nothing and reads bring nothing.
PortLine::PortLine(IPort* port, clock::Clock& clock) : m_port(port), m_clock(clock) {
    if (m_port) m_port->QueryInterface(IPortDataWait::kIID, m_waiter.PutVoid());
}

void PortLine::SendBreak() {
    if (m_port) m_port->SendBreak();
}

void PortLine::Write(std::string_view bytes) {
    if (!m_port || bytes.empty()) return;
    // The port's Write takes a pointer to writable bytes, so it gets a copy and not the caller's
    // constant text.
    std::string copy(bytes);
    m_port->Write(static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data()));
}

std::optional<uint8_t> PortLine::ReadByte() {
    if (!m_port) return std::nullopt;
    LONG count = 0;
    BYTE* block = nullptr;
    const HRESULT hr = m_port->Read(1, &count, &block);
    std::optional<uint8_t> byte;
    if (SUCCEEDED(hr) && count == 1 && block) byte = block[0];
    // The block is freed whatever the read gave; CoTaskMemFree accepts null.
    CoTaskMemFree(block);
    return byte;
}

void PortLine::WaitForByte(uint32_t ms) {
    if (m_waiter) {
        m_waiter->WaitForData(ms);
    } else {
        m_clock.Sleep(ms);
    }
}

SelfTestResult RunSelfTest(SelfTestLine& line, clock::Clock& clock, SelfTestEvents& events,
                           const std::atomic<bool>& stop) {
    SelfTestResult result;
    line.SendBreak();

    for (uint32_t attempt = 0; attempt < kWakeUpAttempts && !result.woken; ++attempt) {
        // The answer grows across the attempts, so the 512 bytes are a limit for all of them
        // together; once reached, no further wake-up is sent.
        if (result.wakeUpAnswer.size() >= kSelfTestAnswerLimit) break;
        if (!Pause(clock, kBeforeWakeUpMs, stop)) {
            result.stopped = true;
            return result;
        }
        line.Write("===");
        uint32_t emptyReads = 0;
        while (const auto byte = NextByte(line, events, emptyReads, stop, result.stopped)) {
            // A '>' that comes before the first empty read is stored like other text and the
            // reading goes on.
            if (*byte == '>' && emptyReads > 0) {
                result.woken = true;
                break;
            }
            result.wakeUpAnswer += static_cast<char>(*byte);
            if (result.wakeUpAnswer.size() >= kSelfTestAnswerLimit) break;
        }
        if (result.stopped) return result;
    }
    if (!result.woken) return result;

    events.Woken();
    line.Write("PA\r");
    if (!Pause(clock, kBeforeTestAnswerMs, stop)) {
        result.stopped = true;
        return result;
    }
    // The tests get their own 200 empty reads. Unlike in the wake-up, a '>' ends this answer even
    // when no read was empty before it.
    uint32_t emptyReads = 0;
    while (result.testAnswer.size() < kSelfTestAnswerLimit) {
        const auto byte = NextByte(line, events, emptyReads, stop, result.stopped);
        if (!byte) break;
        if (*byte == '>') {
            result.testsDone = true;
            break;
        }
        result.testAnswer += static_cast<char>(*byte);
    }
    return result;
}

}  // namespace velmora::link
