/*
 * Turns the tasks of a project into behaviours that a task thread can run, and turns them back
 * into records when they are asked for. LoadTasks stops the running chain, uninitializes the old
 * behaviours, then creates, names and sets up one behaviour for each step that names a registered
 * component. The directory holds the references to those behaviours, while the thread's task lists
 * hold the order of the steps. What cannot run is put in m_kept, so that GetTasks can merge it
 * with the running steps. The registered components must be read before the load, and a task
 * thread must exist.
 */
#include "managers/core/manager_core.h"

#include <array>
#include <cstring>
#include <utility>

#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/schema_parser.h"
#include "framework/store/memory_manager.h"
#include "managers/core/behavior_methods.h"
#include "managers/core/wiring_check.h"
#include "platform/text/text.h"

using velmora::com::BStr;
using velmora::com::ComPtr;
using velmora::com::Variant;
using velmora::sync::CriticalSection;
using velmora::text::View;
namespace fw = velmora::framework;

namespace {

// A BSTR copy of a task-allocated text, which is freed (null stays null).
BSTR TakeAsBstr(LPWSTR text) {
    BSTR copy = text ? SysAllocString(text) : nullptr;
    CoTaskMemFree(text);
    return copy;
}

BSTR CopyBstr(std::u16string_view text) {
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// The names of a publication or subscription list text: each ended by a tab, the last one maybe
// by the end of the text.
std::vector<std::u16string> SplitArrayList(const char16_t* text) {
    // "A\tB" and "A\tB\t" both give A and B. Empty names are skipped, so "A\t\tB" gives the same
    // two.
    std::vector<std::u16string> names;
    std::u16string_view rest = View(text);
    while (!rest.empty()) {
        const size_t end = rest.find(kArrayListSeparator);
        const std::u16string_view name = rest.substr(0, end);
        if (!name.empty()) names.emplace_back(name);
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return names;
}

// Tells the behaviour one array name with SendEvent (subscription or publication k).
void SendArrayName(IBehavior* behavior, int index, BSTR name, ULONG code) {
    // SendEvent takes writable data, so the name travels as a local copy that lives until the call
    // returns. The length counts characters, not bytes, although the pointer is a BYTE*: "Axis" is
    // told as 4.
    std::u16string text(View(name));
    int length = static_cast<int>(text.size());
    behavior->SendEvent(index, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), nullptr, code);
}

// A task-allocated text's copy owned here.
class TaskText {
public:
    TaskText() = default;
    ~TaskText() { CoTaskMemFree(p_); }
    TaskText(const TaskText&) = delete;
    TaskText& operator=(const TaskText&) = delete;
    // Put does not free a text that is already held, so each object is filled once. Detach gives
    // the text away, and the destructor then frees null, which CoTaskMemFree accepts.
    LPWSTR* Put() { return &p_; }
    LPWSTR Get() const { return p_; }
    LPWSTR Detach() { return std::exchange(p_, nullptr); }

private:
    LPWSTR p_ = nullptr;
};

}  // namespace

// --- CBehaviorDirectory ---------------------------------------------------------------------

std::u16string CBehaviorDirectory::UniqueName(std::u16string_view base) const {
    // With "Port" free the answer is "Port"; with "Port" and "Port_1" taken it is "Port_2". The
    // name is not reserved: it counts as taken only after Add.
    CriticalSection::Guard guard(m_lock);
    std::u16string name = velmora::text::Format(u"%s", base);
    for (int n = 1; m_entries.find(name) != m_entries.end(); ++n) name = velmora::text::Format(u"%s_%d", base, n);
    return name;
}

bool CBehaviorDirectory::Add(std::u16string_view name, IBehavior* behavior) {
    CriticalSection::Guard guard(m_lock);
    // try_emplace leaves an existing entry alone, so a second behaviour of the same name is not
    // stored and the answer is false. The ComPtr holds the directory's own reference.
    return m_entries.try_emplace(std::u16string(name), ComPtr<IBehavior>(behavior)).second;
}

IBehavior* CBehaviorDirectory::Find(std::u16string_view name) const {
    CriticalSection::Guard guard(m_lock);
    auto it = m_entries.find(name);
    // The pointer carries no reference for the caller. It relies on the entry staying in the
    // directory, so it must not be used after TakeAll unless the caller holds a reference.
    return it == m_entries.end() ? nullptr : it->second.Get();
}

size_t CBehaviorDirectory::GetCount() const {
    CriticalSection::Guard guard(m_lock);
    return m_entries.size();
}

std::vector<CBehaviorDirectory::Entry> CBehaviorDirectory::GetSnapshot() const {
    CriticalSection::Guard guard(m_lock);
    std::vector<Entry> entries;
    // Each copied entry has its own reference, so a caller can walk the list without the lock even
    // if the directory is emptied meanwhile.
    for (const auto& [name, behavior] : m_entries) entries.push_back({name, behavior});
    return entries;
}

std::vector<CBehaviorDirectory::Entry> CBehaviorDirectory::TakeAll() {
    std::vector<Entry> entries;
    // The guard is declared after the vector and the references are moved out, not released. The
    // behaviours' last Release therefore happens in the caller, when it drops the result, and not
    // under this lock.
    CriticalSection::Guard guard(m_lock);
    for (auto& [name, behavior] : m_entries) entries.push_back({name, std::move(behavior)});
    m_entries.clear();
    return entries;
}

// --- CManagerCore: set-up and shutdown -------------------------------------------------------

CManagerCore::CManagerCore(std::u16string_view managerName, eCOMPONENT_TYPE managerId)
    : m_strManagerName(managerName), m_eManagerId(managerId) {}

CManagerCore::~CManagerCore() {
    // A manager closes itself in UnInitialize; this only catches what was left.
    for (auto& thread : m_taskThreads) thread->Stop();
    m_taskThreads.clear();
    // The derived part is already destroyed here, so only the base's own UndoLoad can run. A
    // manager whose undo step does more must have called Close before this point.
    CManagerCore::UndoLoad();
    m_directory.TakeAll();
}

void CManagerCore::AttachAppManager(IUnknown* appManager, bool withStore) {
    if (!appManager) return;
    // Kept even when the object does not answer IAppManager: SetUpBehavior hands this pointer to
    // every behaviour it initializes.
    m_piAppManager = appManager;
    ComPtr<IAppManager> app;
    if (SUCCEEDED(appManager->QueryInterface(IID_IAppManager, app.PutVoid())) && app) {
        // The application manager outlives its managers: no reference is kept.
        m_pAppManager = app.Get();
        // The store comes as a ULONG* but is the CMemoryManager object itself, hence the cast.
        // Without it m_pMemoryManager is not set here, and the code that publishes or describes
        // arrays skips the store.
        if (withStore) {
            ULONG* store = nullptr;
            if (SUCCEEDED(app->GetMemoryManager(&store))) m_pMemoryManager = reinterpret_cast<CMemoryManager*>(store);
        }
    }
}

HRESULT CManagerCore::ReadRegisteredComponents() {
    return fw::GuardedMethod(fw::kErrCreate, [&]() -> HRESULT {
        ComPtr<IApplication> loader;
        HRESULT hr = velmora::com::CreateInstance(kApplicationProgId, &loader);
        if (FAILED(hr)) {
            ReportError(fw::kErrCreateObject, hr);
            return hr;
        }
        loader->LoadTAVOSetupFile();
        int count = 0, size = 0;
        Variant array;
        hr = loader->GetRegisteredComponents(m_eManagerId, &count, &size, array.Get());
        // No registered components is not a failure: the call's own result goes back and
        // m_components stays as it was.
        if (FAILED(hr) || count <= 0) return hr;
        auto records = fw::RestoreRecords<S_COMPONENTS>(array.Get(), count, size);
        if (!records) {
            ReportError(fw::kErrRestoreArray, E_FAIL);
            return E_FAIL;
        }
        std::vector<SRegisteredComponent> components;
        for (const S_COMPONENTS& record : *records) {
            SRegisteredComponent component;
            for (uint16_t i = 0; i < record.m_usNumParameters; ++i)
                component.m_values.emplace_back(View(record.m_pParameter[i].m_bstrValue));
            components.push_back(std::move(component));
        }
        fw::FreeRecords(std::span<S_COMPONENTS>(*records));
        // Replaced as a whole at the very end, so a failure on the way leaves the former list in
        // use.
        m_components = std::move(components);
        return S_OK;
    });
}

CTaskThread* CManagerCore::AddTaskThread(std::u16string_view name, uint32_t pauseMs, uint32_t flags, uint8_t apartment) {
    auto thread = std::make_unique<CTaskThread>();
    // A thread that does not start is destroyed with the unique_ptr and never enters
    // m_taskThreads, so a null answer leaves nothing to undo.
    if (!thread->Start(name, flags, 0, apartment)) return nullptr;
    thread->SetPause(pauseMs);
    m_taskThreads.push_back(std::move(thread));
    // The vector holds unique_ptrs, so this pointer stays valid when more threads are added. It
    // ends with Close, which destroys the threads.
    return m_taskThreads.back().get();
}

void CManagerCore::Close() {
    // The order matters. The threads stop first, because a running chain uses the behaviours;
    // UndoLoad then finds the behaviours through the directory; TakeAll comes last and lets go of
    // the references.
    for (auto& thread : m_taskThreads) thread->Stop();
    m_taskThreads.clear();
    UndoLoad();
    m_directory.TakeAll();
}

const SRegisteredComponent* CManagerCore::FindComponent(std::u16string_view id) const {
    // The first component with the id wins. The pointer leads into m_components and must not be
    // kept across ReadRegisteredComponents, which replaces that vector.
    for (const auto& component : m_components)
        if (component.Id() == id) return &component;
    return nullptr;
}

IBehavior* CManagerCore::ManagerBehavior(std::u16string_view id) {
    const eCOMPONENT_TYPE managerId = ManagerIdFromName(id);
    if (managerId == eComponentUnknown) return nullptr;
    // The manager's own id is answered directly, so a step on the manager itself works without an
    // application manager.
    if (managerId == m_eManagerId) return SelfBehavior();
    if (!m_pAppManager) return nullptr;
    IUnknown* manager = nullptr;
    m_pAppManager->GetManager(managerId, &manager);
    // The application manager's table holds managers as IBehavior; no reference was added.
    return static_cast<IBehavior*>(manager);
}

// --- the default steps of loading -----------------------------------------------------------

HRESULT CManagerCore::CreateComponent(const SRegisteredComponent& component, ComPtr<IBehavior>* behavior) {
    // The default way to make a step's behaviour: the component's ProgID decides the class,
    // whereas its Id is only what a step names.
    return velmora::com::CreateInstance(component.ProgId(), behavior);
}

HRESULT CManagerCore::SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                                    std::u16string_view instanceName) {
    // Initialize and SetMember take writable texts, so each one gets a local copy. The type is
    // passed empty.
    std::u16string name(instanceName), type, id(component.Id()), schema(SchemaOf(component));
    behavior->Initialize(m_piAppManager, name.data(), type.data(), 0, nullptr);
    // The ePROGID member receives the component's Id. DescribeStep reads this member back as the
    // step's id, so a task returned by GetTasks names the same component that FindComponent looks
    // up at the next load.
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);
    // The behaviour learns its array names before its Configure method runs. Only the result of
    // Configure decides whether the set-up succeeded.
    TellSubscriptions(behavior, step);
    CreatePublications(behavior, step);
    return Configure(behavior, component, step);
}

// Two steps both called "Axis" become "Axis" and "Axis_1". The unique name is also the one
// DescribeStep reads back from the behaviour.
std::u16string CManagerCore::InstanceName(std::u16string_view stepName) { return m_directory.UniqueName(stepName); }

void CManagerCore::UndoLoad() {
    // Works on a snapshot, so UnInitialize runs without the directory's lock. The entries remain
    // in the directory, and the caller empties it afterwards.
    for (auto& entry : m_directory.GetSnapshot()) entry.m_pBehavior->UnInitialize();
}

void CManagerCore::TellSubscriptions(IBehavior* behavior, const S_METHOD& step) {
    for (uint16_t k = 0; k < step.m_usNumSubscription; ++k)
        SendArrayName(behavior, k, step.m_pSubscription[k].m_bstrName, eSET_SUBSCRIPTION);
}

void CManagerCore::CreatePublications(IBehavior* behavior, const S_METHOD& step) {
    for (uint16_t k = 0; k < step.m_usNumPublication; ++k) {
        const S_MEMORYTYPE& publication = step.m_pPublication[k];
        // The array is created in the store before the behaviour hears its name, so a behaviour
        // may look it up as soon as it is told. Without a store the name alone is sent.
        if (m_pMemoryManager)
            m_pMemoryManager->CreateMessageArray(publication.m_bstrType, publication.m_bstrName,
                                                 PublicationSize(publication));
        SendArrayName(behavior, k, publication.m_bstrName, eSET_PUBLICATION);
    }
}

HRESULT CManagerCore::Configure(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step) {
    // Without a schema or without values there is nothing to build, and the behaviour's Configure
    // method is not called at all.
    if (SchemaOf(component).empty() || step.m_usNumParameter == 0) return S_OK;
    ComPtr<ISchemaParser> parser;
    HRESULT hr = velmora::com::CreateInstance(kSchemaParserProgId, &parser);
    if (FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        // This failure makes SetUpBehavior fail and so ends the whole load. The later failures in
        // this method are reported but answered S_OK, so the step is still added, just without its
        // configuration.
        return E_FAIL;
    }
    std::u16string schema(SchemaOf(component));
    hr = parser->SetSchema(schema.data());
    if (FAILED(hr)) {
        ReportError(fw::kErrSchemaParser, hr);
        return S_OK;
    }
    for (uint16_t i = 0; i < step.m_usNumParameter; ++i) {
        std::u16string value(View(step.m_pConfiguration[i].m_bstrValue));
        // Values are matched by position, not by name: parameter 0 fills element 0 of the schema,
        // parameter 1 element 1. A value that is refused is reported and the others are still
        // filled in.
        hr = parser->FillSchemaWithIndex(i, value.data());
        if (FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    }
    ULONG size = 0;
    Variant data;
    hr = parser->GetData(&size, data.Get());
    // One byte more than the record, so the buffer is never empty and a zero follows the data. The
    // size given to Execute leaves this byte out: for a record of 12 bytes the buffer has 13 and
    // Execute is told 12.
    std::vector<BYTE> record(size + 1, 0);
    if (FAILED(hr) || !RestoreArray(data.Get(), record.data(), static_cast<LONG>(size))) {
        ReportError(fw::kErrRestoreArray, FAILED(hr) ? hr : E_FAIL);
        return S_OK;
    }
    LONG recordSize = static_cast<LONG>(size);
    char16_t method[] = u"Configure";
    behavior->Execute(method, SelfBehavior(), &recordSize, record.data(), nullptr, nullptr, 0, 0);
    return S_OK;
}

// --- IManagerBehavior ------------------------------------------------------------------------

HRESULT CManagerCore::SetTask(LPWSTR pwszTask) {
    // Null asks for the manager's current task. An empty name passes HoldsTask and is posted like
    // any other.
    const std::u16string_view task = pwszTask ? std::u16string_view(pwszTask) : std::u16string_view(m_strTask);
    if (!HoldsTask(task)) return E_INVALIDARG;
    if (CTaskThread* thread = FirstThread()) thread->Post(task, nullptr);
    return S_OK;
}

HRESULT CManagerCore::GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                                   SBehavior** ppBehList) {
    return fw::GuardedMethod(fw::kErrGetBehaviors, [&]() -> HRESULT {
        CTaskThread* thread = FirstThread();
        if (!thread || !thread->TaskMap()) return S_OK;
        if (!piCount || !ppBehList) return E_POINTER;
        *piCount = 0;
        // An empty filter lets every value through, but at least one must be given: with all three
        // empty no task is selected and the count stays 0. A task name narrows the search to that
        // task, in which name and type must both match.
        const std::u16string_view task = View(pstrTaskName), name = View(pstrBehName), type = View(pstrBehType);
        CTaskMap::Snapshot tasks;
        if (!task.empty()) {
            if (auto list = thread->TaskMap()->Find(task)) tasks.emplace_back(std::u16string(task), std::move(list));
        } else if (!name.empty() || !type.empty()) {
            tasks = thread->TaskMap()->GetSnapshot();
        }
        for (const auto& [taskName, list] : tasks) {
            const std::u16string taskType = list->GetTaskType();
            for (size_t i = 0, n = list->GetCount(); i < n; ++i) {
                CBehaviorEntry* entry = list->GetEntry(i);
                if (!entry) continue;
                TaskText entryName, entryType;
                entry->GetMember(entryName.Put(), eNAME);
                entry->GetMember(entryType.Put(), eTYPE);
                if (!name.empty() && name != View(entryName.Get())) continue;
                if (!type.empty() && type != View(entryType.Get())) continue;
                // The list grows by one record for each match, so *ppBehList must be null or a
                // task-allocated block on entry. The new block is handed to the caller at once,
                // because the old pointer is no longer valid after a successful realloc.
                auto* grown = static_cast<SBehavior*>(
                    CoTaskMemRealloc(*ppBehList, static_cast<size_t>(*piCount + 1) * sizeof(SBehavior)));
                if (!grown) return E_OUTOFMEMORY;
                *ppBehList = grown;
                // *piCount still counts the finished records: with 2 of them the block has room
                // for 3 and this is grown[2]. The count rises only when the record is complete.
                SBehavior& record = grown[*piCount];
                // CoTaskMemRealloc does not clear the added memory.
                std::memset(&record, 0, sizeof(record));
                record.m_pIBeh = entry->GetBehavior();
                velmora::text::CopyTo(record.m_szName, View(entryName.Get()));
                velmora::text::CopyTo(record.m_szType, View(entryType.Get()));
                velmora::text::CopyTo(record.m_szTask, taskName);
                velmora::text::CopyTo(record.m_szTaskType, taskType);
                ++*piCount;
            }
        }
        return S_OK;
    });
}

HRESULT CManagerCore::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    return fw::GuardedMethod(fw::kErrLoadTasks, [&] { return LoadTasksBody(iCount, iSize, pVarArray); });
}

HRESULT CManagerCore::LoadTasksBody(int iCount, int iSize, VARIANT* pVarArray) {
    auto records = fw::RestoreRecords<S_TASK>(pVarArray, iCount, iSize);
    if (!records) {
        ReportError(fw::kErrRestoreArray, E_FAIL);
        return E_FAIL;
    }
    CTaskThread* thread = FirstThread();
    if (!thread) return E_UNEXPECTED;
    const HRESULT loaded = LoadTaskRecords(*thread, *records);
    // Told after the load whatever its result, so wiring faults are heard even when the load was
    // refused or ended early.
    TellWiringFaults(*records);
    return loaded;
}

void CManagerCore::TellWiringFaults(std::span<const S_TASK> records) const {
    // The tasks given to no manager are told once: by the first manager there is.
    bool first = true;
    // Asks for the managers with a smaller id than this one and stops at the first that exists.
    // Manager 2 asks for 0 and 1; if 0 exists, it is not the first. Without an application manager
    // this one counts as the first.
    for (int id = 0; m_pAppManager && first && id < m_eManagerId; ++id) {
        IUnknown* manager = nullptr;
        m_pAppManager->GetManager(static_cast<eCOMPONENT_TYPE>(id), &manager);
        first = manager == nullptr;
    }
    for (const std::u16string& fault : FindWiringFaults(records, {m_strManagerName, first})) TellWiringFault(fault);
}

void CManagerCore::TellUnknownComponent(std::u16string_view task, const S_METHOD& step) const {
    if (KnowsItsComponents()) TellWiringFault(UnknownComponentFault(m_strManagerName, task, step));
}

HRESULT CManagerCore::LoadTaskRecords(CTaskThread& taskThread, std::span<const S_TASK> records) {
    // Three failures differ in what they leave behind. A chain that does not end gives E_FAIL with
    // the old tasks untouched. A step that ends the load gives E_FAIL with the earlier steps
    // loaded and the rest kept. A refused second task gives E_INVALIDARG, but the other tasks are
    // still loaded.
    CTaskThread* thread = &taskThread;
    // The running chain ends before anything it may use goes. A chain that does not end in time
    // keeps the old tasks as they are: the load is refused.
    if (!thread->Reset()) {
        ReportError(fw::kErrLoadTasks, E_ABORT, u"the running chain did not end in time: the tasks stay as they were");
        return E_FAIL;
    }
    // UndoLoad reaches the old behaviours through the directory, so it must run before TakeAll
    // empties it.
    UndoLoad();
    m_directory.TakeAll();
    ForgetKept();
    // Stores the step at which the load ends, the steps after it and the later tasks, then
    // supplies the E_FAIL to return. An early exit from the loop goes through here so that
    // GetTasks can still return what was not loaded.
    auto keepRest = [&](size_t t, uint16_t fromStep) {
        KeepRest(records, t, fromStep);
        return E_FAIL;
    };

    HRESULT result = S_OK;
    for (size_t t = 0; t < records.size(); ++t) {
        const S_TASK& task = records[t];
        // The array may name tasks of other managers, which are passed over here.
        if (View(task.m_bstrManager) != m_strManagerName) continue;
        auto list = thread->SetTaskList(View(task.m_bstrName));
        if (!list) {
            // A second task of a name this manager already holds: refused, never dropped unseen.
            ReportError(fw::kErrCreateTask, E_INVALIDARG,
                        velmora::text::Format(u"a second task \"%s\" of %s is refused: the first is kept",
                                              View(task.m_bstrName), ManagerName()));
            KeepTask(task);
            // The load goes on with the next task. A later step that ends the load still answers
            // E_FAIL instead.
            result = E_INVALIDARG;
            continue;
        }
        if (m_bKeepTaskType && task.m_bstrTaskType && *task.m_bstrTaskType) list->SetTaskType(View(task.m_bstrTaskType));

        for (uint16_t m = 0; m < task.m_usNumMethods; ++m) {
            const S_METHOD& step = task.m_pMethods[m];
            const std::u16string_view id = View(step.m_bstrId);
            if (id.empty()) return keepRest(t, m);
            // Registered components come first: an id that is both a component and a manager's
            // name creates the component.
            if (const SRegisteredComponent* component = FindComponent(id)) {
                ComPtr<IBehavior> behavior;
                HRESULT hr = CreateComponent(*component, &behavior);
                if (FAILED(hr) || !behavior) {
                    ReportError(m_createFailureError, FAILED(hr) ? hr : E_POINTER);
                    // The flag chooses between ending the load here and running the task without
                    // this step. Either way the step is kept.
                    if (m_bCreateFailureEndsLoad) return keepRest(t, m);
                    KeepStep(View(task.m_bstrName), m, step);
                    continue;
                }
                const std::u16string name = InstanceName(View(step.m_bstrName));
                // Entered before the set-up, so that UndoLoad also uninitializes a behaviour whose
                // set-up failed. Such a behaviour is in no task list, and its step is kept
                // instead, so GetTasks returns the step once.
                m_directory.Add(name, behavior.Get());
                if (FAILED(SetUpBehavior(behavior.Get(), *component, step, name))) return keepRest(t, m);
                list->AddEntry(behavior.Get(), View(step.m_bstrExecute));
                // Only tells about an unknown method; the step stays in the list whatever the
                // answer.
                CheckStepMethod(behavior.Get(), View(step.m_bstrExecute));
            } else if (!AddManagerStep(*list, step)) {
                // Neither a registered component nor a manager: the task runs without the step,
                // which stays in the project.
                TellUnknownComponent(View(task.m_bstrName), step);
                KeepStep(View(task.m_bstrName), m, step);
            }
        }
    }
    return result;
}

void CManagerCore::KeptRecords::Clear() {
    // The vectors hold plain records, whose texts and arrays must be freed explicitly before the
    // elements go.
    for (auto& kept : steps) fw::FreeRecord(kept.step);
    for (auto& task : tasks) fw::FreeRecord(task);
    steps.clear();
    tasks.clear();
}

void CManagerCore::KeepStep(std::u16string_view task, size_t index, const S_METHOD& step) {
    // The index is the step's place in the task as it was loaded, counting kept and running steps
    // alike; GetTasksBody relies on that to put it back. The copy belongs to m_kept until Clear.
    m_kept.steps.push_back({std::u16string(task), index, fw::CopyRecord(step)});
}

void CManagerCore::KeepTask(const S_TASK& task) { m_kept.tasks.push_back(fw::CopyRecord(task)); }

void CManagerCore::KeepRest(std::span<const S_TASK> records, size_t t, uint16_t fromStep) {
    const S_TASK& task = records[t];
    // If a task of five steps ends at step 2, steps 2, 3 and 4 are kept one by one under the
    // task's name, while 0 and 1 stay in its list. Later tasks of this manager are kept whole.
    for (uint16_t m = fromStep; m < task.m_usNumMethods; ++m) KeepStep(View(task.m_bstrName), m, task.m_pMethods[m]);
    for (size_t later = t + 1; later < records.size(); ++later)
        if (View(records[later].m_bstrManager) == m_strManagerName) KeepTask(records[later]);
}

bool CManagerCore::AddManagerStep(CTaskList& list, const S_METHOD& step) {
    IBehavior* manager = ManagerBehavior(View(step.m_bstrId));
    if (!manager) return false;
    // An empty parameter is passed as null, so the entry does not tell an empty text from a
    // missing one.
    auto nonEmpty = [](BSTR text) -> const char16_t* { return text && *text ? text : nullptr; };
    // A refused entry gives the same answer as an unknown manager, so the caller keeps the step in
    // both cases.
    if (!list.AddEntry(manager, View(step.m_bstrExecute), nonEmpty(step.m_bstrParam1), nonEmpty(step.m_bstrParam2)))
        return false;
    CheckStepMethod(manager, View(step.m_bstrExecute));
    return true;
}

bool CManagerCore::HoldsTask(std::u16string_view task) const {
    // An empty name always passes, and so does any name while there is no task map to check it
    // against.
    if (task.empty()) return true;
    const CTaskThread* thread = FirstThread();
    const CTaskMap* map = thread ? thread->TaskMap() : nullptr;
    return !map || map->Find(task) != nullptr;
}

void CManagerCore::CheckStepMethod(IBehavior* behavior, std::u16string_view method) {
    ComPtr<IBehaviorMethods> methods;
    // A behaviour without a method table does not answer this interface, so nothing is checked for
    // it.
    if (!behavior || FAILED(behavior->QueryInterface(IBehaviorMethods::kIID, methods.PutVoid())) || !methods) return;
    std::u16string name(method);
    methods->HasMethod(name.data(), kReportUnknownMethod);
}

bool CManagerCore::IsReturnedStep(const CBehaviorEntry&) const {
    // By default every step goes back to the project. GetTasksBody asks this for each existing
    // entry, and an entry answered with false is left out of the returned task.
    return true;
}

void CManagerCore::SetStepParameters(CBehaviorEntry& entry, S_METHOD& step) {
    // A missing parameter stays a null BSTR instead of becoming an empty one.
    step.m_bstrParam1 = entry.GetParam1() ? SysAllocString(entry.GetParam1()) : nullptr;
    step.m_bstrParam2 = entry.GetParam2() ? SysAllocString(entry.GetParam2()) : nullptr;
}

HRESULT CManagerCore::DescribeStep(CBehaviorEntry& entry, S_METHOD& step, ComPtr<ISchemaParser>& parser) {
    // On failure the step stays partly filled and the caller's record array frees it. For that
    // reason each count below is set only after its array was allocated. The parser is created by
    // the first step that needs it and shared by the later ones.
    TaskText name, id;
    entry.GetMember(name.Put(), eNAME);
    entry.GetMember(id.Put(), ePROGID);
    // Detach passes the text on to TakeAsBstr, which frees it, so the TaskText must no longer own
    // it.
    step.m_bstrName = TakeAsBstr(name.Detach());
    step.m_bstrId = TakeAsBstr(id.Detach());
    step.m_bstrExecute = CopyBstr(entry.GetMethod());
    SetStepParameters(entry, step);

    // Publications with their kind and size from the store; subscriptions by name only.
    int count = 0;
    TaskText publications, subscriptions;
    entry.GetPublicationList(&count, publications.Put());
    const auto pubNames = SplitArrayList(publications.Get());
    if (!pubNames.empty()) {
        step.m_pPublication = fw::AllocRecordArray<S_MEMORYTYPE>(pubNames.size());
        if (!step.m_pPublication) return E_FAIL;
        step.m_usNumPublication = static_cast<uint16_t>(pubNames.size());
        for (size_t k = 0; k < pubNames.size(); ++k) {
            S_MEMORYTYPE& array = step.m_pPublication[k];
            array.m_bstrName = CopyBstr(pubNames[k]);
            char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
            ULONG size = 0;
            // An array the store does not know goes back with its name alone.
            if (m_pMemoryManager && m_pMemoryManager->GetMaxSizeAndType(pubNames[k].c_str(), size, type)) {
                array.m_bstrType = SysAllocString(type);
                array.m_ulSize = size;
            }
        }
    }
    count = 0;
    entry.GetSubscriptionList(&count, subscriptions.Put());
    const auto subNames = SplitArrayList(subscriptions.Get());
    if (!subNames.empty()) {
        step.m_pSubscription = fw::AllocRecordArray<S_MEMORYTYPE>(subNames.size());
        if (!step.m_pSubscription) return E_FAIL;
        step.m_usNumSubscription = static_cast<uint16_t>(subNames.size());
        for (size_t k = 0; k < subNames.size(); ++k) step.m_pSubscription[k].m_bstrName = CopyBstr(subNames[k]);
    }

    // The configuration record as named values, through the schema parser.
    LONG size = 0;
    BYTE* data = nullptr;
    TaskText schema;
    entry.GetConfiguration(&size, &data, schema.Put());
    // Takes over the block before the checks below, so that it is freed on every return.
    velmora::com::TaskMem<BYTE> record(data);
    // A behaviour without a configuration record or a schema is complete at this point: its step
    // has no parameters.
    if (size <= 0 || !data || View(schema.Get()).empty()) return S_OK;
    if (!parser) {
        HRESULT hr = velmora::com::CreateInstance(kSchemaParserProgId, &parser);
        if (FAILED(hr)) {
            ReportError(fw::kErrCreateObject, hr);
            return E_FAIL;
        }
    }
    if (HRESULT hr = parser->SetSchema(schema.Get()); FAILED(hr)) {
        ReportError(fw::kErrSchemaParser, hr);
        // The fault is reported and the step goes back without parameters, so one bad schema does
        // not stop the other tasks from being returned.
        return S_OK;
    }
    parser->SetData(static_cast<ULONG>(size), data);
    ULONG elements = 0;
    parser->GetNumElements(&elements);
    if (elements == 0) return S_OK;
    step.m_pConfiguration = fw::AllocRecordArray<S_PARAMETER>(elements);
    if (!step.m_pConfiguration) return E_FAIL;
    step.m_usNumParameter = static_cast<uint16_t>(elements);
    for (ULONG e = 0; e < elements; ++e) {
        TaskText memberName, value;
        parser->GetNameFromIndex(e, memberName.Put());
        parser->GetDataFromIndex(e, value.Put());
        step.m_pConfiguration[e].m_bstrName = TakeAsBstr(memberName.Detach());
        step.m_pConfiguration[e].m_bstrValue = TakeAsBstr(value.Detach());
    }
    return S_OK;
}

HRESULT CManagerCore::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    return fw::GuardedMethod(fw::kErrGetTasks, [&] { return GetTasksBody(piCount, piSize, pVarArray); });
}

HRESULT CManagerCore::GetTasksBody(int* piCount, int* piSize, VARIANT* pVarArray) {
    CTaskThread* thread = FirstThread();
    const CTaskMap::Snapshot tasks = thread && thread->TaskMap() ? thread->TaskMap()->GetSnapshot() : CTaskMap::Snapshot{};
    // With nothing to return the three outputs are not touched, and null pointers are accepted.
    if (tasks.empty() && m_kept.Empty()) return S_OK;
    if (!piCount || !piSize || !pVarArray) return E_POINTER;

    // Owns the records until they travel; frees them deeply on every way out before that.
    struct Records {
        S_TASK* p = nullptr;
        size_t n = 0;
        ~Records() { fw::FreeRecordArray(p, n); }
    } out;
    // One block for both kinds: the running tasks take the first places and the kept whole tasks
    // follow. With 3 running and 2 kept, the kept ones are at 3 and 4.
    out.p = fw::AllocRecordArray<S_TASK>(tasks.size() + m_kept.tasks.size());
    if (!out.p) return E_FAIL;
    // Set only after the allocation succeeded, so the destructor never sees a count without a
    // block.
    out.n = tasks.size() + m_kept.tasks.size();

    ComPtr<ISchemaParser> parser;
    for (size_t t = 0; t < tasks.size(); ++t) {
        const auto& [taskName, list] = tasks[t];
        S_TASK& task = out.p[t];
        task.m_bstrName = CopyBstr(taskName);
        task.m_bstrManager = CopyBstr(m_strManagerName);
        task.m_bstrTaskType = CopyBstr(list->GetTaskType());
        std::vector<CBehaviorEntry*> entries;
        for (size_t i = 0, n = list->GetCount(); i < n; ++i) {
            CBehaviorEntry* entry = list->GetEntry(i);
            // A null entry is let through and later leaves an empty step in its place, so the
            // steps after it keep their positions.
            if (!entry || IsReturnedStep(*entry)) entries.push_back(entry);
        }
        // Kept steps go back to their places among the steps that run, in the order they were loaded.
        std::vector<const S_METHOD*> order(entries.size(), nullptr);
        // A null in order stands for a running entry. Loaded as A, X, B, Y with X (1) and Y (3)
        // kept, order starts with two nulls for A and B; X goes in at 1 and Y at 3, giving A, X,
        // B, Y again. This works because the kept steps were stored with rising indexes. The min
        // puts an index beyond the end at the end.
        for (const KeptStep& kept : m_kept.steps) {
            if (kept.task != taskName) continue;
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(kept.index, order.size())), &kept.step);
        }
        const size_t steps = order.size();
        // A task without steps still goes back with its name, manager and type.
        if (steps == 0) continue;
        task.m_pMethods = fw::AllocRecordArray<S_METHOD>(steps);
        if (!task.m_pMethods) return E_FAIL;
        task.m_usNumMethods = static_cast<uint16_t>(steps);

        // i counts the places in the returned task, while e moves only over the running entries,
        // so a kept step does not use one up.
        for (size_t i = 0, e = 0; i < steps; ++i) {
            S_METHOD& step = task.m_pMethods[i];
            if (order[i]) {
                // A copy, because the returned array takes its contents away while m_kept must
                // still have the step for the next GetTasks.
                step = fw::CopyRecord(*order[i]);
                continue;
            }
            CBehaviorEntry* entry = entries[e++];
            if (!entry) continue;
            if (HRESULT hr = DescribeStep(*entry, step, parser); FAILED(hr)) return hr;
        }
    }
    for (size_t k = 0; k < m_kept.tasks.size(); ++k) out.p[tasks.size() + k] = fw::CopyRecord(m_kept.tasks[k]);

    // Until this succeeds, out still owns everything, and a failure frees all records with their
    // contents.
    if (!fw::BuildRecords(std::span<const S_TASK>(out.p, out.n), pVarArray)) {
        ReportError(fw::kErrBuildArray, E_FAIL);
        return E_FAIL;
    }
    // What the records point to travels with the array; only the outer block stays here.
    CoTaskMemFree(std::exchange(out.p, nullptr));
    *piCount = static_cast<int>(out.n);
    *piSize = static_cast<int>(out.n * sizeof(S_TASK));
    return S_OK;
}
