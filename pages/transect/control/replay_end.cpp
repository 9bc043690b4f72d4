/*
 * Turns the port's end-of-data report into a delayed announcement: ten unchanged looks of 100 ms
 * in a row end the watch, and a change in between starts the count again.
 */
#include "pages/transect/control/replay_end.h"

namespace velmora::pages {

CReplayEnd::CReplayEnd(std::function<Progress()> progress, std::function<void()> announce,
                       ui::TimerService* service)
    : m_progress(std::move(progress)), m_announce(std::move(announce)), m_timer([this] { OnLook(); }, service) {}

void CReplayEnd::OnEndOfData() {
    m_seen = m_progress();
    m_quiet = std::chrono::milliseconds{0};
    m_timer.Start(kReplayLook);
}

void CReplayEnd::OnLook() {
    const Progress now = m_progress();
    if (now != m_seen) {
        m_seen = now;
        m_quiet = std::chrono::milliseconds{0};
        return;
    }
    m_quiet += kReplayLook;
    if (m_quiet < kReplaySettle) return;
    // Stopped first, so a watch started from within the announcement stays running.
    m_timer.Stop();
    m_announce();
}

}  // namespace velmora::pages
