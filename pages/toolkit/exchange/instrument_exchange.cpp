#include "pages/toolkit/exchange/instrument_exchange.h"

#include <algorithm>

#include "pages/toolkit/measurement/measurement_keys.h"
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

// A configuration text as the instrument takes it: one byte a character, at most `limit`.
std::string Ascii(std::u16string_view text, size_t limit) {
    std::string out;
    for (char16_t c : text.substr(0, std::min(limit, text.size()))) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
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

CInstrumentExchange::CInstrumentExchange(IExchangeHost& host, PageResources resources, clock::Clock& clock)
    : CInstrumentLine(clock), m_host(host), m_resources(std::move(resources)) {}

int CInstrumentExchange::Show(std::u16string_view text, uint32_t captionId, uint32_t type, Handle32 owner) {
    return ui::MessageBox(owner, text, Text(captionId), type);
}

// --- the operations ---------------------------------------------------------------------------

HRESULT CInstrumentExchange::StartPing() {
    const HRESULT result = SendCommand(std::string_view("CS\r"), false, kCommandTimeoutMs, false);
    if (SUCCEEDED(result)) m_pinging = true;
    EmptyReadBuffer(3);
    m_clock.Sleep(kAfterPingStartMs);
    m_host.PingStarted();
    return result;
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
