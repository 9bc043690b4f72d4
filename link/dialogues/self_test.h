// The instrument self-test, run on its caller's thread (the Test page's own): a hardware break, up
// to three wake-ups "===" until the instrument's prompt comes, then its pre-deployment tests "PA".
//
// The sequence talks to the instrument port directly (SelfTestLine) and tells its caller what
// happens through SelfTestEvents; it never waits for the caller. It ends early when asked to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/include/port.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"

namespace velmora::link {

// The instrument port as the self-test uses it.
class SelfTestLine {
public:
    virtual ~SelfTestLine() = default;
    virtual void SendBreak() = 0;
    virtual void Write(std::string_view bytes) = 0;
    // One byte when one is waiting, without waiting for it.
    virtual std::optional<uint8_t> ReadByte() = 0;
    // Waits at most ms, less when a byte comes meanwhile.
    virtual void WaitForByte(uint32_t ms) = 0;
};

// An instrument port driver as a SelfTestLine. A driver that can wait for its line is waited on;
// any other is polled on the clock.
class PortLine final : public SelfTestLine {
public:
    PortLine(IPort* port, clock::Clock& clock);
    void SendBreak() override;
    void Write(std::string_view bytes) override;
    std::optional<uint8_t> ReadByte() override;
    void WaitForByte(uint32_t ms) override;

private:
    com::ComPtr<IPort> m_port;
    com::ComPtr<IPortDataWait> m_waiter;
    clock::Clock& m_clock;
};

// What the caller hears while the self-test runs (on the self-test's thread).
class SelfTestEvents {
public:
    virtual ~SelfTestEvents() = default;
    // Every byte that came from the instrument, in order (the Test page's diagnostics box).
    virtual void Received(uint8_t byte) = 0;
    // The instrument answered a wake-up with its prompt; the tests "PA" follow.
    virtual void Woken() = 0;
};

struct SelfTestResult {
    bool woken = false;       // a prompt came after a wake-up
    bool testsDone = false;   // the tests' answer ended with the prompt
    bool stopped = false;     // the caller asked the sequence to stop
    std::string wakeUpAnswer;  // what came after the wake-ups, the prompt left out
    std::string testAnswer;    // what came after "PA", the prompt left out
};

// The limits of the exchange.
inline constexpr size_t kSelfTestAnswerLimit = 512;  // bytes of either answer
inline constexpr uint32_t kSelfTestEmptyReads = 200;  // an attempt ends after so many empty reads
inline constexpr uint32_t kSelfTestReadWaitMs = 10;   // the wait after an empty read
inline constexpr uint32_t kWakeUpAttempts = 3;

// Runs the self-test. A '>' counts as the prompt only after at least one read of its wake-up
// attempt found nothing: an instrument that echoes or repeats old text at once is still asleep.
SelfTestResult RunSelfTest(SelfTestLine& line, clock::Clock& clock, SelfTestEvents& events,
                           const std::atomic<bool>& stop);

}  // namespace velmora::link
