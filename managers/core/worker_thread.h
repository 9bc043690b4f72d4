// A small periodic thread: while its run event is set it calls the owner's callback, sleeps its
// period and calls it again; while the event is reset it waits. With a period of 0 it calls the
// callback again at once: a callback that waits for its own work (an event, a queue) paces it. Every callback of every worker of
// one deliverable runs under that deliverable's g_csWorkerCallback.
#pragma once

#include <cstdint>
#include <memory>

#include "managers/core/task_thread.h"
#include "platform/sync/sync.h"

// The period a new worker sleeps after each callback, in milliseconds.
inline constexpr uint32_t kWorkerDefaultPeriodMs = 10;
// How long Stop waits for the thread to end (milliseconds, on the default clock).
inline constexpr uint32_t kWorkerStopWaitMs = 5000;

using WorkerCallback = void (*)(void* parameter);

// What a worker and its thread share; the thread holds it as well, so a thread that outlives the
// wait of Stop never reads freed state.
class CWorkerThreadData {
public:
    CWorkerThreadData(WorkerCallback callback, void* parameter) : m_callback(callback), m_pParameter(parameter) {}
    virtual ~CWorkerThreadData() = default;
    CWorkerThreadData(const CWorkerThreadData&) = delete;
    CWorkerThreadData& operator=(const CWorkerThreadData&) = delete;

    bool StopRequested() const;
    void RequestStop();
    uint32_t GetPeriod() const;
    uint32_t SetPeriod(uint32_t ms);

    const WorkerCallback m_callback;
    void* const m_pParameter;
    CManualEvent m_runEvent;
    velmora::sync::Event m_endedEvent{velmora::sync::ResetMode::kManual};

private:
    mutable velmora::sync::CriticalSection m_stopLock;
    bool m_bStop = false;
    mutable velmora::sync::CriticalSection m_periodLock;
    uint32_t m_ulPeriod = kWorkerDefaultPeriodMs;
};

// The thread procedure. Returns 1 for null state, else 0 when it saw its stop flag. An exception
// from the callback is reported (ReportThreadFailure) and the loop goes on at once, without the
// period's sleep.
DWORD WorkerThreadProc(CWorkerThreadData* state);

// From inside a catch block of a thread's loop, for what failed on the way: memory refused as such
// (1015, E_OUTOFMEMORY), anything else as a failed Execute (1012).
void ReportThreadFailure() noexcept;

class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread at once with the run event reset (paused), period kWorkerDefaultPeriodMs.
    // A worker that runs already keeps its callback, parameter and period. Returns whether the
    // thread exists.
    bool Start(WorkerCallback callback, void* parameter);
    // Stores the new period and returns the previous one (0 before Start).
    uint32_t SetPeriod(uint32_t ms);
    // The thread finishes the callback that runs, sleeps its period and then waits.
    void Pause();
    // The thread calls the callback at once and then every period.
    void Resume();
    // Ends the thread and lets go of the state; a worker that is not started is left alone.
    void Stop();

    bool IsStarted() const { return m_pState != nullptr; }
    std::shared_ptr<CWorkerThreadData> SharedState() const { return m_pState; }
    uint32_t ThreadId() const { return m_dwThreadId; }

private:
    std::unique_ptr<velmora::sync::Thread> m_thread;
    std::shared_ptr<CWorkerThreadData> m_pState;
    uint32_t m_dwThreadId = 0;
};
