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
    if (m_ulRunStatus != kRunWatching) return;
    const int32_t limit = m_iLostTotal + static_cast<int32_t>(m_ulLostEnsembleLimit);
    const int32_t missed = m_iMissedCount;
    const float f = m_fIntervalFactor;
    if (missed >= limit) {
        if (m_iAlarmLevel != 2) {
            m_sink.SendStatus(kStatusAlarm);
            m_iAlarmLevel = 2;
        }
        m_sink.SendStatus(kStatusCommError);
        m_sink.PlaySound(kSoundAlarm1);
        m_iLostTotal += missed;
    } else if (missed > static_cast<int32_t>(f * 5)) {
        if (m_iAlarmLevel != 1) {
            m_sink.SendStatus(kStatusWarning);
            m_iAlarmLevel = 1;
        }
        m_sink.SendStatus(kStatusEnsemblesMissing);
        m_sink.PlaySound(kSoundOnline);
    } else if (missed > static_cast<int32_t>(f)) {
        m_sink.SendStatus(kStatusShortGap);
        m_sink.PlaySound(kSoundQuietest);
    } else if (missed == 0 && m_iQuality != 0) {
        m_sink.SendStatus(kStatusFlash);
        m_sink.PlaySound(kSoundVoicbeep);
        m_sink.SendStatus(kStatusEdgeProgress);
    }
    if (m_iQuality == 0) {
        ++m_iMissedCount;
    } else {
        m_iMissedCount = 0;
        if (m_iAlarmLevel != 0) {
            m_sink.SendStatus(kStatusNormal);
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
    m_ulRunStatus = kRunStopped;
}

void CStationWatchdog::ForgetSeenMessages() {
    std::lock_guard lock(m_lock);
    m_ulSeenMessages = 0;
}

CStationWatchdog::State CStationWatchdog::Snapshot() const {
    std::lock_guard lock(m_lock);
    return {m_iQuality, m_iAlarmLevel, m_ulRunStatus, m_iMissedCount, m_fIntervalFactor, m_ulSeenMessages,
            m_ulLostEnsembleLimit, m_iLostTotal};
}

}  // namespace velmora::pages::station
