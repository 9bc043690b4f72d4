// The real program with the instrument simulator on a pseudo-terminal: a fresh device root holding
// the shipped setup files, serial port 1 mapped to the simulator, the main window hosting the
// moving-boat control (offscreen), a measurement configuration loaded from the factory default, and
// the DataCollection page on show. The operator's taps, message boxes and the edge distance dialog
// are scripted. Shared by the end-to-end tests and the benchmark.
#pragma once

#include <QSize>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_holder.h"
#include "app/main_window.h"
#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/transect/datacollection/datacollection_page.h"
#include "platform/ui/message_box.h"
#include "tests/support/test_support.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::pages {
class CTabView;
}

namespace velmora::pages::test {

// The operator's answer in the edge distance dialog.
struct EdgeEntry {
    uint32_t edge = 0;  // 0 left, 1 right
    float left = 0.0f;
    float right = 0.0f;
};

class ProgramRig {
public:
    // The recording's intact ensembles (nothing when the shared recordings are absent).
    static std::optional<std::vector<std::vector<uint8_t>>> RiverEnsembles();
    // The ensemble number of a frame: the variable leader's number and its roll-over byte (0
    // without a variable leader).
    static uint32_t EnsembleNumberOf(const std::vector<uint8_t>& frame);

    ProgramRig();
    ~ProgramRig();
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    // The file-name prefix the measurement configuration takes (before Start; "River_" unless set).
    void SetFilePrefix(std::u16string prefix) { prefix_ = std::move(prefix); }
    // Starts the simulator with `source`, the program in a window of `size`, loads the measurement
    // configuration (the prefix, next transect 1) and shows the DataCollection page. False, with
    // the reason in Failure(), when any step fails.
    bool Start(std::unique_ptr<simulator::EnsembleSource> source, simulator::StreamOptions stream,
               QSize size = {480, 640});
    // Start with the river recording's ensembles, one every `intervalMs` (from the top again after
    // the last when `loop`).
    bool StartRiver(const std::vector<std::vector<uint8_t>>& ensembles, uint32_t intervalMs, bool loop);
    const std::string& Failure() const { return failure_; }

    // Paces the instrument by the program for one transect: a ping makes its ensemble only while
    // the program has taken all but `lead` of those made before into the discharge (the newest
    // published result's count), so a transect's ensembles go where the test expects them however
    // slowly a loaded machine processes them. Ends with the rig.
    void PaceByResults(uint32_t lead);
    // Ensembles the program has taken into the discharge: the newest published result's count.
    uint32_t EnsemblesTaken() const;

    // Taps the Transect button and answers the edge distance dialog with `entry` (nothing: Cancel).
    void TapTransect(std::optional<EdgeEntry> entry);
    // One transect from the left bank to the right one, 10 m each, stopped once `beforeStop`
    // ensembles were sent; false when it did not end with its history row.
    bool MeasureTransect(uint64_t beforeStop);
    // Shows a tab's page, as a tap on its tab does.
    void SelectTab(int tab);
    // The Test page's Instrument menu: Start Pinging or Stop Pinging.
    void TestPing(bool start);
    // A command of the main window's menu (Edit Notes, Re-Connect!, ...).
    void MenuCommand(uint32_t id);
    // The About box's Capture PS0 (the broadcast it makes).
    void CapturePS0();
    // The History page's Save Summary..., under a file name in the data folder.
    void SaveSummary(std::u16string_view fileName);
    // The answer the next message box gets (without one: its default button).
    void Answer(int answer) { boxes_.Push(answer); }
    // Serves the GUI thread until `condition` holds or the time is up; whether it holds.
    static bool PumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

    CDataCollectionPage& Page() const { return *page_; }
    CTabView& TabView() const { return *view_; }
    simulator::PtySimulator& Simulator() const { return *simulator_; }
    app::MainWindow& Window() const { return *window_; }
    IAppManager* AppManager() const { return holder_.AppManager(); }
    const std::filesystem::path& Root() const { return root_.path(); }
    // The data folder on the host, where the transects' files go.
    std::filesystem::path DataFolder() const;
    // The control's published discharge results, oldest first.
    std::vector<S_DISCHARGE_RESULT> PublishedResults() const;
    // The history page's rows.
    std::vector<S_HISTORY_RECORD> HistoryRows() const;
    // Replays a raw data file of the data folder on the Playback page, as the operator does with
    // File > Load...: false when the replay did not end with the completion box within `limit`.
    bool Replay(std::u16string_view fileName, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The first and last ensemble numbers the Playback page read from the replay's results.
    std::pair<uint32_t, uint32_t> ReplayedEnsembles() const;
    // What the operator would see and the instrument took: the status lines, the message boxes
    // and the commands, for a failure's message.
    std::string Describe() const;
    // The message boxes answered so far.
    std::vector<ui::MessageBoxRequest> Boxes() const { return boxes_.Seen(); }

private:
    velmora::test::TestRoot root_;
    ui::ScriptedMessageBoxes boxes_;
    std::unique_ptr<simulator::PtySimulator> simulator_;
    app::CAppHolder holder_;
    std::unique_ptr<app::MainWindow> window_;
    std::u16string prefix_ = u"River_";
    CTabView* view_ = nullptr;
    CDataCollectionPage* page_ = nullptr;
    QWidget* history_ = nullptr;
    QWidget* playback_ = nullptr;
    std::string failure_;
};

}  // namespace velmora::pages::test
