// The runtime manager: runs the project's processing tasks (the chains that call the discharge
// behaviours and whatever else the user configuration gives "RuntimeManager") on one task thread
// "RuntimeManager" without a pause. It remembers the task that SetTask last posted, so that a
// behaviour can queue it again (event code 1), and hands the application manager's document to
// every behaviour it created ("Initialize Controls").
//
// Its chains take whatever is new in their arrays, so a task posted to it waits at most once in
// its queue, and a chain of another thread that hands work over (SetTask) goes on at once when no
// request waits, else only once the waiting request has been taken: the device manager's chains
// never get further ahead of the processing than the chain that runs and one waiting request, no
// message of their arrays is left behind unread, and a hand-off to a thread that keeps up (live
// data) never makes the device manager wait. The
// end of a replay (event 18) passes through in the queue's order, after the processing of the
// data before it, and goes on to the user-interface manager.
#pragma once

#include <optional>
#include <string>

#include "framework/include/behavior.h"
#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

// The runtime manager's own interface: no operations besides IUnknown's.
struct IRuntimeManager : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("CC35DDCE-1E45-4D05-BBC9-6B9B48385E34");

protected:
    ~IRuntimeManager() = default;
};

inline constexpr CLSID CLSID_RuntimeManager = velmora::com::Guid("F049DC17-9436-4180-A982-8E3B06BF26D4");
inline constexpr char16_t kRuntimeManagerProgId[] = u"TAVO_Scheduler.RuntimeManager.1";

class CRuntimeManager final : public velmora::com::Object<CBehaviorBase, IRuntimeManager, IManagerBehavior>,
                              public CManagerCore {
public:
    CRuntimeManager();
    ~CRuntimeManager() override;

    // --- IBehavior ---
    // Execute (the base's, through Methods): "Start", "Initialize Controls" and "SetTask", S_OK; a
    // name the manager does not hold is reported once and fails.
    // Name "RuntimeManager", type "Manager", the message store, the task thread (suspended until
    // "Start") and the registered components.
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    // Stops the task thread, then uninitialises and releases every behaviour the tasks created.
    HRESULT UnInitialize() override;
    // 1 (eREQUEUE_TASK): posts the current task again with *iIntData as the first step's caller;
    // 19 (eFLUSH_TASKS): drops the waiting requests; 18 (eEND_OF_DATA): a marker that tells the
    // user-interface manager in its turn.
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetModule(ULONG* phModule) override;

    // --- IManagerBehavior ---
    // Posts the task once, paced (null: the current task again) and makes it the current task.
    // E_FAIL without a task thread.
    HRESULT SetTask(LPWSTR pwszTask) override;
    HRESULT GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                         SBehavior** ppBehList) override;
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override;
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override;

protected:
    std::optional<CMethodTable> Methods() const override;
    IBehavior* SelfBehavior() override { return this; }
    // Initialize, the ProgID and schema texts, "Configure", then the subscription names and the
    // publication arrays with their names: a behaviour has its configuration before it learns
    // its message arrays.
    HRESULT SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                          std::u16string_view instanceName) override;

private:
    // Execute's methods.
    HRESULT OnStart(const SMethodCall& call);
    HRESULT OnInitializeControls(const SMethodCall& call);
    HRESULT OnSetTask(const SMethodCall& call);

    // "Initialize Control" with the application manager's document to every created behaviour.
    void InitializeControls();
    // Event 18 to the user-interface manager.
    void TellEndOfData();
    std::u16string CurrentTask() const;

    // The task SetTask last posted; written by SetTask from any thread, read by event code 1.
    mutable velmora::sync::CriticalSection m_taskLock;
    std::u16string m_strCurrentTask;
};
