// What the station flow's tests share: an owner that stands in for the control and the instrument
// (it answers the break and the programming as scripted and records every command), a view that
// records what the page would show, an operator who answers the station flow's dialogs from a
// script, and a measurement folder under a fresh device root.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pages/station/dialogs/edge_dlg.h"
#include "pages/station/dialogs/estimated_section_dlg.h"
#include "pages/station/dialogs/section_result_dlg.h"
#include "pages/station/dialogs/station_dlg.h"
#include "pages/station/run/station_run.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/station/fake_owner.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station::runtest {

// The control as the flow sees it, thread-safe: the commands in order, the break and the
// programming answered as scripted.
class RunOwner : public fakes::FakeOwner {
public:
    using FakeOwner::FakeOwner;
    HRESULT breakAnswer = 0;
    HRESULT programAnswer = 0;
    std::function<void()> onStartPing;  // called on the acquisition thread after "StartPing"
    std::function<void()> onPortStop;   // called when the serial port is stopped ("ConfigureSerialPort" 3)
    std::function<void()> onBreak;      // called for a break that does not wait for the prompt
    std::function<HRESULT()> onWaitedBreak;  // answers a break that waits for the prompt
    // Carries out "ConfigureFilePort" (size1, data1, size2), as the control does on its record port.
    std::function<HRESULT(uint32_t, PageValue, uint32_t)> onFilePort;

    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override {
        {
            std::lock_guard lock(mutex_);
            FakeOwner::Execute(name, size1, data1, size2, data2, sender);
            calls.back().size2 = size2;
            if (name == u"SetStatus" || name == u"SetTabStatus") calls.back().station = static_cast<int32_t>(size1);
        }
        if (name == u"SendBreak" && size2 == 1) return onWaitedBreak ? onWaitedBreak() : breakAnswer;
        if (name == u"SendBreak" && onBreak) onBreak();
        if (name == u"LoadCmdsIntoInstrument") return programAnswer;
        if (name == u"StartPing" && onStartPing) onStartPing();
        if (name == u"ConfigureSerialPort" && size2 == 3 && onPortStop) onPortStop();
        if (name == u"ConfigureFilePort" && onFilePort) return onFilePort(size1, data1, size2);
        return 0;
    }
    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override {
        std::lock_guard lock(mutex_);
        return FakeOwner::Broadcast(name, size, data, sender);
    }
    std::vector<std::u16string> Commands() const {
        std::lock_guard lock(mutex_);
        return Names();
    }
    size_t Count(std::u16string_view name) const {
        std::lock_guard lock(mutex_);
        return Calls(name).size();
    }
    std::vector<fakes::OwnerCall> CallsOf(std::u16string_view name) const {
        std::lock_guard lock(mutex_);
        return Calls(name);
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        calls.clear();
    }

private:
    mutable std::mutex mutex_;
};

// The page as the flow tells it what to show.
class RecordingView : public StationView {
public:
    void ShowStatus(StatusLine line, std::u16string_view text, uint32_t color, bool) override {
        std::lock_guard lock(mutex_);
        (line == StatusLine::kUpper ? upper_ : lower_) = text;
        if (line == StatusLine::kUpper) upperColor_ = color;
    }
    void SetStartCaption(std::u16string_view caption) override {
        std::lock_guard lock(mutex_);
        caption_ = caption;
    }
    void EnableButtons(bool start, bool stop) override {
        std::lock_guard lock(mutex_);
        startEnabled_ = start;
        stopEnabled_ = stop;
    }
    void SetProgress(int32_t position, int32_t range) override {
        std::lock_guard lock(mutex_);
        progress_ = position;
        if (range >= 0) range_ = range;
    }
    void ShowDataFile(std::u16string_view path) override {
        std::lock_guard lock(mutex_);
        dataFile_ = path;
    }
    void SetDisplayMenu(bool) override {}
    void SetIndicator(int32_t, int32_t, bool) override {}
    void Repaint() override {}
    Handle32 Window() override { return window; }

    Handle32 window = 0;  // the page the flow's dialogs are run over (none: the active window)

    std::u16string Upper() const { return Get(upper_); }
    std::u16string Lower() const { return Get(lower_); }
    std::u16string Caption() const { return Get(caption_); }
    uint32_t UpperColor() const {
        std::lock_guard lock(mutex_);
        return upperColor_;
    }
    bool StopEnabled() const {
        std::lock_guard lock(mutex_);
        return stopEnabled_;
    }
    bool StartEnabled() const {
        std::lock_guard lock(mutex_);
        return startEnabled_;
    }
    int32_t Range() const {
        std::lock_guard lock(mutex_);
        return range_;
    }

private:
    std::u16string Get(const std::u16string& s) const {
        std::lock_guard lock(mutex_);
        return s;
    }
    mutable std::mutex mutex_;
    std::u16string upper_, lower_, caption_, dataFile_;
    uint32_t upperColor_ = 0;
    bool startEnabled_ = true, stopEnabled_ = false;
    int32_t progress_ = 0, range_ = 0;
};

// The operator: answers each dialog of the flow from its script, in order of the dialogs' kinds.
class Operator {
public:
    struct Place {  // an edge or a station: where the operator stands
        const char* distance = "0";  // null: the proposal stands
        const char* next = nullptr;  // stations: the next distance, when typed
        int answer = ui::IDOK;       // IDOK, IDCANCEL, or kStationEdge for the station dialog
        bool leave = false;          // stations: the operator leaves the distance field (its question)
    };
    std::deque<Place> places;
    std::vector<std::u16string> proposals;  // the distance each edge and station dialog proposed
    std::deque<int> results;       // the section result dialog: kAcceptData, kRejectRepeat, kCreateSection
    std::deque<int> extensions;    // the timer's question: IDYES, IDNO; kHoldOpen keeps it open
    static constexpr int kHoldOpen = 0;
    // What happens while a question is held open (the box then answers what it was closed with).
    std::function<void()> whileQuestionOpen;
    // What happens while the result dialog is on the screen, before it is answered (once).
    std::function<void()> whileResultOpen;
    std::vector<SectionResultDlgData> shownResults;
    std::vector<const QWidget*> dialogOwners;  // the window each dialog was made over, but boxes'
    std::atomic<int> questionsOpen{0};
    std::atomic<int> questionsAsked{0};

    Operator() {
        previous_ = ui::SetDialogResponder([this](QDialog& dialog) { return Answer(dialog); });
    }
    ~Operator() { ui::SetDialogResponder(previous_); }

private:
    static std::u16string Shown(QDialog& d, int id) {
        return ui::FindControl<QLineEdit>(&d, id)->text().toStdU16String();
    }
    static void Type(QDialog& d, int id, const char* text) {
        ui::FindControl<QLineEdit>(&d, id)->setText(QString::fromUtf8(text));
    }
    static int Ok(QDialog& d) {
        ui::FindControl<QPushButton>(&d, ui::IDOK)->click();
        return d.isVisible() ? ui::IDCANCEL : d.result();
    }
    int Answer(QDialog& dialog) {
        dialog.show();
        if (!dynamic_cast<QMessageBox*>(&dialog)) dialogOwners.push_back(dialog.parentWidget());
        if (auto* edge = dynamic_cast<CEdgeDlg*>(&dialog)) {
            proposals.push_back(Shown(*edge, IDC_EDGE_DISTANCE));
            const Place p = Take(places, "places");
            if (p.answer != ui::IDOK) return p.answer;
            if (p.distance) Type(*edge, IDC_EDGE_DISTANCE, p.distance);
            Type(*edge, IDC_EDGE_DEPTH, "0.4");
            Type(*edge, IDC_EDGE_CORRECTION, "0.9");
            return Ok(*edge);
        }
        if (auto* station = dynamic_cast<CStationDlg*>(&dialog)) {
            proposals.push_back(Shown(*station, IDC_STN_DISTANCE));
            const Place p = Take(places, "places");
            if (p.answer != ui::IDOK) return p.answer;
            Type(*station, IDC_STN_DISTANCE, p.distance);
            if (p.leave) {
                QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                QCoreApplication::sendEvent(ui::FindControl<QLineEdit>(station, IDC_STN_DISTANCE), &out);
            }
            if (p.next) Type(*station, IDC_STN_NEXT, p.next);
            return Ok(*station);
        }
        if (auto* result = dynamic_cast<CSectionResultDlg*>(&dialog)) {
            shownResults.push_back(*result);
            if (const auto during = std::exchange(whileResultOpen, nullptr)) during();
            return Take(results, "results");
        }
        if (auto* estimate = dynamic_cast<CEstimatedSectionDlg*>(&dialog)) return Ok(*estimate);
        if (auto* box = dynamic_cast<QMessageBox*>(&dialog)) {
            ++questionsAsked;
            const int answer = extensions.empty() ? ui::IDNO : Take(extensions);
            if (answer == kHoldOpen) {
                ++questionsOpen;
                if (whileQuestionOpen) whileQuestionOpen();
                const bool closed = !box->isVisible();
                --questionsOpen;
                if (!closed) ADD_FAILURE() << "the question stayed open";
                return box->result();
            }
            box->button(answer == ui::IDYES ? QMessageBox::Yes : QMessageBox::No)->click();
            return box->result();
        }
        ADD_FAILURE() << "an unexpected dialog";
        return ui::IDCANCEL;
    }
    template <typename T>
    static T Take(std::deque<T>& script, const char* what = "") {
        if (script.empty()) {
            ADD_FAILURE() << "the operator's script ran out: " << what;
            return T{};
        }
        T value = script.front();
        script.pop_front();
        return value;
    }
    ui::DialogResponder previous_;
};

// An open measurement's configuration: 4 expected pings, 2 s interval, 75 %, prefix "Site_".
inline constexpr char16_t kOpenMeasurement[] =
    u"<Configuration><Recording><Next_Transect_Number>7</Next_Transect_Number>"
    u"<Filename_Prefix>Site_</Filename_Prefix></Recording>"
    u"<Discharge><Section_Sample_Time>2</Section_Sample_Time><Nmb_Pings_Percent>75</Nmb_Pings_Percent>"
    u"<Shore_Pings_Avg>4</Shore_Pings_Avg></Discharge>"
    u"<SiteConfiguration><MeasurementType>0</MeasurementType><SpacingDistance>2</SpacingDistance>"
    u"<IPOnLeftBank>YES</IPOnLeftBank></SiteConfiguration><Edge_Estimates/><Velmora/></Configuration>";

inline std::optional<uint64_t> Plenty(const std::filesystem::path&) { return uint64_t{1} << 30; }

// A flow over a fresh device root, with its owner, view and a fake clock.
struct RunFixture {
    explicit RunFixture(std::u16string_view configuration = kOpenMeasurement) : owner(configuration) {
        std::filesystem::create_directories(Folder());
        run.SetOwner(&owner);
        run.SetFreeSpaceQuery(Plenty);
        run.State().m_wizard.LowNoise = 0;
    }

    std::filesystem::path Folder() const { return root.path() / "My Documents" / "Project Files"; }
    std::filesystem::path RawFile() const {
        return fs::MapDevicePath(run.State().m_rawDataFilePath).path;
    }
    // Appends bytes to the raw data file as the file port does with the instrument's ensembles.
    void Record(size_t bytes) {
        std::ofstream file(RawFile(), std::ios::binary | std::ios::app);
        file << std::string(bytes, '\x7f');
    }
    // A result with a velocity (valid) or without.
    static S_DISCHARGE_RESULT Result(bool valid, double q = 1.0, double speed = 0.5) {
        S_DISCHARGE_RESULT r{};
        r.m_dMeanWaterSpeed = valid ? speed : -32768.0;
        r.m_dMeanRiverVel = 0.5;
        r.m_dMidQ = q;
        r.m_dDepth = 1.0;
        r.m_dWidth = 1.0;
        r.m_sGoodBins = 6;
        return r;
    }
    bool WaitRunning() {
        return ui::PumpEventsUntil([&] { return run.StationRunning() && !run.Acquiring(); }, std::chrono::seconds(30));
    }
    // Results and data statuses until the station has ended.
    void Pings(int valid, size_t bytesEach = 100) {
        for (int i = 0; i < valid; ++i) {
            Record(bytesEach);
            run.TakeResult(Result(true));
            run.OnSetStatus(WatchdogStatus::kEdgeProgress);
        }
    }
    // Moves the clock by one tick and waits until the timer has taken it (or `until` holds).
    void Tick(const std::function<bool()>& until = [] { return false; }) {
        const uint32_t before = run.TimerTicks();
        ui::PumpEventsUntil([&] { return run.TimerWaiting() || until(); }, std::chrono::seconds(10));
        clock.Advance(1000);
        // A wait that began just as the clock moved: a millisecond more ends it.
        for (int nudge = 0; nudge < 20 && !ui::PumpEventsUntil([&] { return run.TimerTicks() > before || until(); },
                                                               std::chrono::milliseconds(300));
             ++nudge)
            clock.Advance(1);
        // The timer's step after the tick.
        ui::PumpEventsUntil([&] { return run.TimerWaiting() || until() || !run.StationRunning(); },
                            std::chrono::seconds(2));
    }
    bool WaitIdle() {
        return ui::PumpEventsUntil([&] { return !run.StationRunning() && run.Idle(); }, std::chrono::seconds(30));
    }

    // The measurement's configuration copy as it was saved.
    ConfigXml Saved(std::u16string_view path) const {
        ConfigXml saved(xml::Document::Create());
        EXPECT_TRUE(saved.LoadFile(path)) << text::ToUtf8(std::u16string(path));
        return saved;
    }
    ConfigXml Saved() const { return Saved(run.State().m_configCopyPath); }
    // The flow goes, as the page does when the program closes.
    void Close() { closable.reset(); }

    test::TestRoot root{false};
    RunOwner owner;
    RecordingView view;
    clock::FakeClock clock;
    std::unique_ptr<StationRun> closable = std::make_unique<StationRun>(&owner, view, clock);
    StationRun& run = *closable;
};

}  // namespace velmora::pages::station::runtest
