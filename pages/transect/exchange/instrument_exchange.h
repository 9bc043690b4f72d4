// The instrument command exchange: the control talks to the instrument over the port driver's
// IPort whenever the instrument is programmed or asked something: the software break, the start
// of pinging, the command lists of the measurement configuration, the clock check, the sensor
// source and the capture of the instrument's PS0 description.
//
// The instrument's command line is ASCII: a command is its characters and a carriage return; the
// instrument answers with text that ends in the prompt '>'. A command counts as acknowledged when
// a '>' arrives within its time-out. Whatever is still waiting in the line is read and dropped
// before anything is sent, so a stale '>' never answers the next command.
//
// Every operation runs on its caller's thread and blocks for seconds (the pages run it under
// ui::RunBusy or on their own threads). Only one activity talks to the instrument at a time: the
// pages lock the other tabs meanwhile. Time is measured on an injectable clock, and waiting for
// input goes through an injectable wait, so that tests run on a fake clock against the simulator.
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
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/ui/resources.h"

namespace velmora::pages {

// Texts of the exchange (moving-boat ids; the section-by-section deliverable maps them).
inline constexpr uint32_t kIdsError = 6517;                      // "Error"
inline constexpr uint32_t kIdsInfo = 6595;                       // "Info"
inline constexpr uint32_t kIdsProgrammingError = 6702;           // "Instrument Programming Error"
inline constexpr uint32_t kIdsTransectAborted = 6705;
inline constexpr uint32_t kIdsBreakNotAcknowledged = 6706;
inline constexpr uint32_t kIdsBreakIgnoredTransect = 6707;
inline constexpr uint32_t kIdsCommandRefusedTransect = 6708;
inline constexpr uint32_t kIdsCommandRefusedTransectNote = 6744;
inline constexpr uint32_t kIdsBreakIgnoredTestPing = 6759;
inline constexpr uint32_t kIdsCommandRefusedTestPing = 6760;
inline constexpr uint32_t kIdsCommandRefusedTestPingNote = 6761;
inline constexpr uint32_t kIdsPS0WhileMeasuring = 6794;
inline constexpr uint32_t kIdsPS0BreakFailed = 6795;
inline constexpr uint32_t kIdsPS0NotAcknowledged = 6796;
inline constexpr uint32_t kIdsPS0NoPort = 6797;
inline constexpr uint32_t kIdsPS0Incomplete = 6798;
inline constexpr uint32_t kIdsPS0NoFile = 6799;
inline constexpr uint32_t kIdsPS0Written = 6800;

// Fills the exchange's texts into a resource module under the moving-boat ids.
void AddExchangeResources(ui::ResourceModule& module);

// Time-outs and pauses, in milliseconds.
inline constexpr uint32_t kBreakTimeoutMs = 10000;
inline constexpr uint32_t kBreakSettleMs = 1100;
inline constexpr uint32_t kCommandTimeoutMs = 2000;
inline constexpr uint32_t kQueryPauseMs = 1000;
inline constexpr uint32_t kQueryTimeoutMs = 3000;
inline constexpr uint32_t kEmptyReadMs = 2000;
inline constexpr uint32_t kAfterPingStartMs = 200;
// Commands from the configuration are sent with at most this many characters.
inline constexpr size_t kMaxCommandLength = 25;

// What the exchange needs of its control.
class IExchangeHost {
public:
    // The measurement configuration (not valid without the application manager).
    virtual ConfigXml SetupDocument() = 0;
    // The window that owns the questions of the instrument programming.
    virtual Handle32 OwnerWindow() = 0;
    // A time-stamped note in the measurement configuration.
    virtual void AddNote(std::u16string_view text) = 0;
    // The compass-use flag.
    virtual bool UseCompass() = 0;
    // Pinging has started: the reception watchdog may run.
    virtual void PingStarted() = 0;

protected:
    ~IExchangeHost() = default;
};

class CInstrumentExchange {
public:
    // Waits for input on the port for at most `ms` on the exchange's clock (returning at once when
    // bytes arrive). The default waits on the driver (IPortDataWait) or sleeps 1 ms.
    using InputWait = std::function<void(IPort& port, uint32_t ms)>;
    // Asks the instrument whether a compass is fitted (the "SZ?" exchange).
    using CompassQuery = std::function<bool(IPort* port)>;

    CInstrumentExchange(IExchangeHost& host, PageResources resources, clock::Clock& clock = clock::Default());

    void SetPort(com::ComPtr<IPort> port);
    com::ComPtr<IPort> Port() const;
    void SetInputWait(InputWait wait) { m_inputWait = std::move(wait); }
    void SetCompassQuery(CompassQuery query) { m_compassQuery = std::move(query); }
    // Where CapturePS0 writes its file (a device path, "%d" for the serial number).
    void SetPS0FilePattern(std::u16string pattern) { m_ps0Pattern = std::move(pattern); }

    // Sends bytes; with waitPrompt, until a '>' arrives within timeoutMs (3 attempts below 5000 ms,
    // else 2), each after a pause of a second when pauseFirst is set. E_FAIL without a port or
    // without a prompt.
    HRESULT SendCommand(std::span<const BYTE> bytes, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst);
    HRESULT SendCommand(std::string_view text, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst);
    // Reads and drops input for 2 s; with n > 0 it stops once more than n bytes came.
    HRESULT EmptyReadBuffer(int32_t n);
    // "===" with a 10 s time-out in two attempts a second apart, then 1.1 s for the instrument.
    HRESULT SendBreak(bool waitPrompt);
    // "CS", the echo swallowed, then the watchdog may run.
    HRESULT StartPing();
    // Whether the instrument pings: "CS" went out and no break since (a break ends the pinging).
    bool Pinging() const { return m_pinging.load(); }
    // Whether the instrument's clock shows the same year, month, day, hour and minute.
    HRESULT VerifyClock(const SYSTEMTIME& sent);
    // The instrument's sensor source ("EZ?"): the answer's text before " --"; empty when none.
    std::u16string GetSensorSource();
    // Programs the instrument from the measurement configuration's three command lists, then the
    // sensor source and the coordinate system.
    HRESULT LoadCmdsIntoInstrument(bool testPing, bool waitPrompt);

    // The PS0 capture: break, drain, "PS0", and the answer into the KV_SN file, with a message for
    // every outcome.
    void CapturePS0();
    // Its parts, for a control that orders them otherwise: the answer's bytes up to the first '>'
    // (nothing when no '>' came in three tries), and the file written from them (the message of
    // the outcome is shown).
    std::optional<std::string> FetchPS0Reply();
    void WritePS0File(std::string_view reply);

private:
    struct Programming;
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
    void Wait(IPort& port, uint32_t ms);
    int Show(std::u16string_view text, uint32_t captionId, uint32_t type, Handle32 owner);
    std::u16string Text(uint32_t id) const { return m_resources.String(id); }
    // The entries of one command list; false (and the run stops) on an unacknowledged entry.
    bool SendList(Programming& run, std::u16string_view list);
    bool SendClock(Programming& run);

    IExchangeHost& m_host;
    PageResources m_resources;
    clock::Clock& m_clock;
    mutable std::mutex m_portLock;
    com::ComPtr<IPort> m_pPort;
    std::atomic<bool> m_pinging{false};
    InputWait m_inputWait;
    CompassQuery m_compassQuery;
    std::u16string m_ps0Pattern = u"\\Program Files\\Quellin Instruments\\KV_SN%d.txt";
};

// The serial number in a PS0 answer: the decimal number at the start of the text after the first
// ':' (all of it when there is none; leading blanks skipped), cut where "Frequency" begins; 0 when
// no "Frequency" follows or no digit comes.
uint32_t SerialNumberOfPS0(std::string_view reply);

}  // namespace velmora::pages
