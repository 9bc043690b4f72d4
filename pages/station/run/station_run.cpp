#include "pages/station/run/station_run.h"

#include <QDialog>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "framework/configxml/config_keys.h"
#include "link/include/port.h"
#include "pages/station/flow/edge_measurement.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/station/measurement/station_records.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

namespace {

// The status lines once the raw data file stopped taking ensembles.
constexpr std::u16string_view kRawNotRecorded = u"Raw Data Not Recorded";
constexpr std::u16string_view kStorageError = u"Storage Error";
constexpr std::u16string_view kEndTheMeasurement = u"End the measurement";

}  // namespace

StationRun::StationRun(const void* sender, StationView& view, clock::Clock& clock)
    : m_sender(sender), m_view(view), m_clock(clock) {}

StationRun::~StationRun() {
    const bool takeUnderWay = m_stationRunning && m_endedStation != m_station;
    // A vertical whose result is not decided yet is the close's: its dialog does not open, or closes.
    const bool undecided = m_deciding && ClaimDecision(m_station);
    StopStationThreads();
    JoinThreads(true);
    // A take the program's close cut short keeps its entry, not accepted, with the bytes it recorded:
    // the measurement's entries still cut its raw data file into its takes.
    if (takeUnderWay) KeepTakeAsNotAccepted();
    else if (undecided) KeepTakeAsNotAccepted(m_endFilePtr.load());
}

ConfigXml StationRun::Config() const {
    IUnknown* document = nullptr;
    if (!m_pOwner || FAILED(m_pOwner->GetSetupXMLDoc(&document)) || !document) return ConfigXml();
    return ConfigXml::FromObject(document);
}

void StationRun::StatusLines(std::u16string_view upper, uint32_t upperColor, std::u16string_view lower) {
    m_view.ShowStatus(StatusLine::kUpper, upper, upperColor, true);
    if (lower.empty()) m_view.ShowStatus(StatusLine::kLower, u"", kStatusBlack, true);
    else m_view.ShowStatus(StatusLine::kLower, lower, kStatusWhite, true);
}

uint16_t StationRun::ElapsedSeconds() const {
    std::lock_guard lock(m_lock);
    return m_elapsedSeconds;
}

StationRun::LiveValues StationRun::Live() const {
    std::lock_guard lock(m_lock);
    return m_live;
}

bool StationRun::AbortRequested() const {
    std::lock_guard lock(m_lock);
    return m_abortRequest != 0;
}

bool StationRun::Idle() const { return m_threadsRunning == 0; }

void StationRun::Launch(std::thread& slot, std::function<void()> body) {
    if (slot.joinable()) {
        if (ui::IsGuiThread()) ui::RunBlockingWork([&slot] { slot.join(); });
        else slot.join();
    }
    ++m_threadsRunning;
    slot = std::thread([this, body = std::move(body)] {
        body();
        --m_threadsRunning;
    });
}

void StationRun::JoinThreads(bool processingToo) {
    const auto join = [this, processingToo] {
        for (std::thread* t : {&m_acquisition, &m_timer, &m_processing})
            if (t->joinable() && (processingToo || t != &m_processing)) t->join();
    };
    if (ui::IsGuiThread()) ui::RunBlockingWork(join);
    else join();
}

bool StationRun::ClaimEnd() {
    const uint64_t station = m_station;
    return m_endedStation.exchange(station) != station;
}

bool StationRun::Ended() const {
    std::lock_guard lock(m_lock);
    return m_end != 0;
}

void StationRun::StopStationThreads() {
    {
        std::lock_guard lock(m_lock);
        m_end = 1;
    }
    m_tick.Set();
    WakeAskers();
    DismissQuestion();
}

// --- The operator's questions and the station's own ----------------------------------------------

void StationRun::QuestionOpened() {
    std::lock_guard lock(m_askLock);
    ++m_questionsOpen;
}

void StationRun::QuestionClosed() {
    {
        std::lock_guard lock(m_askLock);
        if (m_questionsOpen > 0) --m_questionsOpen;
    }
    m_askChanged.notify_all();
}

bool StationRun::QuestionOpen() const {
    std::lock_guard lock(m_askLock);
    return m_questionsOpen > 0;
}

void StationRun::OnAbortQuestion(bool open) {
    if (open) QuestionOpened();
    else QuestionClosed();
}

void StationRun::WakeAskers() {
    // Taken and let go, so that a thread between its look and its wait hears it.
    { std::lock_guard lock(m_askLock); }
    m_askChanged.notify_all();
}

bool StationRun::AwaitTurn(const std::function<bool()>& givenUp, OnceGivenUp once) {
    std::unique_lock lock(m_askLock);
    if (m_questionsOpen > 0 && !givenUp()) {
        ++m_waitingForTurn;
        m_askChanged.wait(lock, [&] { return m_questionsOpen == 0 || givenUp(); });
        --m_waitingForTurn;
    }
    if (once == OnceGivenUp::kAskUnlessItWaited) return m_questionsOpen == 0;
    return !givenUp();
}

std::optional<int> StationRun::AskInTurn(const std::function<bool()>& givenUp, const std::function<int()>& ask,
                                         OnceGivenUp once) {
    if (ui::IsGuiThread()) return ask();
    for (;;) {
        if (!AwaitTurn(givenUp, once)) return std::nullopt;
        // The box waits for its turn among the program's boxes on this thread, never on the GUI
        // thread. A question about the vertical may have opened meanwhile, or its answer taken the
        // vertical: then the box is withheld when its turn comes, and this thread looks again.
        const ui::ShownOnlyIf stillAsked(
            [&] { return !QuestionOpen() && !(once == OnceGivenUp::kAskNothing && givenUp()); });
        const int answer = ask();
        if (!stillAsked.Withheld()) return answer;
    }
}

bool StationRun::TakeEndedVertical() {
    // With its dialog open the GUI thread may be serving it from within: it cannot wait here for the
    // thread that waits for the dialog, and the dialog decides.
    if (!m_deciding || m_question || !ClaimDecision(m_station)) return false;
    WakeAskers();
    // Its processing thread waits for its turn, or its dialog waits to be shown: it goes at once.
    JoinThreads(true);
    return true;
}

// --- Results -----------------------------------------------------------------------------------

bool StationRun::TakeResult(const S_DISCHARGE_RESULT& result) {
    // Results that come after the station's end belong to no station: the processing reads the
    // latest result of the station it decides on.
    // A valid ping is an ensemble the station's discharge took: the behaviour marks a rejected one
    // by its speed.
    const double speed = result.m_dMeanWaterSpeed;
    const bool valid = speed != kNoValue;
    // Asked under the lock: the station's end reads its samples under it once it takes no more.
    std::lock_guard lock(m_lock);
    if (!m_stationRunning) return false;
    m_state.m_latestResult = result;
    m_state.m_velocitySamples.push_back(speed);
    if (valid) ++m_validPings;
    m_live.velocity = result.m_dMeanRiverVel;
    m_live.cv = ComputeVelocityCV(m_state.m_velocitySamples).value_or(kNoValue);
    m_live.depth = result.m_dDepth;
    return valid;
}

// --- Status ------------------------------------------------------------------------------------

void StationRun::OnSetStatus(WatchdogStatus status) {
    switch (status) {
        case WatchdogStatus::kCommError: StatusLines(u"Error in communication", kStatusRed, u""); break;
        case WatchdogStatus::kNoResult: StatusLines(u"No result of the ensembles", kStatusRed, u""); break;
        case WatchdogStatus::kEnsemblesMissing: StatusLines(u"Missing ensembles detected", kStatusRed, u""); break;
        case WatchdogStatus::kAlarm: m_view.SetIndicator(0, 0, false); break;
        case WatchdogStatus::kWarning: m_view.SetIndicator(2, 0, false); break;
        case WatchdogStatus::kNormal: m_view.SetIndicator(1, 0, false); break;
        case WatchdogStatus::kAlarmDark: m_view.SetIndicator(0, 1, false); break;
        case WatchdogStatus::kWarningDark: m_view.SetIndicator(2, 1, false); break;
        case WatchdogStatus::kShortGap: m_view.SetIndicator(1, 1, false); break;
        case WatchdogStatus::kFlash: m_view.SetIndicator(-1, 0, true); break;
        case WatchdogStatus::kEdgeProgress: {
            if (!m_stationRunning) return;  // a late status of a station that has ended
            // The lines never hide that the raw data are no longer recorded.
            if (!m_writeFailedPath.empty() && m_writeFailedPath == m_state.m_rawDataFilePath) {
                StatusLines(kRawNotRecorded, kStatusRed, kEndTheMeasurement);
            } else {
                m_view.ShowStatus(StatusLine::kUpper, u"Collecting Data...", kStatusWhite, true);
                m_view.ShowStatus(StatusLine::kLower, u"Please Hold Position", kStatusWhite, true);
            }
            m_view.SetProgress(m_validPings);
            if (m_validPings > m_expectedPings || AbortRequested()) EndAcquisition();
            break;
        }
        default: break;
    }
}

void StationRun::EndAcquisition() {
    if (!m_stationRunning || !ClaimEnd()) return;
    {
        std::lock_guard lock(m_lock);
        m_end = 1;
        m_abortRequest = 0;
    }
    m_tick.Set();
    WakeAskers();
    DismissQuestion();
    EndStation();
    {
        // The pings that came in while the station ended are part of its discharge (its latest
        // result): its coefficient of variation is taken over them too, now that it takes no more.
        std::lock_guard lock(m_lock);
        m_state.m_stationCV = ComputeVelocityCV(m_state.m_velocitySamples).value_or(kNoValue);
    }
    // The record port closed the station's recording: what it put into the file is the station's,
    // and the file must hold that and nothing more.
    const std::optional<uint64_t> recorded = RecordedBytes();
    m_endFilePtr = GetRawFileSize();
    m_verticalKept = RefreshRawFileMark(recorded);
    if (m_verticalKept) {
        std::lock_guard lock(m_rawFileLock);
        m_endFilePtr = static_cast<int64_t>(m_rawFileMark->size);
    }
    m_verticalBytes = recorded ? static_cast<int64_t>(*recorded) : std::max<int64_t>(0, m_endFilePtr - m_beginFilePtr);
    StartProcessing();
}

void StationRun::EndStation() {
    if (m_pOwner) {
        Send(kConfigureSerialPort, PortCode::kPause);
        Send(kConfigureFilePort, PortCode::kBreakAndClose);
        std::u16string problem;
        const std::u16string& path = m_state.m_rawDataFilePath;
        const auto mapped = fs::MapDevicePath(path);
        std::error_code error;
        if (!mapped || !std::filesystem::exists(mapped.path, error)) {
            problem = text::Format(u"Raw data file %s does not exist at end of transect.", path);
        } else if (const auto size = std::filesystem::file_size(mapped.path, error); error) {
            problem = fs::WithErrorText(
                text::Format(u"Failed to get file size of %s with error = %d.", path, error.value()), error.value());
        } else if (size == 0) {
            problem = text::Format(u"Raw data file %s is empty at end of transect.", path);
        }
        // The station's raw data are what is missing: told as the storage error it is, once: a file
        // whose loss was told while it recorded is not told again (its note says it all the same).
        if (!problem.empty()) {
            // Told in turn: never over the operator's question about this vertical, nor under it.
            if (m_writeFailedPath != path)
                AskInTurn(
                    [] { return false; },
                    [&] { return ui::MessageBox(Window(), problem, kStorageError, ui::MB_OK | ui::MB_ICONSTOP); });
            AddNote(problem);
            m_view.ShowStatus(StatusLine::kUpper, kStorageError, kStatusRed, true);
            m_view.ShowStatus(StatusLine::kLower, u"Tap 'Next Stn' to continue", kStatusWhite, true);
        }
        Send(kSendBreak);
        Send(kSetTabStatus, TabStatus::kAllTabs);
        Send(kResetTransect);
        m_view.SetStartCaption(u"Next Stn");
        m_view.EnableButtons(true, false);
        m_view.SetDisplayMenu(false);
    }
    m_view.SetProgress(0);
    m_stationRunning = false;
}

std::vector<S_STATION> StationRun::StationTable() const {
    const std::lock_guard lock(m_tableLock);
    return m_state.m_stationTable;
}

bool StationRun::RefreshRawFileMark(std::optional<uint64_t> recorded) {
    std::lock_guard lock(m_rawFileLock);
    if (!m_rawFileMark) return false;
    // Looked at without writing: a card turned read-only leaves the file the measurement's.
    RawFileReady found = FindRawDataFile(m_state.m_rawDataFilePath, *m_rawFileMark, RawFileMatch::kGrown);
    if (found && recorded && found.mark.size != m_rawFileMark->size + *recorded)
        found = {RawFileReady::Outcome::kNotTheSame, 0, {}, RecordingFileFate::kWrittenToByAnother};
    if (!found) {
        NoteRawFileFound(found);
        return false;
    }
    m_rawFileMark = std::move(found.mark);
    return true;
}

void StationRun::NoteRawFileFound(const RawFileReady& found) {
    if (found.fate) m_rawFileFate = found.fate;
    else if (!m_rawFileFate) m_rawFileError = found.error ? found.error : EIO;
}

std::optional<uint64_t> StationRun::RecordedBytes() {
    // A port that does not count leaves the value as it is.
    constexpr uint64_t kNotCounted = std::numeric_limits<uint64_t>::max();
    uint64_t bytes = kNotCounted;
    Send(kConfigureFilePort, PortCode::kRecordedBytes, sizeof bytes, PageData(&bytes));
    if (bytes == kNotCounted) return std::nullopt;
    return bytes;
}

bool StationRun::RawFileKept() {
    if (!m_verticalKept || m_rawFileLost) return false;
    std::lock_guard lock(m_rawFileLock);
    if (!m_rawFileMark) return false;
    const RawFileReady found = FindRawDataFile(m_state.m_rawDataFilePath, *m_rawFileMark);
    if (!found) NoteRawFileFound(found);
    return static_cast<bool>(found);
}

std::u16string StationRun::RawFileLostText() {
    std::optional<RecordingFileFate> fate;
    int error = 0;
    {
        std::lock_guard lock(m_rawFileLock);
        fate = m_rawFileFate;
        error = m_rawFileError;
    }
    const std::u16string& path = m_state.m_rawDataFilePath;
    if (!fate && error)
        return text::Format(u"The raw data file %s could not be read to find it as the measurement left it (error = %d: "
                            u"%s).",
                            path, error, text::FromUtf8(fs::ErrorText(error)));
    return text::Format(u"The raw data file %s is no longer the file this measurement began writing, as the "
                        u"measurement left it: %s.",
                        path, std::u16string(RecordingFileWhatHappened(fate.value_or(RecordingFileFate::kReplaced))));
}

void StationRun::EndWithoutLostVertical() {
    MeasurementState& s = m_state;
    const std::u16string message =
        RawFileLostText() + text::Format(u"\nStation %d is not kept: the measurement ends with the stations kept "
                                         u"before it.",
                                         s.m_stationNumber);
    // Asked once no question about the vertical is open; the decision is this thread's already.
    AskInTurn([] { return false; },
              [&] { return ui::MessageBox(Window(), message, kStorageError, ui::MB_OK | ui::MB_ICONSTOP); });
    AddNote(message);
    AddNote(text::Format(u"Transect %d Aborted due to ", s.m_measurementNumber) + std::u16string(kRawNotRecorded));
    s.m_stationListIndex = 0;
    s.m_stationNumber = 0;
    s.m_measurementState = 0;
    FinishMeasurement();
    UpdateState(true);
    StatusLines(kRawNotRecorded, kStatusRed, u"Tap 'Start' to begin");
}

void StationRun::RetakeUnrecordedVertical(const std::function<void(StationDecision)>& store) {
    MeasurementState& s = m_state;
    const int error = m_writeError;
    const std::u16string why =
        error ? text::Format(u": its blocks could not be written (error = %d: %s)", error,
                             text::FromUtf8(fs::ErrorText(error)))
              : std::u16string();
    const std::u16string message =
        text::Format(u"None of the ensembles of station %d reached the raw data file %s%s.\nStation %d is not kept: "
                     u"tap 'Next Stn' to measure it again.",
                     s.m_stationNumber, s.m_rawDataFilePath, why, s.m_stationNumber);
    store(StationDecision::kNotAccepted);
    s.m_programmed = 0;
    s.m_stationNumber -= 1;
    GiveBack(m_beforeVertical);
    // Asked once no question about the vertical is open; the decision is this thread's already.
    AskInTurn([] { return false; },
              [&] { return ui::MessageBox(Window(), message, kStorageError, ui::MB_OK | ui::MB_ICONSTOP); });
    AddNote(message);
    StatusLines(kRawNotRecorded, kStatusRed, kTapNextStation);
}

int64_t StationRun::GetRawFileSize() const {
    const auto mapped = fs::MapDevicePath(m_state.m_rawDataFilePath);
    if (!mapped) return -1;
    std::error_code error;
    const auto size = std::filesystem::file_size(mapped.path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// --- Stop, aborts, reconnect --------------------------------------------------------------------

void StationRun::OnStop() {
    if (!m_stationRunning) return;
    const uint64_t station = m_station;
    int answer = ui::IDNO;
    {
        const AskingOperator asking(*this);
        answer = ui::MessageBox(Window(), u"Do you really want to abort this Section?", u"Abort?",
                                ui::MB_YESNO | ui::MB_ICONQUESTION);
    }
    // Its pings may have ended meanwhile: its result comes as Yes would have brought it.
    if (answer != ui::IDYES || station != m_station || !m_stationRunning) return;
    {
        std::lock_guard lock(m_lock);
        m_abortRequest = 1;
    }
    // The station ends now with what it has: a silent instrument sends no more data status.
    EndAcquisition();
}

void StationRun::OnAbortMeasurement() {
    // The operator confirmed it in the program's menu already: it is not asked again. The answer
    // takes the vertical wherever it got to while the question was open.
    if (m_deciding) {
        // Its pings ended meanwhile: a result not decided yet is the abort's, and the take keeps its
        // entry, not accepted, with its bytes. A result decided first (or a dialog on the screen, from
        // which the request reached the page) stands, and the abort follows it once its processing
        // thread has gone.
        if (TakeEndedVertical()) {
            if (m_indexedStation == m_station) {
                KeepTakeAsNotAccepted(m_endFilePtr.load());
                GiveBack(m_beforeVertical);
            }
        } else {
            m_abortAfterDecision = true;
            if (m_deciding || !m_abortAfterDecision.exchange(false)) return;
        }
        if (m_state.m_stationNumber < 1) return;  // the decision ended the measurement (its last station)
    } else if (m_stationRunning || m_acquiring) {
        // The vertical under way ends with the measurement: claimed first, so that its threads give
        // nothing up after this, and its take keeps its entry with the bytes it recorded.
        if (!ClaimEnd()) return;
        StopStationThreads();
        JoinThreads(false);
        m_stationRunning = false;
        KeepTakeAsNotAccepted();
        GiveBack(m_beforeVertical);
    } else if (m_state.m_stationNumber < 1) {
        return;
    }
    m_state.m_stationListIndex = 0;
    m_state.m_stationNumber = 0;
    m_state.m_measurementState = 0;
    FinishMeasurement();
    UpdateState(true);
}

void StationRun::TellUnderWay() {
    const bool underWay = m_state.m_stationNumber >= 1;
    if (m_toldUnderWay.exchange(underWay) == underWay) return;
    Send(kMeasurementUnderWay, underWay ? 1 : 0);
}

void StationRun::RestoreDistances(const ConfigXml& config) {
    if (!config.Valid()) return;
    if (const auto d = config.Number(keys::kDischarge, keys::kPrevSectionDistance))
        m_state.m_currentDistance = static_cast<float>(*d);
    if (const auto d = config.Number(keys::kDischarge, keys::kSectionDistance)) m_state.m_nextDistance = static_cast<float>(*d);
}

void StationRun::OnRawFileWriteFailed(std::u16string_view path, int error) {
    if (m_state.m_measurementState != 2 || path.empty() || path != m_state.m_rawDataFilePath ||
        path == m_writeFailedPath)
        return;
    m_writeFailedPath = path;
    const std::optional<RecordingFileFate> fate = RecordingFileFateOf(error);
    if (fate) {
        m_rawFileLost = true;
        std::lock_guard lock(m_rawFileLock);
        m_rawFileFate = fate;
    } else {
        m_writeError = error;
    }
    const std::u16string message =
        fate ? text::Format(u"The raw data file %s is no longer the file this measurement began writing: %s.\n%s, "
                            u"and the ensembles from here on are not recorded.\nEnd or abort the measurement.",
                            std::u16string(path), std::u16string(RecordingFileWhatHappened(*fate)),
                            RecordingFileEarlierEnsemblesSentence(*fate))
            : text::Format(u"The raw data file %s could not be written (error = %d: %s).\nThe ensembles from here on "
                           u"are not recorded; those written before are kept.\nEnd or abort the measurement.",
                           std::u16string(path), error, text::FromUtf8(fs::ErrorText(error)));
    if (m_stationRunning || m_acquiring) StatusLines(kRawNotRecorded, kStatusRed, kEndTheMeasurement);
    // Told in its turn: never over a question that is open (the program's Abort Measurement), and
    // whatever comes while it is open waits for it (the note's own failure on the same card, say).
    ui::PostMessageBox(Window(), message, kStorageError, ui::MB_OK | ui::MB_ICONSTOP);
    AddNote(message);
}

void StationRun::OnPortReconnected() {
    const bool stationRunning = m_stationRunning || m_acquiring;
    if (stationRunning) {
        const uint64_t station = m_station;
        int answer = ui::IDNO;
        {
            const AskingOperator asking(*this);
            answer = ui::MessageBox(Window(), u"Do you really want to stop this SECTION measurement?", u"Abort?",
                                    ui::MB_YESNO | ui::MB_ICONQUESTION);
        }
        if (answer != ui::IDYES || station != m_station) return;
        // The station is claimed first: once claimed its threads, whose exchanges the lost link may
        // still fail, give nothing up (AbortSection finds it claimed). Its pings may have ended while
        // the operator was asked: then the answer takes its result, unless that was decided first.
        std::optional<int64_t> end;
        if (ClaimEnd()) {
            // The station's threads end with it, so the next station runs its own timer alone.
            StopStationThreads();
            JoinThreads(false);
        } else if (TakeEndedVertical()) {
            end = m_endFilePtr.load();
        } else {
            return;
        }
        AddNote(text::Format(u"Measure %d of Transect %d Aborted due to ", m_state.m_stationNumber,
                             m_state.m_measurementNumber) +
                u"Instrument Reconnect");
        AbandonVertical(end);
    } else if (m_state.m_stationNumber >= 1 && !m_deciding) {
        if (ui::MessageBox(Window(),
                           u"Do you really want to abort this MEASUREMENT?\nThe Raw data and configuration files "
                           u"will not be deleted.",
                           u"Abort?", ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
            return;
        AddNote(text::Format(u"Transect %d Aborted due to ", m_state.m_measurementNumber) + u"Instrument Reconnect");
        m_state.m_stationListIndex = 0;
        m_state.m_stationNumber = 0;
        m_state.m_measurementState = 0;
        FinishMeasurement();
        UpdateState(true);
    }
}

void StationRun::AbandonVertical(std::optional<int64_t> end) {
    m_stationRunning = false;
    KeepTakeAsNotAccepted(end);
    m_state.m_stationNumber -= 1;
    GiveBack(m_beforeVertical);
    UpdateState(false);
    // The take's bytes stay in the file (its entry counts them), the record port closed behind them:
    // the next vertical goes on after them, in the file the take left.
    m_verticalKept = RefreshRawFileMark();
    RestoreDistances(Config());
    // The measurement goes on: the vertical is taken again.
    m_view.SetStartCaption(u"Next Stn");
    StatusLines(u"Tap 'Next Stn' to continue", kStatusWhite, u"");
}

void StationRun::AbortSection() {
    if (!ClaimEnd()) return;
    if (m_stationRunning) {
        AddNote(text::Format(u"Measure %d of Transect %d Aborted due to ", m_state.m_stationNumber,
                             m_state.m_measurementNumber) +
                u"Instrument Reconnect");
        {
            std::lock_guard lock(m_lock);
            m_end = 1;
        }
        m_tick.Set();
        WakeAskers();
        AbandonVertical();
    } else if (m_state.m_stationNumber >= 1) {
        AddNote(text::Format(u"Transect %d Aborted due to ", m_state.m_measurementNumber) + u"Instrument Reconnect");
        {
            std::lock_guard lock(m_lock);
            m_end = 1;
        }
        m_tick.Set();
        WakeAskers();
        m_state.m_stationListIndex = 0;
        m_state.m_stationNumber = 0;
        m_state.m_measurementState = 0;
        FinishMeasurement();
        UpdateState(true);
    }
}

bool StationRun::MeasurementUnderWay() const {
    return m_state.m_stationNumber >= 1 || m_stationRunning || m_acquiring || m_deciding;
}

void StationRun::OnSettingsChanged() {
    // A measurement changes only by its own steps: a change of settings told while one is under way
    // (a reload of the same site, a late word of the Setup page) leaves it as it stands.
    if (MeasurementUnderWay()) return;
    // The measurement's numbers first: the return to idle waits for the instrument's break, and
    // nothing that happens meanwhile is undone after it.
    m_state.m_programmed = 0;
    m_state.m_stationNumber = 0;
    m_state.m_stationListIndex = 0;
    m_state.m_measurementState = 0;
    UpdateState(true);
    if (const ConfigXml config = Config(); config.Valid()) ReadSiteConfiguration(m_state, config);
}

void StationRun::UpdateState(bool resetCaption) {
    m_validPings = 0;
    m_view.SetProgress(0);
    {
        std::lock_guard lock(m_lock);
        m_abortRequest = 0;
    }
    m_state.m_programmed = 0;
    m_stationRunning = false;
    m_state.m_lastSection = 0;
    // The break waits for the instrument while the GUI thread serves the operator: no station may
    // start meanwhile, or the return to idle would come down on it; nor may another tab be taken. The
    // store is emptied before anything waits: a replay the operator starts meanwhile on the Playback
    // page keeps its data.
    m_view.EnableButtons(false, false);
    Send(kClearMemory);
    if (m_pOwner) {
        Send(kSetTabStatus, TabStatus::kRunStarting);
        Send(kConfigureSerialPort, PortCode::kPause);
        Send(kConfigureFilePort, PortCode::kBreakAndClose);
        Send(kSendBreak);
        Send(kResetTransect);
        Send(kSetTabStatus, TabStatus::kAllTabs);
    }
    if (resetCaption) m_view.SetStartCaption(u"Start");
    m_view.EnableButtons(true, false);
    m_view.SetDisplayMenu(false);
    StatusLines(u"Tap 'Start' to begin", kStatusWhite, u"");
    if (resetCaption) m_view.ShowDataFile(u"");
    m_view.Repaint();
    TellUnderWay();
}

}  // namespace velmora::pages::station
