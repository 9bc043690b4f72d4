/*
 * Programs the instrument from the configuration document and saves its PS0 answer to a file,
 * telling the operator how it went. A programming run goes in a fixed order: break, the three
 * command lists, then the compass query that settles the sensor source and coordinate system. A
 * run's document and transect number travel in one Programming value, which the list sender uses
 * for both commands and messages. Link's command line does the talking, while the host supplies
 * the document and the owner window and takes the notes.
 */
#include "pages/toolkit/exchange/instrument_exchange.h"

#include <algorithm>

#include "pages/toolkit/measurement/measurement_keys.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {
namespace {

// The placeholders must match the arguments of the Format calls below: the ignored-break text for
// a transect takes the number twice, the other transect texts once, and the written-file text
// takes a path.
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

// The wait cursor while a programming run or a capture goes on, restored early where it says.
class CursorShown {
public:
    CursorShown() { ui::ShowWaitCursor(); }
    ~CursorShown() { Restore(); }
    // A copy would restore the same wait cursor a second time.
    CursorShown(const CursorShown&) = delete;
    CursorShown& operator=(const CursorShown&) = delete;
    // The flag pairs each restore with one show, so the destructor does nothing after an early
    // Restore, and Show after Restore puts the cursor back.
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
    : m_line(clock), m_host(host), m_resources(std::move(resources)) {}

int CInstrumentExchange::Show(std::u16string_view text, uint32_t captionId, uint32_t type, Handle32 owner) {
    return ui::MessageBox(owner, text, Text(captionId), type);
}

// --- the operations ---------------------------------------------------------------------------

HRESULT CInstrumentExchange::StartPing() {
    // The result is held across the host's call so that the caller gets the line's own result.
    const HRESULT result = m_line.StartPinging();
    m_host.PingStarted();
    return result;
}

// --- programming --------------------------------------------------------------------------------

struct CInstrumentExchange::Programming {
    bool testPing = false;
    bool waitPrompt = false;
    ConfigXml document;
    // Used only in the messages and notes; it stays 0 when the document holds no number.
    int32_t transect = 0;
    Handle32 owner = 0;
};

// Sends the entries of one list under the run's prompt setting. On a refusal it shows the operator
// a message, leaves a shorter note without the advice, and returns false so that the caller stops.
bool CInstrumentExchange::SendList(Programming& run, std::u16string_view list) {
    // The operator's own commands may name a water mode the instrument lacks: it falls back.
    const bool commandsList = list == keys::kCommands;
    if (link::SendCommandSet(m_line, run.document.KeyNames(list), run.waitPrompt, commandsList)) return true;
    Show(run.testPing ? Text(kIdsCommandRefusedTestPing) : text::Format(Text(kIdsCommandRefusedTransect), run.transect),
         kIdsProgrammingError, ui::MB_OK | ui::MB_ICONHAND, run.owner);
    m_host.AddNote(run.testPing ? Text(kIdsCommandRefusedTestPingNote)
                                : text::Format(Text(kIdsCommandRefusedTransectNote), run.transect));
    return false;
}

HRESULT CInstrumentExchange::LoadCmdsIntoInstrument(bool testPing, bool waitPrompt) {
    CursorShown cursor;
    Programming run{testPing, waitPrompt, ConfigXml(), 0, m_host.OwnerWindow()};
    // A failed break raises the question only when waitPrompt is set; otherwise the run goes
    // straight on to the document.
    const HRESULT broke = m_line.SendBreak(waitPrompt);
    if (FAILED(broke) && waitPrompt) {
        cursor.Restore();
        // This copy only supplies the transect number for the notes; the commands come from the
        // document fetched after the question.
        const ConfigXml document = m_host.SetupDocument();
        const int32_t transect = testPing ? 0 : document.Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
        // Cancel is the second button and therefore the default, in line with the text's
        // recommendation.
        const int answer = Show(Text(kIdsBreakNotAcknowledged), kIdsProgrammingError,
                                ui::MB_OKCANCEL | ui::MB_DEFBUTTON2 | ui::MB_ICONHAND, run.owner);
        if (answer != ui::IDOK) {
            m_host.AddNote(text::Format(Text(kIdsTransectAborted), transect));
            return E_FAIL;
        }
        // The number fills both places of the text: for transect 7 it reads "for transect 7.
        // Transect 7 dataset may be corrupt".
        m_host.AddNote(testPing ? Text(kIdsBreakIgnoredTestPing)
                                : text::Format(Text(kIdsBreakIgnoredTransect), transect, transect));
        cursor.Show();
    }
    // Fetched after the operator has answered, so the lists come from the configuration as it
    // stands then.
    run.document = m_host.SetupDocument();
    if (!run.document.Valid()) return broke;
    run.transect = run.document.Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);

    // The order matters: fixed commands go first and the operator's own last. The first refused
    // list ends the run, so later lists and the sensor source are not sent.
    for (std::u16string_view list : {keys::kFixedCommands, keys::kWizardCommands, keys::kCommands}) {
        if (!SendList(run, list)) return E_FAIL;
    }

    // This value stands when no compass query is set or the query finds no compass; with a
    // compass, the host's flag picks earth or ship.
    std::u16string_view system = keys::kInstrument;
    const auto port = m_line.Port();
    if (m_compassQuery && m_compassQuery(port.Get())) {
        const bool useCompass = m_host.UseCompass();
        system = useCompass ? keys::kEarth : keys::kShip;
        // The source command is recorded among the operator's commands only if the call returns
        // one; the coordinate system below is set either way.
        if (const auto source = link::SendSensorSource(m_line, useCompass))
            run.document.SetCommand(keys::kCommands, *source);
    }
    run.document.SetText(keys::kRecording, keys::kCoordinateSystem, system);
    return S_OK;
}

// --- PS0 ------------------------------------------------------------------------------------------

void CInstrumentExchange::WritePS0File(std::string_view reply) {
    // The serial number read from the reply names the file: 123 gives KV_SN123.txt.
    const std::u16string path = text::Format(m_ps0Pattern, SerialNumberOfPS0(reply));
    const auto mapped = fs::MapDevicePath(path);
    std::error_code error;
    // The target folder must already exist; it is not created here, and a path that cannot be
    // mapped gets the same message.
    if (!mapped || !std::filesystem::is_directory(mapped.path.parent_path(), error)) {
        Show(Text(kIdsPS0NoFile), kIdsError, ui::MB_OK, 0);
        return;
    }
    if (!fs::WriteFileAtomic(mapped.path, reply)) {
        Show(Text(kIdsPS0Incomplete), kIdsError, ui::MB_OK, 0);
        return;
    }
    // The operator sees the device path, not the mapped one that was written to.
    Show(text::Format(Text(kIdsPS0Written), path), kIdsInfo, ui::MB_OK, 0);
}

void CInstrumentExchange::CapturePS0() {
    CursorShown cursor;
    // Checked before anything is sent, so a missing port gets its own message and not that of a
    // failed break.
    if (!m_line.Port()) {
        Show(Text(kIdsPS0NoPort), kIdsError, ui::MB_OK, 0);
        return;
    }
    if (FAILED(m_line.SendBreak(true))) {
        Show(Text(kIdsPS0BreakFailed), kIdsError, ui::MB_OK, 0);
        return;
    }
    // Has to stay between the break and the fetch: text left over from the break would otherwise
    // be read as the start of the PS0 reply.
    m_line.EmptyReadBuffer(0);
    if (const auto reply = m_line.FetchPS0Reply()) {
        WritePS0File(*reply);
    } else {
        Show(Text(kIdsPS0NotAcknowledged), kIdsError, ui::MB_OK, 0);
    }
}

}  // namespace velmora::pages
