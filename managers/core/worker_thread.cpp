/*
 * Runs a callback on a thread of its own, again and again, until told to stop. The owner and the
 * thread share one state object: the owner sets the stop flag, the period and the run event there,
 * and the loop reads them on each round. The thread holds its own reference to that state, so the
 * owner can give up waiting and drop its share. Callbacks run one at a time under a common lock,
 * while failure reports and sleeps happen outside it.
 */
#include "managers/core/worker_thread.h"

#include <exception>
#include <new>
#include <utility>

#include "framework/include/errors.h"
#include "managers/core/locks.h"
#include "platform/com/com.h"
#include "platform/sync/clocked_wait.h"

using velmora::sync::CriticalSection;

bool CWorkerThreadData::StopRequested() const {
    CriticalSection::Guard guard(m_stopLock);
    return m_bStop;
}

void CWorkerThreadData::RequestStop() {
    CriticalSection::Guard guard(m_stopLock);
    m_bStop = true;
}

uint32_t CWorkerThreadData::GetPeriod() const {
    CriticalSection::Guard guard(m_periodLock);
    return m_ulPeriod;
}

uint32_t CWorkerThreadData::SetPeriod(uint32_t ms) {
    CriticalSection::Guard guard(m_periodLock);
    return std::exchange(m_ulPeriod, ms);
}

// The bare throw needs an exception in flight; called outside a catch block it would end the
// program.
void ReportThreadFailure() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        ReportCurrentException(velmora::framework::kErrMemoryAllocation);
    } catch (...) {
        ReportCurrentException(velmora::framework::kErrExecute);
    }
}

DWORD WorkerThreadProc(CWorkerThreadData* state) {
    if (!state) return 1;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!state->StopRequested()) {
        if (!state->m_runEvent.Event().Wait()) continue;
        // Stop sets the run event to wake a paused worker, so the flag is read again here;
        // otherwise the callback would run once more.
        if (state->StopRequested()) break;
        bool completed = false;
        std::exception_ptr failure;
        {
            CriticalSection::Guard guard(g_csWorkerCallback);
            try {
                if (state->m_callback) state->m_callback(state->m_pParameter);
                completed = true;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // What the call was doing is lost (a port's chunk read from its line, say): reported, never
        // dropped unseen, once the callback lock is let go. The worker goes on with its next call
        // at once.
        if (failure) {
            try {
                // Thrown again so that ReportThreadFailure finds a current exception to sort and
                // report.
                std::rethrow_exception(failure);
            } catch (...) {
                ReportThreadFailure();
            }
        }
        // The period is read after the callback, so a change made during the call already applies
        // to this sleep.
        if (const uint32_t period = state->GetPeriod(); completed && period > 0) velmora::clock::Default().Sleep(period);
    }
    CoUninitialize();
    return 0;
}

CWorkerThread::~CWorkerThread() {
    if (m_pState) Stop();
}

bool CWorkerThread::Start(WorkerCallback callback, void* parameter) {
    if (m_pState && m_thread) return true;
    auto state = std::make_shared<CWorkerThreadData>(callback, parameter);
    try {
        m_thread = std::make_unique<velmora::sync::Thread>(
            [state] {
                // The lambda's copy of the shared pointer keeps the state alive. The ended event
                // is set last, when only the thread's own exit remains.
                WorkerThreadProc(state.get());
                state->m_endedEvent.Set();
            },
            velmora::sync::Thread::Start::kRunning, "Worker");
    } catch (...) {
        return false;
    }
    // The state is stored only once the thread exists, so after a failed start IsStarted stays
    // false and Start may be tried again.
    m_dwThreadId = m_thread->Id();
    m_pState = std::move(state);
    return true;
}

uint32_t CWorkerThread::SetPeriod(uint32_t ms) {
    return m_pState ? m_pState->SetPeriod(ms) : 0;
}

// Returns at once: a callback may still be running afterwards.
void CWorkerThread::Pause() {
    if (m_pState) m_pState->m_runEvent.Reset();
}

void CWorkerThread::Resume() {
    if (m_pState) m_pState->m_runEvent.Set();
}

void CWorkerThread::Stop() {
    if (!m_pState) return;
    // The flag goes first: a thread woken before it was set would call the callback again.
    m_pState->RequestStop();
    m_pState->m_runEvent.Set();
    if (m_thread) {
        // Join follows only a seen end, so it cannot hold the owner much beyond the wait.
        if (velmora::sync::WaitFor(m_pState->m_endedEvent, kWorkerStopWaitMs)) m_thread->Join();
        // A thread that has not ended is let go: it holds the state until it returns.
        m_thread.reset();
    }
    m_pState.reset();
}
