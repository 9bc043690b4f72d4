// The core every manager that runs tasks is built on: its registered components, the directory
// of the behaviours it created for its tasks, its task threads, and the bodies of
// IManagerBehavior (SetTask, GetBehaviors, LoadTasks, GetTasks) with the hooks through which a
// manager makes the steps its own.
//
// A manager class derives from CManagerCore beside its COM base and forwards its IManagerBehavior
// operations here; in Initialize it calls AttachAppManager, ReadRegisteredComponents and
// AddTaskThread; "Start" resumes the first task thread; UnInitialize calls Close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "managers/core/manager_names.h"
#include "managers/core/task_list.h"
#include "managers/core/task_thread.h"
#include "platform/com/com.h"
#include "platform/sync/sync.h"

class CMemoryManager;

// Array names in a publication or subscription list text are each ended by this character.
inline constexpr char16_t kArrayListSeparator = u'\t';
// The size of a publication array whose step gives none: kDefaultPublicationSize (records.h).

// A registered component: the values of its component element in order. Position 0 is the
// identifier that task steps name, 1 the ProgID it is created from; the schema file of its
// configuration record follows (CManagerCore::SchemaOf). A value the element lacks is empty.
struct SRegisteredComponent {
    std::vector<std::u16string> m_values;

    std::u16string_view Value(size_t position) const {
        return position < m_values.size() ? std::u16string_view(m_values[position]) : std::u16string_view();
    }
    std::u16string_view Id() const { return Value(0); }
    std::u16string_view ProgId() const { return Value(1); }
};

// The behaviours a manager created for its tasks, by unique instance name (exact comparison). The
// directory holds one reference on each.
class CBehaviorDirectory {
public:
    struct Entry {
        std::u16string m_strName;
        velmora::com::ComPtr<IBehavior> m_pBehavior;
    };

    // `base` itself when no behaviour has that name, else "base_1", "base_2", ... the first free.
    std::u16string UniqueName(std::u16string_view base) const;
    // False, adding nothing, when the name is taken.
    bool Add(std::u16string_view name, IBehavior* behavior);
    IBehavior* Find(std::u16string_view name) const;
    size_t GetCount() const;
    // Every entry in name order; the copy holds its own references.
    std::vector<Entry> GetSnapshot() const;
    // Empties the directory and hands its references over.
    std::vector<Entry> TakeAll();

private:
    mutable velmora::sync::CriticalSection m_lock;
    std::map<std::u16string, velmora::com::ComPtr<IBehavior>, std::less<>> m_entries;
};

class CManagerCore {
public:
    CManagerCore(std::u16string_view managerName, eCOMPONENT_TYPE managerId);
    virtual ~CManagerCore();
    CManagerCore(const CManagerCore&) = delete;
    CManagerCore& operator=(const CManagerCore&) = delete;

    // --- set-up and shutdown ---
    // Keeps the application manager (no reference: it outlives its managers) and, with
    // `withStore`, the message store it hands out.
    void AttachAppManager(IUnknown* appManager, bool withStore = true);
    // Reads the components registered for this manager from the set-up loader.
    HRESULT ReadRegisteredComponents();
    // A new task thread, created suspended, with its pause after each request; the first one is
    // the manager's task thread.
    CTaskThread* AddTaskThread(std::u16string_view name, uint32_t pauseMs, uint32_t flags = 0, uint8_t apartment = 0);
    CTaskThread* FirstThread() const { return m_taskThreads.empty() ? nullptr : m_taskThreads.front().get(); }
    // Stops every task thread, then lets go of every behaviour the tasks created.
    void Close();

    // --- IManagerBehavior ---
    HRESULT SetTask(LPWSTR pwszTask);
    HRESULT GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                         SBehavior** ppBehList);
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray);
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray);

    const std::u16string& ManagerName() const { return m_strManagerName; }
    const std::vector<SRegisteredComponent>& RegisteredComponents() const { return m_components; }
    void SetRegisteredComponents(std::vector<SRegisteredComponent> components) { m_components = std::move(components); }
    const SRegisteredComponent* FindComponent(std::u16string_view id) const;
    CBehaviorDirectory& Directory() { return m_directory; }
    IAppManager* AppManager() const { return m_pAppManager; }

protected:
    // The manager's own IBehavior: the behaviour of steps that name the manager itself and the
    // caller of "Configure".
    virtual IBehavior* SelfBehavior() = 0;
    // Makes the behaviour of a registered component (by default from its ProgID).
    virtual HRESULT CreateComponent(const SRegisteredComponent& component, velmora::com::ComPtr<IBehavior>* behavior);
    // Prepares a new behaviour of a step, given its unique instance name. The default order:
    // Initialize, ProgID and schema texts, subscriptions, publications, configuration. A failure
    // result stops the load.
    virtual HRESULT SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                                  std::u16string_view instanceName);
    // Undoes what the manager created for its earlier tasks, after the task thread has been reset
    // and before the directory is emptied (by default: every behaviour is uninitialised).
    virtual void UndoLoad();

    // The unique instance name of a new behaviour of a step named `stepName` (by default the name
    // itself, else "%s_%d" with the first free number).
    virtual std::u16string InstanceName(std::u16string_view stepName);
    // Writes what a task step returns for saving from the entry's behaviour: its name and
    // component identifier, the entry's method and parameters, the behaviour's message arrays and
    // its configuration as named values (through `parser`, created on first use). E_FAIL when a
    // block cannot be allocated or the schema parser cannot be created.
    HRESULT DescribeStep(CBehaviorEntry& entry, S_METHOD& step, velmora::com::ComPtr<ISchemaParser>& parser);

    // GetTasks: whether an entry of a task list is one of the task's own steps (a manager may add
    // entries of its own wiring that the project does not hold), and the parameter texts a
    // returned step carries (by default the entry's own).
    virtual bool IsReturnedStep(const CBehaviorEntry& entry) const;
    virtual void SetStepParameters(CBehaviorEntry& entry, S_METHOD& step);

    // A step that names a manager ("DeviceManager", "UIManager", ...) becomes an entry with that
    // manager and the step's non-empty parameter texts. False, adding nothing, for any other name
    // and for a manager the program did not create. The step's method is checked as CheckStepMethod
    // does.
    bool AddManagerStep(CTaskList& list, const S_METHOD& step);
    // Tells the names of the project (`records`, every manager's tasks) that wire this manager's
    // steps to others and name nothing there is (wiring_check.h): a task a step posts, an array a
    // step reads or publishes, an array's kind and size; the first manager there is also tells the
    // tasks given to no manager. LoadTasks tells them once the tasks are loaded.
    void TellWiringFaults(std::span<const S_TASK> records) const;
    // Tells a step whose identifier names neither a component this manager can make nor a manager
    // there is: its task runs without it. Nothing while the manager has not read its registered
    // components (KnowsItsComponents).
    void TellUnknownComponent(std::u16string_view task, const S_METHOD& step) const;
    // Whether the manager has read the components registered for it (the user-interface manager
    // reads them when it is set up).
    virtual bool KnowsItsComponents() const { return true; }
    // Whether a task of that name may be posted to the first task thread: one the thread's map
    // holds, or an empty name. A name the map does not hold is refused (its post would run nothing):
    // the manager's SetTask answers E_INVALIDARG.
    bool HoldsTask(std::u16string_view task) const;
    // Asks the behaviour of a loaded step whether it holds the step's method: a name it does not
    // hold is reported now, when the project loads (once, as its Execute would), not first when the
    // chain runs. A behaviour that keeps no method table is not asked.
    static void CheckStepMethod(IBehavior* behavior, std::u16string_view method);

    // LoadTasks once the records are copied out and the task thread is there: takes the tasks
    // addressed to this manager.
    virtual HRESULT LoadTaskRecords(CTaskThread& thread, std::span<const S_TASK> records);

    // Steps of SetUpBehavior, for managers with their own order.
    void TellSubscriptions(IBehavior* behavior, const S_METHOD& step);
    void CreatePublications(IBehavior* behavior, const S_METHOD& step);
    // Converts the step's configuration values into the component's record and sends it
    // "Configure". E_FAIL only when the schema parser cannot be created.
    HRESULT Configure(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step);

    // What a load could not turn into behaviours is kept as the project gave it, and GetTasks
    // returns it: a step whose component could not be created (at its place in its task: `index`
    // is its position among the task's steps), and a task the load refused or never reached.
    // Saving a project never drops or moves what the operator configured because one component
    // was missing.
    void KeepStep(std::u16string_view task, size_t index, const S_METHOD& step);
    void KeepTask(const S_TASK& task);
    // Keeps the steps of records[t] from `fromStep` on and every later task of this manager: what a
    // load that ends early did not reach.
    void KeepRest(std::span<const S_TASK> records, size_t t, uint16_t fromStep);
    // Forgets what an earlier load kept (every load begins with it).
    void ForgetKept() { m_kept.Clear(); }

    // Keeps the task type a task record gives (the user-interface manager keeps "General").
    bool m_bKeepTaskType = true;
    // A component that cannot be created is reported with this error id; with
    // m_bCreateFailureEndsLoad the load ends there with E_FAIL, else it goes on without the step.
    uint32_t m_createFailureError = velmora::framework::kErrCreateObject;
    bool m_bCreateFailureEndsLoad = false;
    // The position of the schema file among a registered component's values (the device manager's
    // components carry their kind before it).
    size_t m_schemaPosition = 2;
    std::u16string_view SchemaOf(const SRegisteredComponent& component) const { return component.Value(m_schemaPosition); }

private:
    HRESULT LoadTasksBody(int iCount, int iSize, VARIANT* pVarArray);
    HRESULT GetTasksBody(int* piCount, int* piSize, VARIANT* pVarArray);
    IBehavior* ManagerBehavior(std::u16string_view id);

    const std::u16string m_strManagerName;
    const eCOMPONENT_TYPE m_eManagerId;
    IUnknown* m_piAppManager = nullptr;
    IAppManager* m_pAppManager = nullptr;
    CMemoryManager* m_pMemoryManager = nullptr;
    std::vector<SRegisteredComponent> m_components;
    CBehaviorDirectory m_directory;
    std::vector<std::unique_ptr<CTaskThread>> m_taskThreads;
    std::u16string m_strTask;

    // Owned deep copies of what the last load kept (see KeepStep).
    struct KeptStep {
        std::u16string task;
        size_t index = 0;
        S_METHOD step{};
    };
    struct KeptRecords {
        std::vector<KeptStep> steps;
        std::vector<S_TASK> tasks;
        KeptRecords() = default;
        KeptRecords(const KeptRecords&) = delete;
        KeptRecords& operator=(const KeptRecords&) = delete;
        ~KeptRecords() { Clear(); }
        void Clear();
        bool Empty() const { return steps.empty() && tasks.empty(); }
    };
    KeptRecords m_kept;
};
