// The station flow of the Measurement page: a section-by-section measurement made vertical by
// vertical. The GUI thread starts a station (the checks, the station dialog, the keys of the
// station), the acquisition thread prepares the recording and the instrument and starts the
// pinging, the timer thread measures the acquisition interval and applies the valid-ping rule, the
// watchdog's data status ends the acquisition, and the processing thread shows the station's result
// and records the operator's decision.
//
// No widget here: what the page shows goes through a StationView, the owner is the control's
// IPageCommand, time comes from an injectable clock. Threads:
//   - OnNextStation, StartStation, OnSetStatus, OnStop, OnAbortMeasurement, OnPortReconnected and
//     the destructor run on the GUI thread; TakeResult on the thread that delivers results.
//   - The page lock guards the end, collecting, timer-restart and abort flags, the elapsed seconds
//     and the live values. Nobody holds it across a call out (a box, a dialog, the owner).
//   - A station's threads belong to it: they are joined (the GUI thread serving its events
//     meanwhile) before the next station starts, when the link is reconnected and when the flow goes.
//   - A station ends once, on the GUI thread: on the data status after enough pings, on Stop, or on
//     the timer's rule, without waiting for another result; the timer's open question goes with it.
//   - Its end is answered once: by its result (the dialog, or the closing edge's completion) or by
//     the operator's abort, reconnect or close, whichever claims it first. While the operator is
//     asked about the vertical (Stop, Abort Measurement, Re-Connect!), its threads open nothing:
//     one dialog is on the screen at a time, and the answer takes the vertical wherever it got to.
#pragma once

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pages/station/dialogs/section_result_model.h"
#include "pages/station/dialogs/station_dlg_model.h"
#include "pages/station/flow/recalc_previous.h"
#include "pages/station/flow/station_checks.h"
#include "pages/station/measurement/measurement_state.h"
#include "pages/station/measurement/section_measurement.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/station/records/station_commands.h"
#include "pages/station/run/station_view.h"
#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/clock/clock.h"
#include "platform/sync/sync.h"
#include "platform/ui/message_box.h"

class QDialog;

namespace velmora::pages::station {

class StationRun {
public:
    // `sender` is the page (the commands' sender); `view` shows what the flow says; `clock` times
    // the acquisition interval and the notes. All outlive the flow.
    StationRun(const void* sender, StationView& view, clock::Clock& clock = clock::Default());
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    void SetOwner(IPageCommand* owner) { m_pOwner = owner; }
    IPageCommand* Owner() const { return m_pOwner; }
    // The free-space query of the data folder (tests give a fixed answer).
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }

    // --- GUI thread ------------------------------------------------------------------------------
    // The Start / Next Stn button.
    void OnNextStation();
    // A vertical: checks, the station dialog, the keys, the distance table; then the station's
    // acquisition and timer threads (or, when the verticals are done, the closing edge's processing).
    void StartStation();
    // The watchdog's status codes.
    void OnSetStatus(WatchdogStatus status);
    // The Stop button.
    void OnStop();
    // Tools > Abort Measurement, confirmed in the program's menu: the measurement ends here, a
    // vertical under way with it (its take keeps its entry, not accepted, with its bytes), also one
    // whose pings ended while the operator was asked and whose result is not decided yet.
    void OnAbortMeasurement();
    // The program's question whether to abort the measurement is open (true) until its answer has
    // been carried out (false): meanwhile the vertical's threads open no dialog of their own.
    void OnAbortQuestion(bool open);
    void OnPortReconnected();
    // A block of `path` did not reach the file (a full card, a file size limit). For the
    // measurement's raw data file the operator is told at once, once per vertical: the status lines
    // say so while its station runs, a message gives the file and the error, and a note goes into
    // the measurement. What was written before is kept.
    void OnRawFileWriteFailed(std::u16string_view path, int error);
    // "Settings Changed": back to idle, a new measurement next; nothing while a measurement is under
    // way (from its starting edge to its end).
    void OnSettingsChanged();
    // From the starting edge until the measurement ends or is given up, and while a station's
    // threads run.
    bool MeasurementUnderWay() const;
    // The return to idle (`resetCaption`: the button reads "Start").
    void UpdateState(bool resetCaption);

    // --- Any thread ------------------------------------------------------------------------------
    // A section-by-section result while a station is acquired: the latest result, the live values,
    // the velocity samples and the valid pings. Returns whether the result counted as a valid ping.
    bool TakeResult(const S_DISCHARGE_RESULT& result);
    // Gives the measurement up after an acquisition error, without a question.
    void AbortSection();
    // A note into the measurement a note goes to, and its file; the operator is told when the file
    // could not be written. Nothing without a measurement.
    void AddNote(std::u16string_view text);
    // A note of the control's (the instrument's answers): the measurement's while one is under
    // way; what a test ping on the Test page meets is no measurement's and is not written. Any thread.
    void AddControlNote(std::u16string_view text);

    // --- The measurement ---------------------------------------------------------------------------
    // The measurement a note goes to: the one under way, or the one ended last until the next
    // starting edge; null before the first.
    std::shared_ptr<SectionMeasurement> Measurement() const;
    // What the program's menu asks of it (Edit Notes, Abort Measurement), as a COM object that
    // answers while the flow lives; with a reference for the caller. GUI thread.
    IUnknown* Keeper();
    // After a note went into `measurement`: its first note is the History page's comments.
    void NoteAdded(const SectionMeasurement& measurement);
    clock::Clock& Clock() { return m_clock; }
    // The raw data file's size in bytes, -1 when it cannot be read.
    int64_t GetRawFileSize() const;

    // --- What the page and the tests read --------------------------------------------------------
    MeasurementState& State() { return m_state; }
    // A copy of the station table, taken while the processing thread does not append to it.
    std::vector<S_STATION> StationTable() const;
    int32_t ValidPings() const { return m_validPings; }
    // The station takes pings: from just before "StartPing" until its end.
    bool StationRunning() const { return m_stationRunning; }
    // The acquisition thread runs: the station is being started (until the instrument is told to ping).
    bool Acquiring() const { return m_acquiring; }
    int64_t BeginFilePtr() const { return m_beginFilePtr; }
    int64_t EndFilePtr() const { return m_endFilePtr; }
    uint16_t ElapsedSeconds() const;
    // Ticks the timer threads have waited through (tests move their clock tick by tick).
    uint32_t TimerTicks() const { return m_ticks; }
    // Threads of the station that hold a dialog back while the operator is asked about the vertical.
    int ThreadsWaitingForTurn() const { return m_waitingForTurn; }
    bool TimerWaiting() const { return m_timerWaiting; }
    struct LiveValues {
        double velocity = 0.0, cv = 0.0, depth = 0.0;
    };
    LiveValues Live() const;
    bool AbortRequested() const;
    // True once no thread of the flow runs.
    bool Idle() const;
    // Waits (serving the GUI thread's events) until the station's threads have ended, and the
    // processing thread too when asked.
    void JoinThreads(bool processingToo = true);

    int32_t m_sampleTime = 40;      // s: the acquisition interval
    int32_t m_pingPercentage = 75;  // share of the expected pings valid at the interval's end
    int32_t m_numberOfCells = 0;
    std::u16string m_productVersion;
    std::atomic<uint32_t> m_refresh{0};

private:
    // What the start and the acquisition of a vertical change of the measurement, as it stood
    // before the vertical: a rejected (or abandoned) vertical gives it back, so that none of its data
    // reach what follows (the closing edge's velocity, distance and flow angle, the next stations'
    // proposals, the previous station's section when the vertical's move recalculated it).
    struct BeforeVertical {
        std::vector<float> distanceTable;
        float prevDistance = 0.0f, currentDistance = 0.0f, nextDistance = 0.0f;
        double sectFlowAngle = 0.0, firstEdgeFlowAngle = 0.0, lastEdgeFlowAngle = 0.0;
        S_DISCHARGE_RESULT latestResult{};
        // The previous station before the vertical's move recalculated it (and its number).
        std::optional<PreviousStation> previousStation;
        int32_t previousNumber = 0;
    };
    BeforeVertical TakeBeforeVertical() const;
    void GiveBack(const BeforeVertical& before);

    // Pieces of StartStation.
    StationDlgData StationDialogInput(const ConfigXml& config, int32_t n, bool open, float spacing);
    void MeasureEdgeInstead(const StationDlgData& out, int32_t n);
    // A closing edge asked for before the measurement has a vertical kept is refused, and the
    // operator told why: true when refused.
    bool RefuseClosingEdge();
    void WriteStationSettings(ConfigXml& config, const StationDlgData& out, int32_t n, bool open, float spacing);
    void LaunchVertical(BeforeVertical before);

    // The threads' bodies.
    void AcquisitionThread(uint64_t station);
    void AcquisitionTimerThread(uint64_t station);
    void ProcessingThread();
    // Pieces of the processing thread.
    SectionResultDlgData SectionResultInput(const S_DISCHARGE_RESULT& r, const EdgeSection& edge);
    S_STATION AddStationRow(double distance, double q, double depth, double v, uint16_t goodBins);
    void AcceptVertical(const S_DISCHARGE_RESULT& r, const EdgeSection& edge);
    bool MakeUpVertical(const S_DISCHARGE_RESULT& r, const SectionResultDlgData& in, StationEntry& entry,
                        const std::function<void(StationDecision)>& store);
    void CompleteStation(const EdgeSection& edge);

    // Whether the raw data file can be written: made at the first station (or an empty one taken),
    // opened at the others; fitsPort false: its path does not fit the file port's record.
    bool CheckRawDataFile(bool firstStation, bool fitsPort);
    // After a station: the mark of the raw data file moves to its end, while it is the file the
    // station began, grown by appends alone, and by exactly `recorded` bytes when the record port
    // counted what the station put into it (so that another program's bytes behind the station's last
    // ensemble are never taken for the station's); false (the mark left where the station began)
    // otherwise.
    bool RefreshRawFileMark(std::optional<uint64_t> recorded = std::nullopt);
    // The bytes the record port put into the raw data file for the recording it closed last (the
    // station's); nothing from a port that does not count them.
    std::optional<uint64_t> RecordedBytes();
    // Whether the vertical just ended is in the file the measurement began, as the measurement left
    // it: the file was its own at the vertical's end, no block of it was refused for another file at
    // the path, and it is still exactly as the vertical left it.
    bool RawFileKept();
    // Whether the vertical ended last put any of its ensembles into the raw data file.
    bool VerticalRecorded() const { return m_verticalBytes > 0; }
    // The decided vertical (accepted or estimated) left none of its ensembles in the raw data file:
    // the operator is told why, its take keeps its entry as not accepted, and the vertical is taken
    // again, as a rejected one is.
    void RetakeUnrecordedVertical(const std::function<void(StationDecision)>& store);
    // The decided vertical is not in the measurement's raw data file as the measurement left it: the
    // operator is told (in turn with the questions about the vertical), and the measurement ends with
    // the stations kept before it.
    void EndWithoutLostVertical();
    // What the operator is told first of a raw data file that is no longer the measurement's: what
    // became of it, as it was found.
    std::u16string RawFileLostText();
    // Keeps what was found of the raw data file that is not as the measurement left it (under the
    // raw file's lock).
    void NoteRawFileFound(const RawFileReady& found);
    // The operator told of a failed start (a box and the status lines); `note`: into the
    // measurement's notes as well.
    void InitializeError(std::u16string_view text, std::u16string_view lowerLine, bool note = true);

    // The operator's questions about the vertical open on the GUI thread (the program's Abort
    // Measurement, Stop, Re-Connect!). The flow's own questions open one for their lifetime.
    void QuestionOpened();
    void QuestionClosed();
    bool QuestionOpen() const;
    struct AskingOperator {
        explicit AskingOperator(StationRun& run) : run(run) { run.QuestionOpened(); }
        ~AskingOperator() { run.QuestionClosed(); }
        StationRun& run;
    };
    // What a box or dialog of a station's thread does when the vertical was taken from the thread
    // (`givenUp`): nothing (its result, the question to extend it), or, for what its start met (a
    // break without answer, a raw data file refused), nothing only when it waited for an operator's
    // question in the meantime, and asked as before otherwise.
    enum class OnceGivenUp { kAskNothing, kAskUnlessItWaited };
    // Waits (a station's thread) until no question about the vertical is open, or `givenUp` holds
    // (the vertical was taken from the thread meanwhile): false then, as `once` says.
    bool AwaitTurn(const std::function<bool()>& givenUp, OnceGivenUp once = OnceGivenUp::kAskNothing);
    // A box or dialog of a station's thread: `ask` runs on the GUI thread once no question about the
    // vertical is open there, so that it never opens over one, and gives the answer; nothing when
    // `givenUp` came first (as `once` says). On the GUI thread it asks at once.
    std::optional<int> AskInTurn(const std::function<bool()>& givenUp, const std::function<int()>& ask,
                                 OnceGivenUp once = OnceGivenUp::kAskNothing);
    // The threads waiting for their turn look again (a question closed, a station ended or was
    // taken from them).
    void WakeAskers();
    // Claims the answer to the end of station `station`: false when it has been answered already.
    bool ClaimDecision(uint64_t station) { return m_decidedStation.exchange(station) != station; }
    // The vertical's pings ended while the operator was asked and its result waits to be decided (its
    // dialog held back): the operator's answer takes it, once its processing thread has gone. False
    // when its result was decided first (the decision stands), or its dialog is open.
    bool TakeEndedVertical();

    // The end of the acquisition: the end flag, EndStation, the end position, the processing
    // thread. Runs once per station, on the GUI thread.
    void EndAcquisition();
    void EndStation();
    // Runs a station's result on the processing thread.
    void StartProcessing();
    // The timer's question, closed when its station ends.
    int AskToExtend(std::u16string_view text);
    void DismissQuestion();  // GUI thread
    // One tick of the timer (one second, shorter when the station ends).
    void Tick();
    // Has the GUI thread end the acquisition of this station.
    void PostEnd(uint64_t station);
    // The station's threads are told to end.
    void StopStationThreads();
    // Claims the end of the current station: false when it has been ended already.
    bool ClaimEnd();
    // The end flag.
    bool Ended() const;
    // The start of this station is to go no further: its end flag is set, or it has been ended
    // (claimed) already, by a reconnect say, whose end flag the timer may have cleared since.
    bool Stopped(uint64_t station) const { return Ended() || m_endedStation == station; }
    void RestoreDistances(const ConfigXml& config);
    // The starting edge was confirmed: the measurement takes its number and files and writes its
    // file. False when it could not (the operator was told why, and the page is back at its start).
    bool BeginMeasurement();
    // The measurement that has begun goes on no more: its settings stay as its last step left them.
    void FinishMeasurement();
    // The measurement's file written; a failure is told to the operator.
    void SaveMeasurement(const SectionMeasurement& measurement);
    // A take's entry into the measurement's list and file; `kept`: its settings are the
    // measurement's from here on.
    void StoreEntry(const StationEntry& entry, bool kept);
    // The History page learns the number and the first note of the measurement whose rows it shows.
    void AnnounceMeasurement();
    // The take under way (it took its entry's number) keeps its entry, not accepted, with the bytes
    // it recorded (up to `end`, when its pings ended; else up to the file's end), so that the entries
    // still cut the raw data file into its takes.
    void KeepTakeAsNotAccepted(std::optional<int64_t> end = std::nullopt);
    // The running vertical given up (the link reconnected): the measurement goes on without it and
    // the vertical is taken again. A take that pinged keeps its entry in the station list, as not
    // accepted, so that the entries still cut the raw data file into its takes.
    void AbandonVertical(std::optional<int64_t> end = std::nullopt);
    // Tells the control when a measurement begins and when it is over ("MeasurementUnderWay"), so
    // that the tabs that would take its configuration from under it stay locked meanwhile.
    void TellUnderWay();
    void StatusLines(std::u16string_view upper, uint32_t upperColor, std::u16string_view lower);
    ConfigXml Config() const;
    Handle32 Window() { return m_view.Window(); }
    // The station dialogs are fitted over the page's window; without one, over the active window
    // (none while no window has the focus, and the dialog then keeps its template's size).
    Handle32 DialogOwner() {
        const Handle32 window = Window();
        return window ? window : ui::kActiveWindow;
    }
    template <typename Code>
    void Send(const CodeCommand<Code>& command, Code code, uint32_t other = 0, PageValue data1 = 0) {
        SendCode(m_pOwner, command, code, m_sender, other, data1);
    }
    template <typename Payload, typename Data = int>
    void Send(const PageCommand<Payload>& command, uint32_t size1 = 0, Data data1 = 0, uint32_t size2 = 0) {
        if (m_pOwner) m_pOwner->Execute(command, size1, data1, size2, 0, m_sender);
    }

    const void* m_sender;
    StationView& m_view;
    clock::Clock& m_clock;
    IPageCommand* m_pOwner = nullptr;
    FreeSpaceQuery m_freeSpace;

    MeasurementState m_state;
    mutable std::mutex m_tableLock;  // the station table's appends and copies
    BeforeVertical m_beforeVertical;  // of the vertical started last

    // The page lock and what it guards.
    mutable std::mutex m_lock;
    uint32_t m_end = 0;           // the station's acquisition is over; the timer stops on it
    uint32_t m_collecting = 0;    // pinging has begun; the timer counts only then
    uint32_t m_timerRestart = 0;  // the timer restarts its interval
    uint32_t m_abortRequest = 0;  // end the acquisition with what it has
    uint16_t m_elapsedSeconds = 0;
    LiveValues m_live;

    std::atomic<int32_t> m_validPings{0};
    std::atomic<int32_t> m_expectedPings{0};
    std::atomic<bool> m_stationRunning{false};
    std::atomic<int64_t> m_beginFilePtr{0};
    std::atomic<int64_t> m_endFilePtr{0};
    // The bytes the vertical ended last put into the raw data file.
    std::atomic<int64_t> m_verticalBytes{0};
    // The raw data file the measurement records into, as its last station began or ended: a later
    // station goes on only in that file.
    std::mutex m_rawFileLock;
    std::optional<RawFileMark> m_rawFileMark;
    // What became of the file once it was found no longer the measurement's as it left it, or the
    // system error that kept it from being read.
    std::optional<RecordingFileFate> m_rawFileFate;
    int m_rawFileError = 0;
    // The vertical ended last was found in its file, grown by appends alone.
    std::atomic<bool> m_verticalKept{true};
    // A block of the measurement's raw data file was refused: the path no longer names the file the
    // vertical recorded into (deleted, replaced, cut short or written by another program).
    std::atomic<bool> m_rawFileLost{false};
    // Counts the stations started; a station's timer and question know their own.
    std::atomic<uint64_t> m_station{0};
    // The number of the last station that was ended (a station ends once).
    std::atomic<uint64_t> m_endedStation{0};
    // The number of the last station that took a station list entry (its pinging began).
    std::atomic<uint64_t> m_indexedStation{0};

    // Wakes the timer thread from its tick when its station ends.
    sync::Event m_tick{sync::ResetMode::kAuto};
    std::atomic<uint32_t> m_ticks{0};
    std::atomic<bool> m_timerWaiting{false};
    // The open question or dialog of a station's thread, the timer's or the result's (GUI thread
    // only); closed with kDismissed when the station is taken from it.
    QPointer<QDialog> m_question;
    static constexpr int kDismissed = -2;
    // The operator's questions about the vertical open now; the threads waiting for their turn wait
    // on m_askChanged. Taken before the page lock, never after it.
    mutable std::mutex m_askLock;
    std::condition_variable m_askChanged;
    int m_questionsOpen = 0;
    std::atomic<int> m_waitingForTurn{0};
    // The number of the last station whose end was answered (by its result or by the operator).
    std::atomic<uint64_t> m_decidedStation{0};
    // An abort that came while a station's result was being decided: carried out after it.
    std::atomic<bool> m_abortAfterDecision{false};
    // The raw data file whose failed write was told for the vertical under way (GUI thread only),
    // and the system error its block was refused with (0: none, or what became of the file).
    std::u16string m_writeFailedPath;
    std::atomic<int> m_writeError{0};
    // The measurement file's failure told last (empty once a save succeeded), under its lock.
    std::mutex m_saveToldLock;
    std::u16string m_saveFailureTold;
    // The measurement a note goes to (see Measurement()); its lock guards the pointer.
    mutable std::mutex m_measurementLock;
    std::shared_ptr<SectionMeasurement> m_measurement;

    std::thread m_acquisition, m_timer, m_processing;
    std::atomic<int> m_threadsRunning{0};
    std::atomic<bool> m_acquiring{false};  // the acquisition thread runs
    std::atomic<bool> m_deciding{false};   // the processing thread runs
    std::atomic<bool> m_toldUnderWay{false};  // what the control was told last
    // Starts a thread of the flow in `slot` (whose previous thread has been joined).
    void Launch(std::thread& slot, std::function<void()> body);
    // Posted work of the flow runs only while it lives.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace velmora::pages::station
