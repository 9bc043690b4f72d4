#include "managers/faults/error_manager.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "managers/core/behavior_methods.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/text/text.h"

using velmora::com::ComPtr;
using velmora::sync::CriticalSection;

namespace {
constexpr char16_t kManagerName[] = u"ErrorManager";
}

CErrorManager::CErrorManager() : CManagerCore(kManagerName, eErrorManager) {}

CErrorManager::~CErrorManager() {
    m_worker.Stop();
    Close();
    m_queue.Clear();
}

HRESULT CErrorManager::FinalConstruct() {
    CriticalSection::Guard guard(m_stateLock);
    if (!m_worker.Start(&ProcessCallback, this)) return E_FAIL;
    m_worker.Pause();
    // Loads the analyzer's module once, so that the first record does not wait for it.
    ComPtr<IErrorAnalyzer> analyzer;
    velmora::com::CreateInstance(kErrorAnalyzerProgId, &analyzer);
    return S_OK;
}

void CErrorManager::ProcessCallback(void* self) { static_cast<CErrorManager*>(self)->ProcessNextError(); }

HRESULT CErrorManager::SetError(BSTR bstrModuleName, ULONG dwPriority, ULONG dwType, ULONG dwClass, HRESULT hrWin,
                                ULONG dwAddress, BSTR bstrErrMsg) {
    ERROR_INFO info{};
    info.bstrModuleName = bstrModuleName;
    info.dwPriority = dwPriority;
    info.dwType = dwType;
    info.dwClass = dwClass;
    info.hrWin = hrWin;
    info.dwAddress = dwAddress;
    info.bstrMsg = bstrErrMsg;
    info.dtTimeOfError = velmora::clock::Default().LocalTime();
    auto record = std::unique_ptr<CErrorRecord>(new (std::nothrow) CErrorRecord(info));
    if (!record) {
        SysFreeString(bstrModuleName);
        SysFreeString(bstrErrMsg);
        return S_OK;
    }
    CriticalSection::Guard guard(m_stateLock);
    if (m_bClosed) return S_OK;  // shut down: the record goes with its texts
    m_queue.Push(std::move(record));
    m_worker.Resume();
    return S_OK;
}

void CErrorManager::ProcessNextError() {
    CriticalSection::Guard guard(m_stateLock);
    if (!m_pHandlerThread) {
        // Not started (or the tasks are being reloaded): the records wait for "Start", which wakes
        // the worker again.
        m_worker.Pause();
        return;
    }
    if (std::unique_ptr<CErrorRecord> record = m_queue.Pop()) {
        ComPtr<IErrorAnalyzer> analyzer;
        if (SUCCEEDED(velmora::com::CreateInstance(kErrorAnalyzerProgId, &analyzer)) && analyzer) {
            LPWSTR task = nullptr;
            analyzer->Analyze(record->Info(), &task);
            velmora::com::TaskMem<char16_t> name(task);
            const std::u16string_view handler = velmora::text::View(task);
            if (auto silent = m_silentHandlers.find(handler); silent != m_silentHandlers.end()) {
                const ERROR_INFO& info = record->Info();
                // A failure that repeats is shown once, then counted, as the log would have it.
                const std::optional<std::string> line = handler == kLogAuditTask
                                                            ? velmora::faultlog::AuditLine(info)
                                                            : m_terminalRepeats.Take(info);
                if (line) velmora::faultlog::LineToTerminal(silent->second, *line);
            } else if (!handler.empty()) {
                // The record travels with its task and goes when the task has run (or is dropped).
                m_pHandlerThread->Post(handler, nullptr, std::move(record));
            }
        }
        // Without an analyzer or a task name the record is dropped here.
    }
    // Reset first, then look again: a record queued in between sets the event anew.
    m_worker.Pause();
    if (!m_queue.IsEmpty()) m_worker.Resume();
}

std::optional<CMethodTable> CErrorManager::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"Start", MethodHandler<&CErrorManager::OnStart>},
        // The controls send it to every manager; the error manager has nothing to initialise.
        {u"Initialize Controls", NothingToDo},
    };
    return kMethods;
}

HRESULT CErrorManager::OnStart(const SMethodCall&) {
    CTaskThread* thread = FirstThread();
    if (!thread) return S_OK;
    thread->FirstResume();
    // From now on records go to their handler tasks.
    CriticalSection::Guard guard(m_stateLock);
    m_pHandlerThread = thread;
    if (!m_queue.IsEmpty()) m_worker.Resume();
    return S_OK;
}

HRESULT CErrorManager::Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) {
    char16_t name[] = u"ErrorManager", type[] = u"Manager";
    CBehaviorBase::Initialize(piAppManager, name, type, 0, nullptr);
    AttachAppManager(piAppManager);
    CTaskThread* thread = FirstThread();
    if (!thread) thread = AddTaskThread(kManagerName, 0);
    if (!thread) return E_FAIL;
    {
        CriticalSection::Guard guard(m_stateLock);
        m_bClosed = false;
        if (!m_worker.IsStarted() && m_worker.Start(&ProcessCallback, this)) m_worker.Pause();
    }
    return SUCCEEDED(ReadRegisteredComponents()) ? S_OK : E_FAIL;
}

HRESULT CErrorManager::UnInitialize() {
    {
        CriticalSection::Guard guard(m_stateLock);
        m_bClosed = true;
        m_pHandlerThread = nullptr;
        TellTerminalCounts();
    }
    m_worker.Stop();
    Close();
    m_queue.Clear();
    return S_OK;
}

HRESULT CErrorManager::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eErrorManager;
    return S_OK;
}

HRESULT CErrorManager::SetTask(LPWSTR pwszTask) {
    if (!HoldsTask(velmora::text::View(pwszTask))) return E_INVALIDARG;
    if (CTaskThread* thread = FirstThread()) thread->Post(velmora::text::View(pwszTask), nullptr);
    return S_OK;
}

HRESULT CErrorManager::GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                                    SBehavior** ppBehList) {
    return CManagerCore::GetBehaviors(pstrTaskName, pstrBehName, pstrBehType, piCount, ppBehList);
}

HRESULT CErrorManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    {
        // The handler tasks are replaced: records wait in the queue until the next "Start".
        CriticalSection::Guard guard(m_stateLock);
        m_pHandlerThread = nullptr;
    }
    // Records handed to a handler task that has not run yet come back to the queue, ahead of
    // those reported since: the load empties the thread's requests, and a report made just before
    // a project loads (a value of the configuration it refused) is still written once.
    if (CTaskThread* thread = FirstThread()) {
        try {
            std::vector<CTaskRequest> requests = thread->TakeWaiting();
            std::vector<std::unique_ptr<CErrorRecord>> waiting;
            waiting.reserve(requests.size());
            for (CTaskRequest& request : requests)
                if (auto* record = dynamic_cast<CErrorRecord*>(request.m_pPayload.get())) {
                    waiting.emplace_back(record);
                    request.m_pPayload.release();
                }
            m_queue.PutBack(std::move(waiting));
        } catch (const std::bad_alloc&) {
            // Memory refused: what still waits goes with the thread's requests, as before a load.
        }
    }
    const HRESULT loaded = CManagerCore::LoadTasks(iCount, iSize, pVarArray);
    CheckHandlerTasks();
    return loaded;
}

void CErrorManager::CheckHandlerTasks() {
    std::map<std::u16string, std::string, std::less<>> silent;
    const CTaskThread* thread = FirstThread();
    const CTaskMap* map = thread ? thread->TaskMap() : nullptr;
    for (const std::u16string_view handler : {kLogErrorTask, kLogAuditTask}) {
        const std::string log = handler == kLogAuditTask ? "audit log" : "error log";
        const auto list = map ? map->Find(handler) : nullptr;
        if (!list) {
            // As a task name nobody holds: the analyzer posts it for every record.
            const std::u16string told = velmora::text::Format(
                u"unknown task name \"%s\" sent to \"ErrorManager\" by the error analyzer (ErrorManager holds no "
                u"task of that name: the %s is not written)",
                handler, velmora::text::FromUtf8(log));
            ReportError(velmora::framework::ErrorReport(0, E_INVALIDARG, told).Type(velmora::framework::kTypeFile));
            silent.emplace(handler, velmora::text::Format8("the configuration holds no task \"%s\" of the "
                                                           "ErrorManager: the %s is not written",
                                                           velmora::text::ToUtf8(handler).c_str(), log.c_str()));
            continue;
        }
        // A step writes when its behaviour holds its method (one that keeps no table is taken at
        // its word).
        bool writes = false;
        for (size_t i = 0, n = list->GetCount(); i < n && !writes; ++i) {
            CBehaviorEntry* entry = list->GetEntry(i);
            IBehavior* behavior = entry ? entry->GetBehavior() : nullptr;
            if (!behavior) continue;
            ComPtr<IBehaviorMethods> methods;
            if (FAILED(behavior->QueryInterface(IBehaviorMethods::kIID, methods.PutVoid())) || !methods) {
                writes = true;
                continue;
            }
            std::u16string method = entry->GetMethod();
            writes = methods->HasMethod(method.data(), 0) == S_OK;
        }
        if (!writes)
            silent.emplace(handler, velmora::text::Format8("the task \"%s\" of the configuration names no method "
                                                           "that writes: the %s is not written",
                                                           velmora::text::ToUtf8(handler).c_str(), log.c_str()));
    }
    CriticalSection::Guard guard(m_stateLock);
    TellTerminalCounts();
    m_silentHandlers = std::move(silent);
}

void CErrorManager::TellTerminalCounts() {
    const std::vector<std::string> counts = m_terminalRepeats.Close();
    const auto silent = m_silentHandlers.find(kLogErrorTask);
    if (silent == m_silentHandlers.end()) return;
    for (const std::string& line : counts) velmora::faultlog::LineToTerminal(silent->second, line);
}

HRESULT CErrorManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    return CManagerCore::GetTasks(piCount, piSize, pVarArray);
}

HRESULT CErrorManager::SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                                     std::u16string_view instanceName) {
    std::u16string name(instanceName), type, id(component.Id()), schema(SchemaOf(component));
    behavior->Initialize(AppManager(), name.data(), type.data(), 0, nullptr);
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);
    return Configure(behavior, component, step);
}

std::u16string CErrorManager::InstanceName(std::u16string_view stepName) {
    std::u16string name(stepName);
    for (int n = 1; Directory().Find(name); ++n) name = velmora::text::Format(u"%s_%d", name, n);
    return name;
}
