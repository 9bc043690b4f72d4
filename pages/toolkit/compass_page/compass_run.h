// The compass calibration without its widgets: the polling thread over the calibration session
// with the sensor (link/dialogues/compass_session.h), every sample handed to the calibration
// engine, the coverage grid, the judgement and the store of a new calibration, and the calibration
// files.
//
// Threads. The page's user-interface thread starts and stops runs; the polling thread polls the
// sensor and alone calls the calibration engine (an "End This Cycle" from the operator is handed
// to it and runs after the current poll), asks the operator through the view and writes the
// files. No lock is held while the operator is asked: the grid, the one thing both threads touch,
// has a lock of its own that is held for the cells only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/compass/kcm_protocol.h"
#include "link/dialogues/compass_session.h"
#include "pages/toolkit/compass/calibration.h"
#include "pages/toolkit/compass_page/compass_files.h"
#include "pages/toolkit/compass_page/compass_grid.h"
#include "platform/clock/clock.h"
#include "platform/sync/sync.h"

namespace velmora::pages {

// What the run shows and asks. Called from the polling thread and the thread that starts or
// stops a run; none of the calls may wait for the user-interface thread except Message.
class ICompassView {
public:
    // The value fields: "%d°" texts, or "BAD".
    virtual void ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) = 0;
    // The grid is to be painted again.
    virtual void RepaintGrid() = 0;
    // A message box (MB_ types); waits for the operator's answer. The caller holds no lock.
    virtual int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) = 0;
    virtual void WaitCursor(bool show) = 0;
    // The polling thread has ended a run by itself (calibration complete, an engine error, an
    // exception) and is ending.
    virtual void RunEnded() = 0;

protected:
    ~ICompassView() = default;
};

// The current sample in the shape the calibration engine takes it.
struct CompassSample {
    float heading = 0, pitch = 0, roll = 0;  // corrected for the mounting, degrees
    std::array<float, 3> flags{};            // elements 4 to 6
    std::array<float, 3> field{};            // elements 7 to 9
    std::array<float, 4> accel{};            // elements 10 to 12 and a spare word
    std::array<int32_t, 4> raw{};            // elements 16 to 18 and a spare word
    std::array<uint32_t, 4> element30{};
    float interval = 0;                      // element 42
    std::array<float, 3> east{}, north{}, gravity{};  // elements 51, 54, 57
};

// The calibration engine's inputs and outputs as the page keeps them between calls.
struct CompassEngineIo {
    int32_t command = 0;  // 0 a sample, 1 end of a cycle
    uint8_t scoreLimit = 0, flags = 0, mode = 3;
    std::array<float, 9> oldMatrix{};  // the sensor's calibration before (floats for the engine)
    std::array<float, 3> oldOffset{};
    std::array<float, 9> orientation{}, correctionMatrix{};
    std::array<float, 3> correctionOffset{}, fieldSums{};
    std::array<float, 24> rowSums{};
    std::array<float, 144> normal{};
    uint32_t count = 0, pairFlag = 0;
    std::array<float, 9> newMatrix{};
    std::array<float, 3> newOffset{};
    uint8_t state = 0;
    float headingOffset = 0, pitchOffset = 0, rollOffset = 0;
    uint8_t columns = 0, rows = 0;
    float columnWidth = 0, rowHeight = 0;
    uint16_t column = 0, row = 0;
    uint8_t cellScore = 0, result = 0, firstCoverage = 0;
    std::array<float, 5> firstCoeffs{};
    uint8_t verifyCoverage = 0;
    float dip = 0;
    std::array<float, 5> verifyCoeffs{};
};

// Largest level heading error stored without a question, degrees.
inline constexpr double kMaxRecommendedError = 2.0499;

// Calibration state of the page.
enum : uint32_t { COMPASS_NOT_CALIBRATED = 0, COMPASS_POLLING = 1, COMPASS_STORED = 2 };

class CCompassRun {
public:
    using Strings = std::function<std::u16string(uint32_t id)>;
    // One call of the calibration engine with the run's sample and engine fields; returns the result.
    using EngineCall = std::function<int32_t(CCompassRun& run)>;

    CCompassRun(ICompassView& view, Strings strings, clock::Clock& clock = clock::Default(),
                std::filesystem::path folder = CCompassFiles::MakeProjectFolder());
    // Ends a run that still polls and waits for its thread.
    ~CCompassRun();
    CCompassRun(const CCompassRun&) = delete;
    CCompassRun& operator=(const CCompassRun&) = delete;

    // --- Set-up ----------------------------------------------------------------------------------
    // The run's line to the sensor: the calibration session over the instrument port, which the
    // owner hands it (SetPort).
    link::CCompassSession& Port() { return m_Session; }
    void SetRawLog(bool on) { m_bRawLog = on; }
    bool RawLog() const { return m_bRawLog; }
    void SetDisplayMode(uint32_t mode) { m_ulDisplayMode = mode; }
    uint32_t DisplayMode() const { return m_ulDisplayMode; }
    const std::filesystem::path& Folder() const { return m_Files.Folder(); }
    // Tests put an engine of their own in place of the calibration engine.
    void SetEngine(EngineCall call) { m_engineCall = std::move(call); }

    // --- Starting and stopping a run (the user-interface thread's side) --------------------------
    // Opens the session with the sensor (its calibration into m_CalData, its own element selection
    // into m_SavedSelection). Tells the operator what failed; true when polling may begin. Waits on
    // the port: not for the user-interface thread itself.
    bool StartCalibration();
    // Empties the grid and starts the polling thread (the running flag is set before it starts).
    void BeginPolling();
    // Whether the polling thread is meant to run.
    bool Polling() const { return m_bRunning; }
    // Ends a run: clears the running flag, waits for the thread (the user-interface thread serves
    // its events meanwhile), then closes the session (the sensor's element selection restored, the
    // line given back to the instrument), unless the thread closed it when it ended the run itself.
    void StopPolling();
    // Waits for a thread that ended the run itself.
    void ReapPolling();
    // "End This Cycle": the polling thread ends the cycle after its current poll.
    void RequestEndCycle() { m_bEndCycleRequested = true; }
    uint32_t CalibrationState() const { return m_ulCalState; }
    void ClearGridCounts() { m_Grid.ClearCounts(); }

    // --- The calibration (the polling thread's side; public for the tests) -----------------------
    // One reply of the sensor: shown, corrected and handed to the engine when it is valid.
    void ProcessDataElements(const compass::S_KCM_DATA_ELEMENTS& record);
    void ComputeCalibration();
    int32_t EndCycle();
    bool StoreCalibration();
    bool IsCalDataLoaded() const;
    int LoadCalMatrices();
    // Previous and this error (one- and two-cycle amplitudes added as vectors); true when the
    // new calibration is not worse.
    bool CompareHeadingErrors(double& previous, double& current) const;
    double GetMaxHeadingError() const;
    // The grid's picture in the current display mode; sets the grid-complete flag.
    SampleGridPicture DrawSampleGrid();
    bool GridComplete() const { return m_bGridComplete; }
    const CSampleGrid& Grid() const { return m_Grid; }
    CSampleGrid& Grid() { return m_Grid; }

    // The sensor sits turned against the instrument: every sample is corrected.
    void SetMountingAngles(double a, double b, double c);
    void CorrectAttitude(float h, float p, float q, double& heading, double& pitch, double& roll) const;

    // --- The page's records ------------------------------------------------------------------------
    alignas(8) compass::S_KCM_CAL_DATA m_CalData{};
    compass::S_KCM_ELEMENT_SELECTION m_SavedSelection{0, 0};
    CompassSample m_Sample;
    CompassEngineIo m_Engine;
    std::array<double, 9> m_adOldMatrix{};
    std::array<double, 3> m_adOldOffset{};

private:
    void StartPolling();  // the polling thread
    void StopCalibration();
    void CompleteCalibration();
    void AbandonCalibration(int32_t result);
    void ShowBad();
    void RepaintGrid();
    int Say(uint32_t textId, uint32_t captionId, uint32_t type, double a = 0, double b = 0);
    int SayText(std::u16string_view text, uint32_t captionId, uint32_t type);

    ICompassView& m_view;
    Strings m_strings;
    link::CCompassSession m_Session;
    CCompassFiles m_Files;
    EngineCall m_engineCall;
    double m_dHeadingOffset = 0;
    std::array<double, 9> m_adMount{};
    CSampleGrid m_Grid;
    std::mutex m_csSample;  // one engine call at a time
    std::atomic<bool> m_bGridComplete{false};
    std::atomic<uint32_t> m_ulDisplayMode{kSimpleMode};
    std::atomic<uint32_t> m_ulCalState{COMPASS_NOT_CALIBRATED};
    std::atomic<bool> m_bRawLog{true};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bEndCycleRequested{false};
    std::mutex m_threadLock;
    std::unique_ptr<sync::Thread> m_pThread;
};

// The calibration engine called with a run's fields.
int32_t CallCompassEngine(CCompassRun& run);

}  // namespace velmora::pages
