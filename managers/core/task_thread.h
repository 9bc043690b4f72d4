// The task engine's thread: requests (a task name and a caller value) are posted to a queue; the
// thread takes them one at a time, looks the task up in its task map and runs the task's chain of
// behaviour calls, handing two shared data buffers from step to step.
//
// Chain results: a step's 1 ends the chain, 2 keeps the previous caller for the next step; any
// other result, failures included, lets the chain go on: a failed step has reported itself, and the
// steps after it read the store for themselves (the hand-over to the recording must not wait for a
// display that failed).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "managers/core/task_list.h"
#include "platform/clock/clock.h"
#include "platform/sync/sync.h"

// How long Pause, Reset and Stop wait for the thread (milliseconds, on the default clock).
inline constexpr uint32_t kTaskThreadPauseWaitMs = 5000;
inline constexpr uint32_t kTaskThreadResetWaitMs = 5000;
inline constexpr uint32_t kTaskThreadStopWaitMs = 5000;
// The most requests that may wait in one queue.
inline constexpr int32_t kTaskQueueMaximum = 100000;
// Method names and parameter texts reach a step through buffers of this many characters, the
// terminator included; longer texts are cut.
inline constexpr size_t kStepTextSize = 50;

// Data that travels with one request: the bytes that the chain receives in its first data buffer
// when that request runs (the second buffer is emptied). Whatever the bytes refer to stays valid as
// long as the payload, which goes when its request has run or has been dropped; the bytes leave
// the buffers with the request, so a later request never sees them.
class CTaskPayload {
public:
    virtual ~CTaskPayload() = default;
    virtual std::span<const BYTE> Bytes() const = 0;
};

// One posted request. The caller value is handed to the chain's first step; it carries no
// reference.
struct CTaskRequest {
    CTaskRequest() = default;
    CTaskRequest(std::u16string_view task, IUnknown* caller, std::unique_ptr<CTaskPayload> payload = nullptr)
        : m_strTask(task), m_pCaller(caller), m_pPayload(std::move(payload)) {}

    std::u16string m_strTask;
    IUnknown* m_pCaller = nullptr;
    std::unique_ptr<CTaskPayload> m_pPayload;  // null: the chain keeps the buffers as they are
    // A request that a later equal one joins (PostOnce) rather than queueing behind it.
    bool m_bOnce = false;
    // A marker: runs on the thread in its turn, after every request queued before it, instead of
    // a chain.
    std::function<void()> m_action;
    uint64_t m_ulSerial = 0;  // given by the queue
};

// First in, first out, with a counting semaphore that holds one count per waiting request. A
// request is appended under the queue's lock and its count added just after the lock is let go (the
// thread it wakes takes that lock at once); a count without a request (Wake, or a request flushed
// before its count came) wakes the thread to an empty queue, which it passes over. Every queued
// request has a serial number, so that a poster can wait until its request has been taken.
class CTaskQueue {
public:
    CTaskQueue();
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Appends the request and adds a count. False, adding nothing, when kTaskQueueMaximum counts
    // are already waiting (the request and its payload are then dropped).
    bool Post(CTaskRequest request);
    // A request for `task` that needs to run once after everything posted so far: when one waits
    // already (posted the same way) it stands for both, else one is appended. Gives the serial of
    // the request that stands for it; 0 when the queue refused it. *joined (when given) tells
    // whether a waiting request stands for it.
    uint64_t PostOnce(std::u16string_view task, bool* joined = nullptr);
    bool IsEmpty() const;
    size_t Count() const;
    // Removes and returns the front request; an empty queue gives an empty request.
    CTaskRequest Pop();
    // Drops every waiting request together with its count.
    void Flush();
    // Removes every waiting request together with its count and gives them, in their order.
    std::vector<CTaskRequest> TakeWaiting();
    // Adds a count without a request (to wake the thread so that it sees its stop flag).
    void Wake();
    // Waits until the request of that serial has left the queue (taken or dropped), or `giveUp`
    // says the queue is not being served; looked at again on every change of the queue and
    // NotifyWaiters.
    void WaitTaken(uint64_t serial, const std::function<bool()>& giveUp);
    // Posters waiting in WaitTaken now.
    size_t WaitingPosters();
    // Lets the posters that wait look at their condition again.
    void NotifyWaiters();
    velmora::sync::Semaphore& Semaphore() { return m_semaphore; }

private:
    // Under the lock: appends the request with the next serial, which it returns.
    uint64_t AppendLocked(CTaskRequest request);
    // Without the lock: adds the count of the request of that serial; false when the semaphore is
    // full (the request is taken out again, unless it has been taken meanwhile).
    bool CountFor(uint64_t serial);
    void Taken(uint64_t serial);
    // Under the lock: hands every waiting request, in order, to `each` and takes its count; the
    // serial of the last (0 for none).
    template <class Each>
    uint64_t DrainLocked(Each&& each);

    mutable velmora::sync::CriticalSection m_lock;
    std::deque<CTaskRequest> m_requests;
    velmora::sync::Semaphore m_semaphore{0, kTaskQueueMaximum};
    uint64_t m_ulNextSerial = 1;
    std::mutex m_takenLock;
    std::condition_variable m_takenChanged;
    uint64_t m_ulTakenThrough = 0;  // every request up to this serial has left the queue
    size_t m_waitingPosters = 0;    // under m_takenLock
};

// A manual-reset event, created non-signalled, that can be latched: once latched it is set and
// its owners never reset it.
class CManualEvent {
public:
    CManualEvent() = default;
    CManualEvent(const CManualEvent&) = delete;
    CManualEvent& operator=(const CManualEvent&) = delete;

    void Set() { m_event.Set(); }
    // Does nothing while latched.
    void Reset();
    // Sets the event for good.
    void Latch();
    bool IsSet() { return m_event.Wait(0); }
    // Waits up to timeoutMs, measured on the default clock.
    bool Wait(uint32_t timeoutMs);
    velmora::sync::Event& Event() { return m_event; }

private:
    velmora::sync::Event m_event{velmora::sync::ResetMode::kManual};
    mutable velmora::sync::CriticalSection m_lock;
    bool m_bLatched = false;
};

// A semaphore the thread waits for beside its queue: when it has counts, its task is requested once
// more (PostOnce) behind what is queued, and the counts are taken. A port's semaphore is one: the
// chunks it counts start the port's task on the thread itself, with no other thread passing the
// signal on.
struct CTaskSource {
    std::shared_ptr<velmora::sync::Semaphore> m_pSemaphore;
    std::u16string m_strTask;
};

// The most sources one thread waits for (its queue's semaphore takes the last place of a wait).
inline constexpr size_t kMaximumTaskSources = velmora::sync::kMaximumWaitObjects - 1;

// What the thread object and the thread procedure share. The thread procedure holds it too, so it
// lives until both have let go: a thread that outlives its Stop never reads freed data.
class CTaskThreadData {
public:
    CTaskThreadData();
    CTaskThreadData(const CTaskThreadData&) = delete;
    CTaskThreadData& operator=(const CTaskThreadData&) = delete;
    virtual ~CTaskThreadData() = default;

    // Replaces both data buffers: a size above 0 gets size + 1 bytes, the given bytes and a zero
    // byte after them; a size of 0 leaves the buffer null.
    void SetBuffers(LONG size1, const BYTE* bytes1, LONG size2, const BYTE* bytes2);

    bool StopRequested() const;
    void RequestStop();
    uint32_t GetPause() const;
    uint32_t SetPause(uint32_t ms);

    CTaskMap& TaskMap() { return *m_pTaskMap; }
    CTaskQueue& Queue() { return m_queue; }
    // Replaces the sources (at most kMaximumTaskSources; false, changing nothing, for more).
    bool SetSources(std::vector<CTaskSource> sources);
    // The sources, copied into `sources` when they changed since `version` (which is updated).
    void TakeSources(std::vector<CTaskSource>& sources, uint64_t& version) const;

    // --- the fields the procedure reads ---
    std::unique_ptr<CTaskMap> m_pTaskMap = std::make_unique<CTaskMap>();
    std::shared_ptr<CTaskList> m_pCurrentList;  // the list last given by SetTaskList
    CManualEvent m_runEvent;                     // set while the thread may take requests
    CManualEvent m_idleEvent;                    // set while no chain runs
    ULONG m_hMainWindow = 0;
    std::unique_ptr<BYTE[]> m_pData1;
    LONG m_lSize1 = 0;
    std::unique_ptr<BYTE[]> m_pData2;
    LONG m_lSize2 = 0;
    std::u16string m_strName;
    bool m_bSingleThreadedApartment = false;
    std::atomic<uint8_t> m_ucPauseRequest{0};   // 1 while Pause or Reset waits: ulFlags of each step

    // A chain begins only under this lock and only while the thread is not held; the idle event
    // is reset with the start of a chain and set with its end, under the same lock. A thread that
    // Reset holds starts no chain until it is resumed.
    velmora::sync::CriticalSection m_gateLock;
    bool m_bHeld = false;

    // Set by the procedure when it ends.
    velmora::sync::Event m_endedEvent{velmora::sync::ResetMode::kManual};

private:
    mutable velmora::sync::CriticalSection m_stopLock;
    bool m_bStop = false;
    mutable velmora::sync::CriticalSection m_pauseLock;
    uint32_t m_ulPause = 0;
    CTaskQueue m_queue;
    mutable velmora::sync::CriticalSection m_sourceLock;
    std::vector<CTaskSource> m_sources;                // under m_sourceLock
    std::atomic<uint64_t> m_ulSourcesVersion{0};       // changed under m_sourceLock
};

// The thread procedure: waits for requests and runs their chains until the stop flag is seen.
// Returns 1 for null data, else 0.
DWORD TaskThreadProc(CTaskThreadData* data);

// A task thread as a manager holds it.
class CTaskThread {
public:
    CTaskThread() = default;
    virtual ~CTaskThread();
    CTaskThread(const CTaskThread&) = delete;
    CTaskThread& operator=(const CTaskThread&) = delete;

    // Creates the data and the thread, suspended. flags bit 0 latches the run event; a non-zero
    // `apartment` makes the thread a single-threaded apartment. A thread that exists already is
    // kept as it is. Returns whether the thread exists.
    bool Start(std::u16string_view name, uint32_t flags, ULONG hMainWindow, uint8_t apartment);
    // Lets the suspended thread run and take requests.
    void FirstResume();
    // Resumes a suspended or paused thread (and one that Reset holds).
    void Resume();
    // Asks the running chain to end early, stops taking requests and waits up to
    // kTaskThreadPauseWaitMs for the chain to end. No chain begins after Pause until Resume; a
    // request that arrives meanwhile waits in the queue. A second Pause returns at once.
    void Pause();
    uint32_t SetPause(uint32_t ms);
    // A new empty list under `name` in the thread's map, which becomes the current list; null
    // when the name is already there or the thread has no data.
    std::shared_ptr<CTaskList> SetTaskList(std::u16string_view name);
    bool Post(std::u16string_view task, IUnknown* caller);
    // Posts a request that carries its own data for its chain (see CTaskPayload). False when the
    // thread has no data or the queue is full; the payload is dropped then.
    bool Post(std::u16string_view task, IUnknown* caller, std::unique_ptr<CTaskPayload> payload);
    // The task once more after everything posted so far, one request at a time: a request for it
    // that waits already stands for this one too (a chain that takes whatever is new, such as a
    // display update or the draining of a queue).
    bool PostOnce(std::u16string_view task);
    // PostOnce for a hand-off from another thread's chain, paced by this thread: a post that
    // joins a request still waiting goes on only once that request has been taken (its chain has
    // begun); a post that finds none waiting goes on at once. So the caller gets no further ahead
    // of this thread than the chain that runs and one waiting request, and a hand-off to a thread
    // that keeps up never waits. Called on this thread itself, or while this thread is not taking
    // requests (suspended, paused, held, stopping), it does not wait.
    bool PostPaced(std::u16string_view task);
    // The objects the thread waits for beside its queue, replacing those given before; an empty
    // list ends those waits. The thread sees the new list at once, even while it waits. False,
    // changing nothing, for more than kMaximumTaskSources or a thread without data.
    bool SetSources(std::vector<CTaskSource> sources);
    // A marker that runs `action` on this thread in its turn, after every request posted before.
    bool PostAction(std::function<void()> action);
    // Requests waiting in the queue.
    size_t QueuedCount() const;
    // Hand-offs (PostPaced) waiting for their request to be taken.
    size_t WaitingHandOffs() const;
    void Flush();
    // The waiting requests, taken out of the queue in their order (none for a thread without data).
    std::vector<CTaskRequest> TakeWaiting();
    // Drops the waiting requests, holds the thread so that it starts no chain, asks the running
    // chain to end early and waits until it has ended; then empties the task map. The thread stays
    // held until the next Resume. When the chain has not ended within kTaskThreadResetWaitMs,
    // nothing is emptied, the thread is let go again and the result is false: a running chain
    // never loses what it uses.
    bool Reset();
    // Ends the thread: stop flag, a wake-up, Resume; waits up to kTaskThreadStopWaitMs. The data
    // goes with the last of the thread and this object to let go of it.
    void Stop();

    bool IsStarted() const { return m_pData != nullptr; }
    bool IsPaused() const { return m_bPaused; }
    bool IsSuspended() const { return m_bSuspended; }
    CTaskThreadData* Data() const { return m_pData.get(); }
    std::shared_ptr<CTaskThreadData> SharedData() const { return m_pData; }
    CTaskMap* TaskMap() const { return m_pData ? m_pData->m_pTaskMap.get() : nullptr; }
    uint32_t ThreadId() const { return m_dwThreadId; }

private:
    // Whether the thread takes requests now (started, not paused, not held, not stopping).
    static bool TakesRequests(CTaskThreadData& data);

    std::unique_ptr<velmora::sync::Thread> m_thread;
    std::shared_ptr<CTaskThreadData> m_pData;
    bool m_bPaused = false;
    bool m_bSuspended = true;
    uint32_t m_dwThreadId = 0;
};
