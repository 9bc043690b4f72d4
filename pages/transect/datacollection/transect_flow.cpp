#include "pages/transect/datacollection/transect_flow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "framework/configxml/config_keys.h"
#include "link/include/port.h"
#include "link/recordfiles/recordfiles_interfaces.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/records/history_row.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/transect/datacollection/datacollection_ids.h"
#include "pages/transect/files/device_files.h"
#include "pages/transect/measurement/measurement_config.h"
#include "pages/transect/measurement/measurement_notes.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace datacollection;
using ui::IDCANCEL;
using ui::IDNO;
using ui::IDOK;
using ui::IDYES;

constexpr HRESULT kFail = E_FAIL;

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

// Saves the document at a device path; the system error when it fails.
bool SaveDocument(ConfigXml& config, std::u16string_view devicePath, int& error) {
    errno = 0;
    if (!devicePath.empty() && config.Save(devicePath)) return true;
    error = errno != 0 ? errno : (fs::MapDevicePath(devicePath) ? EIO : EINVAL);
    return false;
}

}  // namespace

TransectFiles ChooseTransectNumber(std::u16string_view folder, const std::optional<std::u16string>& prefix,
                                   int32_t next, const std::function<void(const std::u16string&, int)>& sizeError) {
    TransectFiles files;
    files.number = next;
    if (!prefix) return files;
    // A name whose files the storage or the file port cannot take gives no paths (a path cut to fit
    // would send the raw data to another file): the start is refused with the reason.
    if (IsSafeFilePrefix(*prefix))
        if (auto problem = MeasurementFilesProblem(folder, *prefix, kTransectFileEnding)) {
            files.problem = std::move(*problem);
            return files;
        }
    const MeasurementFiles chosen = ChooseMeasurementNumber(folder, prefix, next, sizeError);
    files.number = chosen.number;
    files.configPath = chosen.configPath;
    files.rawPath = chosen.rawPath;
    return files;
}

std::u16string HistoryName(std::u16string_view rawPath) {
    const size_t dot = rawPath.rfind(u'.');
    if (dot == std::u16string_view::npos || dot < 4) return {};
    return std::u16string(rawPath.substr(dot - 4, 3));
}

std::u16string TransectFlow::DefaultDataFolder() { return u"\\My Documents\\Quellin Instruments\\Project Files\\"; }

TransectFlow::TransectFlow(IPageCommand* owner, const void* sender, TransectValues& values, TransectFlowView& view,
                           PageResources resources)
    : m_owner(owner),
      m_sender(sender),
      m_values(values),
      m_view(view),
      m_resources(std::move(resources)),
      m_freeSpace([](const std::filesystem::path& path) { return fs::FreeSpace(path); }),
      m_dataFolder(DefaultDataFolder()) {}

HRESULT TransectFlow::Send(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2) {
    if (!m_owner) return kFail;
    return m_owner->Execute(name, size1, data1, size2, 0, m_sender);
}

template <typename Code>
HRESULT TransectFlow::Send(const CodeCommand<Code>& command, Code code, uint32_t other, PageValue data1) {
    return SendCode(m_owner, command, code, m_sender, other, data1);
}

// --- What the flow holds ------------------------------------------------------------------------

uint32_t TransectFlow::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}
uint32_t TransectFlow::EdgeFlag() const {
    std::lock_guard lock(m_mutex);
    return m_edgeFlag;
}
bool TransectFlow::Running() const {
    std::lock_guard lock(m_mutex);
    return m_running != 0;
}
bool TransectFlow::Programmed() const {
    std::lock_guard lock(m_mutex);
    return m_programmed != 0;
}
uint32_t TransectFlow::BadDataCount() const {
    std::lock_guard lock(m_mutex);
    return m_badData;
}
float TransectFlow::LeftDistance() const {
    std::lock_guard lock(m_mutex);
    return m_leftDistance;
}
float TransectFlow::RightDistance() const {
    std::lock_guard lock(m_mutex);
    return m_rightDistance;
}
int32_t TransectFlow::TransectNumber() const {
    std::lock_guard lock(m_mutex);
    return m_files.number;
}
std::u16string TransectFlow::DataFolder() const {
    std::lock_guard lock(m_mutex);
    return m_dataFolder;
}
TransectFiles TransectFlow::Files() const {
    std::lock_guard lock(m_mutex);
    return m_files;
}
bool TransectFlow::ConfigurationCurrent() const {
    std::lock_guard lock(m_mutex);
    return m_configurationCurrent != 0;
}

std::u16string TransectFlow::EdgeText(bool right, bool initial) const {
    const double factor = m_values.Factor(eUNIT_LENGTH);
    const float distance = right ? RightDistance() : LeftDistance();
    return text::Format(initial ? u"%.02lf %s" : u"%.02lf%s", static_cast<double>(distance) * factor,
                        m_values.Abbreviation(eUNIT_LENGTH));
}

void TransectFlow::SetFolderPath(std::optional<std::u16string> folder) {
    std::lock_guard lock(m_mutex);
    m_dataFolder = folder ? std::move(*folder) : DefaultDataFolder();
}

void TransectFlow::SetProductVersion(std::u16string version) {
    std::lock_guard lock(m_mutex);
    m_productVersion = std::move(version);
}

void TransectFlow::SetConfigurationCurrent(bool current) {
    std::lock_guard lock(m_mutex);
    m_configurationCurrent = current ? 1 : 0;
}

void TransectFlow::OnRawFileWriteFailed(std::u16string_view path, int error) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_copyOpen || path.empty() || path != m_files.rawPath || m_rawWriteFailed) return;
        m_rawWriteFailed = true;
    }
    const std::u16string message =
        text::Format(Text(kRawWriteFailed), std::u16string(path), error, text::FromUtf8(std::strerror(error)));
    ShowRecordingStopped();
    AddNote(message);
    m_view.Message(message, Text(kRawWriteFailedCaption), ui::MB_ICONSTOP);
}

bool TransectFlow::RawFileWriteFailed() const {
    std::lock_guard lock(m_mutex);
    return m_rawWriteFailed;
}

void TransectFlow::ShowRecordingStopped() {
    m_view.ShowLine(1, Text(kRawNotRecorded), LineColour::kRed, true);
    m_view.ShowLine(2, Text(kEndTheTransect), LineColour::kWhite, true);
}

void TransectFlow::ShowIdleLines(bool clearSecond) {
    m_view.ShowLine(1, Text(kTapToBegin), LineColour::kWhite, true);
    if (clearSecond) m_view.ShowLine(2, {}, LineColour::kWhite, true);
}

// --- The Transect button ------------------------------------------------------------------------

bool TransectFlow::CheckBeforeTransect() {
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    const ConfigXml config = ConfigXml::FromObject(object);
    if (!ConfigurationCurrent()) {
        m_view.Message(Text(kOutOfDate), Text(kOutOfDateCaption), ui::MB_ICONINFORMATION);
        return false;
    }
    if (config.IsEmpty()) {
        m_view.Message(Text(kLoadFirst), Text(kNoConfigurationCaption), ui::MB_ICONINFORMATION);
        return false;
    }
    const fs::MappedPath folder = fs::MapDevicePath(DataFolder());
    const std::optional<uint64_t> free = folder ? m_freeSpace(folder.path) : std::nullopt;
    if (!free) {
        m_view.Message(Text(kInvalidFolder), Text(kInvalidFolderCaption), ui::MB_ICONINFORMATION);
        return false;
    }
    // Room for ten minutes of ensembles at the configured rate, and never less than half a megabyte:
    // asked before a transect starts. A stop is never held up by it (the space is what it is; a
    // "No" would only keep the transect running).
    if (State() != kIdle) return true;
    const double megabytes = static_cast<double>(*free) / 1048576.0;
    const double needed = std::max(0.5, static_cast<double>(RecordingBytes(config)) / 1048576.0);
    if (megabytes < needed &&
        m_view.Message(text::Format(Text(kLowDiskSpace), megabytes, needed), Text(kWarningCaption),
                       ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_ICONEXCLAMATION) == IDNO)
        return false;
    return true;
}

void TransectFlow::OnTransectButton() {
    if (!m_owner || !CheckBeforeTransect()) return;

    const uint32_t state = State();
    if (state == kIdle) {
        Send(u"ResetTransect");
        ReadEdgeEstimates();
        m_view.SetTransectButton(Text(kTransectStop));
        const bool programmed = [&] {
            std::lock_guard lock(m_mutex);
            m_running = 1;
            return m_programmed != 0;
        }();
        m_view.ShowLine(1, Text(programmed ? kInitializing : kProgramming), LineColour::kWhite, true);
        m_view.ShowLine(2, Text(kPleaseWait), LineColour::kWhite, true);
    } else if (state == kInTransect) {
        m_view.SetTransectButton(Text(kTransectStart));
        {
            std::lock_guard lock(m_mutex);
            m_running = 0;
        }
        m_view.ShowLine(1, Text(kCollectingEdge), LineColour::kWhite, true);
        m_view.ShowLine(2, Text(kHoldPosition), LineColour::kWhite, true);
    } else {
        return;
    }

    const double factor = m_values.Factor(eUNIT_LENGTH);
    EdgeQuestion question;
    {
        std::lock_guard lock(m_mutex);
        question.edge = m_edgeFlag;
        question.left = static_cast<float>(m_leftDistance * factor);
        question.right = static_cast<float>(m_rightDistance * factor);
    }
    question.unit = m_values.Abbreviation(eUNIT_LENGTH);
    const EdgeAnswer answer = m_view.AskEdgeDistance(question);

    if (answer.result == IDOK) {
        double farDistance = 0.0;
        bool running = false;
        {
            std::lock_guard lock(m_mutex);
            if (factor != 0.0) {
                m_leftDistance = static_cast<float>(answer.left / factor);
                m_rightDistance = static_cast<float>(answer.right / factor);
            }
            farDistance = m_edgeFlag == 1 ? m_rightDistance : m_leftDistance;
            m_edgeFlag = answer.edge != 0 ? 1 : 0;
            running = m_running != 0;
            if (running) m_edgeFlag = 1 - m_edgeFlag;
        }
        if (state == kInTransect) Send(u"SetEndDistance", sizeof farDistance, PageData(&farDistance));
        m_view.ShowEdgeArrow(running, answer.edge != 0);
        m_view.RefreshValues();
        m_view.EnableTransectButton(false, false);

        Send(kSetRunStatus, RunStatus::kBeginEdge);
        Send(kSetTabStatus, TabStatus::kRunStarting);
        if (state == kIdle) {
            m_values.ResetForStart();
            Send(u"Clear Memory");
            if (!m_view.StartThread([this] { StartTransect(); })) AbandonTransect();
        }
    } else if (answer.result == IDCANCEL) {
        if (state == kIdle) {
            m_view.SetTransectButton(Text(kTransectStart));
            {
                std::lock_guard lock(m_mutex);
                m_running = 0;
            }
            ShowIdleLines(true);
        } else {
            m_view.SetTransectButton(Text(kTransectStop));
            {
                std::lock_guard lock(m_mutex);
                m_running = 1;
            }
            m_view.ShowLine(1, Text(kInProgress), LineColour::kWhite, false);
            m_view.ShowLine(2, Text(kMoveToFarEdge), LineColour::kWhite, true);
        }
    }
}

void TransectFlow::ReadEdgeEstimates() {
    IUnknown* object = nullptr;
    if (!m_owner) return;
    m_owner->GetSetupXMLDoc(&object);
    const ConfigXml config = ConfigXml::FromObject(object);
    const float begin = static_cast<float>(config.Number(keys::kEdgeEstimates, keys::kBeginShoreDistance).value_or(0.0));
    const float end = static_cast<float>(config.Number(keys::kEdgeEstimates, keys::kEndShoreDistance).value_or(0.0));
    const bool beginLeft = config.Text(keys::kEdgeEstimates, keys::kBeginLeftBank).value_or(u"") == u"YES";
    std::lock_guard lock(m_mutex);
    m_leftDistance = beginLeft ? begin : end;
    m_rightDistance = beginLeft ? end : begin;
}

void TransectFlow::WriteEdgeEstimates(uint32_t edgeFlag, float left, float right) {
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    config.SetNumber(keys::kEdgeEstimates, keys::kBeginShoreDistance, edgeFlag == 1 ? left : right, u"%lf");
    config.SetNumber(keys::kEdgeEstimates, keys::kEndShoreDistance, edgeFlag == 1 ? right : left, u"%lf");
}

// --- The start ----------------------------------------------------------------------------------

void TransectFlow::FailStart(const std::u16string& message, uint32_t icon, bool programmingNote) {
    m_view.Message(message, Text(kInitializeError), icon);
    AddNote(message);
    m_view.ShowLine(1, Text(kInitializeError), LineColour::kRed, true);
    m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
    if (programmingNote)
        AddNote(text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kProgrammingError));
    AbandonTransect();
}

void TransectFlow::StartTransect() {
    if (!m_owner) return;
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    if (const auto pings = config.Integer(keys::kDischarge, keys::kShorePingsAvg))
        m_view.SetProgressRange(static_cast<uint32_t>(std::max(0, *pings)));

    const int32_t next = config.Integer(keys::kRecording, keys::kNextTransectNumber).value_or(0);
    const std::optional<std::u16string> prefix = config.Text(keys::kRecording, keys::kFilenamePrefix);
    const TransectFiles files = ChooseTransectNumber(DataFolder(), prefix, next, [&](const std::u16string& path, int error) {
        m_view.Message(text::Format(Text(kFileSizeFailed), path, error), Text(kInitializeError),
                       ui::MB_ICONINFORMATION);
    });

    uint32_t edgeFlag;
    float left, right;
    std::u16string version;
    {
        std::lock_guard lock(m_mutex);
        m_files = files;
        m_rawWriteFailed = false;
        edgeFlag = m_edgeFlag;
        left = m_leftDistance;
        right = m_rightDistance;
        version = m_productVersion;
    }
    config.SetText(keys::kEdgeEstimates, keys::kBeginLeftBank, edgeFlag == 1 ? u"YES" : u"NO");
    WriteEdgeEstimates(edgeFlag, left, right);

    const std::u16string kept = config.Text(keys::kRecording, keys::kCurrentTransectNumber).value_or(u"");
    const int32_t n = files.number;
    config.SetText(keys::kRecording, keys::kCurrentTransectNumber, text::Format(u"%d", n));
    config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n + 1));
    config.SetText(keys::kVelmora, keys::kVersion, version);

    if (!files.problem.empty()) {
        config.SetText(keys::kRecording, keys::kCurrentTransectNumber, kept);
        config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n));
        FailStart(files.problem, ui::MB_ICONSTOP, false);
        return;
    }
    int error = 0;
    if (!SaveDocument(config, files.configPath, error)) {
        config.SetText(keys::kRecording, keys::kCurrentTransectNumber, kept);
        config.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", n));
        // A refused name has no path: the message names the file as the document would have it.
        const std::u16string shown = !files.configPath.empty() || !prefix
                                         ? files.configPath
                                         : DataFolder() + *prefix + text::Format(u"%03dw.xml", n);
        FailStart(text::Format(Text(kSaveFailed), shown, error), ui::MB_ICONSTOP, false);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_copyOpen = true;
    }

    Send(u"Initialize Controls");
    m_values.ClearRing();
    Send(kConfigureFilePort, PortCode::kBreakAndClose);
    // The chosen paths fit the port's record; one that did not would never be cut to fit.
    std::optional<S_FILE_PORT_CONFIG> port = FilePortConfigFor(files.rawPath, kOpenAlways, 2560, 0);
    if (port) Send(kConfigureFilePort, PortCode::kSetConfiguration, sizeof *port, PageData(&*port));

    // The raw data file: made when missing, never truncated, refused when it holds data already.
    std::u16string refusal;
    const RawFileReady ready =
        port ? PrepareRawDataFile(files.rawPath) : RawFileReady{RawFileReady::Outcome::kFailed, ENAMETOOLONG};
    switch (ready.outcome) {
        case RawFileReady::Outcome::kReady: break;
        case RawFileReady::Outcome::kHoldsData: refusal = text::Format(Text(kRawNotEmpty), files.rawPath); break;
        case RawFileReady::Outcome::kSizeUnknown:
            refusal = text::Format(Text(kFileSizeFailed), files.rawPath, ready.error);
            break;
        case RawFileReady::Outcome::kFailed:
            refusal = text::Format(Text(kCreateRawFailed), files.rawPath, ready.error);
            break;
    }
    if (!refusal.empty()) {
        FailStart(refusal, ui::MB_ICONSTOP, true);
        return;
    }

    HRESULT result = Send(u"SendBreak", 0, 0, 1);
    if (result == kFail) {
        const int answer = m_view.Message(Text(kBreakNotAcknowledged), Text(kProgrammingError),
                                          ui::MB_OKCANCEL | ui::MB_DEFBUTTON2 | ui::MB_ICONSTOP);
        if (answer == IDOK) {
            AddNote(text::Format(Text(kBreakIgnoredNote), n, n));
            result = S_OK;
        } else {
            AddNote(text::Format(Text(kBreakAbortNote), n));
        }
    }
    if (SUCCEEDED(result)) {
        Send(u"EmptyReadBuffer");
        result = Send(u"LoadCmdsIntoInstrument", 0, 0, 1);
        if (SUCCEEDED(result)) {
            {
                std::lock_guard lock(m_mutex);
                m_programmed = 1;
            }
            m_view.ShowLine(1, Text(kProgrammingDone), LineColour::kWhite, false);
            m_view.ShowLine(2, {}, LineColour::kWhite, false);
            Send(u"EmptyReadBuffer");
            Send(u"StartPing");
            Send(kConfigureSerialPort, PortCode::kResume);
        } else {
            m_view.ShowLine(1, Text(kInitializeError), LineColour::kRed, true);
        }
    }
    if (result == kFail) {
        m_view.ShowLine(1, Text(kInitializeError), LineColour::kRed, true);
        m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
        AddNote(text::Format(Text(kAbortedDueTo), n) + Text(kProgrammingError));
        AbandonTransect();
    }
}

// --- The stop -------------------------------------------------------------------------------------

void TransectFlow::StopTransect() {
    if (!m_owner) return;
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    const TransectFiles files = Files();
    uint32_t edgeFlag, state;
    float left, right;
    {
        std::lock_guard lock(m_mutex);
        m_copyOpen = false;  // what comes late for this transect leaves its copy alone
        edgeFlag = m_edgeFlag;
        state = m_state;
        left = m_leftDistance;
        right = m_rightDistance;
    }
    config.SetNumber(keys::kEdgeEstimates, keys::kEndShoreDistance, edgeFlag == 1 ? right : left, u"%lf");

    bool failed = false;
    int error = 0;
    if (!SaveDocument(config, files.configPath, error)) {
        const std::u16string message = text::Format(Text(kSaveFailed), files.configPath, error);
        m_view.Message(message, Text(kInitializeError), ui::MB_ICONSTOP);
        AddNote(message);
        failed = true;
    }

    Send(kConfigureSerialPort, PortCode::kPause);
    Send(kConfigureFilePort, PortCode::kBreakAndClose);

    // A transect without its raw data is not a measurement: the operator is told and no history
    // row is kept for it.
    std::u16string rawProblem;
    const FileState raw = FileStateAt(files.rawPath);
    if (!raw.there && raw.error == 0)
        rawProblem = text::Format(Text(kRawMissingAtEnd), files.rawPath);
    else if (!raw.size)
        rawProblem = text::Format(Text(kFileSizeFailed), files.rawPath, raw.error);
    else if (*raw.size == 0)
        rawProblem = text::Format(Text(kRawEmptyAtEnd), files.rawPath);
    if (!rawProblem.empty()) {
        m_view.Message(rawProblem + u"\n" + Text(kNoHistoryRecord), Text(kInitializeError), ui::MB_ICONSTOP);
        AddNote(rawProblem);
        failed = true;
    }
    if (failed) {
        m_view.ShowLine(1, Text(kInitializeError), LineColour::kRed, true);
        m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
    }

    Send(u"SendBreak", 0, 0, 0);

    if (state == kEndEdge && rawProblem.empty()) {
        const S_DISCHARGE_RESULT r = ResultOfLastRecorded(files.rawPath);
        S_HISTORY_RECORD row{};
        SetRecordText(row.Name, HistoryName(files.rawPath));
        SetRecordText(row.RawDataFile, files.rawPath);
        SetRecordText(row.ConfigFile, files.configPath);
        FillResultCounts(row, r);
        FillTransectDischarge(row, r);
        row.LeftDistance = left;
        row.RightDistance = right;
        row.MaxWaterSpeed = m_values.MaxWaterSpeed();
        row.MaxDepth = m_values.MaxDepth();
        row.BeginLeft = edgeFlag;
        Send(u"UpdateHistory", sizeof row, PageData(&row));
    }

    Send(kSetTabStatus, TabStatus::kAllTabs);
    {
        std::lock_guard lock(m_mutex);
        m_badData = 0;
        m_state = kIdle;
    }
    m_view.EnableAbort(false);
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
    if (m_owner && SUCCEEDED(m_owner->GetMessage(0, index, &size, &data)) && data) result = ResultOfMessage({data, size});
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

S_DISCHARGE_RESULT TransectFlow::ResultOfLastRecorded(const std::u16string& rawPath) {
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
    const S_DISCHARGE_RESULT newest = NewestResult();
    if (last)
        AddNote(text::Format(Text(kResultNotPublished), TransectNumber(), *last, newest.m_ulEnsembleNumber));
    return newest;
}

// --- Abandoning and resetting --------------------------------------------------------------------

void TransectFlow::AbandonTransect() {
    ResetPage();
    if (!m_owner) return;
    Send(kSetTabStatus, TabStatus::kAllTabs);
    Send(u"ResetTransect");
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    ConfigXml config = ConfigXml::FromObject(object);
    config.SetText(keys::kEdgeEstimates, keys::kBeginShoreDistance, u"-1");
    config.SetText(keys::kEdgeEstimates, keys::kEndShoreDistance, u"-1");
    // Only the running transect's copy is marked: idle, or for a transect already ended or
    // abandoned, the copy on the card stays as it was closed.
    std::u16string copy;
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_copyOpen, false)) copy = m_files.configPath;
    }
    int error = 0;
    if (!copy.empty()) SaveDocument(config, copy, error);
    uint32_t edgeFlag;
    float left, right;
    {
        std::lock_guard lock(m_mutex);
        edgeFlag = m_edgeFlag;
        left = m_leftDistance;
        right = m_rightDistance;
        m_edgeFlag = 1 - m_edgeFlag;
    }
    WriteEdgeEstimates(edgeFlag, left, right);
}

void TransectFlow::ResetPage() {
    m_view.SetProgress(0);
    if (m_owner) {
        Send(kConfigureSerialPort, PortCode::kPause);
        Send(kConfigureFilePort, PortCode::kBreakAndClose);
        Send(u"SendBreak", 0, 0, 0);
    }
    {
        std::lock_guard lock(m_mutex);
        m_programmed = m_running = m_state = m_badData = 0;
    }
    Send(u"Clear Memory");
    m_view.SetTransectButton(Text(kTransectStart));
    m_view.EnableTransectButton(true, true);
    m_view.RedrawProfileBar();
}

void TransectFlow::AbortTransect() {
    if (State() == kIdle) return;
    if (m_view.Message(Text(kReallyAbort), Text(kAbortCaption), ui::MB_YESNO | ui::MB_ICONINFORMATION) != IDYES)
        return;
    AddNote(text::Format(Text(kAbortedByUser), TransectNumber()));
    AbandonTransect();
    ShowIdleLines(true);
    m_view.SetProgress(0);
}

void TransectFlow::OnPortReconnected() {
    if (State() == kIdle) return;
    const std::u16string message = text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kInstrumentReconnect);
    AddNote(message);
    AbandonTransect();
    m_view.Message(message, Text(kTransectAbortCaption), ui::MB_ICONEXCLAMATION);
    ShowIdleLines(true);
    m_view.SetProgress(0);
}

// --- Notes ---------------------------------------------------------------------------------------

void TransectFlow::AddNote(std::u16string_view note) {
    if (!m_owner) return;
    IUnknown* object = nullptr;
    m_owner->GetSetupXMLDoc(&object);
    const ConfigXml config = ConfigXml::FromObject(object);
    if (config.IsEmpty()) return;
    AddMeasurementNote(config.Document(), note, clock::Default().LocalTime());
}

// --- The watchdog's status codes -----------------------------------------------------------------

void TransectFlow::OnSetStatus(uint32_t code) { OnSetStatus(WatchdogStatus(code)); }

void TransectFlow::OnSetStatus(WatchdogStatus status) {
    const auto setState = [this](uint32_t state) {
        std::lock_guard lock(m_mutex);
        m_state = state;
    };
    switch (status) {
        case WatchdogStatus::kStartEdge:
            setState(kStartEdge);
            m_view.EnableAbort(true);
            m_view.ShowLamp(kLampGreen, kLampDark);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetProgress(0);
            break;
        case WatchdogStatus::kEndEdge:
            setState(kEndEdge);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetProgress(0);
            break;
        case WatchdogStatus::kCommError:
            m_view.ShowLine(1, Text(kCommunicationError), LineColour::kRed, true);
            m_view.ShowLine(2, {}, LineColour::kWhite, false);
            break;
        case WatchdogStatus::kEnsemblesMissing:
            m_view.ShowLine(1, Text(kMissingEnsembles), LineColour::kRed, true);
            m_view.ShowLine(2, {}, LineColour::kWhite, false);
            break;
        case WatchdogStatus::kAlarm: m_view.ShowLamp(kLampRed, kLampLit); break;
        case WatchdogStatus::kWarning: m_view.ShowLamp(kLampYellow, kLampLit); break;
        case WatchdogStatus::kNormal: m_view.ShowLamp(kLampGreen, kLampLit); break;
        case WatchdogStatus::kAlarmDark: m_view.ShowLamp(kLampRed, kLampDark); break;
        case WatchdogStatus::kWarningDark: m_view.ShowLamp(kLampYellow, kLampDark); break;
        case WatchdogStatus::kShortGap: m_view.ShowLamp(kLampGreen, kLampDark); break;
        case WatchdogStatus::kMoving:
            m_view.ShowLine(1, Text(kInProgress), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kMoveToFarEdge), LineColour::kWhite, true);
            break;
        case WatchdogStatus::kEdgeIncomplete:
            m_view.ShowLine(1, Text(kCollectingEdge), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kHoldPosition), LineColour::kWhite, true);
            break;
        case WatchdogStatus::kStartEdgeDone:
            setState(kInTransect);
            m_view.ShowLine(1, Text(kInProgress), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kMoveToFarEdge), LineColour::kWhite, true);
            m_view.EnableTransectButton(true, false);
            m_view.SetProgress(0);
            Send(kSetTabStatus, TabStatus::kTransectRunning);
            break;
        case WatchdogStatus::kEndEdgeDone:
            setState(kEndEdge);
            m_view.ShowLine(1, Text(kTransectSuccessful), LineColour::kWhite, true);
            m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
            m_view.SetProgress(0);
            m_view.EnableAbort(false);
            StopTransect();
            m_view.EnableTransectButton(true, false);
            break;
        case WatchdogStatus::kBadEdgeEnsemble: {
            uint32_t bad;
            {
                std::lock_guard lock(m_mutex);
                bad = ++m_badData;
            }
            m_view.ShowLine(1, Text(kCollectingEdge), LineColour::kWhite, true);
            m_view.ShowLine(2, text::Format(Text(kBadDataCount), bad), LineColour::kRed, true);
            break;
        }
        case WatchdogStatus::kStartEdgeFailed:
            m_view.ShowLine(1, Text(kNoValidEdge), LineColour::kRed, true);
            m_view.ShowLine(2, Text(kTapToBegin), LineColour::kWhite, true);
            AddNote(text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kNoValidEdge));
            AbandonTransect();
            break;
        case WatchdogStatus::kEndEdgeFailed:
            setState(kInTransect);
            m_view.ShowLine(1, Text(kNoValidMeasurement), LineColour::kYellow, true);
            m_view.ShowLine(2, Text(kStopForNewEdge), LineColour::kYellow, true);
            m_view.SetProgress(0);
            {
                std::lock_guard lock(m_mutex);
                m_badData = 0;
            }
            m_view.SetTransectButton(Text(kTransectStop));
            m_view.EnableTransectButton(true, true);
            break;
        case WatchdogStatus::kFlash: m_view.FlashLamp(100); break;
        case WatchdogStatus::kEdgeProgress: m_view.StepProgress(); break;
        case WatchdogStatus::kAborted:
            ShowIdleLines(true);
            m_view.SetProgress(0);
            AbandonTransect();
            break;
        default:
            break;
    }
    // The lines of a running transect never hide that its raw data are no longer recorded.
    constexpr WatchdogStatus kRunningLines[] = {WatchdogStatus::kMoving, WatchdogStatus::kEdgeIncomplete,
                                                WatchdogStatus::kStartEdgeDone, WatchdogStatus::kBadEdgeEnsemble,
                                                WatchdogStatus::kEndEdgeFailed};
    if (std::find(std::begin(kRunningLines), std::end(kRunningLines), status) != std::end(kRunningLines) &&
        RawFileWriteFailed())
        ShowRecordingStopped();
}

}  // namespace velmora::pages
