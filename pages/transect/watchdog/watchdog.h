// The reception watchdog: while the instrument pings, the control counts the intervals in which no
// discharge result arrives, raises graded alarms (status codes to the page on show, and sounds),
// asks the operator whether to abort after too many lost ensembles, and runs the two edge phases
// of a moving-boat transect (a set number of good ensembles at the starting and at the finishing
// bank).
//
// One step (CheckReception) runs for every new result (at the end of the control's ProcessEnsemble,
// on the user-interface manager's task thread) and for every 1.5 s without one (on the control's
// worker thread). The step and ProcessEnsemble's bookkeeping (NewMessages, OnResult) change the
// same fields under one lock. The lock is not held while the operator is asked; a step that comes
// meanwhile changes nothing.
//
// CWatchdogBase is what the control core drives; CReceptionWatchdog is the moving-boat watchdog.
// The section-by-section control supplies its own (no edges), derived from the same base.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "pages/toolkit/foundation/page_vocabulary.h"
#include "platform/com/com.h"

namespace velmora::pages {

// The sounds of the alarms.
inline constexpr std::u16string_view kSoundLaser = u"Laser";
inline constexpr std::u16string_view kSoundOnline = u"Online";
inline constexpr std::u16string_view kSoundQuietest = u"Quietest";
inline constexpr std::u16string_view kSoundVoicbeep = u"Voicbeep";

// What a watchdog step reaches outside itself. Every call but AskAbortTransect returns at once.
class IWatchdogSink {
public:
    // "SetStatus" with the code to the page on show.
    virtual void SendStatus(WatchdogStatus code) = 0;
    virtual void PlaySound(std::u16string_view name) = 0;
    // The message beep of the hand icon (a good edge ensemble).
    virtual void Beep() = 0;
    // Asks whether to abort the transect after `lost` lost ensembles and writes the note of the
    // answer; true: abort. Called without the watchdog's lock.
    virtual bool AskAbortTransect(int32_t lost) = 0;

protected:
    ~IWatchdogSink() = default;
};

class CWatchdogBase {
public:
    virtual ~CWatchdogBase() = default;

    // ProcessEnsemble's first step: n messages have arrived in the result array so far. True, and n
    // becomes the seen count, when n is above the seen count; *seenBefore (when given) receives the
    // seen count before.
    bool NewMessages(uint32_t n, uint32_t* seenBefore = nullptr);
    // ProcessEnsemble's second step for the newest result (its data and size).
    virtual void OnResult(const BYTE* data, uint32_t size) = 0;
    // One step.
    virtual void CheckReception() = 0;
    // "ResetTransect".
    virtual void Reset() = 0;
    // "SetStatus" from the pages (a code without a name stops nothing and starts nothing).
    void SetRunStatus(RunStatus status);
    // The configuration's LostEnsembleLimit, at start-up.
    void SetLostEnsembleLimit(uint32_t limit);
    // Discharge/Shore_Pings_Avg, reloaded by "Initialize Controls" (a watchdog without edges
    // ignores it).
    virtual void SetEdgeTarget(int32_t target) {}

protected:
    explicit CWatchdogBase(IWatchdogSink& sink) : m_sink(sink) {}

    IWatchdogSink& m_sink;
    mutable std::recursive_mutex m_lock;  // a status a page answers may come back here
    RunStatus m_runStatus{};
    uint32_t m_ulSeenMessages = 0;
    uint32_t m_ulLostEnsembleLimit = 10;
};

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
