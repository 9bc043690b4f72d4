#include "pages/transect/exchange/instrument_exchange.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "pages/transect/measurement/measurement_keys.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {
namespace {

constexpr std::pair<uint32_t, std::u16string_view> kTexts[] = {
    {kIdsError, u"Error"},
    {kIdsInfo, u"Info"},
    {kIdsProgrammingError, u"Instrument Programming Error"},
    {kIdsTransectAborted, u"Transect %d aborted due to inability to program instrument."},
    {kIdsBreakNotAcknowledged,
     u"Break command was not acknowledged by the instrument.\nSelect Cancel to abort programming the instrument "
     u"(Recommended).\nSelect OK to continue programming the instrument."},
    {kIdsBreakIgnoredTransect,
     u"Operator ignored no acknowledgement to Break command during instrument programming for transect %d. "
     u"Transect %d dataset may be corrupt or require renumbering."},
    {kIdsCommandRefusedTransect,
     u"A programming command was not acknowledged by the instrument.\nTransect %d is aborting.\nRecommend verifying "
     u"communications with the instrument."},
    {kIdsCommandRefusedTransectNote,
     u"A programming command was not acknowledged by the instrument.\nTransect %d is aborting."},
    {kIdsBreakIgnoredTestPing,
     u"Operator ignored no acknowledgement to Break command during instrument programming for test ping."},
    {kIdsCommandRefusedTestPing,
     u"A programming command was not acknowledged by the instrument.\nTest Ping is aborting.\nRecommend verifying "
     u"communications with the instrument."},
    {kIdsCommandRefusedTestPingNote,
     u"A programming command was not acknowledged by the instrument.\nTest Ping is aborting."},
    {kIdsPS0WhileMeasuring,
     u"CapturePS0 to File FAILED!!\nThe instrument is measuring. Stop the transect or the test ping first."},
    {kIdsPS0BreakFailed, u"CapturePS0 to File FAILED!!\nBreak command was not acknowledged by the instrument."},
    {kIdsPS0NotAcknowledged, u"CapturePS0 to File FAILED!!\nPS0 command was not acknowledged by the instrument."},
    {kIdsPS0NoPort, u"CapturePS0 to File FAILED!!\nNo valid Serial Port."},
    {kIdsPS0Incomplete, u"CapturePS0 to File FAILED!!\nComplete PS0 response NOT written to file."},
    {kIdsPS0NoFile, u"CapturePS0 to File FAILED!!\nOutput file could NOT be created."},
    {kIdsPS0Written, u"The PS0 message has been sucessfully written to %s."},
};

std::span<const BYTE> Bytes(std::string_view text) {
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// A configuration text as the instrument takes it: one byte a character, at most `limit`.
std::string Ascii(std::u16string_view text, size_t limit) {
    std::string out;
    for (char16_t c : text.substr(0, std::min(limit, text.size()))) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Two decimal digits at `at`, or -1.
int TwoDigits(std::string_view text, size_t at) {
    if (at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

std::string TimeCommand(const SYSTEMTIME& t) {
    return text::Format8("TS%02d%02d%02d%02d%02d%02d\r\n", t.wYear - 2000, int{t.wMonth}, int{t.wDay}, int{t.wHour},
                         int{t.wMinute}, int{t.wSecond});
}

// The wait cursor while a programming run or a capture goes on, restored early where it says.
class CursorShown {
public:
    CursorShown() { ui::ShowWaitCursor(); }
    ~CursorShown() { Restore(); }
    CursorShown(const CursorShown&) = delete;
    CursorShown& operator=(const CursorShown&) = delete;
    void Restore() {
        if (shown_) ui::RestoreCursor();
        shown_ = false;
    }
    void Show() {
        if (!shown_) ui::ShowWaitCursor();
        shown_ = true;
    }

private:
    bool shown_ = true;
};

}  // namespace

void AddExchangeResources(ui::ResourceModule& module) {
    for (const auto& [id, text] : kTexts) module.SetString(id, std::u16string(text));
}

uint32_t SerialNumberOfPS0(std::string_view reply) {
    const size_t colon = reply.find(':');
    std::string_view rest = colon == std::string_view::npos ? reply : reply.substr(colon + 1);
    const size_t frequency = rest.find("Frequency");
    if (frequency == std::string_view::npos) return 0;
    rest = rest.substr(0, frequency);
    size_t at = 0;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
    uint64_t number = 0;
    for (; at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])) && number <= UINT32_MAX; ++at)
        number = number * 10 + static_cast<uint64_t>(rest[at] - '0');
    return number > UINT32_MAX ? 0 : static_cast<uint32_t>(number);
}

// --- the line ---------------------------------------------------------------------------------

CInstrumentExchange::CInstrumentExchange(IExchangeHost& host, PageResources resources, clock::Clock& clock)
    : m_host(host), m_resources(std::move(resources)), m_clock(clock) {
    m_inputWait = [this](IPort& port, uint32_t ms) {
        com::ComPtr<IPortDataWait> waiter;
        if (SUCCEEDED(port.QueryInterface(IPortDataWait::kIID, waiter.PutVoid())) && waiter) {
            waiter->WaitForData(std::min<uint32_t>(ms, 50));
        } else {
            m_clock.Sleep(std::min<uint32_t>(ms, 1));
        }
    };
}

void CInstrumentExchange::SetPort(com::ComPtr<IPort> port) {
    std::lock_guard lock(m_portLock);
    m_pPort = std::move(port);
}

com::ComPtr<IPort> CInstrumentExchange::Port() const {
    std::lock_guard lock(m_portLock);
    return m_pPort;
}

void CInstrumentExchange::Wait(IPort& port, uint32_t ms) {
    if (ms > 0 && m_inputWait) m_inputWait(port, ms);
}

void CInstrumentExchange::Drain(IPort& port) {
    for (;;) {
        LONG count = 0;
        com::TaskMem<BYTE> block;
        if (FAILED(port.Read(256, &count, block.Put())) || count <= 0) return;
    }
}

bool CInstrumentExchange::Send(IPort& port, std::span<const BYTE> bytes) {
    Drain(port);
    std::vector<BYTE> copy(bytes.begin(), bytes.end());  // Write takes a mutable buffer
    return SUCCEEDED(port.Write(static_cast<DWORD>(copy.size()), copy.data()));
}

std::optional<BYTE> CInstrumentExchange::ReadByte(IPort& port, uint32_t start, uint32_t timeoutMs) {
    for (;;) {
        LONG count = 0;
        com::TaskMem<BYTE> block;
        if (SUCCEEDED(port.Read(1, &count, block.Put())) && count > 0 && block) return block.Get()[0];
        if (count < 0) return std::nullopt;  // the line is gone
        const uint32_t elapsed = clock::Elapsed(start, m_clock.TickCount());
        if (elapsed >= timeoutMs) return std::nullopt;
        Wait(port, timeoutMs - elapsed);
    }
}

bool CInstrumentExchange::ReadUntil(IPort& port, char stop, uint32_t timeoutMs, std::string* collected,
                                    size_t maxBytes) {
    const uint32_t start = m_clock.TickCount();
    for (size_t n = 0; n < maxBytes; ++n) {
        const auto byte = ReadByte(port, start, timeoutMs);
        if (!byte) return false;
        if (static_cast<char>(*byte) == stop) return true;
        if (collected) *collected += static_cast<char>(*byte);
    }
    return false;
}

std::string CInstrumentExchange::ReadSome(IPort& port, size_t count, uint32_t ms) {
    const uint32_t start = m_clock.TickCount();
    for (;;) {
        LONG n = 0;
        com::TaskMem<BYTE> block;
        if (SUCCEEDED(port.Read(static_cast<DWORD>(count), &n, block.Put())) && n > 0 && block)
            return std::string(reinterpret_cast<const char*>(block.Get()), static_cast<size_t>(n));
        const uint32_t elapsed = clock::Elapsed(start, m_clock.TickCount());
        if (n < 0 || elapsed >= ms) return {};
        Wait(port, ms - elapsed);
    }
}

int CInstrumentExchange::Show(std::u16string_view text, uint32_t captionId, uint32_t type, Handle32 owner) {
    return ui::MessageBox(owner, text, Text(captionId), type);
}

// --- the operations ---------------------------------------------------------------------------

HRESULT CInstrumentExchange::SendCommand(std::span<const BYTE> bytes, bool waitPrompt, uint32_t timeoutMs,
                                         bool pauseFirst) {
    const auto port = Port();
    if (!port) return E_FAIL;
    const int attempts = timeoutMs < 5000 ? 3 : 2;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (pauseFirst) m_clock.Sleep(kQueryPauseMs);
        Send(*port.Get(), bytes);
        if (!waitPrompt) return S_OK;
        if (ReadUntil(*port.Get(), '>', timeoutMs)) return S_OK;
    }
    return E_FAIL;
}

HRESULT CInstrumentExchange::SendCommand(std::string_view text, bool waitPrompt, uint32_t timeoutMs, bool pauseFirst) {
    return SendCommand(Bytes(text), waitPrompt, timeoutMs, pauseFirst);
}

HRESULT CInstrumentExchange::EmptyReadBuffer(int32_t n) {
    const auto port = Port();
    if (!port) return E_FAIL;
    const uint32_t start = m_clock.TickCount();
    int64_t taken = 0;
    while (ReadByte(*port.Get(), start, kEmptyReadMs)) {
        if (n > 0 && ++taken > n) break;
    }
    return S_OK;
}

HRESULT CInstrumentExchange::SendBreak(bool waitPrompt) {
    const HRESULT result = SendCommand(std::string_view("==="), waitPrompt, kBreakTimeoutMs, true);
    // The break ends the pinging, whether or not the prompt came back: the measurement that asked
    // for the pings is over.
    if (Port()) m_pinging = false;
    m_clock.Sleep(kBreakSettleMs);
    return result;
}

HRESULT CInstrumentExchange::StartPing() {
    const HRESULT result = SendCommand(std::string_view("CS\r"), false, kCommandTimeoutMs, false);
    if (SUCCEEDED(result)) m_pinging = true;
    EmptyReadBuffer(3);
    m_clock.Sleep(kAfterPingStartMs);
    m_host.PingStarted();
    return result;
}

HRESULT CInstrumentExchange::VerifyClock(const SYSTEMTIME& sent) {
    const auto port = Port();
    if (!port) return E_FAIL;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("TS?\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        if (!ReadUntil(*port.Get(), ' ', kQueryTimeoutMs)) continue;
        // "yy/mm/dd,hh:mm:ss.hh" and CR: 21 bytes.
        std::string answer;
        while (answer.size() < 21) {
            const std::string more = ReadSome(*port.Get(), 21 - answer.size(), kQueryPauseMs);
            if (more.empty()) break;
            answer += more;
        }
        if (answer.size() != 21) return E_FAIL;
        const bool same = TwoDigits(answer, 0) == sent.wYear - 2000 && TwoDigits(answer, 3) == sent.wMonth &&
                          TwoDigits(answer, 6) == sent.wDay && TwoDigits(answer, 9) == sent.wHour &&
                          TwoDigits(answer, 12) == sent.wMinute;
        return same ? S_OK : E_FAIL;
    }
    return E_FAIL;
}

std::u16string CInstrumentExchange::GetSensorSource() {
    const auto port = Port();
    if (!port) return {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("EZ?\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        if (!ReadUntil(*port.Get(), ' ', kQueryTimeoutMs)) continue;
        std::string answer;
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

// --- programming --------------------------------------------------------------------------------

struct CInstrumentExchange::Programming {
    bool testPing = false;
    bool waitPrompt = false;
    ConfigXml document;
    int32_t transect = 0;
    Handle32 owner = 0;
};

bool CInstrumentExchange::SendClock(Programming& run) {
    const SYSTEMTIME now = m_clock.LocalTime();
    const std::string command = TimeCommand(now);
    const int tries = run.waitPrompt ? 3 : 1;
    for (int i = 0; i < tries; ++i) {
        if (FAILED(SendCommand(command, run.waitPrompt, kCommandTimeoutMs, false))) continue;
        if (!run.waitPrompt || SUCCEEDED(VerifyClock(now))) return true;
    }
    return false;
}

bool CInstrumentExchange::SendList(Programming& run, std::u16string_view list) {
    const bool commandsList = list == keys::kCommands;
    for (const std::u16string& entry : run.document.KeyNames(list)) {
        bool acknowledged = true;
        if (entry.starts_with(u"TS")) {
            acknowledged = SendClock(run);
        } else if (entry.starts_with(u"CS") || entry.starts_with(u"CB")) {
            continue;  // pinging starts later (StartPing)
        } else {
            acknowledged = SUCCEEDED(SendCommand(Ascii(entry, kMaxCommandLength) + "\r", run.waitPrompt,
                                                 kCommandTimeoutMs, false));
            const bool waterMode = entry.starts_with(u"WMc") || entry.starts_with(u"WMC") || entry.starts_with(u"WM8");
            if (!acknowledged && commandsList && waterMode)
                acknowledged = SUCCEEDED(SendCommand(std::string_view("WP1\r"), run.waitPrompt, kCommandTimeoutMs, false));
        }
        if (acknowledged || !run.waitPrompt) continue;
        Show(run.testPing ? Text(kIdsCommandRefusedTestPing) : text::Format(Text(kIdsCommandRefusedTransect), run.transect),
             kIdsProgrammingError, ui::MB_OK | ui::MB_ICONHAND, run.owner);
        m_host.AddNote(run.testPing ? Text(kIdsCommandRefusedTestPingNote)
                                    : text::Format(Text(kIdsCommandRefusedTransectNote), run.transect));
        return false;
    }
    return true;
}

HRESULT CInstrumentExchange::LoadCmdsIntoInstrument(bool testPing, bool waitPrompt) {
    CursorShown cursor;
    Programming run{testPing, waitPrompt, ConfigXml(), 0, m_host.OwnerWindow()};
    const HRESULT broke = SendBreak(waitPrompt);
    if (FAILED(broke) && waitPrompt) {
        cursor.Restore();
        const ConfigXml document = m_host.SetupDocument();
        const int32_t transect = testPing ? 0 : document.Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
        const int answer = Show(Text(kIdsBreakNotAcknowledged), kIdsProgrammingError,
                                ui::MB_OKCANCEL | ui::MB_DEFBUTTON2 | ui::MB_ICONHAND, run.owner);
        if (answer != ui::IDOK) {
            m_host.AddNote(text::Format(Text(kIdsTransectAborted), transect));
            return E_FAIL;
        }
        m_host.AddNote(testPing ? Text(kIdsBreakIgnoredTestPing)
                                : text::Format(Text(kIdsBreakIgnoredTransect), transect, transect));
        cursor.Show();
    }
    run.document = m_host.SetupDocument();
    if (!run.document.Valid()) return broke;
    run.transect = run.document.Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);

    for (std::u16string_view list : {keys::kFixedCommands, keys::kWizardCommands, keys::kCommands}) {
        if (!SendList(run, list)) return E_FAIL;
    }

    std::u16string_view system = keys::kInstrument;
    const auto port = Port();
    if (m_compassQuery && m_compassQuery(port.Get())) {
        std::u16string source = u"EZ" + GetSensorSource();
        const bool useCompass = m_host.UseCompass();
        system = useCompass ? keys::kEarth : keys::kShip;
        if (source.size() >= 7) {
            for (size_t at : {4, 5, 6}) source[at] = useCompass ? u'1' : u'0';
            if (SUCCEEDED(SendCommand(Ascii(source, kMaxCommandLength) + "\r", false, kCommandTimeoutMs, false)))
                run.document.SetCommand(keys::kCommands, source);
        }
    }
    run.document.SetText(keys::kRecording, keys::kCoordinateSystem, system);
    return S_OK;
}

// --- PS0 ------------------------------------------------------------------------------------------

std::optional<std::string> CInstrumentExchange::FetchPS0Reply() {
    const auto port = Port();
    if (!port) return std::nullopt;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(*port.Get(), Bytes("PS0\r\n"));
        m_clock.Sleep(kQueryPauseMs);
        std::string reply;
        if (ReadUntil(*port.Get(), '>', kQueryTimeoutMs, &reply, 10000)) return reply;
    }
    return std::nullopt;
}

void CInstrumentExchange::WritePS0File(std::string_view reply) {
    const std::u16string path = text::Format(m_ps0Pattern, SerialNumberOfPS0(reply));
    const auto mapped = fs::MapDevicePath(path);
    std::error_code error;
    if (!mapped || !std::filesystem::is_directory(mapped.path.parent_path(), error)) {
        Show(Text(kIdsPS0NoFile), kIdsError, ui::MB_OK, 0);
        return;
    }
    if (!fs::WriteFileAtomic(mapped.path, reply)) {
        Show(Text(kIdsPS0Incomplete), kIdsError, ui::MB_OK, 0);
        return;
    }
    Show(text::Format(Text(kIdsPS0Written), path), kIdsInfo, ui::MB_OK, 0);
}

void CInstrumentExchange::CapturePS0() {
    CursorShown cursor;
    if (!Port()) {
        Show(Text(kIdsPS0NoPort), kIdsError, ui::MB_OK, 0);
        return;
    }
    if (FAILED(SendBreak(true))) {
        Show(Text(kIdsPS0BreakFailed), kIdsError, ui::MB_OK, 0);
        return;
    }
    EmptyReadBuffer(0);
    if (const auto reply = FetchPS0Reply()) {
        WritePS0File(*reply);
    } else {
        Show(Text(kIdsPS0NotAcknowledged), kIdsError, ui::MB_OK, 0);
    }
}

}  // namespace velmora::pages
