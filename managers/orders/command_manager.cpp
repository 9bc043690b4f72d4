/*
 * Runs commands through one command behaviour and keeps a stack of undo records. LoadTasks creates
 * the behaviour from a task's first step, Do executes methods on it, and GetTasks turns it back
 * into a task. Add pushes a record with the caller's behaviour and data; Undo pops the newest and
 * sends the data back through Configure. Both then update the undo menu item through the
 * user-interface manager, once eSET_UNDO_MENU has given its window and identifier. Where both are
 * needed, the engine lock is taken before m_undoLock, which guards the stack and the menu item;
 * m_behaviorLock guards the behaviour and its name.
 */
#include "managers/orders/command_manager.h"

#include <algorithm>
#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "managers/core/locks.h"
#include "managers/core/task_list.h"
#include "platform/text/text.h"

using velmora::com::ComPtr;
using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

namespace {

// LoadTasks picks its tasks by this name and GetTasks writes it into the task it returns, so a
// saved command task is found again on the next load.
constexpr char16_t kManagerName[] = u"CommandManager";
constexpr ULONG kMenuEnabled = 0;
constexpr ULONG kMenuGrayed = 1;

// A wide text of at most `limit` characters from a caller's buffer, ending at its terminator.
std::u16string BoundedText(const BYTE* data, LONG* size, size_t limit) {
    // A missing buffer or a size of zero or less gives an empty text, so the cast to size_t below
    // never sees a negative number.
    if (!data || !size || *size <= 0) return {};
    const auto* text = reinterpret_cast<const char16_t*>(data);
    const size_t most = std::min(static_cast<size_t>(*size), limit);
    return std::u16string(text, velmora::text::LengthWithin(text, most));
}

// Carries a number in a pointer argument of Execute; the result is a value and must not be
// dereferenced.
BYTE* AsValue(ULONG value) { return reinterpret_cast<BYTE*>(static_cast<uintptr_t>(value)); }

}  // namespace

// --- CUndoStack -----------------------------------------------------------------------------

std::unique_ptr<CUndoRecord> CUndoStack::Pop() {
    if (m_records.empty()) return nullptr;
    auto record = std::move(m_records.back());
    m_records.pop_back();
    return record;
}

// Records go newest first, the order in which Undo would take them.
void CUndoStack::Clear() {
    while (!m_records.empty()) m_records.pop_back();
}

// --- CCommandManager ------------------------------------------------------------------------

CCommandManager::CCommandManager() : CManagerCore(kManagerName, eCommandManager) {}

CCommandManager::~CCommandManager() {
    ReleaseCommandBehavior();
    CriticalSection::Guard guard(m_undoLock);
    m_undoList.Clear();
}

std::optional<CMethodTable> CCommandManager::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"Do", MethodHandler<&CCommandManager::OnDo>},
        {u"Undo", MethodHandler<&CCommandManager::OnUndo>},
        {u"Add", MethodHandler<&CCommandManager::OnAdd>},
        // Sent to every manager (by the application manager at the end of a load, by the controls);
        // the command manager has no thread to start and nothing to initialise.
        {u"Start", NothingToDo},
        {u"Initialize Controls", NothingToDo},
    };
    return kMethods;
}

// Answers S_OK even when the command fails: Do reports the failure itself.
HRESULT CCommandManager::OnDo(const SMethodCall& call) {
    Do(call.lSize1, call.pData1, call.lSize2, call.pData2, call.hMainWindow);
    return S_OK;
}

HRESULT CCommandManager::OnUndo(const SMethodCall&) {
    Undo();
    return S_OK;
}

HRESULT CCommandManager::OnAdd(const SMethodCall& call) {
    Add(call.caller, call.lSize1, call.pData1, call.lSize2, call.pData2);
    return S_OK;
}

// The menu text is built here and stored with the record, so a caller's "Move" becomes "Undo Move"
// and can be shown again when later records are undone. A caller that is null or has no IBehavior
// still gets a record, but undoing it configures nothing.
void CCommandManager::Add(IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2) {
    const std::u16string text = velmora::text::Format(u"Undo %s", BoundedText(pData1, lSize1, SIZE_MAX));
    std::span<const BYTE> data;
    if (pData2 && lSize2 && *lSize2 > 0) data = {pData2, static_cast<size_t>(*lSize2)};
    ComPtr<IBehavior> behavior;
    if (piCaller) piCaller->QueryInterface(IID_IBehavior, behavior.PutVoid());

    WithEngineLock([&] {
        bool known;
        {
            CriticalSection::Guard guard(m_undoLock);
            m_undoList.Push(std::make_unique<CUndoRecord>(text, behavior.Get(), data));
            // Until the event has set both values there is no menu item to change: the record is
            // kept and the menu calls are left out.
            known = m_ulUndoWindow != 0 && m_ulUndoId != 0;
        }
        if (known) {
            ChangeMenuName(text);
            SetMenuState(kMenuEnabled);
        }
    });
}

// Takes the newest record off and shows the text of the one below it. With "Undo A" and then "Undo
// B" on the stack, the first call undoes B and shows "Undo A"; the second undoes A and leaves a
// grayed "Undo".
void CCommandManager::Undo() {
    WithEngineLock([&] {
        std::unique_ptr<CUndoRecord> record;
        std::u16string next;
        bool known, empty;
        {
            CriticalSection::Guard guard(m_undoLock);
            record = m_undoList.Pop();
            if (!record) return;
            empty = m_undoList.IsEmpty();
            // The text is copied while the lock is held, because the record that owns it may be
            // gone once Configure has run.
            if (!empty) next = m_undoList.Top()->m_strText;
            known = m_ulUndoWindow != 0 && m_ulUndoId != 0;
        }
        // The record is already off the stack and m_undoLock is free, so the behaviour's Configure
        // runs without that lock; its result does not bring the record back.
        if (record->m_pBehavior) {
            LONG size = static_cast<LONG>(record->m_dwSize);
            CBehaviorEntry entry(record->m_pBehavior.Get(), u"Configure");
            char16_t method[] = u"Configure";
            entry.Execute(method, nullptr, &size, record->m_data.data(), nullptr, nullptr, 0, 0);
        }
        if (!known) return;
        if (!empty) {
            ChangeMenuName(next);
        } else {
            ChangeMenuName(u"Undo");
            SetMenuState(kMenuGrayed);
        }
    });
}

// Uses its own reference to the behaviour, so m_behaviorLock is not held during the command and a
// load that replaces the behaviour cannot destroy the object under the call.
void CCommandManager::Do(LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2, ULONG hMainWindow) {
    ComPtr<IBehavior> behavior = CommandBehavior();
    if (!behavior) return;
    std::u16string method = BoundedText(pData1, lSize1, kCommandMethodSize - 1);
    LONG zero = 0;
    // Zeroed only after the method name has been read with it: the name travels as the method
    // argument, and the first data pair goes on as null with size 0.
    if (lSize1) *lSize1 = 0;
    const HRESULT hr = behavior->Execute(method.data(), nullptr, lSize1 ? lSize1 : &zero, nullptr, lSize2, pData2, 0,
                                         hMainWindow);
    if (FAILED(hr)) ReportError(fw::kErrExecuteCommand, hr);
}

// The item's identifier goes as the value of the first data pointer, with no size. The rest
// depends on the method: ChangeMenuName sends the text as second data and the window in the flags,
// while SetMenuState sends the window as second data and the state in the flags.
void CCommandManager::CallMenu(std::u16string_view method, LONG* lSize2, BYTE* pData2, ULONG ulFlags) {
    IUnknown* ui = nullptr;
    if (IAppManager* app = AppManager()) app->GetManager(eUIManager, &ui);  // borrowed
    if (!ui) return;
    ULONG id;
    {
        CriticalSection::Guard guard(m_undoLock);
        id = m_ulUndoId;
    }
    std::u16string name(method);
    CBehaviorEntry entry(static_cast<IBehavior*>(ui), name);
    entry.Execute(name.data(), nullptr, nullptr, AsValue(id), lSize2, pData2, 0, ulFlags);
}

ULONG CCommandManager::UndoWindow() const {
    CriticalSection::Guard guard(m_undoLock);
    return m_ulUndoWindow;
}

void CCommandManager::ChangeMenuName(const std::u16string& text) {
    std::u16string menuText = text;
    // The length counts characters without the terminator: 4 for "Undo".
    LONG length = static_cast<LONG>(menuText.size());
    CallMenu(u"ChangeMenuName", &length, reinterpret_cast<BYTE*>(menuText.data()), UndoWindow());
}

void CCommandManager::SetMenuState(ULONG state) { CallMenu(u"SetMenuState", nullptr, AsValue(UndoWindow()), state); }

HRESULT CCommandManager::Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) {
    char16_t name[] = u"CommandManager", type[] = u"Manager";
    CBehaviorBase::Initialize(piAppManager, name, type, 0, nullptr);
    AttachAppManager(piAppManager);
    return SUCCEEDED(ReadRegisteredComponents()) ? S_OK : E_FAIL;
}

HRESULT CCommandManager::UnInitialize() {
    ReleaseCommandBehavior();
    // The entries hold the behaviours they configure: they go before their owners are released.
    WithEngineLock([&] {
        CriticalSection::Guard guard(m_undoLock);
        m_undoList.Clear();
    });
    return S_OK;
}

// For the one event handled here, pData is the menu's window as a plain value and iIntCount the
// item's identifier, not a count. Other events are answered with S_OK and ignored.
HRESULT CCommandManager::SendEvent(int iIntCount, IUnknown**, int*, BYTE* pData, SData*, ULONG ulFlags) {
    if (ulFlags != eSET_UNDO_MENU) return S_OK;
    return fw::GuardedMethod(fw::kErrSendEvent, [&] {
        WithEngineLock([&] {
            {
                CriticalSection::Guard guard(m_undoLock);
                m_ulUndoWindow = static_cast<ULONG>(reinterpret_cast<uintptr_t>(pData));
                m_ulUndoId = static_cast<ULONG>(iIntCount);
            }
            ChangeMenuName(u"Undo");
            SetMenuState(kMenuGrayed);
        });
        return S_OK;
    });
}

HRESULT CCommandManager::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eCommandManager;
    return S_OK;
}

HRESULT CCommandManager::GetModule(ULONG* phModule) {
    if (phModule) *phModule = velmora::com::ThisModuleHandle();
    return S_OK;
}

ComPtr<IBehavior> CCommandManager::CommandBehavior() const {
    CriticalSection::Guard guard(m_behaviorLock);
    return m_pCommandBehavior;
}

std::u16string CCommandManager::CommandName() const {
    CriticalSection::Guard guard(m_behaviorLock);
    return m_strCommandName;
}

// The pointer is taken out under the lock and UnInitialize is called after it is freed, so the
// behaviour's own code never runs inside m_behaviorLock. A second call finds null and does
// nothing.
void CCommandManager::ReleaseCommandBehavior() {
    ComPtr<IBehavior> old;
    {
        CriticalSection::Guard guard(m_behaviorLock);
        old = std::move(m_pCommandBehavior);
        m_pCommandBehavior = nullptr;
    }
    if (old) old->UnInitialize();
}

HRESULT CCommandManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    return fw::GuardedMethod(fw::kErrLoadTasks, [&] { return LoadTasksBody(iCount, iSize, pVarArray); });
}

HRESULT CCommandManager::LoadTasksBody(int iCount, int iSize, VARIANT* pVarArray) {
    auto records = fw::RestoreRecords<S_TASK>(pVarArray, iCount, iSize);
    if (!records) {
        ReportError(fw::kErrRestoreArray, E_FAIL);
        return E_FAIL;
    }
    // Comes after the records are restored, so an unreadable array leaves the current behaviour in
    // place; a readable one drops it even when no task here replaces it.
    ReleaseCommandBehavior();
    TellWiringFaults(*records);
    for (const S_TASK& task : *records) {
        if (velmora::text::View(task.m_bstrManager) != kManagerName) continue;
        if (task.m_usNumMethods == 0 || !task.m_pMethods) continue;  // a task without a step
        const S_METHOD& step = task.m_pMethods[0];
        const std::u16string_view id = velmora::text::View(step.m_bstrId);
        // An empty identifier ends the whole load, whereas an unknown component or one that cannot
        // be created only skips its task.
        if (id.empty()) return E_FAIL;
        const SRegisteredComponent* component = FindComponent(id);
        if (!component) {
            TellUnknownComponent(velmora::text::View(task.m_bstrName), step);
            continue;
        }
        if (component->ProgId().empty()) continue;
        std::u16string progId(component->ProgId());
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
        if (FAILED(hr)) {
            ReportError(fw::kErrClsidNotFound, hr);
            continue;
        }
        ComPtr<IBehavior> behavior;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBehavior, behavior.PutVoid());
        if (FAILED(hr) || !behavior) {
            // A creation that succeeds without giving an object has no failure code of its own, so
            // E_POINTER is reported.
            ReportError(fw::kErrCreateObject, FAILED(hr) ? hr : E_POINTER);
            continue;
        }
        // A later command task of the same load replaces the earlier one's behaviour.
        ReleaseCommandBehavior();
        std::u16string name(id), type, schema(SchemaOf(*component));
        behavior->Initialize(AppManager(), name.data(), type.data(), 0, nullptr);
        behavior->SetMember(name.data(), ePROGID);
        behavior->SetMember(schema.data(), eSCHEMA);
        {
            CriticalSection::Guard guard(m_behaviorLock);
            m_pCommandBehavior = behavior;
            m_strCommandName = name;
        }
        // A failed Configure ends the load with the behaviour still installed; the next
        // ReleaseCommandBehavior takes it away.
        if (FAILED(Configure(behavior.Get(), *component, step))) {
            ReportError(fw::kErrLoadTasks, E_FAIL);
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CCommandManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    try {
        return GetTasksBody(piCount, piSize, pVarArray);
    } catch (const velmora::com::ComError& e) {
        // The failure's own code: a thread's last error may be left from anything before, and is
        // no failure code at all (a positive number reads as success).
        return FAILED(e.Result()) ? e.Result() : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CCommandManager::GetTasksBody(int* piCount, int* piSize, VARIANT* pVarArray) {
    ComPtr<IBehavior> behavior = CommandBehavior();
    // Without a command behaviour there is nothing to save: the call succeeds and leaves the
    // outputs as they were, before the pointers are even checked.
    if (!behavior) return S_OK;
    if (!piCount || !piSize || !pVarArray) return E_POINTER;

    S_TASK task{};
    // Frees the task's strings and step array on every way out, including an exception, until the
    // task is emptied below.
    struct Owner {
        S_TASK& task;
        ~Owner() { fw::FreeRecord(task); }
    } owner{task};
    task.m_bstrName = SysAllocString(kCommandTaskName);
    task.m_bstrManager = SysAllocString(kManagerName);
    task.m_pMethods = fw::AllocRecordArray<S_METHOD>(1);
    if (!task.m_bstrName || !task.m_bstrManager || !task.m_pMethods) return E_FAIL;
    // Set only once the array exists, so the cleanup never meets a count without its steps.
    task.m_usNumMethods = 1;

    CBehaviorEntry entry(behavior.Get(), u"");
    ComPtr<ISchemaParser> parser;
    if (HRESULT hr = DescribeStep(entry, task.m_pMethods[0], parser); FAILED(hr)) return hr;
    // The command behaviour is reached only through "Do": its step names no method.
    S_METHOD& step = task.m_pMethods[0];
    // The exchange leaves null in the field, so the freed string is not freed again with the
    // record.
    SysFreeString(std::exchange(step.m_bstrExecute, nullptr));
    // A behaviour that keeps no name of its own (the default behaviour) is saved under the name
    // it was given, so that a save does not lose the step's name.
    if (!step.m_bstrName || !*step.m_bstrName) {
        SysFreeString(step.m_bstrName);
        std::u16string name = CommandName();
        step.m_bstrName = SysAllocStringLen(name.data(), static_cast<uint32_t>(name.size()));
    }

    if (!fw::BuildRecords(std::span<const S_TASK>(&task, 1), pVarArray)) return E_FAIL;
    // Emptying the task leaves the owner nothing to free; otherwise it would free strings and
    // steps that the returned array still points to.
    task = {};  // what the record points to travels with the array
    *piCount = 1;
    *piSize = static_cast<int>(sizeof(S_TASK));
    return S_OK;
}
