// The transect flow's core: the transect number's choice, what the flow holds, the Transect button
// with its checks and edge distances, abandoning and resetting a transect, and the notes. The start
// is in transect_start.cpp, the stop in transect_stop.cpp, the watchdog's status codes in
// transect_status.cpp.
#include "pages/transect/datacollection/transect_flow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/configxml/config_keys.h"
#include "link/include/port.h"
#include "pages/toolkit/dialogs/storage_checks.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/transect/datacollection/transect_flow_internal.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/measurement/measurement_config.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

using namespace datacollection;
using detail::kFail;
using detail::SaveDocument;
using ui::IDCANCEL;
using ui::IDNO;
using ui::IDOK;
using ui::IDYES;

}  // namespace

namespace detail {

// Saves the document at a device path; the system error when it fails.
bool SaveDocument(ConfigXml& config, std::u16string_view devicePath, int& error) {
    errno = 0;
    if (!devicePath.empty() && config.Save(devicePath)) return true;
    error = errno != 0 ? errno : (fs::MapDevicePath(devicePath) ? EIO : EINVAL);
    return false;
}

}  // namespace detail

bool TransectFlow::SaveCopy(ConfigXml& config, std::u16string_view devicePath, int& error) {
    // The data folder is known as a store from its choice on (and the device root's folders from
    // the program's start); a card mounted on it since is taken as its store here.
    if (const fs::MappedPath folder = fs::MapDevicePath(std::u16string_view(DataFolder()))) fs::NoteStore(folder.path);
    return SaveDocument(config, devicePath, error);
}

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
    m_storageAccepted.reset();  // a folder chosen again is asked about again at its first transect
}

bool TransectFlow::StorageAccepted(std::u16string_view folder) const {
    std::lock_guard lock(m_mutex);
    return m_storageAccepted && *m_storageAccepted == folder;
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
        // A transect being abandoned (its reset has put the page at rest and closes the file port)
        // records nothing more: what the port says of its last blocks is not told.
        if (!m_copyOpen || !AliveLocked() || path.empty() || path != m_files.rawPath || m_rawWriteFailed) return;
        m_rawWriteFailed = true;
        m_rawFileFate = RecordingFileFateOf(error);
    }
    const std::optional<RecordingFileFate> fate = RecordingFileFateOf(error);
    const std::u16string message =
        fate ? text::Format(Text(kRawFileLost), std::u16string(path), std::u16string(RecordingFileWhatHappened(*fate)),
                            RecordingFileEarlierEnsemblesSentence(*fate))
             : text::Format(Text(kRawWriteFailed), std::u16string(path), error, text::FromUtf8(fs::ErrorText(error)));
    ShowRecordingStopped();
    AddNote(message);
    m_view.Message(message, Text(kStorageError), ui::MB_ICONSTOP);
}

bool TransectFlow::RawFileWriteFailed() const {
    std::lock_guard lock(m_mutex);
    return m_rawWriteFailed;
}

bool TransectFlow::Alive() const {
    std::lock_guard lock(m_mutex);
    return AliveLocked();
}

// --- The panel: status lines and the Transect button ----------------------------------------------

void TransectFlow::ChangePanel(const std::function<bool(TransectPanel&)>& change) {
    TransectPanel shown;
    {
        std::lock_guard lock(m_mutex);
        if (!change(m_panel)) return;
        m_panel.sequence = ++m_panelSequence;
        shown = m_panel;
    }
    m_view.ShowPanel(shown);
}

void TransectFlow::ShowFirstPanel() {
    ChangePanel([this](TransectPanel& p) {
        p.button = Text(kTransectStart);
        p.buttonEnabled = true;
        p.lines[0] = {Text(kTapToBegin), LineColour::kWhite, true};
        return true;
    });
}

void TransectFlow::ShowLines(const RestLines& lines) {
    ChangePanel([&](TransectPanel& p) {
        std::copy(lines.begin(), lines.end(), p.lines);
        return true;
    });
}

void TransectFlow::ShowRecordingStopped() {
    ChangePanel([this](TransectPanel& p) {
        if (!AliveLocked()) return false;
        SetRunningLines(p, {}, {});
        return true;
    });
}

RestLines TransectFlow::IdleLines() const {
    return {PanelLine{Text(kTapToBegin), LineColour::kWhite, true}, PanelLine{u"", LineColour::kWhite, true}};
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
    const std::u16string dataFolder = DataFolder();
    const fs::MappedPath folder = fs::MapDevicePath(dataFolder);
    const std::optional<uint64_t> free = folder ? m_freeSpace(folder.path) : std::nullopt;
    if (!free) {
        // A folder whose card is gone says so.
        const int gone = folder ? fs::StoreGone(folder.path) : 0;
        m_view.Message(fs::WithErrorText(Text(kInvalidFolder), gone), Text(kInvalidFolderCaption),
                       ui::MB_ICONINFORMATION);
        return false;
    }
    // A data folder that keeps its files only in memory (a power loss loses them) is warned of
    // before its first transect, as the Setup page warns when it is chosen; No leaves the page as
    // it was.
    if (State() == kIdle && !StorageAccepted(dataFolder)) {
        if (IsVolatileStorage(dataFolder) &&
            m_view.Message(Text(kVolatileStorage), Text(kStorageError),
                           ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2) != IDYES)
            return false;
        std::lock_guard lock(m_mutex);
        m_storageAccepted = dataFolder;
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

// What a tap of the Transect button begins from the state it found: a start from idle, a stop
// from a running transect (the panel says so at once); false when it begins nothing.
bool TransectFlow::TakeTap(uint32_t state) {
    if (state == kIdle) {
        Send(kResetTransect);
        ReadEdgeEstimates();
        bool started = false;
        ChangePanel([&](TransectPanel& p) {
            if (m_state != kIdle) return false;
            started = true;
            m_running = 1;
            // Behind the edge dialog the button offers nothing: the dialog decides.
            p.button = Text(kTransectStop);
            p.buttonEnabled = false;
            p.lines[0] = {Text(m_programmed != 0 ? kInitializing : kProgramming), LineColour::kWhite, true};
            p.lines[1] = {Text(kPleaseWait), LineColour::kWhite, true};
            return true;
        });
        return started;
    }
    if (state == kInTransect) {
        bool stopping = false;
        ChangePanel([&](TransectPanel& p) {
            if (m_state != kInTransect) return false;
            stopping = true;
            m_running = 0;
            m_endEdgeFailed = false;  // the operator tapped Stop again: its lines have been read
            p.button = Text(kTransectStart);
            p.buttonEnabled = false;
            p.lines[0] = {Text(kCollectingEdge), LineColour::kWhite, true};
            p.lines[1] = {Text(kHoldPosition), LineColour::kWhite, true};
            return true;
        });
        return stopping;
    }
    return false;
}

void TransectFlow::OnTransectButton() {
    if (!m_owner) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_resetting > 0) return;  // the button waits for the reset (see ResetPage)
    }
    if (!CheckBeforeTransect()) return;

    const uint32_t state = State();
    if (!TakeTap(state)) return;
    // What the tap began, as long as nothing ended it while the dialog was open (a reconnect, an
    // abort, a reset): a start not yet confirmed, or a stop not yet confirmed.
    const auto asBefore = [this, state] { return m_state == state && m_running == (state == kIdle ? 1u : 0u); };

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
        bool current = false;
        {
            std::lock_guard lock(m_mutex);
            current = asBefore();
            if (current) {
                if (factor != 0.0) {
                    m_leftDistance = static_cast<float>(answer.left / factor);
                    m_rightDistance = static_cast<float>(answer.right / factor);
                }
                farDistance = m_edgeFlag == 1 ? m_rightDistance : m_leftDistance;
                m_edgeFlag = answer.edge != 0 ? 1 : 0;
                running = m_running != 0;
                if (running) m_edgeFlag = 1 - m_edgeFlag;
            }
        }
        if (!current) return;  // the transect ended meanwhile: the page shows what ended it
        if (state == kInTransect) Send(kSetEndDistance, sizeof farDistance, PageData(&farDistance));
        m_view.ShowEdgeArrow(running, answer.edge != 0);
        m_view.RefreshValues();
        ChangePanel([&](TransectPanel& p) {
            if (!asBefore()) return false;
            p.buttonEnabled = false;
            return true;
        });

        Send(kSetRunStatus, RunStatus::kBeginEdge);
        Send(kSetTabStatus, TabStatus::kRunStarting);
        if (state == kIdle) {
            m_values.ResetForStart();
            Send(kClearMemory);
            if (!m_view.StartThread([this] { StartTransect(); })) AbandonTransect();
        }
        return;
    }
    // Cancel, or a dialog that could not be opened: the page goes back to what it showed before the
    // tap, so that the button and the lines say what the transect does.
    ChangePanel([&](TransectPanel& p) {
        if (!asBefore()) return false;
        p.buttonEnabled = true;
        if (state == kIdle) {
            m_running = 0;
            p.button = Text(kTransectStart);
            p.lines[0] = {Text(kTapToBegin), LineColour::kWhite, true};
            p.lines[1] = {u"", LineColour::kWhite, true};
        } else {
            m_running = 1;
            p.button = Text(kTransectStop);
            p.lines[0] = {Text(kInProgress), LineColour::kWhite, false};
            p.lines[1] = {Text(kMoveToFarEdge), LineColour::kWhite, true};
        }
        return true;
    });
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
// --- Abandoning and resetting --------------------------------------------------------------------

void TransectFlow::AbandonTransect(std::optional<RestLines> lines) {
    ResetPage(std::move(lines));
    if (!m_owner) return;
    Send(kSetTabStatus, TabStatus::kAllTabs);
    Send(kResetTransect);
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
    if (!copy.empty()) SaveCopy(config, copy, error);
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

void TransectFlow::ResetPage(std::optional<RestLines> lines) {
    m_view.SetProgress(0);
    // The page is at rest from here on, and says so with its button and its lines at once. The
    // port commands wait for the instrument while the GUI thread serves the operator: the Transect
    // button waits for the reset to end, so that no transect starts in the middle of it (and is
    // then taken for the one reset).
    ChangePanel([&](TransectPanel& p) {
        if (!lines && AliveLocked()) lines = IdleLines();
        if (lines) std::copy(lines->begin(), lines->end(), p.lines);
        m_programmed = m_running = m_state = m_badData = 0;
        m_endEdgeFailed = false;
        ++m_resetting;
        p.button = Text(kTransectStart);
        p.buttonEnabled = false;
        ++p.checkClears;
        return true;
    });
    // The store is emptied before anything waits. Each port command waits while the GUI thread
    // serves the operator, and what the operator starts meanwhile (a replay on the Playback page)
    // fills the store anew: emptied after the wait, it would lose its ensembles and results.
    Send(kClearMemory);
    if (m_owner) {
        Send(kConfigureSerialPort, PortCode::kPause);
        Send(kConfigureFilePort, PortCode::kBreakAndClose);
        Send(kSendBreak, 0, 0, 0);
    }
    ChangePanel([this](TransectPanel& p) {
        p.buttonEnabled = --m_resetting == 0;
        return true;
    });
    m_view.RedrawProfileBar();
}

void TransectFlow::AbortTransect() {
    if (State() == kIdle) return;
    if (m_view.Message(Text(kReallyAbort), Text(kAbortCaption), ui::MB_YESNO | ui::MB_ICONINFORMATION) != IDYES)
        return;
    // A transect that ended while the question was open is not abandoned after all.
    if (!Alive()) return;
    AddNote(text::Format(Text(kAbortedByUser), TransectNumber()));
    AbandonTransect(IdleLines());
}

void TransectFlow::OnPortReconnected() {
    if (State() == kIdle) return;
    const std::u16string message = text::Format(Text(kAbortedDueTo), TransectNumber()) + Text(kInstrumentReconnect);
    AddNote(message);
    // The page shows the abandoned transect's state before the message tells why.
    AbandonTransect(IdleLines());
    m_view.Message(message, Text(kTransectAbortCaption), ui::MB_ICONEXCLAMATION);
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

}  // namespace velmora::pages
