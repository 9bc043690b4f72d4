// The instrument simulator on a pseudo-terminal: a thread answers the control's commands as the
// instrument does (InstrumentModel) and, while pinging, sends an ensemble every ping interval.
// Tests and the command line can inject noise between ensembles, drop ensembles, damage them on
// the line, pause the stream and hang the line up, and script the compass sensor behind "SA1".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/serial/pty.h"
#include "platform/sync/sync.h"
#include "tools/simulator/ensemble_source.h"
#include "tools/simulator/instrument_model.h"

namespace velmora::simulator {

struct StreamOptions {
    uint32_t pingIntervalMs = 1000;  // 0: as fast as the line takes them
    size_t noiseBytes = 0;           // random bytes sent before every ensemble
    bool noiseHoldsSyncBytes = false;  // whether noise may hold 0x7F, the first byte of a frame
    uint32_t dropEvery = 0;          // every n-th ensemble is left out (0: none)
    bool renumber = false;           // the ensembles are numbered from 1 again each time pinging starts
    uint32_t seed = 1;               // of the noise
};

class PtySimulator {
public:
    // Opens a pseudo-terminal and starts answering on it. `source` may be null: "CS" then
    // starts pinging without ensembles. `clock` is the instrument's (its time, the compass
    // sensor's timed rotation and reading intervals); it must outlive the simulator.
    static std::unique_ptr<PtySimulator> Start(InstrumentOptions instrument, StreamOptions stream,
                                               std::unique_ptr<EnsembleSource> source, std::string* error = nullptr,
                                               clock::Clock& clock = clock::Default());
    ~PtySimulator();
    PtySimulator(const PtySimulator&) = delete;
    PtySimulator& operator=(const PtySimulator&) = delete;

    // The device file a serial port opens to reach the simulated instrument.
    const std::filesystem::path& DevicePath() const { return devicePath_; }

    // --- Script ---------------------------------------------------------------------------------
    void SetPingInterval(uint32_t ms);
    void SetNoise(size_t bytesBeforeEachEnsemble, bool holdsSyncBytes = false);
    // Leaves out the next n ensembles.
    void DropNext(uint32_t n);
    // A line error in each of the next n ensembles: one byte in the middle of the frame changes on
    // its way, so the frame fails its checksum. They are written and told as sent (by the number
    // they carried), as the instrument sent them.
    void CorruptNext(uint32_t n);
    // Sends the next n ensembles with the water standing still (every good velocity 0); 0 ends it.
    void StillNext(uint32_t n);
    // Sends nothing for `ms` milliseconds (answers and ensembles wait).
    void Pause(uint32_t ms);
    // Closes the line: the port sees a hang-up. The simulator then does nothing more.
    void HangUp();
    void Refuse(std::string command);
    // A silent instrument takes nothing and answers nothing (switched off); false again: it listens.
    void SetSilent(bool silent);
    void StartPinging();
    // Puts bytes on the line as they are (after what is already waiting to go).
    void Send(std::string bytes);
    // Compass sensor (nothing happens without one). The next store (request 9) is answered NAK,
    // and the calibration data set before it are dropped.
    void NakNextStore();
    // The next request of a type (KCM_FRM_STORE or KCM_FRM_SET_CAL_DATA) is answered NAK.
    void NakNext(uint8_t requestType);
    void SetCompassRotation(CompassRotation rotation);
    // Runs `use` on the sensor under the simulator's lock (not at all without a compass), to
    // read its calibration, requests or heading error. `use` must not call the simulator.
    void WithCompass(const std::function<void(CompassSensor&)>& use);
    // Called on the simulator's thread when the last byte of an ensemble was written; the
    // argument counts the ensembles sent, from 1. The hook runs under the simulator's lock and
    // must not call the simulator.
    void OnEnsembleSent(std::function<void(uint64_t)> hook);
    // The same with the ensemble number the frame carries (0 when it carries none), so that a
    // caller matches what arrives by its number, pass after pass. Setting one hook replaces the other.
    void OnEnsembleNumberSent(std::function<void(uint64_t count, uint32_t number)> hook);
    // Holds the stream back: while pinging, a ping makes its ensemble only when `allow` says so
    // for the ensembles made so far (sent and dropped); a ping it refuses makes nothing, and the
    // next ping asks again. So a test paces the instrument by what the program has taken. `allow`
    // runs on the simulator's thread under its lock and must not call the simulator; null (the
    // default): every ping makes its ensemble.
    void GateEnsembles(std::function<bool(uint64_t made)> allow);

    // --- Observation ----------------------------------------------------------------------------
    uint64_t EnsemblesSent() const { return sent_; }
    uint64_t EnsemblesDropped() const { return dropped_; }
    bool Pinging() const;
    bool HungUp() const { return hungUp_; }
    std::vector<std::string> Commands() const;
    // The wake-ups ("===", a software break) the instrument has answered.
    uint32_t WakeUps() const;
    // Whether the line is switched to the compass sensor ("SA1" until "===").
    bool OnSensorLine() const;
    // Waits until `condition` holds or timeoutMs passed; returns whether it holds.
    static bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs);

private:
    using Steady = std::chrono::steady_clock;
    PtySimulator(serial::PseudoTerminal pty, InstrumentOptions instrument, StreamOptions stream,
                 std::unique_ptr<EnsembleSource> source, clock::Clock& clock);
    void Run();
    void Wake();
    void ProduceEnsemble(Steady::time_point now);
    void Flush();

    serial::PseudoTerminal pty_;
    std::filesystem::path devicePath_;
    int wake_ = -1;  // eventfd that interrupts the thread's wait

    mutable std::mutex mutex_;  // guards everything below that the script changes
    InstrumentModel model_;
    StreamOptions stream_;
    std::unique_ptr<EnsembleSource> source_;
    std::mt19937 noise_;
    uint32_t dropNext_ = 0;
    uint32_t corruptNext_ = 0;
    uint32_t stillNext_ = 0;
    uint64_t produced_ = 0;
    uint32_t nextNumber_ = 1;  // with renumber: the number of the next ensemble
    Steady::time_point pausedUntil_{};
    Steady::time_point promptAt_{};     // when the wake-up's held prompt goes
    bool promptHeld_ = false;
    Steady::time_point nextPing_{};
    bool wasPinging_ = false;
    std::string pending_;               // bytes waiting to be written
    uint64_t streamWritten_ = 0;        // bytes written in all
    uint64_t streamQueued_ = 0;         // bytes queued in all
    struct EnsembleEnd {
        uint64_t offset;  // stream offset at which the ensemble is complete
        uint32_t number;  // its ensemble number (0: none readable)
    };
    std::deque<EnsembleEnd> ensembleEnds_;
    std::function<void(uint64_t, uint32_t)> sentHook_;
    std::function<bool(uint64_t)> gate_;

    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> hangUp_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> stop_{false};
    std::unique_ptr<sync::Thread> thread_;
};

}  // namespace velmora::simulator
