#include "managers/core/task_thread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "framework/include/errors.h"
#include "managers/core/worker_thread.h"
#include "platform/com/com.h"
#include "platform/sync/clocked_wait.h"
#include "platform/text/text.h"

using velmora::sync::CriticalSection;

// --- CTaskQueue -----------------------------------------------------------------------------

CTaskQueue::CTaskQueue() = default;

uint64_t CTaskQueue::AppendLocked(CTaskRequest request) {
    const uint64_t serial = m_ulNextSerial++;
    request.m_ulSerial = serial;
    m_requests.push_back(std::move(request));
    return serial;
}

bool CTaskQueue::CountFor(uint64_t serial) {
    // Added with the queue's lock let go: the thread the count wakes takes that lock first thing,
    // and would only wait for the poster (which the wake-up may have put aside) to let it go.
    if (m_semaphore.Release(1)) return true;
    // Full: the request goes again, unless a thread woken otherwise took it meanwhile.
    CriticalSection::Guard guard(m_lock);
    const auto request = std::find_if(m_requests.begin(), m_requests.end(),
                                      [serial](const CTaskRequest& waiting) { return waiting.m_ulSerial == serial; });
    if (request == m_requests.end()) return true;
    m_requests.erase(request);
    return false;
}

bool CTaskQueue::Post(CTaskRequest request) {
    uint64_t serial = 0;
    {
        CriticalSection::Guard guard(m_lock);
        serial = AppendLocked(std::move(request));
    }
    return CountFor(serial);
}

uint64_t CTaskQueue::PostOnce(std::u16string_view task, bool* joined) {
    uint64_t serial = 0;
    {
        CriticalSection::Guard guard(m_lock);
        if (joined) *joined = true;
        for (const CTaskRequest& waiting : m_requests)
            if (waiting.m_bOnce && waiting.m_strTask == task) return waiting.m_ulSerial;
        if (joined) *joined = false;
        CTaskRequest request(task, nullptr);
        request.m_bOnce = true;
        serial = AppendLocked(std::move(request));
    }
    return CountFor(serial) ? serial : 0;
}

bool CTaskQueue::IsEmpty() const {
    CriticalSection::Guard guard(m_lock);
    return m_requests.empty();
}

size_t CTaskQueue::Count() const {
    CriticalSection::Guard guard(m_lock);
    return m_requests.size();
}

CTaskRequest CTaskQueue::Pop() {
    CTaskRequest front;
    {
        CriticalSection::Guard guard(m_lock);
        if (m_requests.empty()) return {};
        front = std::move(m_requests.front());
        m_requests.pop_front();
    }
    Taken(front.m_ulSerial);
    return front;
}

template <class Each>
uint64_t CTaskQueue::DrainLocked(Each&& each) {
    uint64_t last = 0;
    while (!m_requests.empty()) {
        m_semaphore.Wait(0);
        last = m_requests.front().m_ulSerial;
        each(std::move(m_requests.front()));
        m_requests.pop_front();
    }
    return last;
}

void CTaskQueue::Flush() {
    // Allocates nothing: a reset or a stop drops the requests even while memory is refused.
    uint64_t last = 0;
    {
        CriticalSection::Guard guard(m_lock);
        last = DrainLocked([](CTaskRequest&&) {});
    }
    if (last) Taken(last);
}

std::vector<CTaskRequest> CTaskQueue::TakeWaiting() {
    std::vector<CTaskRequest> taken;
    uint64_t last = 0;
    {
        CriticalSection::Guard guard(m_lock);
        taken.reserve(m_requests.size());  // refused: nothing has left the queue
        last = DrainLocked([&taken](CTaskRequest&& request) { taken.push_back(std::move(request)); });
    }
    if (last) Taken(last);
    return taken;
}

void CTaskQueue::Wake() {
    CriticalSection::Guard guard(m_lock);
    m_semaphore.Release(1);
}

void CTaskQueue::Taken(uint64_t serial) {
    {
        std::lock_guard lock(m_takenLock);
        if (serial > m_ulTakenThrough) m_ulTakenThrough = serial;
    }
    m_takenChanged.notify_all();
}

void CTaskQueue::NotifyWaiters() {
    // Taken under the lock, so that a poster that has just looked at its condition is waiting
    // already when the notification comes.
    { std::lock_guard lock(m_takenLock); }
    m_takenChanged.notify_all();
}

void CTaskQueue::WaitTaken(uint64_t serial, const std::function<bool()>& giveUp) {
    std::unique_lock lock(m_takenLock);
    ++m_waitingPosters;
    struct Leave {
        size_t& count;
        ~Leave() { --count; }  // the lock is held again whenever the wait ends
    } leave{m_waitingPosters};
    while (m_ulTakenThrough < serial) {
        lock.unlock();
        const bool stop = giveUp && giveUp();
        lock.lock();
        if (stop || m_ulTakenThrough >= serial) return;
        // A change of the queue or of the thread's state notifies; the time limit only lets a
        // state change that came between the look and the wait be seen.
        m_takenChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
}

size_t CTaskQueue::WaitingPosters() {
    std::lock_guard lock(m_takenLock);
    return m_waitingPosters;
}

// --- CManualEvent ---------------------------------------------------------------------------

void CManualEvent::Reset() {
    CriticalSection::Guard guard(m_lock);
    if (!m_bLatched) m_event.Reset();
}

void CManualEvent::Latch() {
    CriticalSection::Guard guard(m_lock);
    m_bLatched = true;
    m_event.Set();
}

bool CManualEvent::Wait(uint32_t timeoutMs) {
    return velmora::sync::WaitFor(m_event, timeoutMs);
}

// --- CTaskThreadData ------------------------------------------------------------------------

CTaskThreadData::CTaskThreadData() = default;

void CTaskThreadData::SetBuffers(LONG size1, const BYTE* bytes1, LONG size2, const BYTE* bytes2) {
    auto fill = [](std::unique_ptr<BYTE[]>& buffer, LONG& size, LONG newSize, const BYTE* bytes) {
        buffer.reset();
        size = 0;
        if (newSize <= 0) return;
        buffer = std::make_unique<BYTE[]>(static_cast<size_t>(newSize) + 1);
        if (bytes) std::memcpy(buffer.get(), bytes, static_cast<size_t>(newSize));
        buffer[static_cast<size_t>(newSize)] = 0;
        size = newSize;
    };
    fill(m_pData1, m_lSize1, size1, bytes1);
    fill(m_pData2, m_lSize2, size2, bytes2);
}

bool CTaskThreadData::StopRequested() const {
    CriticalSection::Guard guard(m_stopLock);
    return m_bStop;
}

void CTaskThreadData::RequestStop() {
    CriticalSection::Guard guard(m_stopLock);
    m_bStop = true;
}

uint32_t CTaskThreadData::GetPause() const {
    CriticalSection::Guard guard(m_pauseLock);
    return m_ulPause;
}

uint32_t CTaskThreadData::SetPause(uint32_t ms) {
    CriticalSection::Guard guard(m_pauseLock);
    return std::exchange(m_ulPause, ms);
}

bool CTaskThreadData::SetSources(std::vector<CTaskSource> sources) {
    if (sources.size() > kMaximumTaskSources) return false;
    CriticalSection::Guard guard(m_sourceLock);
    m_sources = std::move(sources);
    m_ulSourcesVersion.fetch_add(1);
    return true;
}

void CTaskThreadData::TakeSources(std::vector<CTaskSource>& sources, uint64_t& version) const {
    if (m_ulSourcesVersion.load() == version) return;
    CriticalSection::Guard guard(m_sourceLock);
    sources = m_sources;
    version = m_ulSourcesVersion.load();
}

// --- The thread procedure -------------------------------------------------------------------

namespace {

using StepText = std::array<char16_t, kStepTextSize>;

// Copies a text into a step buffer, cut to fit; a null text gives an empty one.
void CopyStepText(StepText& buffer, const char16_t* text) {
    velmora::text::CopyTo(buffer, text ? std::u16string_view(text) : std::u16string_view());
}

// Runs one task's chain. A step that fails (it has reported why) does not end the chain: every
// step takes what it reads from the store for itself (a step after a failed one finds nothing new,
// never the old again), and the steps after it (the hand-over to the recording, the display) must
// still run.
void RunChain(CTaskThreadData& data, const CTaskList& list, IUnknown* postedCaller) {
    const size_t count = list.GetCount();
    // The first step gets the posted caller; a step that answers 2 hands its own caller on, so a
    // posted caller reaches the second step when the first keeps it.
    IUnknown* previous = postedCaller;
    StepText method{}, param1{}, param2{};
    for (size_t i = 0; i < count; ++i) {
        CBehaviorEntry* entry = list.GetEntry(i);
        if (!entry) continue;
        CopyStepText(method, entry->GetMethod().c_str());
        CopyStepText(param1, entry->GetParam1());
        CopyStepText(param2, entry->GetParam2());
        const LONG size1 = static_cast<LONG>((velmora::text::Length(param1.data()) + 1) * sizeof(char16_t));
        const LONG size2 = static_cast<LONG>((velmora::text::Length(param2.data()) + 1) * sizeof(char16_t));
        if (size1 > 2 || size2 > 2) {
            data.SetBuffers(size1, reinterpret_cast<const BYTE*>(param1.data()), size2,
                            reinterpret_cast<const BYTE*>(param2.data()));
        }
        IUnknown* caller = previous;
        const ULONG flags = data.m_ucPauseRequest.load() == 1 ? 1u : 0u;
        const HRESULT hr = entry->Execute(method.data(), caller, &data.m_lSize1, data.m_pData1.get(),
                                          &data.m_lSize2, data.m_pData2.get(), data.m_hMainWindow, flags);
        if (hr == kExecuteEndChain) break;
        if (hr != kExecuteKeepCaller) previous = entry->GetBehavior();
    }
}

// Waits for the queue's next count. A source signalled meanwhile has its task requested once behind
// what is queued, and the wait goes on (that request brings a count of its own). The source's
// further counts are taken with it: they stand for data that came before the request, which the
// task takes when it runs, so a chain that fell behind runs once for all of it.
void WaitForRequest(CTaskThreadData& data, std::vector<CTaskSource>& sources, uint64_t& version) {
    std::vector<velmora::sync::Waitable*> objects;
    for (;;) {
        data.TakeSources(sources, version);
        if (sources.empty()) {
            data.Queue().Semaphore().Wait();
            return;
        }
        objects.clear();
        objects.push_back(&data.Queue().Semaphore());
        for (const CTaskSource& source : sources) objects.push_back(source.m_pSemaphore.get());
        const auto result = velmora::sync::WaitForAny(objects);
        if (!result.Signalled()) {
            data.Queue().Semaphore().Wait();
            return;
        }
        if (result.index == 0) return;
        velmora::sync::Semaphore* signalled = sources[result.index - 1].m_pSemaphore.get();
        // The list may have been replaced while the thread waited (SetSources wakes it): the
        // object's task is the one the list names now, and an object that has left it starts
        // nothing.
        data.TakeSources(sources, version);
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [signalled](const CTaskSource& s) { return s.m_pSemaphore.get() == signalled; });
        if (source == sources.end()) continue;
        while (signalled->Wait(0)) {
        }
        data.Queue().PostOnce(source->m_strTask);
    }
}

}  // namespace

DWORD TaskThreadProc(CTaskThreadData* data) {
    if (!data) return 1;
    CoInitializeEx(nullptr, data->m_bSingleThreadedApartment ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    std::vector<CTaskSource> sources;
    uint64_t sourcesVersion = 0;
    for (;;) {
        while (!data->m_runEvent.Event().Wait()) {
        }
        try {
            WaitForRequest(*data, sources, sourcesVersion);
        } catch (...) {
            // Memory refused while it waited for its sources: reported, and the wait begins again
            // (a port's data wait in its queue; its next count requests them).
            ReportThreadFailure();
            continue;
        }
        if (data->StopRequested()) {
            data->m_idleEvent.Set();
            break;
        }

        CTaskRequest request;
        {
            CriticalSection::Guard gate(data->m_gateLock);
            if (data->Queue().IsEmpty()) continue;
            // Paused while it waited: the request stays queued, with its count, until Resume.
            if (!data->m_runEvent.IsSet()) {
                data->Queue().Wake();
                continue;
            }
            // A held thread drops what still reaches it: the tasks it named are being replaced.
            request = data->Queue().Pop();
            if (data->m_bHeld) continue;
            data->m_idleEvent.Reset();
        }

        // A marker runs in its turn; a task name that the map does not hold runs nothing (the
        // managers refuse such a post, and a project that names one is told when it loads); idle
        // and the pause follow as after any chain.
        // A request that fails on the way (memory refused between the steps of a chain, say) is
        // reported and dropped; the thread goes on with the next one, never ended by it.
        try {
            if (request.m_action) {
                request.m_action();
            } else if (auto list = data->TaskMap().Find(request.m_strTask)) {
                if (request.m_pPayload) {
                    const auto bytes = request.m_pPayload->Bytes();
                    data->SetBuffers(static_cast<LONG>(bytes.size()), bytes.data(), 0, nullptr);
                }
                RunChain(*data, *list, request.m_pCaller);
            }
        } catch (...) {
            ReportThreadFailure();
        }
        // The request's own data goes with it: no later chain reads what it pointed to.
        if (request.m_pPayload) data->SetBuffers(0, nullptr, 0, nullptr);
        request.m_pPayload.reset();

        {
            CriticalSection::Guard gate(data->m_gateLock);
            data->m_idleEvent.Set();
        }
        if (const uint32_t pause = data->GetPause(); pause > 0) velmora::clock::Default().Sleep(pause);
    }
    CoUninitialize();
    return 0;
}

// --- CTaskThread ----------------------------------------------------------------------------

CTaskThread::~CTaskThread() {
    if (m_pData) Stop();
}

bool CTaskThread::Start(std::u16string_view name, uint32_t flags, ULONG hMainWindow, uint8_t apartment) {
    if (m_pData && m_thread) return true;
    auto data = std::make_shared<CTaskThreadData>();
    data->m_strName = name;
    data->m_bSingleThreadedApartment = apartment != 0;
    if (flags & 1u) data->m_runEvent.Latch();
    m_thread = std::make_unique<velmora::sync::Thread>(
        [data] {
            TaskThreadProc(data.get());
            data->m_endedEvent.Set();
        },
        velmora::sync::Thread::Start::kSuspended, velmora::text::ToUtf8(name));
    m_dwThreadId = m_thread->Id();
    data->m_hMainWindow = hMainWindow;
    data->m_idleEvent.Set();
    data->m_runEvent.Reset();
    m_pData = std::move(data);
    m_bSuspended = true;
    m_bPaused = false;
    return true;
}

void CTaskThread::FirstResume() {
    if (!m_pData || !m_thread) return;
    m_pData->m_idleEvent.Set();
    {
        CriticalSection::Guard gate(m_pData->m_gateLock);
        m_pData->m_bHeld = false;
    }
    m_thread->Resume();
    m_pData->m_runEvent.Set();
    m_bSuspended = false;
}

void CTaskThread::Resume() {
    if (!m_pData) return;
    if (m_bSuspended) FirstResume();
    {
        CriticalSection::Guard gate(m_pData->m_gateLock);
        m_pData->m_bHeld = false;
    }
    m_pData->m_runEvent.Set();
    m_bPaused = false;
}

void CTaskThread::Pause() {
    if (m_bPaused || !m_pData) return;
    m_pData->m_ucPauseRequest = 1;
    {
        // Under the gate: a chain either began before (and is awaited) or begins after Resume.
        CriticalSection::Guard gate(m_pData->m_gateLock);
        m_pData->m_runEvent.Reset();
    }
    m_pData->Queue().NotifyWaiters();
    m_pData->m_idleEvent.Wait(kTaskThreadPauseWaitMs);
    m_bPaused = true;
    m_pData->m_ucPauseRequest = 0;
}

uint32_t CTaskThread::SetPause(uint32_t ms) {
    return m_pData ? m_pData->SetPause(ms) : 0;
}

std::shared_ptr<CTaskList> CTaskThread::SetTaskList(std::u16string_view name) {
    if (!m_pData) return nullptr;
    auto list = m_pData->TaskMap().Add(name);
    if (list) m_pData->m_pCurrentList = list;
    return list;
}

bool CTaskThread::Post(std::u16string_view task, IUnknown* caller) {
    return Post(task, caller, nullptr);
}

bool CTaskThread::Post(std::u16string_view task, IUnknown* caller, std::unique_ptr<CTaskPayload> payload) {
    if (!m_pData) return false;
    return m_pData->Queue().Post(CTaskRequest(task, caller, std::move(payload)));
}

bool CTaskThread::PostOnce(std::u16string_view task) {
    return m_pData && m_pData->Queue().PostOnce(task) != 0;
}

bool CTaskThread::TakesRequests(CTaskThreadData& data) {
    if (data.StopRequested() || !data.m_runEvent.IsSet()) return false;
    CriticalSection::Guard gate(data.m_gateLock);
    return !data.m_bHeld;
}

bool CTaskThread::PostPaced(std::u16string_view task) {
    const std::shared_ptr<CTaskThreadData> data = m_pData;
    if (!data) return false;
    bool joined = false;
    const uint64_t serial = data->Queue().PostOnce(task, &joined);
    if (serial == 0) return false;
    if (joined && velmora::sync::CurrentThreadId() != m_dwThreadId)
        data->Queue().WaitTaken(serial, [&data] { return !TakesRequests(*data); });
    return true;
}

bool CTaskThread::SetSources(std::vector<CTaskSource> sources) {
    if (!m_pData || !m_pData->SetSources(std::move(sources))) return false;
    m_pData->Queue().Wake();  // a wait that runs sees the new list
    return true;
}

bool CTaskThread::PostAction(std::function<void()> action) {
    if (!m_pData || !action) return false;
    CTaskRequest request;
    request.m_action = std::move(action);
    return m_pData->Queue().Post(std::move(request));
}

size_t CTaskThread::QueuedCount() const {
    return m_pData ? m_pData->Queue().Count() : 0;
}

size_t CTaskThread::WaitingHandOffs() const {
    return m_pData ? m_pData->Queue().WaitingPosters() : 0;
}

void CTaskThread::Flush() {
    if (m_pData) m_pData->Queue().Flush();
}

std::vector<CTaskRequest> CTaskThread::TakeWaiting() {
    return m_pData ? m_pData->Queue().TakeWaiting() : std::vector<CTaskRequest>{};
}

bool CTaskThread::Reset() {
    if (!m_pData) return true;
    CTaskThreadData& data = *m_pData;
    data.Queue().Flush();
    data.m_ucPauseRequest = 1;
    {
        CriticalSection::Guard gate(data.m_gateLock);
        data.m_bHeld = true;
        data.m_runEvent.Reset();
    }
    data.Queue().NotifyWaiters();
    const bool idle = data.m_idleEvent.Wait(kTaskThreadResetWaitMs);
    data.m_ucPauseRequest = 0;
    if (!idle) {
        // The chain still runs: leave everything it may use in place and let the thread go on.
        {
            CriticalSection::Guard gate(data.m_gateLock);
            data.m_bHeld = false;
        }
        if (!m_bSuspended && !m_bPaused) data.m_runEvent.Set();
        return false;
    }
    data.m_pCurrentList.reset();
    data.TaskMap().Clear();
    return true;
}

void CTaskThread::Stop() {
    if (!m_pData) return;
    m_pData->RequestStop();
    m_pData->Queue().Wake();
    m_pData->Queue().NotifyWaiters();
    Resume();
    if (m_thread) {
        if (velmora::sync::WaitFor(m_pData->m_endedEvent, kTaskThreadStopWaitMs)) m_thread->Join();
        // A thread that has not ended is let go: it holds the data until it returns.
        m_thread.reset();
    }
    m_pData.reset();
    m_bSuspended = true;
    m_bPaused = false;
}
