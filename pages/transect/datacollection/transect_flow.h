// The DataCollection page's transect flow without its window: the states and flags of a transect,
// the checks before a start, the start (transect number, configuration copy, raw data file, file
// port, break, programming, pinging), the stop with its file checks and history row, abandoning a
// transect, and the status codes of the control's watchdog.
//
// The page's widget is reached through TransectFlowView, so the flow runs headless in the tests with
// a recording view. The Transect and Abort buttons and the owner's page commands ("SetStatus",
// "PortReconnected", "Settings Changed") call the flow on the GUI thread; the start runs on a thread
// of its own (the view starts it) and reaches the widget only through the view, whose widget side
// posts what it shows and never waits for the GUI thread. The flow's data are guarded by its own
// lock, which it never holds across a call to its owner, a message box or the view.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "link/include/recording_file.h"
#include "pages/transect/values/transect_values.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/clock/clock.h"

namespace velmora::pages {


enum class LineColour { kWhite, kRed, kYellow };

// The edge distance dialog as the flow fills and reads it (distances in display units).
struct EdgeQuestion {
    uint32_t edge = 0;  // 0 left, 1 right
    float left = 0.0f;
    float right = 0.0f;
    std::u16string unit;
};
struct EdgeAnswer {
    int result = -1;  // 1 OK, 2 Cancel, -1 the dialog could not be opened
    uint32_t edge = 0;
    float left = 0.0f;
    float right = 0.0f;
};

// A status line as the page shows it (an empty text clears it), on the page's dark blue.
struct PanelLine {
    std::u16string text;
    LineColour colour = LineColour::kWhite;
    bool bold = false;
    bool operator==(const PanelLine&) const = default;
};

// What the page shows of a transect's course: the two status lines and the Transect button. The
// flow changes it only together with its state, under its lock, and numbers each picture: a view
// shows the newest number it has been given, whatever order the pictures reach it in (the
// watchdog's thread, the start thread and the GUI thread all change it).
struct TransectPanel {
    PanelLine lines[2];
    std::u16string button;
    bool buttonEnabled = true;
    uint32_t checkClears = 0;  // how often the button's check state was cleared
    uint64_t sequence = 0;
};

class TransectFlowView {
public:
    virtual ~TransectFlowView() = default;
    // The status lines and the Transect button; a panel whose sequence is not newer than the one
    // shown is dropped. The check state is cleared when checkClears grew.
    virtual void ShowPanel(const TransectPanel& panel) = 0;
    virtual void EnableAbort(bool enabled) = 0;
    // The status lamp (rows kLamp*, columns kLampLit / kLampDark), and its flash of the current lamp.
    virtual void ShowLamp(int row, int column) = 0;
    virtual void FlashLamp(uint32_t ms) = 0;
    virtual void SetProgressRange(uint32_t maximum) = 0;
    virtual void SetProgress(uint32_t position) = 0;
    virtual void StepProgress() = 0;
    // The edge arrow: shown and enabled, pointing to the far edge, or hidden and disabled.
    virtual void ShowEdgeArrow(bool shown, bool towardsLeft) = 0;
    // The value boxes and edge labels are shown again at the next paint, and the page repainted.
    virtual void RefreshValues() = 0;
    virtual void RedrawProfileBar() = 0;
    // A message box (any thread; the caller holds no lock).
    virtual int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) = 0;
    // The edge distance dialog, modal (GUI thread).
    virtual EdgeAnswer AskEdgeDistance(const EdgeQuestion& question) = 0;
    // Runs the start on a thread of its own; false when it could not be started.
    virtual bool StartThread(std::function<void()> start) = 0;
};

// The two status lines of a page put at rest by a reset: the idle lines, or those that say how the
// transect ended.
using RestLines = std::array<PanelLine, 2>;

// The transect number and the two paths the start chooses (device paths).
struct TransectFiles {
    int32_t number = 0;
    std::u16string configPath;  // "...%03dw.xml"
    std::u16string rawPath;     // "...%03dr.000"
    // Why the name gives no files (too long for the storage or the file port); the paths are then
    // empty.
    std::u16string problem;
};

// The number choice: from `next` on, the first number whose configuration copy does not exist and
// whose raw data file is missing or empty. A raw data file whose size cannot be read is told
// through sizeError (path, system error) and skipped; when the reason is its folder or its name
// (it holds for every number) the search ends at that number. Without a prefix both paths stay
// empty and `next` is kept; so they do, with the reason in `problem`, for a prefix whose files the
// storage or the file port cannot take.
TransectFiles ChooseTransectNumber(std::u16string_view folder, const std::optional<std::u16string>& prefix,
                                   int32_t next,
                                   const std::function<void(const std::u16string&, int)>& sizeError = {});

// The history name of a raw data file: the three characters that end one character before its last
// "." ("\Data\007r.000" gives "007").
std::u16string HistoryName(std::u16string_view rawPath);

// The page's state: 0 idle, 1 start edge, 2 in transect, 3 end edge.
enum TransectState : uint32_t { kIdle = 0, kStartEdge = 1, kInTransect = 2, kEndEdge = 3 };

class TransectFlow {
public:
    // The free bytes of the file system that holds a host path (nothing: the folder is invalid).
    using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;

    TransectFlow(IPageCommand* owner, const void* sender, TransectValues& values, TransectFlowView& view,
                 PageResources resources);

    // --- The operator ---
    void OnTransectButton();
    void AbortTransect();

    // --- Page commands ---
    void OnSetStatus(WatchdogStatus status);
    void OnSetStatus(uint32_t code);
    void OnPortReconnected();
    void ResetPage(std::optional<RestLines> lines = std::nullopt);
    // Nothing: the default data folder.
    void SetFolderPath(std::optional<std::u16string> folder);
    void SetProductVersion(std::u16string version);
    // The control's flag: 0 blocks a start.
    void SetConfigurationCurrent(bool current);
    // A block of `path` did not reach the file (a full card, a file size limit; the file port
    // takes no more blocks of that file). For the running transect's raw data file the operator is
    // told at once, once per transect: the status lines say so from then on, a message gives the
    // file and the error, and a note goes into the measurement. What was written before is kept and
    // the transect can be stopped as usual. Nothing is told once the transect is being abandoned.
    void OnRawFileWriteFailed(std::u16string_view path, int error);
    bool RawFileWriteFailed() const;

    // --- The start thread ---
    void StartTransect();

    // The first picture at the dialog's initialisation: "Transect Start", enabled, and line 1
    // "Tap 'Transect Start' to begin".
    void ShowFirstPanel();

    // --- Parts the page and the tests reach ---
    void ReadEdgeEstimates();
    void AddNote(std::u16string_view text);
    // Both put the page at rest, its button and its lines in one picture: the lines given, or, when
    // a transect was under way and none are given, the idle lines; a page at rest already keeps the
    // lines it shows.
    void AbandonTransect(std::optional<RestLines> lines = std::nullopt);
    // The stop at the end edge: false when it told a storage failure (the copy not written, the raw
    // data file gone, empty or holding none of the transect), which the lines show from before its
    // box on.
    bool StopTransect();

    // The device's documents folder followed by "\Quellin Instruments\Project Files\".
    static std::u16string DefaultDataFolder();

    // What the flow holds (copies, under its lock).
    uint32_t State() const;
    uint32_t EdgeFlag() const;
    bool Running() const;
    bool Programmed() const;
    uint32_t BadDataCount() const;
    float LeftDistance() const;
    float RightDistance() const;
    int32_t TransectNumber() const;
    std::u16string DataFolder() const;
    TransectFiles Files() const;
    bool ConfigurationCurrent() const;
    // The edge labels' texts in display units (the unit after the value, or after a blank at first).
    std::u16string EdgeText(bool right, bool initial) const;

    // Tests: the free-space query (fs::FreeSpace unless set).
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }
    // Tests: the clock of the stop's wait for the last ensemble's result (clock::Default() unless set).
    void SetClock(clock::Clock& clock) { m_clock = &clock; }

    // How long the stop waits for the discharge result of the raw data file's last ensemble, and how
    // often it looks.
    static constexpr uint32_t kResultWaitMs = 2000;
    static constexpr uint32_t kResultPollMs = 20;

private:
    template <typename Payload, typename Data = int>
    HRESULT Send(const PageCommand<Payload>& command, uint32_t size1 = 0, Data data1 = 0, uint32_t size2 = 0) {
        if (!m_owner) return E_FAIL;
        return m_owner->Execute(command, size1, data1, size2, 0, m_sender);
    }
    template <typename Code>
    HRESULT Send(const CodeCommand<Code>& command, Code code, uint32_t other = 0, PageValue data1 = 0);
    std::u16string Text(uint32_t id) const { return m_resources.String(id); }
    bool CheckBeforeTransect();
    // Whether the operator was asked about the data folder's storage (or needed not be) since it
    // was set.
    bool StorageAccepted(std::u16string_view folder) const;
    // The end of a start that failed: lines, notes and the abandon.
    void FailStart(const std::u16string& message, uint32_t icon, bool programmingNote);
    // The lines of a page at rest after a failed start, and the idle lines.
    RestLines StartFailedLines() const;
    RestLines IdleLines() const;
    // Puts the page's distances into the document as begin and end estimates, by the edge flag.
    void WriteEdgeEstimates(uint32_t edgeFlag, float left, float right);
    // Changes the panel under the lock (with what the flow holds) and shows it; `change` answers
    // false when there is nothing to show (the state it was meant for has gone).
    void ChangePanel(const std::function<bool(TransectPanel&)>& change);
    void ShowLines(const RestLines& lines);
    // Whether a transect is under way: started and not yet stopped or abandoned. Lock held.
    bool AliveLocked() const { return m_running != 0 || m_state != kIdle; }
    bool Alive() const;
    // The lines of a running transect, unless its raw data are no longer recorded: then those say
    // so. Lock held.
    void SetRunningLines(TransectPanel& panel, PanelLine first, PanelLine second) const;
    bool TakeTap(uint32_t state);
    // Pieces of the start thread: the file port and the raw data file (false when the start
    // failed), then the break, the programming and the first ping.
    bool PrepareRawData(const TransectFiles& files);
    void ProgramAndPing(int32_t n);
    // A panel line of one of the page's texts.
    PanelLine Line(uint32_t id, LineColour colour, bool bold) const;
    // The edges' status codes (OnSetStatus): each moves the transect on only from the state it
    // follows.
    void OnStartEdge();
    void OnEndEdge();
    void OnStartEdgeDone();
    void OnEndEdgeDone();
    void OnStartEdgeFailed();
    void OnEndEdgeFailed();
    // Over the lines a running transect shows: that its raw data are no longer recorded.
    void ShowRecordingStopped();
    // The results the discharge behaviour published in the owner's first array: how many, and one
    // of them (nothing when it cannot be read as a result).
    uint32_t PublishedCount() const;
    std::optional<S_DISCHARGE_RESULT> PublishedResult(uint32_t index) const;
    // The newest result the discharge behaviour published; the page's own result when the owner
    // holds none.
    S_DISCHARGE_RESULT NewestResult() const;
    // The published result of ensemble `number`, looked for from the newest back past the results of
    // later ensembles (those that were processed after the raw data file was closed).
    std::optional<S_DISCHARGE_RESULT> PublishedResultOf(uint32_t number) const;
    // The result the history row takes: that of the last ensemble in the raw data file, so that the
    // row accounts for every ensemble the file holds. The record task may write an ensemble before
    // the discharge behaviour has published its result: the result is waited for (at most
    // kResultWaitMs, the GUI thread serving its events meanwhile). When it does not come the newest
    // result is taken and a note says so; so it is without a readable last ensemble (no reader, no
    // intact frame) in the file the port wrote. Nothing when the file holds none of the transect:
    // another file was put in its place, or its file was cut below its first ensemble.
    std::optional<S_DISCHARGE_RESULT> ResultOfLastRecorded(const std::u16string& rawPath);
    // The stop's steps. What the stop takes of the transect (the copy closed to late writes).
    struct StopValues {
        uint32_t edgeFlag = 0;
        uint32_t state = kIdle;
        float left = 0.0f;
        float right = 0.0f;
    };
    StopValues TakeStopValues();
    // Saves the configuration copy a last time; false when the card does not take it (told).
    bool CloseCopy(ConfigXml& config, const std::u16string& configPath);
    // Whether the raw data file is there with data; false when it is missing, cannot be sized or is
    // empty (told).
    bool CheckRawFileAtStop(const std::u16string& rawPath);
    // A storage failure the stop found: the lines say so, then the box (with the transect's
    // history row refused when `noHistoryRow`), and a note.
    void TellStopStorageError(const std::u16string& told, bool noHistoryRow);
    void AddHistoryRow(const TransectFiles& files, const StopValues& stop, const S_DISCHARGE_RESULT& result);
    // The page at rest after the stop, showing the kept result when there is one.
    void EndStop(const std::optional<S_DISCHARGE_RESULT>& kept);
    // Saves the transect's configuration copy at a device path; the system error when it fails.
    // The data folder is noted as a store (fs::NoteStore): once the mount it lay on is gone (its
    // card unmounted) nothing is written under it (ENOMEDIUM), until the card is there again.
    bool SaveCopy(ConfigXml& config, std::u16string_view devicePath, int& error);

    IPageCommand* m_owner;
    const void* m_sender;
    TransectValues& m_values;
    TransectFlowView& m_view;
    PageResources m_resources;
    FreeSpaceQuery m_freeSpace;
    clock::Clock* m_clock = nullptr;

    mutable std::mutex m_mutex;  // guards what follows; never held across a call out
    std::u16string m_dataFolder;
    std::optional<std::u16string> m_storageAccepted;  // the data folder its first start took
    uint32_t m_edgeFlag = 0;
    uint32_t m_running = 0;
    uint32_t m_state = kIdle;
    uint32_t m_programmed = 0;
    uint32_t m_badData = 0;
    float m_leftDistance = 0.0f;
    float m_rightDistance = 0.0f;
    uint32_t m_configurationCurrent = 1;
    TransectFiles m_files;
    // Whether m_files.configPath is the running transect's copy: from the start's save until the
    // stop or an abandon closes it. Only then does an abandon mark the copy.
    bool m_copyOpen = false;
    // The running transect's raw data file stopped taking ensembles (told once).
    bool m_rawWriteFailed = false;
    // What became of the raw data file, when the port found it no longer the transect's own.
    std::optional<RecordingFileFate> m_rawFileFate;
    // The end edge failed (status 19): its lines stay until the operator taps Transect Stop again.
    bool m_endEdgeFailed = false;
    TransectPanel m_panel;
    uint64_t m_panelSequence = 0;
    int m_resetting = 0;  // resets under way (their port commands wait for the instrument)
    std::u16string m_productVersion;
};

}  // namespace velmora::pages
