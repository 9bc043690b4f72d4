/*
 * Builds port, device and instrument drivers from the project's task records, runs them on a task
 * thread and routes events between them and other managers. Initialize reads the registered
 * components; LoadTaskRecords then turns steps into drivers or manager steps, and WireInstruments
 * joins instruments to ports once the steps exist. "Start" resumes the thread, starts the ports
 * and lets the thread wait on their semaphores, so that arriving data starts the bound task. The
 * maps find drivers by name while m_owned keeps them alive, both under m_mapLock. Teardown ends
 * the waits, closes the drivers, stops the chain and only then releases the behaviours.
 */
#include "managers/hardware/device_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "framework/store/memory_manager.h"
#include "managers/core/locks.h"
#include "managers/core/wiring_check.h"
#include "platform/text/text.h"

namespace velmora::hardware {

using velmora::com::ComPtr;
using velmora::sync::CriticalSection;
using velmora::text::View;
namespace fw = velmora::framework;

namespace {

// LoadDriverComponents upper-cases a registered type before comparing it with these, so a
// component registered as "Port" matches too.
constexpr std::u16string_view kPortType = u"PORT";
constexpr std::u16string_view kDeviceType = u"DEVICE";
constexpr std::u16string_view kInstrumentType = u"INSTRUMENT";
// A step's behaviour is one of these three, chosen by the component's type. The component's own
// ProgID is not created here; it is handed to the generic behaviour in the eCREATE_DRIVER event.
constexpr char16_t kPortBehaviorProgId[] = u"TAVO_Links.GenericPort.1";
constexpr char16_t kDeviceBehaviorProgId[] = u"TAVO_Units.GenericDevice.1";
constexpr char16_t kInstrumentBehaviorProgId[] = u"TAVO_Sensors.GenericInstrument.1";

// Runs a method that needs at most the first data pair. Execute takes a writable name, hence the
// local copy. lSize1 can also carry a result back, as it does for "GetSemaphore".
HRESULT Call(IBehavior* behavior, const char16_t* method, LONG* lSize1 = nullptr, BYTE* pData1 = nullptr) {
    std::u16string name(method);
    return behavior->Execute(name.data(), nullptr, lSize1, pData1, nullptr, nullptr, 0, 0);
}

// A name of at most `length` characters, stopped early at a terminator.
std::u16string BoundedName(const BYTE* data, int length) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    // A negative length counts as 0 and gives an empty name. With length 8 and a text of "Rx", a
    // terminator and leftovers, the result is "Rx".
    return std::u16string(text, velmora::text::LengthWithin(text, length > 0 ? static_cast<size_t>(length) : 0));
}

// A task-allocated text's copy, freed here.
std::u16string MemberOf(IBehavior* behavior, eBEHAVIOR_MEMBER member) {
    LPWSTR text = nullptr;
    behavior->GetMember(&text, member);
    std::u16string copy(View(text));
    // CoTaskMemFree accepts null, so a behaviour that gives no text needs no test here.
    CoTaskMemFree(text);
    return copy;
}

}  // namespace

CDeviceManager::CDeviceManager() : CManagerCore(u"DeviceManager", eDeviceManager) {}

CDeviceManager::~CDeviceManager() {
    EndPortWaits();
}

HRESULT CDeviceManager::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eDeviceManager;
    return S_OK;
}

HRESULT CDeviceManager::GetModule(ULONG* phModule) {
    if (phModule) *phModule = com::ThisModuleHandle();
    return S_OK;
}

// --- set-up and shutdown -------------------------------------------------------------------

HRESULT CDeviceManager::Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) {
    // The name and type passed in are ignored: this manager has fixed ones, held in writable
    // strings because the base takes LPWSTR.
    std::u16string name = u"DeviceManager", type = u"Manager";
    CBehaviorBase::Initialize(piAppManager, name.data(), type.data(), 0, nullptr);
    AttachAppManager(piAppManager);
    // A repeated Initialize reuses the thread that is already there instead of adding another.
    if (!FirstThread()) AddTaskThread(u"DeviceManager", 0);
    return SUCCEEDED(LoadDriverComponents()) ? S_OK : E_FAIL;
}

HRESULT CDeviceManager::LoadDriverComponents() {
    return fw::GuardedMethod(fw::kErrCreateTask, [&]() -> HRESULT {
        if (HRESULT hr = ReadRegisteredComponents(); FAILED(hr)) return hr;
        // The new list is built aside and moved in at the end, so a failure on the way leaves the
        // former m_driverComponents whole.
        std::vector<CDriverComponent> components;
        for (const SRegisteredComponent& registered : RegisteredComponents()) {
            CDriverComponent component{std::u16string(registered.Value(0)), std::u16string(registered.Value(1)),
                                       velmora::text::ToUpper(registered.Value(2)),
                                       std::u16string(registered.Value(3))};
            CLSID clsid;
            // Tests only that the driver's ProgID is registered; no object is made. A bad
            // component is reported and left out without ending the load, and a step that names it
            // later takes LoadStep's path for names that are not components.
            if (HRESULT hr = CLSIDFromProgID(component.m_strDriverProgId.c_str(), &clsid); FAILED(hr)) {
                ReportError(fw::kErrClsidNotFound, hr);
                continue;
            }
            if (component.m_strType != kPortType && component.m_strType != kDeviceType &&
                component.m_strType != kInstrumentType) {
                ReportError(fw::kErrComponentTypeMismatch, E_INVALIDARG);
                continue;
            }
            components.push_back(std::move(component));
        }
        m_driverComponents = std::move(components);
        return S_OK;
    });
}

HRESULT CDeviceManager::UnInitialize() {
    // The order matters: first port data must stop starting tasks, then the drivers close, then
    // the thread stops. The behaviours are released last, since a chain still running could be
    // using them.
    EndPortWaits();
    CloseDrivers();
    Close();  // the task thread stops and goes
    ClearDrivers();
    return S_OK;
}

void CDeviceManager::EndPortWaits() {
    // The empty list replaces the sources StartDevices set, so the ports' semaphores no longer
    // start tasks on the thread.
    if (CTaskThread* thread = FirstThread()) thread->SetSources({});
}

std::vector<ComPtr<IBehavior>> CDeviceManager::Snapshot(const CDriverMap& map) const {
    // The lock covers only the copying. Callers then call into the drivers with m_mapLock free,
    // and the ComPtrs keep each behaviour alive even if ClearDrivers empties the maps meanwhile.
    CriticalSection::Guard guard(m_mapLock);
    std::vector<ComPtr<IBehavior>> behaviors;
    for (const auto& [name, cell] : map) behaviors.emplace_back(cell->pBehavior);
    return behaviors;
}

// Closes the ports and devices but leaves them in the maps and in m_owned. ClearDrivers releases
// them later, once no chain can run on them.
void CDeviceManager::CloseDrivers() {
    for (auto& port : Snapshot(m_ports)) {
        port->UnInitialize();
        Call(port.Get(), u"Close");
    }
    for (auto& device : Snapshot(m_devices)) {
        Call(device.Get(), u"Close");
        device->UnInitialize();
    }
}

void CDeviceManager::ClearDrivers() {
    std::vector<ComPtr<IBehavior>> released;
    {
        CriticalSection::Guard guard(m_mapLock);
        // The cells in the maps only borrow their behaviours; m_owned holds the references. Both
        // are emptied under one lock, so another thread finds either a cell with its owner or
        // neither. m_wiredEntries stores addresses and must go too, or an entry of the next load
        // at a reused address would be taken for a wired one.
        m_ports.clear();
        m_devices.clear();
        m_instruments.clear();
        m_wiredEntries.clear();
        m_unwired.clear();
        released.swap(m_owned);
    }
    m_bindings.clear();
    // The behaviours go outside the lock: a port stops its workers as it goes.
}

void CDeviceManager::StartDevices() {
    CTaskThread* thread = FirstThread();
    if (thread) thread->FirstResume();
    LONG zero = 0;
    // The ports start even when there is no task thread; only the waiting set up below needs one.
    for (auto& port : Snapshot(m_ports)) Call(port.Get(), u"Start", &zero);
    if (!thread) return;
    // From here on the task thread waits for its ports' data itself: a port's chunks start the
    // port's task with no thread between.
    std::vector<CTaskSource> sources;
    // A binding whose task is not held gives no source, since its data would have nothing to run.
    for (const auto& binding : m_bindings)
        if (HoldsTask(binding.m_strTask)) sources.push_back({binding.m_pSemaphore, binding.m_strTask});
    thread->SetSources(std::move(sources));
}

void CDeviceManager::InitializeControls() {
    IUnknown* document = nullptr;
    if (AppManager()) AppManager()->GetSetupXMLDoc(&document);
    // The document pointer itself travels in the data argument, with no size beside it. A receiver
    // must read it as an IUnknown pointer, not as bytes, and must expect null when there is no
    // application manager.
    auto* data = reinterpret_cast<BYTE*>(document);
    for (auto& port : Snapshot(m_ports)) Call(port.Get(), u"Initialize Control", nullptr, data);
    for (auto& device : Snapshot(m_devices)) Call(device.Get(), u"Initialize Control", nullptr, data);
}

// --- IBehavior -----------------------------------------------------------------------------

std::optional<CMethodTable> CDeviceManager::Methods() const {
    // The base's Execute finds its handlers through this table, so a new method name needs a row
    // here as well as a handler.
    static constexpr SMethod kMethods[] = {
        {u"Start", MethodHandler<&CDeviceManager::OnStart>},
        {kSetTaskMethod, MethodHandler<&CDeviceManager::OnSetTask>},
        {u"Initialize Controls", MethodHandler<&CDeviceManager::OnInitializeControls>},
    };
    return kMethods;
}

HRESULT CDeviceManager::OnStart(const SMethodCall&) {
    StartDevices();
    return S_OK;
}

HRESULT CDeviceManager::OnSetTask(const SMethodCall& call) {
    // Chains pass the task name as bytes with its terminator: the name is bounded by those bytes
    // and ends at the first terminator.
    if (!call.lSize1 || *call.lSize1 <= 0 || !call.pData1) return S_OK;
    const auto* text = reinterpret_cast<const char16_t*>(call.pData1);
    // The size counts bytes: 10 bytes give 5 characters. The division drops an odd last byte, so
    // 11 bytes also give 5 and the name is not read past the data.
    const size_t characters = static_cast<size_t>(*call.lSize1) / sizeof(char16_t);
    const std::u16string task(text, velmora::text::LengthWithin(text, characters));
    if (task.empty()) return S_OK;
    if (!HoldsTask(task)) return E_INVALIDARG;  // it would run nothing (told when the project loaded)
    if (CTaskThread* thread = FirstThread()) {
        // A port's task is posted with its caller, while other tasks go through PostOnce without
        // one. A port task that LoadStep left unbound, for instance beyond the binding limit,
        // counts as one of the others.
        if (IsPortTask(task)) thread->Post(task, call.caller);
        else thread->PostOnce(task);
    }
    return S_OK;
}

HRESULT CDeviceManager::OnInitializeControls(const SMethodCall&) {
    InitializeControls();
    return S_OK;
}

HRESULT CDeviceManager::SendEvent(int, IUnknown**, int* iIntData, BYTE* pData, SData* pDataMsg, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&]() -> HRESULT {
        // Events without a case of their own also return S_OK, so a sender cannot tell from the
        // result whether anything was done.
        switch (ulFlags) {
            case eEND_OF_DATA:
                PassEndOfDataOn();
                break;
            case eWRITE_FAILED: {
                // Passed on to the user-interface manager, with what the port gave for a failed write.
                IUnknown* ui = nullptr;
                if (AppManager()) AppManager()->GetManager(eUIManager, &ui);
                if (ui) {
                    // The conversion goes through IBehavior, so the IUnknown handed over is the
                    // one belonging to this manager's behaviour interface. The event's message
                    // argument is not forwarded.
                    IUnknown* self = static_cast<IBehavior*>(this);
                    static_cast<IBehavior*>(ui)->SendEvent(1, &self, iIntData, pData, nullptr, ulFlags);
                }
                break;
            }
            case eQUEUE_FULL:
                // For this event the integer is the length of the queue's name in characters. If
                // it or the data is absent the name is empty, and TellQueueReaders then does
                // nothing.
                TellQueueReaders(iIntData && pData ? BoundedName(pData, *iIntData) : std::u16string());
                break;
            case eFLUSH_TASKS:
                if (CTaskThread* thread = FirstThread()) thread->Flush();
                break;
            case eFIND_BEHAVIOR:
                // Clears the caller's slot, so that an old pointer in it is not taken for a
                // behaviour that was found.
                if (pDataMsg) pDataMsg->pData = nullptr;
                break;
            default:
                break;
        }
        return S_OK;
    });
}

void CDeviceManager::TellQueueReaders(const std::u16string& queue) {
    if (queue.empty()) return;
    for (auto& port : Snapshot(m_ports)) {
        int count = 0;
        LPWSTR list = nullptr;
        port->GetSubscriptionList(&count, &list);
        // The port's whole subscription text must equal the queue's name; containing it is not
        // enough.
        const bool reads = View(list) == queue;
        CoTaskMemFree(list);
        if (!reads) continue;
        // Each port gets a fresh writable copy, so a port that changes the text cannot spoil the
        // name for the next one.
        std::u16string name = queue;
        int length = static_cast<int>(name.size());
        port->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(name.data()), nullptr, eQUEUE_FULL);
    }
}

// Tells whether LoadStep bound the task to a semaphore. That needs a port as the task's first
// step, a semaphore from that port and room below kMaximumBindings; a port in a later step does
// not count.
bool CDeviceManager::IsPortTask(std::u16string_view task) const {
    return std::any_of(m_bindings.begin(), m_bindings.end(),
                       [&](const CSemaphoreBinding& binding) { return binding.m_strTask == task; });
}

void CDeviceManager::PassEndOfDataOn() {
    if (!AppManager()) return;
    IUnknown* next = nullptr;  // lent by the application manager
    // The runtime manager comes first. The user-interface manager is asked only when there is
    // none, and with neither the event ends here.
    AppManager()->GetManager(eRuntimeManager, &next);
    if (!next) AppManager()->GetManager(eUIManager, &next);
    if (!next) return;
    IUnknown* self = static_cast<IBehavior*>(this);
    static_cast<IBehavior*>(next)->SendEvent(1, &self, nullptr, nullptr, nullptr, eEND_OF_DATA);
}

// --- IManagerBehavior ----------------------------------------------------------------------

HRESULT CDeviceManager::SetTask(LPWSTR pwszTask) {
    if (!HoldsTask(View(pwszTask))) return E_INVALIDARG;
    // Posts without a caller and without telling port tasks from others, unlike OnSetTask, which
    // uses PostOnce for tasks that are not bound to a port.
    if (CTaskThread* thread = FirstThread()) thread->Post(View(pwszTask), nullptr);
    return S_OK;
}

HRESULT CDeviceManager::GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                                     SBehavior** ppBehList) {
    return CManagerCore::GetBehaviors(pstrTaskName, pstrBehName, pstrBehType, piCount, ppBehList);
}

HRESULT CDeviceManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    return CManagerCore::LoadTasks(iCount, iSize, pVarArray);
}

HRESULT CDeviceManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    return CManagerCore::GetTasks(piCount, piSize, pVarArray);
}

bool CDeviceManager::IsReturnedStep(const CBehaviorEntry& entry) const {
    CriticalSection::Guard guard(m_mapLock);
    // The "ProcessTxData" entries that WireInstruments inserts are not steps of the project. They
    // are excluded here because each load inserts them anew; returning them as steps would double
    // them at the next load.
    return m_wiredEntries.count(&entry) == 0;
}

void CDeviceManager::SetStepParameters(CBehaviorEntry& entry, S_METHOD& step) {
    IBehavior* behavior = entry.GetBehavior();
    if (!behavior || MemberOf(behavior, eTYPE) != kInstrumentType) {
        CManagerCore::SetStepParameters(entry, step);
        return;
    }
    // An instrument names its port and device as they are called now.
    ComPtr<IBehavior> port, device;
    std::u16string portName, deviceName;
    {
        CriticalSection::Guard guard(m_mapLock);
        auto it = m_instruments.find(MemberOf(behavior, eNAME));
        if (it == m_instruments.end()) {
            CManagerCore::SetStepParameters(entry, step);
            return;
        }
        const CInstrumentRecord& record = *it->second;
        // References are taken and names copied under the lock, while the port and device are
        // asked for their present names after it is released. The names from the project remain
        // the fallback when no driver was found at wiring.
        if (record.m_record.pPortDriver) port = ComPtr<IBehavior>(record.m_record.pPortDriver->pBehavior);
        if (record.m_record.pDeviceDriver) device = ComPtr<IBehavior>(record.m_record.pDeviceDriver->pBehavior);
        portName = record.m_strPortName;
        deviceName = record.m_strDeviceName;
    }
    if (port) portName = MemberOf(port.Get(), eNAME);
    if (device) deviceName = MemberOf(device.Get(), eNAME);
    // Param1 and Param2 are the fields CreateDriver reads back as port and device name. An empty
    // name becomes a null BSTR; the others are fresh allocations that go to the step.
    step.m_bstrParam1 = portName.empty() ? nullptr : SysAllocString(portName.c_str());
    step.m_bstrParam2 = deviceName.empty() ? nullptr : SysAllocString(deviceName.c_str());
}

HRESULT CDeviceManager::LoadTaskRecords(CTaskThread& taskThread, std::span<const S_TASK> records) {
    CTaskThread* thread = &taskThread;
    // The waits end and the drivers close before the thread is reset, so no new port data starts a
    // chain while the old one is being ended. If the reset fails, the maps and m_owned are still
    // filled, because the old tasks refer to those behaviours.
    EndPortWaits();
    CloseDrivers();
    // The running chain ends before the behaviours it may use go.
    if (!thread->Reset()) {
        ReportError(fw::kErrLoadTasks, E_ABORT, u"the running chain did not end in time: the tasks stay as they were");
        return E_FAIL;
    }
    ClearDrivers();
    // Steps and tasks kept from the previous load must go before this one keeps its own, or they
    // would mix with the new project's.
    ForgetKept();

    for (size_t t = 0; t < records.size(); ++t) {
        const S_TASK& task = records[t];
        // The records cover the tasks of several managers; only those naming this one are loaded.
        if (View(task.m_bstrManager) != ManagerName()) continue;
        auto list = thread->SetTaskList(View(task.m_bstrName));
        if (!list) {
            ReportError(fw::kErrCreateTask, E_INVALIDARG,
                        velmora::text::Format(u"a second task \"%s\" of %s is refused: the first is kept",
                                              View(task.m_bstrName), ManagerName()));
            KeepTask(task);  // refused, but never dropped from the project
            continue;
        }
        if (task.m_bstrTaskType && *task.m_bstrTaskType) list->SetTaskType(View(task.m_bstrTaskType));
        for (uint16_t m = 0; m < task.m_usNumMethods; ++m) {
            const S_METHOD& step = task.m_pMethods[m];
            // An empty identifier ends the load here; what was loaded stays, and what was not
            // reached is kept for the next save.
            if (View(step.m_bstrId).empty()) {
                KeepRest(records, t, m);
                // Both ways out of the load must wire: otherwise the instruments loaded so far
                // would have no port, and m_unwired would keep entries that belong to this load.
                WireInstruments();
                return S_OK;
            }
            // The index is the step's place in the project, not in the run list. If step 0 is
            // unknown and step 1 is an instrument, KeepStep gets 0 for the first, and the
            // instrument is noted in m_unwired at list place 0.
            LoadStep(task, step, m, *list);
        }
    }
    WireInstruments();
    return S_OK;
}

void CDeviceManager::LoadStep(const S_TASK& task, const S_METHOD& step, size_t index, CTaskList& list) {
    const std::u16string_view id = View(step.m_bstrId);
    // The match is exact, including case, and the first component of that name is used.
    auto component = std::find_if(m_driverComponents.begin(), m_driverComponents.end(),
                                  [&](const CDriverComponent& c) { return c.m_strName == id; });
    if (component == m_driverComponents.end()) {
        // A manager's name; anything else is told, skipped for the run and kept in the project.
        if (!AddManagerStep(list, step)) {
            TellUnknownComponent(View(task.m_bstrName), step);
            KeepStep(View(task.m_bstrName), index, step);
        }
        return;
    }
    ComPtr<IBehavior> behavior;
    if (FAILED(CreateDriver(step, *component, &behavior)) || !behavior) {
        // CreateDriver has already reported its reason, so the step is only kept for the project;
        // the rest of the task still loads without it.
        KeepStep(View(task.m_bstrName), index, step);
        return;
    }
    list.AddEntry(behavior.Get(), View(step.m_bstrExecute));
    CheckStepMethod(behavior.Get(), View(step.m_bstrExecute));
    // Only a port in the project's first step can start its task by data. The semaphore's handle
    // comes back through the size argument; it stays 0 if the port writes none.
    if (component->m_strType == kPortType && index == 0) {
        LONG handle = 0;
        Call(behavior.Get(), u"GetSemaphore", &handle);
        auto semaphore = std::dynamic_pointer_cast<velmora::sync::Semaphore>(
            velmora::sync::WaitableHandles().Get(static_cast<Handle32>(handle)));
        // The lookup and cast give null for an unknown handle or one that is not a semaphore. The
        // port then remains a step of the task, but its data do not start it.
        if (!semaphore) return;
        if (m_bindings.size() >= kMaximumBindings) {
            // One wait covers no more: this task is started only when something posts it by name.
            ReportError(fw::kErrCreateTask, E_INVALIDARG,
                        velmora::text::Format(u"the task \"%s\" is beyond the %d port tasks one wait covers: its "
                                              u"port's data do not start it",
                                              View(task.m_bstrName), static_cast<int>(kMaximumBindings)));
            return;
        }
        m_bindings.push_back({static_cast<Handle32>(handle), std::move(semaphore), std::u16string(View(task.m_bstrName))});
    }
    // An instrument is wired to its port once every task is loaded: the port may stand in a later
    // task.
    if (component->m_strType == kInstrumentType)
        m_unwired.push_back({&list, list.GetCount() - 1, behavior.Get(), std::u16string(View(step.m_bstrName))});
}

// Runs after the steps are loaded, in two passes: first each instrument record gets pointers to
// its port and device cells, then the send steps are inserted using those pointers. A name without
// a driver leaves its pointer null and is reported, but the instrument still runs.
void CDeviceManager::WireInstruments() {
    std::vector<std::u16string> faults;  // told once the map lock is let go
    {
        CriticalSection::Guard guard(m_mapLock);
        // A name given and no driver of it: the instrument's commands reach no line (a port), or it
        // answers for no device. An empty name names none.
        const auto find = [&faults](const CDriverMap& map, const std::u16string& instrument, const std::u16string& name,
                                    std::u16string_view param, std::u16string_view kind,
                                    std::u16string_view without) -> S_DRIVER* {
            if (auto driver = map.find(name); driver != map.end()) return driver->second.get();
            faults.push_back(name.empty()
                                 ? velmora::text::Format(u"the instrument \"%s\" is given %s=\"\", which names no %s "
                                                         u"(%s)",
                                                         instrument, param, kind, without)
                                 : velmora::text::Format(u"the instrument \"%s\" names the %s \"%s\", which no %s step "
                                                         u"of the DeviceManager's tasks is called (%s)",
                                                         instrument, kind, name, kind, without));
            return nullptr;
        };
        for (auto& [name, record] : m_instruments) {
            record->m_record.pPortDriver = find(m_ports, name, record->m_strPortName, u"Param1", u"port",
                                                u"the instrument's commands reach no line");
            record->m_record.pDeviceDriver = find(m_devices, name, record->m_strDeviceName, u"Param2", u"device",
                                                  u"the instrument stands for no device");
        }
        // Commands that the instrument publishes leave through its port: the port that owns the
        // line sends what its subscription holds in the same run of the instrument's task, right
        // after the instrument's step. The last first, so that each place stays where it was.
        for (auto step = m_unwired.rbegin(); step != m_unwired.rend(); ++step) {
            // When two instruments share a name, the map holds only the first. Comparing the
            // behaviour keeps the second from being wired to the first one's port.
            auto it = m_instruments.find(step->name);
            S_DRIVER* port = it != m_instruments.end() && it->second->m_pInstrumentCell->pBehavior == step->instrument
                                 ? it->second->m_record.pPortDriver
                                 : nullptr;
            // With instruments at places 0 and 1 of one list, the insertion at 2 comes first and
            // the one at 1 second, giving instrument, send, instrument, send. Going forward, the
            // first insertion would move the second instrument to 2 and make its stored place
            // wrong. The new entry's address is noted so that IsReturnedStep can recognise it.
            if (port && step->list->InsertEntry(step->index + 1, port->pBehavior, u"ProcessTxData"))
                m_wiredEntries.insert(step->list->GetEntry(step->index + 1));
        }
        m_unwired.clear();
    }
    for (const std::u16string& fault : faults) TellWiringFault(fault);
}

HRESULT CDeviceManager::CreateDriver(const S_METHOD& step, const CDriverComponent& component,
                                     ComPtr<IBehavior>* made) {
    const char16_t* progId = component.m_strType == kPortType     ? kPortBehaviorProgId
                             : component.m_strType == kDeviceType ? kDeviceBehaviorProgId
                                                                  : kInstrumentBehaviorProgId;
    CLSID clsid;
    if (HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr)) {
        ReportError(fw::kErrClsidNotFound, hr);
        return hr;
    }
    ComPtr<IBehavior> behavior;
    if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBehavior, behavior.PutVoid());
        FAILED(hr) || !behavior) {
        // A success code with a null object is turned into E_POINTER, so the caller cannot mistake
        // it for a made driver.
        ReportError(fw::kErrCreateObject, FAILED(hr) ? hr : E_POINTER);
        return FAILED(hr) ? hr : E_POINTER;
    }
    std::u16string driver = component.m_strDriverProgId;
    int length = static_cast<int>(driver.size());
    // The generic behaviour learns its driver before it is configured or initialised. The length
    // counts characters, not bytes.
    behavior->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(driver.data()), nullptr, eCREATE_DRIVER);
    // The configuration comes before the driver is entered in the maps, so a failure here leaves
    // no trace: the only reference is the local one, and it goes on return.
    if (HRESULT hr = SendConfiguration(behavior.Get(), step, component); FAILED(hr)) return hr;

    std::u16string name(View(step.m_bstrName)), type = component.m_strType;
    behavior->Initialize(CBehaviorBase::m_piAppManager, name.data(), type.data(), 0, nullptr);
    std::u16string id = component.m_strName, schema = component.m_strSchema;
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);

    {
        CriticalSection::Guard guard(m_mapLock);
        // m_owned takes each behaviour, also one whose name is taken. The maps keep the first of a
        // name, so a later one still runs as a step but cannot be found by name.
        m_owned.push_back(behavior);
        if (component.m_strType == kPortType) {
            // The cell is allocated separately, so the pointers instrument records keep to it stay
            // valid however the map changes, until the cell itself is removed.
            m_ports.try_emplace(name, std::make_unique<S_DRIVER>(S_DRIVER{behavior.Get()}));
        } else if (component.m_strType == kDeviceType) {
            m_devices.try_emplace(name, std::make_unique<S_DRIVER>(S_DRIVER{behavior.Get()}));
        } else if (!m_instruments.count(name)) {
            auto record = std::make_unique<CInstrumentRecord>();
            record->m_pInstrumentCell = std::make_unique<S_DRIVER>(S_DRIVER{behavior.Get()});
            record->m_record.pInstrumentDriver = record->m_pInstrumentCell.get();
            // Its port and device are found once every task is loaded (WireInstruments).
            record->m_strPortName = View(step.m_bstrParam1);
            record->m_strDeviceName = View(step.m_bstrParam2);
            m_instruments.emplace(name, std::move(record));
        }
    }

    // Done after the lock is released, and only for a driver that has its name, members and
    // configuration.
    TellSubscriptions(behavior.Get(), step);
    CreatePublications(behavior.Get(), step);
    *made = std::move(behavior);
    return S_OK;
}

HRESULT CDeviceManager::SendConfiguration(IBehavior* behavior, const S_METHOD& step,
                                          const CDriverComponent& component) {
    // Without a schema or parameters nothing is sent, neither "Open" nor "Configure", and that
    // counts as success.
    if (component.m_strSchema.empty() || step.m_usNumParameter == 0) return S_OK;
    ComPtr<ISchemaParser> parser;
    if (HRESULT hr = velmora::com::CreateInstance(kSchemaParserProgId, &parser); FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        return hr;
    }
    std::u16string schema = component.m_strSchema;
    if (HRESULT hr = parser->SetSchema(schema.data()); FAILED(hr)) {
        ReportError(fw::kErrSchemaParser, hr);
        return hr;
    }
    for (uint16_t i = 0; i < step.m_usNumParameter; ++i) {
        std::u16string value(View(step.m_pConfiguration[i].m_bstrValue));
        // Values are matched to the schema by position alone, so the order of the step's
        // parameters must be that of the schema's fields.
        if (HRESULT hr = parser->FillSchemaWithIndex(i, value.data()); FAILED(hr)) {
            ReportError(fw::kErrSchemaParser, hr);
            return hr;
        }
    }
    ULONG size = 0;
    velmora::com::Variant data;
    if (FAILED(parser->GetData(&size, data.Get()))) return S_OK;  // no configuration is sent
    // One spare zero byte keeps the buffer non-empty, so data() is a usable pointer even at size
    // 0. The size sent leaves it out: for 12 bytes the buffer has 13 and recordSize is 12.
    std::vector<BYTE> record(size + 1, 0);
    if (!RestoreArray(data.Get(), record.data(), static_cast<LONG>(size))) {
        ReportError(fw::kErrRestoreArray, E_FAIL);
        return E_FAIL;
    }
    LONG recordSize = static_cast<LONG>(size);
    // Ports take their record through "Open"; devices and instruments both take it through
    // "Configure".
    std::u16string method = component.m_strType == kPortType ? u"Open" : u"Configure";
    behavior->Execute(method.data(), SelfBehavior(), &recordSize, record.data(), nullptr, nullptr, 0, 0);
    return S_OK;
}

// --- IDeviceManager ------------------------------------------------------------------------

HRESULT CDeviceManager::GetNmbOfDrivers(E_DRIVER eDriver, int* piCount) {
    if (!piCount) return E_POINTER;
    CriticalSection::Guard guard(m_mapLock);
    // For another driver kind the count is left untouched although the result is S_OK, so the
    // caller should set it beforehand.
    if (eDriver == ePortDriver) *piCount = static_cast<int>(m_ports.size());
    else if (eDriver == eDeviceDriver) *piCount = static_cast<int>(m_devices.size());
    return S_OK;
}

HRESULT CDeviceManager::GetDriver(int iIndex, E_DRIVER eDriver, S_DRIVER* pDriver) {
    if (!pDriver) return E_POINTER;
    CriticalSection::Guard guard(m_mapLock);
    const CDriverMap* map = eDriver == ePortDriver ? &m_ports : eDriver == eDeviceDriver ? &m_devices : nullptr;
    // An unknown kind or an index outside the map also returns S_OK and leaves *pDriver as it was.
    // Index 2 of 2 drivers is already outside.
    if (!map || iIndex < 0 || static_cast<size_t>(iIndex) >= map->size()) return S_OK;
    *pDriver = *std::next(map->begin(), iIndex)->second;
    return S_OK;
}

HRESULT CDeviceManager::GetNmbOfInstruments(int* piCount) {
    if (!piCount) return E_POINTER;
    CriticalSection::Guard guard(m_mapLock);
    *piCount = static_cast<int>(m_instruments.size());
    return S_OK;
}

HRESULT CDeviceManager::GetInstrument(int iIndex, S_INSTRUMENT* pInstrument) {
    if (!pInstrument) return E_POINTER;
    CriticalSection::Guard guard(m_mapLock);
    // An index out of range is not an error and writes nothing. A copied record points to cells of
    // this manager, which are destroyed at the next load or at UnInitialize.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_instruments.size()) return S_OK;
    *pInstrument = std::next(m_instruments.begin(), iIndex)->second->m_record;
    return S_OK;
}

HRESULT CDeviceManager::AddInstrument(S_INSTRUMENT*) { return S_OK; }
HRESULT CDeviceManager::AddDriver(E_DRIVER, S_DRIVER*) { return S_OK; }
HRESULT CDeviceManager::DeleteInstrument(S_INSTRUMENT*) { return E_FAIL; }
HRESULT CDeviceManager::DeleteDriver(E_DRIVER, S_DRIVER*) { return E_FAIL; }
HRESULT CDeviceManager::LoadConfiguration(LPWSTR) { return S_OK; }
HRESULT CDeviceManager::SaveConfiguration(LPWSTR) { return S_OK; }

HRESULT CDeviceManager::GetInstruments(int* piCount, S_INSTRUMENT** ppInstrument) {
    if (!piCount || !ppInstrument) return E_POINTER;
    CriticalSection::Guard guard(m_mapLock);
    const size_t count = m_instruments.size();
    // At least one element is allocated, so an empty set still gives a block to free and null
    // means only that memory ran out. Both outputs are written after this test; on failure they
    // stay unchanged. The caller frees the block with CoTaskMemFree.
    auto* block = static_cast<S_INSTRUMENT*>(CoTaskMemAlloc(std::max<size_t>(count, 1) * sizeof(S_INSTRUMENT)));
    if (!block) return E_OUTOFMEMORY;
    size_t i = 0;
    for (const auto& [name, record] : m_instruments) block[i++] = record->m_record;
    *ppInstrument = block;
    *piCount = static_cast<int>(count);
    return S_OK;
}

}  // namespace velmora::hardware
