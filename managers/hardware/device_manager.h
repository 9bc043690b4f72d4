// The device manager: owns the port, device and instrument behaviours of the instrument link,
// wires them into the project's device tasks, runs those tasks on its task thread, and starts the
// task a port heads each time that port's semaphore is released (its worker waits on all of them
// at once, with its own stop event, and posts the task as soon as a semaphore is released: what
// paces the data is the port's bounded queue, which the task empties one chunk a run).
//
// A task posted by name from a chain (SetTask: the draining of the recording queue, the commands
// to the instrument) waits at most once in the queue; a port's task is posted once for every
// chunk. A port's end of data (event 18) comes in the port's own chain run, after the chunks
// before it, and goes on to the runtime manager, which passes it on after the processing of those
// chunks.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "managers/hardware/device_manager_interfaces.h"
#include "platform/com/module.h"
#include "platform/handles/handle_table.h"
#include "platform/sync/sync.h"

namespace velmora::hardware {

// The most port semaphores the task thread waits for beside its queue.
inline constexpr size_t kMaximumBindings = kMaximumTaskSources;

// A registered driver component: the identifier steps name, the ProgID of the driver the behaviour
// creates, its kind ("PORT", "DEVICE", "INSTRUMENT") and the schema of its configuration record.
struct CDriverComponent {
    std::u16string m_strName;
    std::u16string m_strDriverProgId;
    std::u16string m_strType;
    std::u16string m_strSchema;
};

// A port's semaphore and the task it starts.
struct CSemaphoreBinding {
    Handle32 m_hSemaphore = 0;
    std::shared_ptr<velmora::sync::Semaphore> m_pSemaphore;  // kept alive for a wait that runs
    std::u16string m_strTask;
};

class CDeviceManager : public com::Object<CBehaviorBase, IDeviceManager, IManagerBehavior>, public CManagerCore {
public:
    CDeviceManager();
    ~CDeviceManager() override;

    // IBehavior
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetModule(ULONG* phModule) override;

    // IManagerBehavior
    HRESULT SetTask(LPWSTR pwszTask) override;
    HRESULT GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                         SBehavior** ppBehList) override;
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override;
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override;

    // IDeviceManager
    HRESULT GetNmbOfDrivers(E_DRIVER eDriver, int* piCount) override;
    HRESULT GetDriver(int iIndex, E_DRIVER eDriver, S_DRIVER* pDriver) override;
    HRESULT GetNmbOfInstruments(int* piCount) override;
    HRESULT GetInstrument(int iIndex, S_INSTRUMENT* pInstrument) override;
    HRESULT AddInstrument(S_INSTRUMENT* pInstrument) override;
    HRESULT AddDriver(E_DRIVER eDriver, S_DRIVER* pDriver) override;
    HRESULT DeleteInstrument(S_INSTRUMENT* pInstrument) override;
    HRESULT DeleteDriver(E_DRIVER eDriver, S_DRIVER* pDriver) override;
    HRESULT LoadConfiguration(LPWSTR szFileName) override;
    HRESULT SaveConfiguration(LPWSTR szFileName) override;
    HRESULT GetInstruments(int* piCount, S_INSTRUMENT** ppInstrument) override;

    size_t BindingCount() const { return m_bindings.size(); }

protected:
    std::optional<CMethodTable> Methods() const override;
    IBehavior* SelfBehavior() override { return this; }
    void UndoLoad() override {}
    HRESULT LoadTaskRecords(CTaskThread& thread, std::span<const S_TASK> records) override;
    bool IsReturnedStep(const CBehaviorEntry& entry) const override;
    void SetStepParameters(CBehaviorEntry& entry, S_METHOD& step) override;

private:
    struct CInstrumentRecord {
        S_INSTRUMENT m_record{};
        std::unique_ptr<S_DRIVER> m_pInstrumentCell;
        std::u16string m_strPortName;    // the step's names, given back when a name did not resolve
        std::u16string m_strDeviceName;
    };
    using CDriverMap = std::map<std::u16string, std::unique_ptr<S_DRIVER>, std::less<>>;

    // Execute's methods; each answers S_OK, but "SetTask" E_INVALIDARG for a task the manager
    // does not hold.
    HRESULT OnStart(const SMethodCall& call);
    HRESULT OnSetTask(const SMethodCall& call);
    HRESULT OnInitializeControls(const SMethodCall& call);

    HRESULT LoadDriverComponents();
    void LoadStep(const S_TASK& task, const S_METHOD& step, size_t index, CTaskList& list);
    // Once every task is loaded: each instrument finds the port and the device it names, whatever
    // the order of the tasks, and its port's transmission follows its step; a name that finds
    // none, or an empty one, is told.
    void WireInstruments();
    HRESULT CreateDriver(const S_METHOD& step, const CDriverComponent& component, com::ComPtr<IBehavior>* made);
    HRESULT SendConfiguration(IBehavior* behavior, const S_METHOD& step, const CDriverComponent& component);
    // Resumes the task thread, starts the ports and lets the thread wait for their semaphores.
    void StartDevices();
    // The task thread waits for no port any more (before the ports and their tasks go).
    void EndPortWaits();
    void CloseDrivers();
    void ClearDrivers();
    void InitializeControls();
    // Whether a port's semaphore starts the task (then every post of it stands for one chunk).
    bool IsPortTask(std::u16string_view task) const;
    // Event 18 to the runtime manager (to the user-interface manager when there is none).
    void PassEndOfDataOn();
    // Event 27 (a queue that takes no more) to every port that reads that queue.
    void TellQueueReaders(const std::u16string& queue);
    // The behaviours of a map, in name order, each with its own reference (walked without the lock).
    std::vector<com::ComPtr<IBehavior>> Snapshot(const CDriverMap& map) const;

    std::vector<CDriverComponent> m_driverComponents;
    mutable velmora::sync::CriticalSection m_mapLock;  // the maps, the owned list and the wired entries
    CDriverMap m_ports;
    CDriverMap m_devices;
    std::map<std::u16string, std::unique_ptr<CInstrumentRecord>, std::less<>> m_instruments;
    std::vector<com::ComPtr<IBehavior>> m_owned;           // every behaviour the load created
    std::set<const CBehaviorEntry*> m_wiredEntries;        // entries of the manager's own wiring
    // The instruments' steps of the load under way, each in its task's list (the task thread's map
    // holds the lists), wired when the load ends.
    struct CUnwiredInstrument {
        CTaskList* list;
        size_t index;
        IBehavior* instrument;
        std::u16string name;
    };
    std::vector<CUnwiredInstrument> m_unwired;
    // Changed only while the task thread waits for no port (EndPortWaits) and holds no tasks.
    std::vector<CSemaphoreBinding> m_bindings;
};

}  // namespace velmora::hardware
