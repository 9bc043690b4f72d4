/*
 * Keeps started threads in one list under a lock, drops finished ones at each start, and closes
 * the list for good before joining the rest.
 */
#include "pages/toolkit/tab_control/control_threads.h"

#include "platform/ui/application.h"

namespace velmora::pages {

CControlThreads::~CControlThreads() { JoinAll(); }

bool CControlThreads::Start(std::function<void()> body, std::string_view name) {
    std::lock_guard lock(m_lock);
    if (m_bClosed) return false;
    // Finished threads are let go as new ones start.
    std::erase_if(m_threads, [](const auto& thread) { return thread->Join(0); });
    m_threads.push_back(std::make_unique<sync::Thread>(std::move(body), sync::Thread::Start::kRunning, name));
    return true;
}

void CControlThreads::JoinAll() {
    std::vector<std::unique_ptr<sync::Thread>> threads;
    {
        std::lock_guard lock(m_lock);
        // Set in the same locked step as the swap, so no thread can slip in after it; the joins
        // run unlocked, and a thread that calls Start meanwhile gets false instead of a deadlock.
        m_bClosed = true;
        threads.swap(m_threads);
    }
    if (threads.empty()) return;
    ui::RunBlockingWork([&threads] {
        for (auto& thread : threads) thread->Join();
    });
}

size_t CControlThreads::Count() const {
    std::lock_guard lock(m_lock);
    return m_threads.size();
}

}  // namespace velmora::pages
