#include "pages/toolkit/watchdog/watchdog.h"

namespace velmora::pages {

// --- CWatchdogBase ----------------------------------------------------------------------------

bool CWatchdogBase::NewMessages(uint32_t n, uint32_t* seenBefore) {
    std::lock_guard lock(m_lock);
    if (seenBefore) *seenBefore = m_ulSeenMessages;
    if (n <= m_ulSeenMessages) return false;
    m_ulSeenMessages = n;
    return true;
}

void CWatchdogBase::SetRunStatus(RunStatus status) {
    std::lock_guard lock(m_lock);
    m_runStatus = status;
}

void CWatchdogBase::SetLostEnsembleLimit(uint32_t limit) {
    std::lock_guard lock(m_lock);
    m_ulLostEnsembleLimit = limit;
}

}  // namespace velmora::pages
