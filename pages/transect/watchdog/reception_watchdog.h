// The moving-boat watchdog: the reception watchdog of pages/toolkit/watchdog with the two edge
// phases of a moving-boat transect (a set number of good ensembles at the starting and at the
// finishing bank).
#pragma once

#include <cstdint>
#include <mutex>

#include "pages/toolkit/watchdog/watchdog.h"

namespace velmora::pages {

// The moving-boat watchdog. Its fields and initial values; F is the interval factor, and products
// with it are cut to whole numbers.
class CReceptionWatchdog : public CWatchdogBase {
public:
    explicit CReceptionWatchdog(IWatchdogSink& sink) : CWatchdogBase(sink) {}

    void OnResult(const BYTE* data, uint32_t size) override;
    void CheckReception() override;
    void Reset() override;
    void SetEdgeTarget(int32_t target) override;

    struct State {
        int32_t edgePhase = 0;     // 0 idle, 1 start edge, 2 moving across, 3 end edge
        int32_t quality = 0;       // newest result since the last step: 0 none, 1 good, 2 bad
        int32_t alarmLevel = 2;    // 0 none shown, 1 warning shown, 2 alarm shown
        RunStatus runStatus{};
        int32_t missedCount = 0;
        int32_t badRun = 0;
        int32_t edgeCount = 0;
        int32_t edgeTarget = 10;
        float intervalFactor = 1.0f;
        uint32_t seenMessages = 0;
        uint32_t lostEnsembleLimit = 10;
        int32_t lostTotal = 0;
    };
    State Snapshot() const;

private:
    // The missed-interval grades of a step (its third part); the lock is held and may be let go
    // while the operator is asked.
    void GradeSilence(std::unique_lock<std::recursive_mutex>& lock);
    void OnGood();
    void OnBad();
    // The run forgotten (lock held): edge phase, quality, counts, stopped.
    void ClearRun();
    // The run forgotten and the alarm and interval back to their start.
    void FullReset();

    int32_t m_iEdgePhase = 0;
    int32_t m_iQuality = 0;
    int32_t m_iAlarmLevel = 2;
    int32_t m_iMissedCount = 0;
    int32_t m_iBadRun = 0;
    int32_t m_iEdgeCount = 0;
    int32_t m_iEdgeTarget = 10;
    float m_fIntervalFactor = 1.0f;
    int32_t m_iLostTotal = 0;
    bool m_bAsking = false;  // a step waits for the operator's answer
};

// Whether a result message is whole: (Q + 28) x 8 bytes, Q the 16-bit count at byte 118; and its
// 16-bit good-bin count at byte 116 (below 2: a bad ensemble).
bool IsWholeResult(const BYTE* data, uint32_t size);
int16_t GoodBinCount(const BYTE* data);

}  // namespace velmora::pages
