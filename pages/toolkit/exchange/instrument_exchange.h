// The instrument command exchange: the control talks to the instrument over the port driver's
// IPort whenever the instrument is programmed or asked something: the software break, the start
// of pinging, the command lists of the measurement configuration, the clock check, the sensor
// source and the capture of the instrument's PS0 description. What the instrument is sent and how
// its answers are read is link's: the command line (link/commandline's CInstrumentLine, which the
// exchange uses) and the command lists (link/dialogues/command_set.h). Here are the programming
// runs over the configuration, the operator's questions and messages, and the notes they leave.
//
// Every operation runs on its caller's thread and blocks for seconds (the pages run it under
// ui::RunBusy or on their own threads). Only one activity talks to the instrument at a time: the
// pages lock the other tabs meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "link/commandline/instrument_line.h"
#include "link/dialogues/command_set.h"
#include "link/include/port.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/clock/clock.h"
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

// The programming runs and the PS0 capture on the instrument's command line (link/commandline),
// with the operator's questions and messages and the notes they leave.
class CInstrumentExchange {
public:
    // Asks the instrument whether a compass is fitted (link::CompassFitted).
    using CompassQuery = std::function<bool(IPort* port)>;

    CInstrumentExchange(IExchangeHost& host, PageResources resources, clock::Clock& clock = clock::Default());

    void SetCompassQuery(CompassQuery query) { m_compassQuery = std::move(query); }
    // The instrument's command line the exchange talks on (its port, the break, the pinging state).
    link::CInstrumentLine& Line() { return m_line; }

    // Pinging started on the line (CInstrumentLine::StartPinging), then the watchdog may run.
    HRESULT StartPing();
    // Programs the instrument from the measurement configuration's three command lists, then the
    // sensor source and the coordinate system.
    HRESULT LoadCmdsIntoInstrument(bool testPing, bool waitPrompt);

    // The PS0 capture: break, drain, "PS0", and the answer into the KV_SN file, with a message for
    // every outcome.
    void CapturePS0();
    // The file written from a PS0 answer (FetchPS0Reply), for a control that orders the capture's
    // parts otherwise (the message of the outcome is shown).
    void WritePS0File(std::string_view reply);

private:
    struct Programming;
    int Show(std::u16string_view text, uint32_t captionId, uint32_t type, Handle32 owner);
    std::u16string Text(uint32_t id) const { return m_resources.String(id); }
    // The entries of one command list; false (and the run stops) on an unacknowledged entry.
    bool SendList(Programming& run, std::u16string_view list);

    link::CInstrumentLine m_line;
    IExchangeHost& m_host;
    PageResources m_resources;
    CompassQuery m_compassQuery;
    std::u16string m_ps0Pattern = u"\\Program Files\\Quellin Instruments\\KV_SN%d.txt";
};

// The command line's time-outs and its PS0 reading under the pages' names.
using link::kAfterPingStartMs;
using link::kBreakSettleMs;
using link::kBreakTimeoutMs;
using link::kCommandTimeoutMs;
using link::kEmptyReadMs;
using link::kMaxCommandLength;
using link::kQueryPauseMs;
using link::kQueryTimeoutMs;
using link::SerialNumberOfPS0;

}  // namespace velmora::pages
