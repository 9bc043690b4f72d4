// The threads a control and its pages start (a transect's start, a page's own work): the control
// joins every one of them before it lets go of what they use.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/sync/sync.h"

namespace velmora::pages {

class CControlThreads {
public:
    CControlThreads() = default;
    ~CControlThreads();
    CControlThreads(const CControlThreads&) = delete;
    CControlThreads& operator=(const CControlThreads&) = delete;

    // Starts body on a thread of its own; false once the control has closed (nothing runs then).
    bool Start(std::function<void()> body, std::string_view name);
    // Closes the group and waits for every thread started; on the GUI thread it serves the GUI's
    // events meanwhile, so a thread that asks the operator something can finish.
    void JoinAll();
    // Threads started and not yet joined (finished ones included).
    size_t Count() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<sync::Thread>> m_threads;
    bool m_bClosed = false;
};

}  // namespace velmora::pages
