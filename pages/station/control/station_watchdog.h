// The section-by-section control's reception watchdog: while a station pings, the control counts
// the intervals in which no result arrives and raises graded alarms, as the moving-boat watchdog
// does, but without edge phases and without asking the operator: a long silence only sounds
// "Alarm1" and sends the alarm codes, again at every doubling of the silence.
#pragma once

#include "pages/toolkit/watchdog/watchdog.h"

namespace velmora::pages::station {

inline constexpr std::u16string_view kSoundAlarm1 = u"Alarm1";

class CStationWatchdog : public CWatchdogBase {
public:
    explicit CStationWatchdog(IWatchdogSink& sink) : CWatchdogBase(sink) {}

    // Every new result counts, whatever the run status and its size (the Measurement page checks
    // the record).
    void OnResult(const BYTE* data, uint32_t size) override;
    void CheckReception() override;
    void Reset() override;
    // "Clear Memory": the store was emptied, so counting starts again.
    void ForgetSeenMessages();

    struct State {
        int32_t quality = 0;     // 0 none since the last step, 1 a result
        int32_t alarmLevel = 2;  // 0 none shown, 1 warning shown, 2 alarm shown
        RunStatus runStatus{};
        int32_t missedCount = 0;
        float intervalFactor = 1.0f;
        uint32_t seenMessages = 0;
        uint32_t lostEnsembleLimit = 10;
        int32_t lostTotal = 0;
    };
    State Snapshot() const;

private:
    int32_t m_iQuality = 0;
    int32_t m_iAlarmLevel = 2;
    int32_t m_iMissedCount = 0;
    float m_fIntervalFactor = 1.0f;
    int32_t m_iLostTotal = 0;
};

}  // namespace velmora::pages::station
