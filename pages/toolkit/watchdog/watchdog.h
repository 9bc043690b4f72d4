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
// CWatchdogBase is what the control core drives; CReceptionWatchdog (pages/transect/watchdog) is the
// moving-boat watchdog.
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
    // Whether the instrument's ensembles came since the last result (or since pinging began)
    // without a result of them: what goes missing then is lost inside the program, not on the line.
    virtual bool EnsemblesCameWithoutResult() { return false; }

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

}  // namespace velmora::pages
