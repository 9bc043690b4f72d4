// The control's command dispatcher and what its commands reach: the port behaviours, the managers
// and the discharge behaviour.
#include <cstring>

#include "framework/include/errors.h"
#include "link/include/generic_port.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/measurement/measurement_keys.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"

namespace velmora::pages {

// Handlers registered with kCaller, or through the helper below, run on the thread that issued the
// command. Those that talk to the instrument therefore go through OffGuiThread, and those that
// touch pages go through RunOnGui.
void CTabCtrlCore::RegisterCommands() {
    auto on = [this](const auto& command, std::function<HRESULT(const PageCall&)> handler) {
        m_commands.OnCaller(command, std::move(handler));
    };
    OnCode(
        m_commands, kSetRunStatus,
        [this](RunStatus status) {
            if (m_pWatchdog) m_pWatchdog->SetRunStatus(status);
        },
        PageThread::kCaller);
    OnCode(
        m_commands, kSetTabStatus, [this](TabStatus status) { SetTabStatus(static_cast<uint32_t>(status)); },
        PageThread::kCaller);
    OnSignal(
        m_commands, kResetTransect,
        [this] {
            if (m_pWatchdog) m_pWatchdog->Reset();
            g_PingEvent.Reset();
        },
        PageThread::kCaller);
    on(kLoadCmdsIntoInstrument, [this](const PageCall& c) {
        // The command's two size fields serve as plain flags here; a nonzero value means true.
        return OffGuiThread([&] { return m_exchange.LoadCmdsIntoInstrument(c.size1 != 0, c.size2 != 0); });
    });
    on(kSendBreak, [this](const PageCall& c) {
        // A replay's configuration reaches the pages as a change of settings, and their reset
        // would wake the instrument: a replay has nothing to say to the instrument.
        if (m_bReplayReload) return S_OK;
        // The replay test above comes first, so a suppressed break reports success without
        // touching the line.
        return OffGuiThread([&] { return m_exchange.Line().SendBreak(c.size2 != 0); });
    });
    on(kConfigureSerialPort, [this](const PageCall& c) {
        // LookUpPort replaces the proxies under this same lock. Holding it for the whole call
        // keeps the raw proxy pointer valid until ConfigurePort returns.
        std::lock_guard lock(m_portLock);
        return ConfigurePort(m_pPortProxy.get(), c, nullptr);
    });
    on(kConfigureFilePort, [this](const PageCall& c) {
        std::lock_guard lock(m_portLock);
        // Unlike the instrument port, the file and playback ports have the behaviour's name copied
        // into the configuration record after the call.
        return ConfigurePort(m_pFilePortProxy.get(), c, &m_config.FilePortBehavior);
    });
    on(kConfigurePlaybackPort, [this](const PageCall& c) {
        std::lock_guard lock(m_portLock);
        return ConfigurePort(m_pPlaybackPortProxy.get(), c, &m_config.PlaybackPortBehavior);
    });
    OnSignal(
        m_commands, kClearMemory,
        [this] {
            if (m_pMemoryManager) m_pMemoryManager->Clear();
        },
        PageThread::kCaller);
    // The Setup page's change of compass use asks its owner to empty the history list, which only
    // the section-by-section control keeps.
    m_commands.Ignore(kClearHistory);
    OnSignal(
        m_commands, kEmptyReadBuffer, [this] { return OffGuiThread([&] { return m_exchange.Line().EmptyReadBuffer(0); }); },
        PageThread::kCaller);
    OnForward(m_commands, kUpdateHistory,
              [this](const auto& call) { return ForwardToPage(kHistoryTab, kUpdateHistory, call); });
    OnSignal(
        m_commands, kSetPingEvent, [this] { PingStarted(); }, PageThread::kCaller);
    OnSignal(
        m_commands, kStartPing, [this] { return OffGuiThread([&] { return m_exchange.StartPing(); }); },
        PageThread::kCaller);
    OnSignal(
        m_commands, kLoadLastXML,
        [this] {
            // The captured ComPtr holds a reference to the control, so it stays alive until the
            // GUI work has run.
            ui::RunOnGui([self = com::ComPtr<CTabCtrlCore>(this)] {
                const auto* playback = self->PageRoleOf<IPlaybackPageRole>(kPlaybackTab);
                // Without a playback page the path is empty and the reload is skipped, but the
                // data page is still told that its configuration is not current.
                const std::u16string path = playback ? playback->ConfigPath() : std::u16string();
                if (auto* setup = self->PageRoleOf<ISetupPageRole>(kSetupTab); setup && !path.empty()) {
                    // The flag covers just this call: a kSendBreak issued from inside LoadLastXML
                    // returns S_OK without waking the instrument. It must be cleared afterwards,
                    // or later breaks would be dropped too.
                    self->m_bReplayReload = true;
                    setup->LoadLastXML(path);
                    self->m_bReplayReload = false;
                }
                if (auto* data = self->PageRoleOf<IConfigurationCurrentRole>(kDataTab))
                    data->SetConfigurationCurrent(false);
            });
        },
        PageThread::kCaller);
    // The Setup page loaded or saved a configuration file: it is the one the next start loads.
    OnSignal(
        m_commands, kRememberConfiguration,
        [this] { ui::RunOnGui([self = com::ComPtr<CTabCtrlCore>(this)] { self->RememberConfiguration(); }); },
        PageThread::kCaller);
    OnSignal(
        m_commands, kXmlLoadedFromSetup,
        [this] {
            ui::RunOnGui([self = com::ComPtr<CTabCtrlCore>(this)] {
                if (auto* data = self->PageRoleOf<IConfigurationCurrentRole>(kDataTab))
                    data->SetConfigurationCurrent(true);
                self->Broadcast(kClearScreen, 0, 0, self->PageCommand());
                self->RememberConfiguration();
            });
        },
        PageThread::kCaller);
    OnSignal(
        m_commands, kInitializeControls, [this] { InitializeControls(); }, PageThread::kCaller);
    OnBytes(
        m_commands, kSetEndDistance,
        [this](std::span<const uint8_t> bytes) {
            // The value is held in a local, so the pointer passed on is good only until the
            // behaviour returns.
            std::optional<double> distance = RecordOf<double>(bytes);
            LONG size2 = sizeof(double);
            ExecuteOnRuntimeBehavior(m_edition.dischargeBehavior, u"SetEndDistance", sizeof(double),
                                     distance ? reinterpret_cast<BYTE*>(&*distance) : nullptr, &size2, nullptr);
        },
        PageThread::kCaller);
    // The edition's discharge behaviour (the moving-boat one, or the section-by-section one) takes
    // the compass use as its first data argument's value.
    OnValue<PageValue>(
        m_commands, kChangeCompass,
        [this](PageValue use) {
            // The control's own flag is reduced to 0 or 1, while the behaviour gets the value as
            // it came: a use of 5 stores 1 and passes 5.
            m_bUseCompass = use != 0 ? 1 : 0;
            ExecuteOnRuntimeBehavior(m_edition.dischargeBehavior, u"Change Compass", 8, PagePointer<BYTE>(use), nullptr,
                                     nullptr);
        },
        PageThread::kCaller);
}

// Runs a blocking exchange and returns its result, on the calling thread unless that is the GUI
// thread. The result is read right after RunBlockingWork, so the work has to be finished by then;
// this is also what lets callers capture by reference.
HRESULT CTabCtrlCore::OffGuiThread(const std::function<HRESULT()>& exchange) {
    if (!ui::IsGuiThread()) return exchange();
    // E_FAIL stands if the work does not get to set a result.
    HRESULT result = E_FAIL;
    ui::RunBlockingWork([&] { result = exchange(); });
    return result;
}

// --- the port behaviours -------------------------------------------------------------------------

com::ComPtr<IBehavior> CTabCtrlCore::FindOneBehavior(eCOMPONENT_TYPE manager, std::u16string_view name) const {
    if (!m_pAppManager) return nullptr;
    IUnknown* unknown = nullptr;
    m_pAppManager->GetManager(manager, &unknown);
    com::ComPtr<IManagerBehavior> behaviors;
    if (!unknown || FAILED(unknown->QueryInterface(IManagerBehavior::kIID, behaviors.PutVoid())) || !behaviors)
        return nullptr;
    // The interface takes writable, terminated strings, which a string_view cannot supply, hence
    // the local copies.
    std::u16string task, wanted(name), type;
    int count = 0;
    SBehavior* list = nullptr;
    behaviors->GetBehaviors(task.data(), wanted.data(), type.data(), &count, &list);
    // One behaviour may stand in several tasks under its name (the instrument's port is in the
    // receive task and, wired to the instrument, in the transmit task): it is still the one. Two
    // different behaviours of one name leave the name unresolved.
    IBehavior* one = count > 0 && list ? list[0].m_pIBeh : nullptr;
    // Entries A, A, A give A; A, B gives null, and the loop ends at the first mismatch.
    for (int i = 1; one && i < count; ++i)
        if (list[i].m_pIBeh != one) one = nullptr;
    com::ComPtr<IBehavior> found;
    if (one) found = com::ComPtr<IBehavior>(one);
    // Reached for empty and ambiguous results as well; CoTaskMemFree accepts null.
    CoTaskMemFree(list);
    return found;
}

// Refreshes a port's proxy and held behaviour together and returns 1 if the name resolved,
// otherwise 0. For the instrument port it also hands the driver's IPort to the exchange line. The
// look-up and the driver query run before m_portLock is taken, so the lock covers only the swap.
int CTabCtrlCore::LookUpPort(std::u16string_view name, std::unique_ptr<CBehaviorEntry>& proxy,
                             com::ComPtr<IBehavior>& held, bool instrumentPort) {
    com::ComPtr<IBehavior> behavior = FindOneBehavior(eDeviceManager, name);
    com::ComPtr<IPort> port;
    if (behavior && instrumentPort) {
        com::ComPtr<IGenericPort> generic;
        if (SUCCEEDED(behavior->QueryInterface(IGenericPort::kIID, generic.PutVoid())) && generic) {
            IUnknown* driver = nullptr;
            generic->GetInterface(&driver);
            if (driver) {
                const HRESULT hr = driver->QueryInterface(IPort::kIID, port.PutVoid());
                // A driver without IPort is an accepted case and is not reported; the line then
                // gets a null port although the function still returns 1.
                if (FAILED(hr) && hr != E_NOINTERFACE) ReportError(framework::kErrGetBehaviors, hr);
            }
        }
    }
    std::lock_guard lock(m_portLock);
    if (!behavior) {
        proxy.reset();
        held.Reset();
        if (instrumentPort) m_exchange.Line().SetPort(nullptr);
        return 0;
    }
    // Finding the same behaviour again keeps the existing proxy. The reference in held makes the
    // pointer comparison meaningful, since the address cannot be reused by another object while it
    // is held.
    if (!proxy || held.Get() != behavior.Get()) proxy = std::make_unique<CBehaviorEntry>(behavior.Get(), u"");
    held = behavior;
    if (instrumentPort) m_exchange.Line().SetPort(port);
    return 1;
}

// Expects the caller to hold m_portLock. The returned result is that of the ConfigurePort method
// alone; reading the name afterwards does not change it.
HRESULT CTabCtrlCore::ConfigurePort(CBehaviorEntry* proxy, const PageCall& call, char16_t (*nameField)[255]) {
    if (!proxy) return E_FAIL;
    std::u16string method = u"ConfigurePort";
    LONG size1 = static_cast<LONG>(call.size1);
    LONG zero = 0;
    const HRESULT result =
        proxy->Execute(method.data(), nullptr, &size1, PagePointer<BYTE>(call.data1), &zero, nullptr, 0, call.size2);
    if (nameField) {
        LPWSTR name = nullptr;
        proxy->GetMember(&name, eNAME);
        if (name) {
            // m_lock is taken here while m_portLock is already held, so code that needs both must
            // take them in this order to avoid a deadlock.
            std::lock_guard lock(m_lock);
            SetRecordText(*nameField, text::View(name));
        }
        CoTaskMemFree(name);
    }
    return result;
}

// --- the managers and the discharge behaviour ------------------------------------------------------

void CTabCtrlCore::InitializeControls() {
    if (!m_pAppManager) return;
    int count = 0;
    IUnknown* block = nullptr;
    m_pAppManager->GetManagers(&count, &block);
    auto** managers = reinterpret_cast<IUnknown**>(block);
    for (int i = 0; managers && i < count; ++i) {
        com::ComPtr<IBehavior> manager;
        // Managers that do not offer IBehavior are passed over, and the result of each call is
        // ignored, so one failing manager does not stop the rest.
        if (!managers[i] || FAILED(managers[i]->QueryInterface(IBehavior::kIID, manager.PutVoid())) || !manager) continue;
        CBehaviorEntry entry(manager.Get(), u"");
        std::u16string method = u"Initialize Controls";
        entry.Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    CoTaskMemFree(block);
    // The edge target follows the configuration.
    if (const auto target = SetupDocument().Integer(keys::kDischarge, keys::kShorePingsAvg); target && m_pWatchdog)
        m_pWatchdog->SetEdgeTarget(*target);
}

// Runs a named method on a runtime manager's behaviour, on the caller's thread. E_FAIL also covers
// a missing application manager and a name shared by different behaviours, because FindOneBehavior
// returns null for both.
HRESULT CTabCtrlCore::ExecuteOnRuntimeBehavior(std::u16string_view behaviour, std::u16string_view method, LONG size1,
                                               BYTE* data1, LONG* size2, BYTE* data2) {
    const com::ComPtr<IBehavior> target = FindOneBehavior(eRuntimeManager, behaviour);
    if (!target) return E_FAIL;
    // The entry is built afresh for each call, unlike the port proxies, so nothing carries over
    // between calls; target keeps the behaviour alive meanwhile.
    CBehaviorEntry entry(target.Get(), u"");
    std::u16string name(method);
    return entry.Execute(name.data(), target.Get(), &size1, data1, size2, data2, 0, 0);
}

}  // namespace velmora::pages
