#include "pages/transect/watchdog/reception_watchdog.h"

#include <cstring>

namespace velmora::pages {
namespace {

constexpr uint32_t kGoodBinsOffset = 116;
constexpr uint32_t kQCountOffset = 118;
constexpr uint32_t kFixedPartDoubles = 28;  // the result's fixed part is 28 doubles (224 bytes)

int16_t ReadInt16(const BYTE* data, uint32_t offset) {
    int16_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

}  // namespace

bool IsWholeResult(const BYTE* data, uint32_t size) {
    if (!data || size < kQCountOffset + sizeof(int16_t)) return false;
    const int32_t q = ReadInt16(data, kQCountOffset);
    return q >= 0 && size == static_cast<uint32_t>(q + kFixedPartDoubles) * sizeof(double);
}

int16_t GoodBinCount(const BYTE* data) { return ReadInt16(data, kGoodBinsOffset); }

// --- CReceptionWatchdog -----------------------------------------------------------------------

void CReceptionWatchdog::SetEdgeTarget(int32_t target) {
    std::lock_guard lock(m_lock);
    m_iEdgeTarget = target;
}

CReceptionWatchdog::State CReceptionWatchdog::Snapshot() const {
    std::lock_guard lock(m_lock);
    return {m_iEdgePhase,   m_iQuality,      m_iAlarmLevel,     m_runStatus,       m_iMissedCount,
            m_iBadRun,      m_iEdgeCount,    m_iEdgeTarget,     m_fIntervalFactor, m_ulSeenMessages,
            m_ulLostEnsembleLimit, m_iLostTotal};
}

void CReceptionWatchdog::OnResult(const BYTE* data, uint32_t size) {
    std::lock_guard lock(m_lock);
    // Only a whole result while watching says anything about the ensemble.
    if (m_runStatus != RunStatus::kWatching || !IsWholeResult(data, size)) return;
    m_iMissedCount = 0;
    m_iLostTotal = 0;
    if (GoodBinCount(data) < 2) {
        m_iQuality = 2;
        ++m_iBadRun;
    } else {
        m_iQuality = 1;
        m_iBadRun = 0;
    }
}

void CReceptionWatchdog::Reset() {
    std::lock_guard lock(m_lock);
    ClearRun();
}

void CReceptionWatchdog::ClearRun() {
    m_iEdgePhase = 0;
    m_iQuality = 0;
    m_iMissedCount = 0;
    m_iBadRun = 0;
    m_iEdgeCount = 0;
    m_ulSeenMessages = 0;
    m_iLostTotal = 0;
    m_runStatus = RunStatus::kStopped;
}

void CReceptionWatchdog::FullReset() {
    ClearRun();
    m_iAlarmLevel = 2;
    m_fIntervalFactor = 1.0f;
}

void CReceptionWatchdog::CheckReception() {
    std::unique_lock lock(m_lock);
    if (m_bAsking) return;  // the step that asks finishes the work

    if (m_runStatus == RunStatus::kBeginEdge) {
        if (m_iEdgePhase == 0) {
            m_iEdgePhase = 1;
            m_sink.SendStatus(WatchdogStatus::kStartEdge);
            m_iEdgeCount = 0;
        } else if (m_iEdgePhase == 2) {
            m_iEdgePhase = 3;
            m_sink.SendStatus(WatchdogStatus::kEndEdge);
            m_iBadRun = 0;
            m_iEdgeCount = 0;
        }
        m_runStatus = RunStatus::kWatching;
    }
    if (m_runStatus != RunStatus::kWatching) return;

    GradeSilence(lock);
    if (m_iQuality == 0) ++m_iMissedCount;
    else if (m_iQuality == 1) OnGood();
    else OnBad();
    m_iQuality = 0;
}

void CReceptionWatchdog::GradeSilence(std::unique_lock<std::recursive_mutex>& lock) {
    const float f = m_fIntervalFactor;
    const int32_t limit = m_iLostTotal + static_cast<int32_t>(m_ulLostEnsembleLimit);
    const int32_t m = m_iMissedCount;
    if (m >= limit) {
        if (m_iEdgePhase != 0) {
            m_bAsking = true;
            lock.unlock();
            const bool abort = m_sink.AskAbortTransect(limit);
            lock.lock();
            m_bAsking = false;
            if (abort) {
                m_iLostTotal = 0;
                m_sink.SendStatus(WatchdogStatus::kAborted);
            }
        }
        m_iLostTotal += m;
    } else if (m > static_cast<int32_t>(f * 10)) {
        if (m_iAlarmLevel != 2) {
            m_sink.SendStatus(WatchdogStatus::kAlarm);
            m_iAlarmLevel = 2;
        }
        m_sink.SendStatus(m_sink.EnsemblesCameWithoutResult() ? WatchdogStatus::kNoResult : WatchdogStatus::kCommError);
        m_sink.PlaySound(kSoundLaser);
    } else if (m > static_cast<int32_t>(f * 5)) {
        if (m_iAlarmLevel != 1) {
            m_sink.SendStatus(WatchdogStatus::kWarning);
            m_iAlarmLevel = 1;
        }
        m_sink.SendStatus(WatchdogStatus::kEnsemblesMissing);
        m_sink.PlaySound(kSoundOnline);
    } else if (m > static_cast<int32_t>(f)) {
        m_sink.SendStatus(WatchdogStatus::kShortGap);
        m_sink.PlaySound(kSoundQuietest);
    } else if (m == 0) {
        if (m_iEdgeCount < m_iEdgeTarget && m_iEdgePhase != 0 && m_iQuality == 1) {
            m_sink.SendStatus(WatchdogStatus::kFlash);
            m_sink.SendStatus(WatchdogStatus::kEdgeProgress);
            ++m_iEdgeCount;
            m_sink.Beep();
        } else if (m_iQuality != 0 && m_iEdgePhase != 1 && m_iEdgePhase != 3) {
            m_sink.SendStatus(WatchdogStatus::kFlash);
            m_sink.PlaySound(kSoundVoicbeep);
        }
    }
}

void CReceptionWatchdog::OnGood() {
    if (m_iAlarmLevel != 0) {
        m_sink.SendStatus(WatchdogStatus::kNormal);
        m_iAlarmLevel = 0;
    }
    const bool atEdge = m_iEdgePhase == 1 || m_iEdgePhase == 3;
    if (m_iEdgePhase == 2) {
        m_sink.SendStatus(WatchdogStatus::kMoving);
    } else if (atEdge && m_iEdgeCount < m_iEdgeTarget) {
        m_sink.SendStatus(WatchdogStatus::kEdgeIncomplete);
    } else if (m_iEdgePhase == 1) {
        m_iEdgePhase = 2;
        m_iBadRun = 0;
        m_sink.SendStatus(WatchdogStatus::kStartEdgeDone);
    } else if (m_iEdgePhase == 3) {
        m_sink.SendStatus(WatchdogStatus::kEndEdgeDone);
        m_iEdgePhase = 0;
        m_runStatus = RunStatus::kStopped;
    }
}

void CReceptionWatchdog::OnBad() {
    if (m_iAlarmLevel != 0) {
        m_sink.SendStatus(WatchdogStatus::kNormal);
        m_iAlarmLevel = 0;
    }
    const bool atEdge = m_iEdgePhase == 1 || m_iEdgePhase == 3;
    if (m_iEdgePhase == 2) {
        m_sink.SendStatus(WatchdogStatus::kMoving);
    } else if (atEdge && m_iEdgeCount < m_iEdgeTarget) {
        m_sink.PlaySound(kSoundOnline);
        if (m_iBadRun < 2 * m_iEdgeTarget) {
            m_sink.SendStatus(WatchdogStatus::kBadEdgeEnsemble);
        } else if (m_iEdgePhase == 1) {
            m_sink.SendStatus(WatchdogStatus::kStartEdgeFailed);
            FullReset();
        } else {
            m_sink.SendStatus(WatchdogStatus::kEndEdgeFailed);
            m_iBadRun = 0;
            m_iEdgePhase = 2;
            m_iEdgeCount = m_iEdgeTarget;
            m_runStatus = RunStatus::kWatching;
        }
    }
}

}  // namespace velmora::pages
