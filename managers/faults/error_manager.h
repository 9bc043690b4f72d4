// The error manager: every component hands it error records with IErrorManager::SetError. It keeps
// them in a priority queue and, on a processing thread of its own, takes them one at a time, asks
// the error analyzer which handler task deals with each and posts that task, carrying the record,
// on its task thread "ErrorManager". The handler tasks ("LogError", "LogAudit") are project tasks
// loaded like any manager's.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "managers/core/worker_thread.h"
#include "managers/faultlog/repeated_failures.h"
#include "managers/faults/error_queue.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

class CErrorManager final : public velmora::com::Object<CBehaviorBase, IErrorManager, IManagerBehavior>,
                            public CManagerCore {
public:
    CErrorManager();
    ~CErrorManager() override;

    // Starts the processing thread (paused until a record comes).
    HRESULT FinalConstruct() override;

    // --- IErrorManager ---
    // Queues one record stamped with the local time; takes both texts over. Always S_OK. After
    // UnInitialize records are dropped at once.
    HRESULT SetError(BSTR bstrModuleName, ULONG dwPriority, ULONG dwType, ULONG dwClass, HRESULT hrWin,
                     ULONG dwAddress, BSTR bstrErrMsg) override;

    // --- IBehavior ---
    // Execute (the base's, through Methods): "Start" lets the task thread run and records go to
    // their handler tasks. A name the manager does not hold is reported once and fails.
    // Name "ErrorManager", type "Manager", the task thread (suspended), the registered components.
    // Records wait in the queue until "Start": none is handed to a task that a load replaces.
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    // Stops the processing thread and the task thread, releases the handler behaviours and drops
    // every record not yet handled.
    HRESULT UnInitialize() override;
    HRESULT GetID(int* iIdentifier) override;

    // --- IManagerBehavior ---
    HRESULT SetTask(LPWSTR pwszTask) override;
    HRESULT GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                         SBehavior** ppBehList) override;
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override;
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override;

    // One pass of the processing thread: the record on top goes to its handler task. A record whose
    // handler task the project does not hold, or holds with no step that writes (every step names a
    // method its behaviour does not hold), goes to the terminal in its log's line form instead: the
    // error that says why the log is not written must not be lost with it.
    void ProcessNextError();
    // Records waiting in the priority queue.
    size_t QueuedRecords() const { return m_queue.Size(); }

protected:
    std::optional<CMethodTable> Methods() const override;
    IBehavior* SelfBehavior() override { return this; }
    // Initialize, the ProgID and schema texts and the configuration; the handlers get no message
    // arrays.
    HRESULT SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                          std::u16string_view instanceName) override;
    // A taken name N becomes N_1, then N_1_2, and so on.
    std::u16string InstanceName(std::u16string_view stepName) override;

private:
    HRESULT OnStart(const SMethodCall& call);
    static void ProcessCallback(void* self);
    // After a load: which handler tasks write their records, and for those that cannot, why (a
    // project without the task is reported here, as a task name nobody holds).
    void CheckHandlerTasks();
    // The counts of the failures shown on the terminal and repeated since (under the state lock).
    void TellTerminalCounts();

    CErrorQueue m_queue;
    CWorkerThread m_worker;
    // Guards what SetError and the processing thread share with the main thread's calls: the
    // thread that takes handler tasks (null until "Start" and while tasks load), the closed state
    // and the worker's start and stop.
    mutable velmora::sync::CriticalSection m_stateLock;
    CTaskThread* m_pHandlerThread = nullptr;
    bool m_bClosed = false;
    // The handler tasks that cannot write their records, each with why (told on the terminal).
    std::map<std::u16string, std::string, std::less<>> m_silentHandlers;
    // The repeats of the failures that go to the terminal in the error log's place.
    velmora::faultlog::RepeatedFailures m_terminalRepeats;
};
