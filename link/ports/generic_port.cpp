#include "link/ports/generic_port.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "managers/core/locks.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::link {

using velmora::store::MessagePtr;
using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

namespace {

ULONG SecondsSince1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<ULONG>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Lets go of the deliverable's worker lock for the owner's lifetime (the worker that runs the step
// holds it once), so that the other ports' steps go on while this one waits for its line.
class CWorkerLockRelease {
public:
    CWorkerLockRelease() { g_csWorkerCallback.Leave(); }
    ~CWorkerLockRelease() { g_csWorkerCallback.Enter(); }
    CWorkerLockRelease(const CWorkerLockRelease&) = delete;
    CWorkerLockRelease& operator=(const CWorkerLockRelease&) = delete;
};

void RxCallback(void* port) { static_cast<CGenericPort*>(port)->WorkerRxStep(); }
void TxCallback(void* port) { static_cast<CGenericPort*>(port)->TxStep(); }

}  // namespace

CGenericPort::CGenericPort() {
    m_semaphore = std::make_shared<velmora::sync::Semaphore>(0, kPortSemaphoreMaximum);
    m_hSemaphore = velmora::sync::WaitableHandles().Insert(m_semaphore);
}

CGenericPort::~CGenericPort() {
    {
        CriticalSection::Guard guard(m_workerLock);
        m_bStopping = true;
    }
    m_rxWake.Set();
    m_rxWorker.Stop();
    m_txWorker.Stop();
    // The device manager keeps its own reference on the semaphore for a wait that may still run.
    velmora::sync::WaitableHandles().Remove(m_hSemaphore);
}

HRESULT CGenericPort::GetInterface(IUnknown** piUnk) {
    if (!piUnk) return E_POINTER;
    *piUnk = Driver().Get();
    return S_OK;
}

HRESULT CGenericPort::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                                 LONG* plParams) {
    return CLinkBehavior::Initialize(piAppManager, pszName, pszType, llParamSz, plParams);
}

HRESULT CGenericPort::UnInitialize() {
    // A worker's own step may be pausing it meanwhile: it sees m_bStopping and leaves it alone,
    // so the stop below never waits for a step that waits for the lock. A chain that waits for
    // room in the transmit queue stops waiting.
    {
        CriticalSection::Guard guard(m_workerLock);
        m_bStopping = true;
    }
    RoomChanged();
    m_rxWake.Set();
    m_rxWorker.Stop();
    m_txWorker.Stop();
    CriticalSection::Guard guard(m_workerLock);
    m_bStopping = false;
    m_bStarted = false;
    return S_OK;
}

bool CGenericPort::TransmitterRuns() {
    CriticalSection::Guard guard(m_workerLock);
    return m_bStarted && !m_bStopping;
}

void CGenericPort::RoomChanged() {
    { std::lock_guard lock(m_roomLock); }
    m_roomChanged.notify_all();
}

bool CGenericPort::Stopping() {
    CriticalSection::Guard guard(m_workerLock);
    return m_bStopping;
}

void CGenericPort::Steer(CWorkerThread& worker, bool resume) {
    CriticalSection::Guard guard(m_workerLock);
    if (m_bStopping) return;
    if (resume) worker.Resume();
    else worker.Pause();
    // A receive worker that waits on a quiet line looks again at once.
    if (&worker == &m_rxWorker) m_rxWake.Set();
}

HRESULT CGenericPort::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (auto driver = Driver()) driver->GetConfiguration(lSize, pData);
    if (ppSchema) GetMember(ppSchema, eSCHEMA);
    return S_OK;
}

void CGenericPort::TakeDriverName() {
    auto driver = Driver();
    if (!driver) return;
    LPWSTR name = nullptr;
    driver->GetName(&name);
    if (name) {
        SetMember(name, eNAME);
        CoTaskMemFree(name);
    }
}

std::optional<CMethodTable> CGenericPort::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"ProcessRxData", MethodHandler<&CGenericPort::OnProcessRxData>},
        {u"ProcessTxData", MethodHandler<&CGenericPort::OnProcessTxData>},
        {u"Open", MethodHandler<&CGenericPort::OnOpen>},
        {u"Configure", MethodHandler<&CGenericPort::OnConfigure>},
        {u"ConfigurePort", MethodHandler<&CGenericPort::OnConfigurePort>},
        {u"Close", MethodHandler<&CGenericPort::OnClose>},
        {u"Start", MethodHandler<&CGenericPort::OnStart>},
        {u"GetSemaphore", MethodHandler<&CGenericPort::OnGetSemaphore>},
        // The device manager sends it to its ports and devices alike; a port has nothing to do.
        {u"Initialize Control", NothingToDo},
    };
    return kMethods;
}

HRESULT CGenericPort::OnProcessRxData(const SMethodCall&) {
    // Nothing published: the chain ends (its next steps have nothing new). A failure is answered
    // as one.
    return fw::GuardedMethod(fw::kErrProcessRxData, [&] { return ProcessRxData(); });
}

HRESULT CGenericPort::OnProcessTxData(const SMethodCall&) {
    return fw::GuardedMethod(fw::kErrProcessTxData, [&] {
        ProcessTxData();
        return S_OK;
    });
}

HRESULT CGenericPort::OnOpen(const SMethodCall& call) {
    NewRecording();
    if (auto driver = Driver()) driver->Open(call.lSize1 ? *call.lSize1 : 0, call.pData1, call.ulFlags);
    TakeDriverName();
    return S_OK;
}

HRESULT CGenericPort::OnConfigure(const SMethodCall& call) {
    NewRecording();
    if (auto driver = Driver()) driver->SetConfiguration(call.lSize1 ? *call.lSize1 : 0, call.pData1, call.ulFlags);
    TakeDriverName();
    return S_OK;
}

HRESULT CGenericPort::OnConfigurePort(const SMethodCall& call) {
    ConfigurePort(call.ulFlags, call.lSize1 ? *call.lSize1 : 0, call.pData1);
    return S_OK;
}

HRESULT CGenericPort::OnClose(const SMethodCall&) {
    NewRecording();
    if (auto driver = Driver()) driver->Close();
    return S_OK;
}

HRESULT CGenericPort::OnStart(const SMethodCall&) {
    Start();
    return S_OK;
}

HRESULT CGenericPort::OnGetSemaphore(const SMethodCall& call) {
    if (call.lSize1) *call.lSize1 = static_cast<LONG>(m_hSemaphore);
    return S_OK;
}

void CGenericPort::ConfigurePort(ULONG code, LONG size, BYTE* data) {
    switch (static_cast<PortCode>(code)) {
        case PortCode::kOpen:
            NewRecording();
            if (auto driver = Driver()) driver->Open(size, data, 1);
            TakeDriverName();
            break;
        case PortCode::kResume:
            m_bReceiving = true;
            Steer(m_rxWorker, true);
            break;
        case PortCode::kPause:
            PauseReception();
            break;
        case PortCode::kBreakAndClose: {
            m_bReceiving = false;
            Steer(m_rxWorker, false);
            // What came before the close goes out before it: for the record port the ensembles of
            // the transect or station that ends here. After the close the driver takes nothing.
            CriticalSection::Guard order(m_txOrderLock);
            WritePending();
            if (auto driver = Driver()) {
                driver->SendBreak();
                driver->Close();
            }
            // The recording ends here, and with it its run of failures.
            m_bWriteFailing = false;
            break;
        }
        case PortCode::kSetConfiguration:
            NewRecording();
            if (auto driver = Driver()) driver->SetConfiguration(size, data, code);
            TakeDriverName();
            break;
        case PortCode::kEmptyReceive:
            EmptyReceiveQueue();
            break;
        case PortCode::kEmptyTransmit:
            // The semaphore counts the receive queue's chunks: those stay, and so does its count.
            EmptyTransmitQueue();
            break;
        case PortCode::kRecordedBytes: {
            // Under the write order: a block being written counts once it is in the file.
            CriticalSection::Guard order(m_txOrderLock);
            auto driver = Driver();
            com::ComPtr<IRecordedBytes> counted;
            uint64_t bytes = 0;
            if (data && size >= static_cast<LONG>(sizeof bytes) && driver &&
                SUCCEEDED(driver->QueryInterface(IRecordedBytes::kIID, counted.PutVoid())) && counted &&
                SUCCEEDED(counted->GetRecordedBytes(&bytes)))
                std::memcpy(data, &bytes, sizeof bytes);
            break;
        }
        default:
            break;
    }
}

void CGenericPort::EmptyReceiveQueue() {
    std::deque<MessagePtr> dropped;
    {
        // The queue and its count go together, so that no count is left without its chunk.
        CriticalSection::Guard guard(m_rxLock);
        dropped.swap(m_rxQueue);
        while (m_semaphore->Wait(0)) {
        }
    }
    RoomChanged();
}

void CGenericPort::EmptyTransmitQueue() {
    const std::deque<MessagePtr> dropped = TakeTransmitPending();
    RoomChanged();
}

void CGenericPort::Start() {
    CriticalSection::Guard guard(m_workerLock);
    if (m_bStopping) return;
    // Neither worker sleeps between its steps: the receive worker waits for room and for data,
    // the transmit worker pauses itself once its queue is empty.
    m_rxWorker.Start(&RxCallback, this);
    m_rxWorker.SetPeriod(0);
    m_rxWorker.Pause();
    m_txWorker.Start(&TxCallback, this);
    m_txWorker.SetPeriod(0);
    m_txWorker.Pause();
    m_bStarted = true;
}

bool CGenericPort::WaitForReceiveRoom() {
    const auto room = [this] { return ReceiveQueueSize() < kReceiveQueueLimit; };
    if (room()) return true;
    CWorkerLockRelease release;
    std::unique_lock lock(m_roomLock);
    return m_roomChanged.wait_for(lock, std::chrono::milliseconds(kReceiveWaitMs), room);
}

void CGenericPort::PauseReception() {
    m_bReceiving = false;
    com::ComPtr<IPortLineWatch> watch;
    auto driver = Driver();
    const bool watched = driver && SUCCEEDED(driver->QueryInterface(IPortLineWatch::kIID, watch.PutVoid())) && watch;
    Steer(m_rxWorker, watched);
}

void CGenericPort::WatchLine() {
    auto driver = Driver();
    com::ComPtr<IPortLineWatch> watch;
    if (!driver || FAILED(driver->QueryInterface(IPortLineWatch::kIID, watch.PutVoid())) || !watch) {
        Steer(m_rxWorker, false);
        return;
    }
    const HRESULT lost = WaitOnLine(*driver.Get(), false);
    // Reception resumed meanwhile: the read finds out for itself.
    if (lost == S_OK && !m_bReceiving) EndOfLine(*driver.Get());
}

void CGenericPort::EndOfLine(IPort& driver) {
    Steer(m_rxWorker, false);
    driver.Close();
    // Behind the last chunk: the device manager hears of the end once the chain has taken it.
    QueueReceived(nullptr);
}

HRESULT CGenericPort::WaitOnLine(IPort& driver, bool forData) {
    com::ComPtr<IPortWakeableWait> wakeable;
    HRESULT hr = S_FALSE;
    if (SUCCEEDED(driver.QueryInterface(IPortWakeableWait::kIID, wakeable.PutVoid())) && wakeable) {
        const int wake = m_rxWake.Descriptor();
        const DWORD timeout = wake >= 0 ? kQuietLineWaitMs : kReceiveWaitMs;
        {
            CWorkerLockRelease release;
            hr = forData ? wakeable->WaitForDataOrWake(timeout, wake) : wakeable->WaitForLineLossOrWake(timeout, wake);
        }
        // Cleared before the worker looks at its state: what changed before the wake-up is seen.
        if (hr != S_OK) m_rxWake.Clear();
        return hr;
    }
    CWorkerLockRelease release;
    if (forData) {
        com::ComPtr<IPortDataWait> waiter;
        if (SUCCEEDED(driver.QueryInterface(IPortDataWait::kIID, waiter.PutVoid())) && waiter)
            hr = waiter->WaitForData(kReceiveWaitMs);
    } else {
        com::ComPtr<IPortLineWatch> watch;
        if (SUCCEEDED(driver.QueryInterface(IPortLineWatch::kIID, watch.PutVoid())) && watch)
            hr = watch->WaitForLineLoss(kReceiveWaitMs);
    }
    return hr;
}

void CGenericPort::WorkerRxStep() {
    // Being stopped: the step ends at once (the wake-up stays set) until the worker's stop lands.
    if (Stopping()) return;
    if (!m_bReceiving) return WatchLine();
    auto driver = Driver();
    if (!driver) return;
    // Nothing is read while the chain has not taken what was read before: a full queue waits
    // (a while, then the worker looks whether it is to stop and comes back).
    if (!WaitForReceiveRoom()) return;
    // A driver that can wait for its line is waited on rather than read again and again, so an
    // idle link costs nothing; the worker lock is let go meanwhile. Once data comes, what the line
    // already holds is read at once while there is room (each read its own chunk).
    com::ComPtr<IPortDataWait> waiter;
    if (SUCCEEDED(driver->QueryInterface(IPortDataWait::kIID, waiter.PutVoid())) && waiter) {
        if (WaitOnLine(*driver.Get(), true) != S_OK) return;
        RxStep();
        for (int i = 0; i < kReadsPerWake && ReceiveQueueSize() < kReceiveQueueLimit && waiter->WaitForData(0) == S_OK;
             ++i)
            RxStep();
        return;
    }
    RxStep();
}

void CGenericPort::QueueReceived(MessagePtr message) {
    CriticalSection::Guard guard(m_rxLock);
    m_rxQueue.push_back(std::move(message));
    // A count that the semaphore refuses would leave a chunk nobody publishes: it goes again.
    if (!m_semaphore->Release(1)) {
        m_rxQueue.pop_back();
        ReportError(fw::kErrProcessRxData, E_FAIL);
    }
}

void CGenericPort::RxStep() {
    auto driver = Driver();
    if (!driver) return;
    LONG count = 0;
    BYTE* buffer = nullptr;
    com::TaskMem<BYTE> block;
    com::ComPtr<IPortReadInto> into;
    if (SUCCEEDED(driver->QueryInterface(IPortReadInto::kIID, into.PutVoid())) && into) {
        // Read where the reads of this port land: the chunk's message is its one copy.
        if (m_readBuffer.size() < kPortReadSize) m_readBuffer.resize(kPortReadSize);
        buffer = m_readBuffer.data();
        into->ReadInto(kPortReadSize, buffer, &count);
    } else {
        driver->Read(kPortReadSize, &count, block.Put());
        buffer = block.Get();
    }
    if (count > 0 && buffer) {
        QueueReceived(velmora::store::MakeMessage(buffer, static_cast<ULONG>(count), SecondsSince1970(), Self()));
    } else if (count == -1) {
        EndOfLine(*driver.Get());
    }
}

void CGenericPort::TxStep() {
    auto driver = Driver();
    for (;;) {
        CriticalSection::Guard order(m_txOrderLock);
        MessagePtr message;
        {
            CriticalSection::Guard guard(m_txLock);
            if (m_txQueue.empty()) break;
            message = std::move(m_txQueue.front());
            m_txQueue.pop_front();
        }
        RoomChanged();
        if (driver) WriteOne(*driver.Get(), *message);
    }
    // Paused only with the queue seen empty under its lock: a command queued meanwhile resumes
    // the worker after this, never before.
    CriticalSection::Guard guard(m_txLock);
    if (m_txQueue.empty()) Steer(m_txWorker, false);
}

namespace {

// The file a file port driver writes (empty when it has none), or nothing for another driver.
std::optional<std::u16string> FileOf(IPort& driver) {
    com::ComPtr<IFilePort> file;
    if (FAILED(driver.QueryInterface(IFilePort::kIID, file.PutVoid())) || !file) return std::nullopt;
    LONG size = 0;
    BYTE* data = nullptr;
    std::u16string path;
    if (SUCCEEDED(driver.GetConfiguration(&size, &data)) && data &&
        size >= static_cast<LONG>(sizeof(S_FILE_PORT_CONFIG))) {
        S_FILE_PORT_CONFIG record;
        std::memcpy(&record, data, sizeof record);
        path.assign(record.m_szFileName, velmora::text::LengthWithin(record.m_szFileName, kFilePortPathLength));
    }
    CoTaskMemFree(data);
    return path;
}

}  // namespace

HRESULT CGenericPort::SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                                ULONG ulFlags) {
    if (ulFlags != eQUEUE_FULL) return CLinkBehavior::SendEvent(iIntCount, ppiCaller, iIntData, pData, pDataMsg, ulFlags);
    // The queue this port writes from takes no more (its task does not run): a recording file
    // port's file misses what the queue refuses, which the controls hear of as of a failed write.
    // The queue's report has said why.
    return fw::GuardedMethod(fw::kErrSendEvent, [&] {
        auto driver = Driver();
        const std::optional<std::u16string> path = driver ? FileOf(*driver.Get()) : std::nullopt;
        if (!path || path->empty()) return S_OK;
        std::u16string file = *path;
        int code = ENOBUFS;
        TellDeviceManager(eWRITE_FAILED, &code, reinterpret_cast<BYTE*>(file.data()));
        return S_OK;
    });
}

void CGenericPort::WriteFailed(IPort& driver, int error) {
    // A recording file port only: the line's own failures are the link's to find out. A file port
    // that has no file (the record port outside a recording: test pings, a break and close) loses
    // no recording: it has nothing to tell. One report for a run of failures; the next block that
    // gets through ends the run.
    std::optional<std::u16string> file = FileOf(driver);
    if (!file || file->empty() || m_bWriteFailing) return;
    m_bWriteFailing = true;
    std::u16string path = *file;
    const std::optional<RecordingFileFate> fate = RecordingFileFateOf(error);
    const std::u16string detail =
        fate ? velmora::text::Format(u"%s is no longer the file this recording began writing (%s): %s, and nothing "
                                     u"more is written there",
                                     path, std::u16string(RecordingFileWhatHappened(*fate)),
                                     std::u16string(RecordingFileEarlierEnsembles(*fate)))
             : velmora::text::Format(u"the block of %s did not reach the file (error %d: %s); what was written before "
                                     u"it is kept",
                                     path, error, velmora::text::FromUtf8(velmora::fs::ErrorText(error)));
    // What became of the file is no system error: the line names none.
    fw::ErrorReport report(fw::kErrWriteData, E_FAIL, detail);
    if (!fate) report.SystemError(static_cast<DWORD>(error));
    ReportError(report);
    // The controls hear of it through the device manager, as of the end of a replay.
    int code = error;
    TellDeviceManager(eWRITE_FAILED, &code, reinterpret_cast<BYTE*>(path.data()));
}

void CGenericPort::TellDeviceManager(ULONG event, int* iIntData, BYTE* pData) {
    com::ComPtr<IAppManager> app;
    if (!m_piAppManager || FAILED(m_piAppManager->QueryInterface(IID_IAppManager, app.PutVoid())) || !app) return;
    IUnknown* manager = nullptr;
    app->GetManager(eDeviceManager, &manager);
    if (!manager) return;
    IUnknown* self = Self();
    static_cast<IBehavior*>(manager)->SendEvent(1, &self, iIntData, pData, nullptr, event);
}

HRESULT CGenericPort::ProcessRxData() {
    // Every chunk queued ahead of the end is handed on in one run: a chain that fell behind the
    // reading takes what accumulated at once. The end stays queued behind them for the next run, so
    // that it comes after every chunk before it.
    std::vector<MessagePtr> run;
    bool end = false;
    {
        CriticalSection::Guard guard(m_rxLock);
        if (m_rxQueue.empty()) return kExecuteEndChain;
        end = !m_rxQueue.front();
        if (end) m_rxQueue.pop_front();
        while (!end && !m_rxQueue.empty() && m_rxQueue.front()) {
            run.push_back(std::move(m_rxQueue.front()));
            m_rxQueue.pop_front();
        }
        // The end's own count may have been taken with those of the chunks (the task is requested
        // once for all the counts there are): it gets one more, so that a run of its own follows.
        if (!end && !m_rxQueue.empty()) m_semaphore->Release(1);
    }
    RoomChanged();
    if (end) {
        TellDeviceManager(eEND_OF_DATA, nullptr, nullptr);
        return kExecuteEndChain;
    }
    Publish(std::move(run));
    return S_OK;
}

void CGenericPort::ProcessTxData() {
    {
        CriticalSection::Guard order(m_txOrderLock);
        TakeForTransmission(TakeAll());
    }
    QueueTaken();
}

void CGenericPort::TakeForTransmission(std::vector<MessagePtr> messages) {
    CriticalSection::Guard guard(m_txLock);
    for (MessagePtr& message : messages) m_txTaken.push_back(std::move(message));
}

void CGenericPort::QueueTaken() {
    // A chain that queues faster than the driver takes waits for the transmit worker, one message
    // at a time; a worker that is not running (before "Start", while stopping) empties nothing, and
    // the chain does not wait for it. What waits here is the port's already (a close writes it), so
    // the way out is not held in order while the chain waits: the transmit worker needs that order
    // to empty the queue.
    for (;;) {
        {
            std::unique_lock lock(m_roomLock);
            m_roomChanged.wait(lock, [this] { return TransmitQueueSize() < kTransmitQueueLimit || !TransmitterRuns(); });
        }
        CriticalSection::Guard guard(m_txLock);
        if (m_txTaken.empty()) return;
        m_txQueue.push_back(std::move(m_txTaken.front()));
        m_txTaken.pop_front();
        Steer(m_txWorker, true);
    }
}

std::deque<MessagePtr> CGenericPort::TakeTransmitPending() {
    CriticalSection::Guard guard(m_txLock);
    std::deque<MessagePtr> pending;
    pending.swap(m_txQueue);
    for (MessagePtr& message : m_txTaken) pending.push_back(std::move(message));
    m_txTaken.clear();
    return pending;
}

void CGenericPort::WritePending() {
    std::deque<MessagePtr> pending = TakeTransmitPending();
    for (MessagePtr& message : TakeAll()) pending.push_back(std::move(message));
    auto driver = Driver();
    if (!driver) return;
    for (const MessagePtr& message : pending) WriteOne(*driver.Get(), *message);
}

void CGenericPort::WriteOne(IPort& driver, const CMessage& message) {
    if (!message.m_pData || message.m_ulSize == 0) return;
    const HRESULT written = driver.Write(message.m_ulSize, message.m_pData);
    if (FAILED(written)) WriteFailed(driver, static_cast<int>(GetLastError()));
    else m_bWriteFailing = false;
}

void CGenericPort::NewRecording() {
    // Another recording's failures are not this one's: its first failed block is told again.
    CriticalSection::Guard order(m_txOrderLock);
    m_bWriteFailing = false;
}

size_t CGenericPort::ReceiveQueueSize() const {
    CriticalSection::Guard guard(m_rxLock);
    return m_rxQueue.size();
}

size_t CGenericPort::TransmitQueueSize() const {
    CriticalSection::Guard guard(m_txLock);
    return m_txQueue.size();
}

}  // namespace velmora::link
