// The transect's stop: the configuration copy closed, the raw data file checked, the history row
// with the result of the file's last ensemble.
#include "framework/configxml/config_keys.h"
#include "link/recordfiles/recordfiles_interfaces.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "pages/toolkit/records/history_row.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "pages/transect/datacollection/transect_flow_internal.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace datacollection;

// The number of the last intact ensemble in a raw data file; nothing when the reader is missing or
// the file holds no ensemble it can read.
std::optional<uint32_t> LastEnsembleNumber(const std::u16string& rawPath) {
    com::ComPtr<IADCPFile> reader;
    if (FAILED(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader)) || !reader) return std::nullopt;
    reader->Open(rawPath.c_str());
    S_RAW_ENS_FILE_INFO info{};
    const HRESULT hr = reader->GetFileInfo(&info);
    reader->Close();
    if (hr != S_OK) return std::nullopt;
    return info.m_dwEndEnsNum;
}

}  // namespace

bool TransectFlow::StopTransect() {
    if (!m_owner) return false;
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    const TransectFiles files = Files();
    const StopValues stop = TakeStopValues();
    config.SetNumber(keys::kEdgeEstimates, keys::kEndShoreDistance, stop.edgeFlag == 1 ? stop.right : stop.left,
                     u"%lf");
    bool stored = CloseCopy(config, files.configPath);

    Send(kConfigureSerialPort, PortCode::kPause);
    Send(kConfigureFilePort, PortCode::kBreakAndClose);
    const bool rawThere = CheckRawFileAtStop(files.rawPath);
    stored &= rawThere;

    Send(kSendBreak, 0, 0, 0);

    // The history row counts what the raw data file holds: a file that holds none of the transect
    // (another file in its place, one cut below its first ensemble) keeps no row, and the page
    // does not count the transect from what it computed.
    std::optional<S_DISCHARGE_RESULT> kept;
    if (stop.state == kEndEdge && rawThere) {
        kept = ResultOfLastRecorded(files.rawPath);
        if (!kept) {
            TellStopStorageError(text::Format(Text(kRawHoldsNoneOfIt), files.rawPath), true);
            stored = false;
        }
    }
    if (kept) AddHistoryRow(files, stop, *kept);
    EndStop(kept);
    return stored;
}

TransectFlow::StopValues TransectFlow::TakeStopValues() {
    std::lock_guard lock(m_mutex);
    m_copyOpen = false;  // what comes late for this transect leaves its copy alone
    return {m_edgeFlag, m_state, m_leftDistance, m_rightDistance};
}

void TransectFlow::TellStopStorageError(const std::u16string& told, bool noHistoryRow) {
    // What fails here is the storage, not the start of the transect: it is told as a storage error,
    // and the status lines say so before the box opens.
    ShowLines({PanelLine{Text(kStorageError), LineColour::kRed, true},
               PanelLine{Text(kTapToBegin), LineColour::kWhite, true}});
    m_view.Message(noHistoryRow ? told + u"\n" + Text(kNoHistoryRecord) : told, Text(kStorageError), ui::MB_ICONSTOP);
    AddNote(told);
}

bool TransectFlow::CloseCopy(ConfigXml& config, const std::u16string& configPath) {
    int error = 0;
    if (SaveCopy(config, configPath, error)) {
        MarkCopyWritten(config.Document(), configPath);
        return true;
    }
    // The copy on the card keeps its start: the measurement's next save writes it again.
    MarkCopyBehind(config.Document(), configPath);
    TellStopStorageError(fs::WithErrorText(text::Format(Text(kSaveFailed), configPath, error), error), false);
    return false;
}

bool TransectFlow::CheckRawFileAtStop(const std::u16string& rawPath) {
    // A transect without its raw data is not a measurement: the operator is told and no history
    // row is kept for it.
    std::u16string rawProblem;
    const FileState raw = FileStateAt(rawPath);
    if (!raw.there && raw.error == 0)
        rawProblem = text::Format(Text(kRawMissingAtEnd), rawPath);
    else if (!raw.size)
        rawProblem = fs::WithErrorText(text::Format(Text(kFileSizeFailed), rawPath, raw.error), raw.error);
    else if (*raw.size == 0)
        rawProblem = text::Format(Text(kRawEmptyAtEnd), rawPath);
    if (rawProblem.empty()) return true;
    TellStopStorageError(rawProblem, true);
    return false;
}

void TransectFlow::AddHistoryRow(const TransectFiles& files, const StopValues& stop, const S_DISCHARGE_RESULT& r) {
    S_HISTORY_RECORD row{};
    SetRecordText(row.Name, HistoryName(files.rawPath));
    SetRecordText(row.RawDataFile, files.rawPath);
    SetRecordText(row.ConfigFile, files.configPath);
    FillResultCounts(row, r);
    FillTransectDischarge(row, r);
    row.LeftDistance = stop.left;
    row.RightDistance = stop.right;
    row.MaxWaterSpeed = m_values.MaxWaterSpeed();
    row.MaxDepth = m_values.MaxDepth();
    row.BeginLeft = stop.edgeFlag;
    Send(kUpdateHistory, sizeof row, PageData(&row));
}

void TransectFlow::EndStop(const std::optional<S_DISCHARGE_RESULT>& kept) {
    Send(kSetTabStatus, TabStatus::kAllTabs);
    {
        std::lock_guard lock(m_mutex);
        m_badData = 0;
        m_state = kIdle;
    }
    m_view.EnableAbort(false);
    // The page shows the transect's own result, the one its history row keeps, until the next
    // transect starts: the ensembles the instrument sent after the end edge are not the transect's.
    if (kept) {
        m_values.Hold(*kept);
        m_view.RefreshValues();
    }
}

uint32_t TransectFlow::PublishedCount() const {
    uint32_t count = 0;
    if (!m_owner || FAILED(m_owner->GetMessageCount(&count))) return 0;
    return count;
}

std::optional<S_DISCHARGE_RESULT> TransectFlow::PublishedResult(uint32_t index) const {
    uint32_t size = 0;
    BYTE* data = nullptr;
    std::optional<S_DISCHARGE_RESULT> result;
    if (m_owner && SUCCEEDED(m_owner->GetMessage(0, index, &size, &data)) && data)
        result = ResultOfMessage({data, size});
    CoTaskMemFree(data);
    return result;
}

S_DISCHARGE_RESULT TransectFlow::NewestResult() const {
    const uint32_t count = PublishedCount();
    if (count == 0) return m_values.Result();
    return PublishedResult(count - 1).value_or(m_values.Result());
}

std::optional<S_DISCHARGE_RESULT> TransectFlow::PublishedResultOf(uint32_t number) const {
    for (uint32_t i = PublishedCount(); i-- > 0;) {
        const std::optional<S_DISCHARGE_RESULT> result = PublishedResult(i);
        if (!result) continue;
        if (result->m_ulEnsembleNumber == number) return result;
        if (result->m_ulEnsembleNumber < number) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<S_DISCHARGE_RESULT> TransectFlow::ResultOfLastRecorded(const std::u16string& rawPath) {
    std::optional<RecordingFileFate> fate;
    {
        std::lock_guard lock(m_mutex);
        fate = m_rawFileFate;
    }
    // Another file was put in the raw data file's place (or the file went, and whatever stands at
    // its path now is another): nothing it holds is the transect's.
    if (fate && !RecordingFileHoldsWhatWasRecorded(*fate) && *fate != RecordingFileFate::kCutShort)
        return std::nullopt;
    std::optional<uint32_t> last;
    std::optional<S_DISCHARGE_RESULT> found;
    // Reading the file and waiting for the result run off the GUI thread, which serves its events
    // meanwhile (the results may reach the owner through it); no lock is held.
    ui::RunBlockingWork([&] {
        last = LastEnsembleNumber(rawPath);
        if (!last) return;
        clock::Clock& clock = m_clock ? *m_clock : clock::Default();
        const uint32_t begin = clock.TickCount();
        while (!(found = PublishedResultOf(*last)) && clock::Elapsed(begin, clock.TickCount()) < kResultWaitMs)
            clock.Sleep(kResultPollMs);
    });
    if (found) return *found;
    // Its own file cut below its first ensemble holds none of it.
    if (!last && fate == RecordingFileFate::kCutShort) return std::nullopt;
    const S_DISCHARGE_RESULT newest = NewestResult();
    if (last) AddNote(text::Format(Text(kResultNotPublished), TransectNumber(), *last, newest.m_ulEnsembleNumber));
    return newest;
}

}  // namespace velmora::pages
