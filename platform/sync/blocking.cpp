/*
 * Keeps one process-wide runner for blocking work and passes work through it, or runs it inline
 * when none is installed.
 */
#include "platform/sync/blocking.h"

#include <mutex>
#include <utility>

namespace velmora::sync {
namespace {

std::mutex g_runnerMutex;
BlockingRunner g_runner;  // guarded by g_runnerMutex

}  // namespace

BlockingRunner SetBlockingRunner(BlockingRunner runner) {
    std::lock_guard lock(g_runnerMutex);
    std::swap(g_runner, runner);
    return runner;
}

void RunBlocking(const std::function<void()>& work) {
    BlockingRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        // Copied so that work runs unlocked; under the mutex, a nested RunBlocking would deadlock.
        runner = g_runner;
    }
    if (runner) {
        runner(work);
    } else {
        work();
    }
}

}  // namespace velmora::sync
