#include "managers/scheduler/runtime_manager.h"

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "managers/core/locks.h"
#include "platform/text/text.h"

using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

namespace {
constexpr char16_t kManagerName[] = u"RuntimeManager";
}

CRuntimeManager::CRuntimeManager() : CManagerCore(kManagerName, eRuntimeManager) {}

CRuntimeManager::~CRuntimeManager() { Close(); }

std::optional<CMethodTable> CRuntimeManager::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"Start", MethodHandler<&CRuntimeManager::OnStart>},
        {u"Initialize Controls", MethodHandler<&CRuntimeManager::OnInitializeControls>},
        {kSetTaskMethod, MethodHandler<&CRuntimeManager::OnSetTask>},
    };
    return kMethods;
}

HRESULT CRuntimeManager::OnStart(const SMethodCall&) {
    if (CTaskThread* thread = FirstThread()) thread->FirstResume();
    return S_OK;
}

HRESULT CRuntimeManager::OnInitializeControls(const SMethodCall&) {
    InitializeControls();
    return S_OK;
}

HRESULT CRuntimeManager::OnSetTask(const SMethodCall& call) { return SetTask(reinterpret_cast<LPWSTR>(call.pData1)); }

void CRuntimeManager::InitializeControls() {
    IUnknown* document = nullptr;
    if (IAppManager* app = AppManager()) app->GetSetupXMLDoc(&document);  // borrowed
    char16_t method[] = u"Initialize Control";
    for (auto& entry : Directory().GetSnapshot()) {
        // One call at a time with the chain steps of this deliverable: a behaviour never reads its
        // settings while its own step runs. A step may be waiting for the GUI thread: a call from
        // there waits for the lock while the GUI thread serves its events.
        WithEngineLock([&] {
            entry.m_pBehavior->Execute(method, nullptr, nullptr, reinterpret_cast<BYTE*>(document), nullptr, nullptr, 0,
                                       0);
        });
    }
}

HRESULT CRuntimeManager::Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) {
    char16_t name[] = u"RuntimeManager", type[] = u"Manager";
    CBehaviorBase::Initialize(piAppManager, name, type, 0, nullptr);
    AttachAppManager(piAppManager);
    if (!FirstThread()) AddTaskThread(kManagerName, 0);
    return SUCCEEDED(ReadRegisteredComponents()) ? S_OK : E_FAIL;
}

HRESULT CRuntimeManager::UnInitialize() {
    Close();
    return S_OK;
}

HRESULT CRuntimeManager::SendEvent(int, IUnknown**, int* iIntData, BYTE*, SData*, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&]() -> HRESULT {
        CTaskThread* thread = FirstThread();
        if (!thread) return S_OK;
        if (ulFlags == eREQUEUE_TASK) {
            const uint32_t value = iIntData ? static_cast<uint32_t>(*iIntData) : 0;
            // The 32-bit value itself is the caller the first step receives.
            thread->Post(CurrentTask(), reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(value)));
        } else if (ulFlags == eFLUSH_TASKS) {
            thread->Flush();
        } else if (ulFlags == eEND_OF_DATA) {
            velmora::com::ComPtr<CRuntimeManager> self(this);
            if (!thread->PostAction([self] { self->TellEndOfData(); })) TellEndOfData();
        }
        return S_OK;
    });
}

HRESULT CRuntimeManager::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eRuntimeManager;
    return S_OK;
}

HRESULT CRuntimeManager::GetModule(ULONG* phModule) {
    if (phModule) *phModule = velmora::com::ThisModuleHandle();
    return S_OK;
}

std::u16string CRuntimeManager::CurrentTask() const {
    CriticalSection::Guard guard(m_taskLock);
    return m_strCurrentTask;
}

HRESULT CRuntimeManager::SetTask(LPWSTR pwszTask) {
    CTaskThread* thread = FirstThread();
    if (!thread) return E_FAIL;
    std::u16string task;
    {
        CriticalSection::Guard guard(m_taskLock);
        task = pwszTask ? std::u16string(velmora::text::View(pwszTask)) : m_strCurrentTask;
        // A task the manager does not hold would run nothing (told when the project loaded); it
        // does not become the current task either.
        if (!HoldsTask(task)) return E_INVALIDARG;
        m_strCurrentTask = task;
    }
    // The hand-off waits, outside the lock, while a request it joins has not been taken.
    thread->PostPaced(task);
    return S_OK;
}

void CRuntimeManager::TellEndOfData() {
    IUnknown* ui = nullptr;  // lent by the application manager
    if (IAppManager* app = AppManager()) app->GetManager(eUIManager, &ui);
    if (!ui) return;
    IUnknown* self = static_cast<IBehavior*>(this);
    static_cast<IBehavior*>(ui)->SendEvent(1, &self, nullptr, nullptr, nullptr, eEND_OF_DATA);
}

HRESULT CRuntimeManager::GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                                      SBehavior** ppBehList) {
    return CManagerCore::GetBehaviors(pstrTaskName, pstrBehName, pstrBehType, piCount, ppBehList);
}

HRESULT CRuntimeManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    return CManagerCore::LoadTasks(iCount, iSize, pVarArray);
}

HRESULT CRuntimeManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    return CManagerCore::GetTasks(piCount, piSize, pVarArray);
}

HRESULT CRuntimeManager::SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component,
                                       const S_METHOD& step, std::u16string_view instanceName) {
    std::u16string name(instanceName), type, id(component.Id()), schema(SchemaOf(component));
    behavior->Initialize(AppManager(), name.data(), type.data(), 0, nullptr);
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);
    const HRESULT configured = Configure(behavior, component, step);
    if (FAILED(configured)) return configured;
    TellSubscriptions(behavior, step);
    CreatePublications(behavior, step);
    return S_OK;
}
