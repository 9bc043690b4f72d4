// The port behaviour: the head of the instrument pipeline. It reads its port driver on a receive
// worker, queues each chunk with its time and releases its semaphore once per chunk (the device
// manager waits on it); "ProcessRxData" publishes one queued chunk per run of the task. The other
// way, commands of its subscription array go to a transmit queue that the transmit worker writes
// to the driver.
//
// Both queues are bounded, and what paces the data is their consumption, never a timer: the
// receive worker reads its next chunk as soon as the chain has taken one from a full queue (a
// recorded file is read as fast as the chain takes it; a line that sends faster than the chain
// takes is held back in the line), and a chain that queues for transmission waits while the
// transmit queue is full until the transmit worker has written. The end of the driver's data
// (a file read to its end, a line hung up) is queued behind the last chunk as a marker: the chain
// run that takes it tells the device manager (event 18), so the end comes after the data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "link/bases/link_behavior.h"
#include "link/include/generic_port.h"
#include "link/include/port.h"
#include "managers/core/worker_thread.h"
#include "platform/clock/clock.h"
#include "platform/com/module.h"
#include "platform/handles/handle_table.h"
#include "platform/sync/poll_wake.h"
#include "platform/sync/sync.h"

inline constexpr CLSID CLSID_GenericPort = velmora::com::Guid("A5C3E1F7-4B29-4D80-9E6A-1C7F3B8D2E54");

namespace velmora::link {

// Largest read of one receive step.
inline constexpr DWORD kPortReadSize = 64 * 1024;
// The most chunks waiting to be published (the end-of-data marker comes on top), and the most
// messages waiting to be written.
inline constexpr size_t kReceiveQueueLimit = 4;
inline constexpr size_t kTransmitQueueLimit = 256;
inline constexpr int32_t kPortSemaphoreMaximum = 100000;
// How long one receive step waits for data on a driver that can wait (IPortDataWait), or for room
// in a full receive queue, before it looks whether it is to stop.
inline constexpr DWORD kReceiveWaitMs = 100;
// How long one receive step waits on a quiet line whose driver's waits the port can end itself
// (IPortWakeableWait): a pause, a resumption or a stop ends the wait at once, and so does the
// line's opening or closing, so this is only the longest a step goes without looking around.
inline constexpr DWORD kQuietLineWaitMs = 1000;
// The most further reads one wake-up makes while the line holds more.
inline constexpr int kReadsPerWake = 8;

class CGenericPort : public com::Object<CLinkBehavior, IGenericPort> {
public:
    CGenericPort();
    ~CGenericPort() override;

    std::u16string_view Kind() const override { return u"PORT"; }

    // IGenericPort
    HRESULT GetInterface(IUnknown** piUnk) override;

    // IBehavior
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;
    // eQUEUE_FULL (from the device manager: the queue the port subscribes takes no more): a
    // recording file port tells the controls, through the device manager, that its file misses
    // what comes (eWRITE_FAILED, ENOBUFS). Every other code as every link behaviour.
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;

    // The two worker steps (public for the workers' callbacks and for tests). The receive worker
    // runs WorkerRxStep, which waits for room in the receive queue and for data where the driver
    // can, then RxStep.
    void WorkerRxStep();
    virtual void RxStep();
    virtual void TxStep();

    // Chunks (and the end marker) waiting to be published, messages waiting to be written.
    size_t ReceiveQueueSize() const;
    size_t TransmitQueueSize() const;

protected:
    std::optional<CMethodTable> Methods() const override;

private:
    HRESULT CreateDriver(std::u16string_view progId) override { return m_driver.Create(progId, false); }
    com::ComPtr<IPort> Driver() const { return m_driver.Get(); }
    void TakeDriverName();

    // Execute's methods; each answers S_OK whatever it did, but for "ProcessRxData" (below).
    HRESULT OnProcessRxData(const SMethodCall& call);
    HRESULT OnProcessTxData(const SMethodCall& call);
    HRESULT OnOpen(const SMethodCall& call);
    HRESULT OnConfigure(const SMethodCall& call);
    HRESULT OnConfigurePort(const SMethodCall& call);
    HRESULT OnClose(const SMethodCall& call);
    HRESULT OnStart(const SMethodCall& call);
    HRESULT OnGetSemaphore(const SMethodCall& call);

    void ConfigurePort(ULONG code, LONG size, BYTE* data);
    // One queued chunk to the publication array; kExecuteEndChain when there was none (or the end
    // marker came): the chain's next steps have nothing new to read.
    HRESULT ProcessRxData();
    void ProcessTxData();
    void Start();
    void EmptyReceiveQueue();
    void EmptyTransmitQueue();
    // Appends to the receive queue and releases the semaphore; a null message is the end marker.
    void QueueReceived(velmora::store::MessagePtr message);
    // Messages taken from the subscription for the line, in order, under the way-out order.
    void TakeForTransmission(std::vector<velmora::store::MessagePtr> messages);
    // Moves the taken messages into the transmit queue as it has room (or nobody writes it).
    void QueueTaken();
    // Takes, in order, the transmit queue and the messages waiting for room in it.
    std::deque<velmora::store::MessagePtr> TakeTransmitPending();
    // A block the driver did not write: for a file port, reported to the error manager and told to
    // the controls through the device manager, once for a run of failures.
    void WriteFailed(IPort& driver, int error);
    // Writes one message to the driver (the transmit worker, or a close): a block that fails is
    // reported as WriteFailed says, and a block that gets through ends the run of failures. Under
    // the way-out order.
    void WriteOne(IPort& driver, const CMessage& message);
    // A recording begins or ends (a record given, the driver opened or closed): the failures told
    // of the one before are not this one's, and its own first failure is told again.
    void NewRecording();
    // SendEvent(1, this behaviour, iIntData, pData, none, event) to the device manager.
    void TellDeviceManager(ULONG event, int* iIntData, BYTE* pData);
    // Writes what was handed to the port and not yet written (its transmit queue, then what waits
    // in its subscription), in order: the last thing before the driver closes.
    void WritePending();
    // Waits up to kReceiveWaitMs, with the worker lock let go, until the receive queue has room.
    bool WaitForReceiveRoom();
    // Pauses or resumes a worker, unless UnInitialize is stopping the workers.
    void Steer(CWorkerThread& worker, bool resume);
    // Reception paused: a driver whose line can go is still watched for its loss (the receive
    // worker runs on and reads nothing), so that a line that goes between two uses is told at once.
    void PauseReception();
    // One step of that watch: a line gone ends the driver's data as a read that found it gone does.
    void WatchLine();
    // Waits on the driver's line, with the worker lock let go, for data (forData) or for its loss:
    // S_OK when it came. A driver whose waits the port can end is waited on for as long as its line
    // is quiet, until m_rxWake is set; another, kReceiveWaitMs at a time.
    HRESULT WaitOnLine(IPort& driver, bool forData);
    // UnInitialize or the destructor is stopping the workers.
    bool Stopping();
    // The line ended: the driver closed, the end marker queued behind the last chunk.
    void EndOfLine(IPort& driver);
    // Whether the transmit worker runs and will empty its queue.
    bool TransmitterRuns();
    // Wakes whoever waits for room in either queue.
    void RoomChanged();

    CDriverSlot<IPort> m_driver;
    mutable velmora::sync::CriticalSection m_rxLock;
    std::deque<velmora::store::MessagePtr> m_rxQueue;  // a null entry is the end marker
    std::vector<BYTE> m_readBuffer;  // where a driver that reads into its caller's memory reads (receive worker)
    mutable velmora::sync::CriticalSection m_txLock;
    std::deque<velmora::store::MessagePtr> m_txQueue;
    // Taken from the subscription, waiting for room in the transmit queue (behind m_txQueue).
    std::deque<velmora::store::MessagePtr> m_txTaken;
    // Keeps the way out in order: held from taking a message (out of the subscription or the
    // queue) until it is queued or written, so that a close writes everything taken before it.
    velmora::sync::CriticalSection m_txOrderLock;
    std::mutex m_roomLock;
    std::condition_variable m_roomChanged;  // a queue got room, or the workers are stopping
    std::shared_ptr<velmora::sync::Semaphore> m_semaphore;
    Handle32 m_hSemaphore = 0;
    velmora::sync::CriticalSection m_workerLock;  // every use of the workers but their Stop
    bool m_bStopping = false;                      // UnInitialize is stopping the workers
    bool m_bStarted = false;                       // "Start" made the workers
    CWorkerThread m_rxWorker;
    // Set when the receive worker is to look at its state again (paused, resumed, stopping): it
    // ends the worker's wait on a quiet line. The worker clears it once a wait has ended, before it
    // looks, so that a change made meanwhile is seen or ends the next wait.
    velmora::sync::PollWake m_rxWake;
    CWorkerThread m_txWorker;
    // Under m_txOrderLock: the last block of this recording did not reach its file (told once).
    bool m_bWriteFailing = false;
    std::atomic<bool> m_bReceiving{false};  // the receive worker reads (else it only watches the line)
};

}  // namespace velmora::link
