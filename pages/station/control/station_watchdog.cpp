#include "pages/station/control/station_watchdog.h"

namespace velmora::pages::station {

void CStationWatchdog::OnResult(const BYTE*, uint32_t) {
    std::lock_guard lock(m_lock);
    m_iQuality = 1;
    m_iMissedCount = 0;
    m_iLostTotal = 0;
}

void CStationWatchdog::CheckReception() {
    std::lock_guard lock(m_lock);
    if (m_runStatus != RunStatus::kWatching) return;
    const int32_t limit = m_iLostTotal + static_cast<int32_t>(m_ulLostEnsembleLimit);
    const int32_t missed = m_iMissedCount;
    const float f = m_fIntervalFactor;
    if (missed >= limit) {
        if (m_iAlarmLevel != 2) {
            m_sink.SendStatus(WatchdogStatus::kAlarm);
            m_iAlarmLevel = 2;
        }
        m_sink.SendStatus(m_sink.EnsemblesCameWithoutResult() ? WatchdogStatus::kNoResult : WatchdogStatus::kCommError);
        m_sink.PlaySound(kSoundAlarm1);
        m_iLostTotal += missed;
    } else if (missed > static_cast<int32_t>(f * 5)) {
        if (m_iAlarmLevel != 1) {
            m_sink.SendStatus(WatchdogStatus::kWarning);
            m_iAlarmLevel = 1;
        }
        m_sink.SendStatus(WatchdogStatus::kEnsemblesMissing);
        m_sink.PlaySound(kSoundOnline);
    } else if (missed > static_cast<int32_t>(f)) {
        m_sink.SendStatus(WatchdogStatus::kShortGap);
        m_sink.PlaySound(kSoundQuietest);
    } else if (missed == 0 && m_iQuality != 0) {
        m_sink.SendStatus(WatchdogStatus::kFlash);
        m_sink.PlaySound(kSoundVoicbeep);
        m_sink.SendStatus(WatchdogStatus::kEdgeProgress);
    }
    if (m_iQuality == 0) {
        ++m_iMissedCount;
    } else {
        m_iMissedCount = 0;
        if (m_iAlarmLevel != 0) {
            m_sink.SendStatus(WatchdogStatus::kNormal);
            m_iAlarmLevel = 0;
        }
    }
    m_iQuality = 0;
}

void CStationWatchdog::Reset() {
    std::lock_guard lock(m_lock);
    m_iAlarmLevel = 2;
    m_iQuality = 0;
    m_iMissedCount = 0;
    m_iLostTotal = 0;
    m_ulSeenMessages = 0;
    m_runStatus = RunStatus::kStopped;
}

void CStationWatchdog::ForgetSeenMessages() {
    std::lock_guard lock(m_lock);
    m_ulSeenMessages = 0;
}

CStationWatchdog::State CStationWatchdog::Snapshot() const {
    std::lock_guard lock(m_lock);
    return {m_iQuality, m_iAlarmLevel, m_runStatus, m_iMissedCount, m_fIntervalFactor, m_ulSeenMessages,
            m_ulLostEnsembleLimit, m_iLostTotal};
}

}  // namespace velmora::pages::station
