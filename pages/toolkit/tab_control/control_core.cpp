// The control's core: its construction and resources, the behaviour's start and end
// (IBehavior's Initialize and UnInitialize, the module, "Configure", the arrays it names), its
// configuration record and the start-up of its pages. The events it takes are in
// control_events.cpp, its window and the pages' side in control_window.cpp, the ensembles and the
// watchdog in control_reception.cpp, its commands in control_commands.cpp.
#include "pages/toolkit/tab_control/control_core.h"

#include <cstring>

#include "framework/include/errors.h"
#include "pages/toolkit/tab_control/control_view_link.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/text/language.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

CManualEvent g_PingEvent;
CManualEvent g_EnsembleEvent;

namespace {

namespace fw = velmora::framework;

// A text as a page command carries it: the text and its terminator, the size in bytes.
uint32_t TextSize(std::u16string_view text) { return static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)); }

}  // namespace

// --- construction -----------------------------------------------------------------------------------

CTabCtrlCore::CTabCtrlCore(SControlEdition edition, SControlServices services)
    : m_edition(std::move(edition)),
      m_services(std::move(services)),
      m_pModule(ModuleFor(m_edition, m_services)),
      m_pResources(std::make_unique<PageResources>(m_pModule, m_edition.ids)),
      m_view(std::make_shared<SViewLink>()),
      m_exchange(*this, *m_pResources, *m_services.clock) {
    m_exchange.SetCompassQuery(m_services.hasCompass);
    m_pWatchdog = m_edition.makeWatchdog ? m_edition.makeWatchdog(*this) : nullptr;
    m_lostInside.reserve(kLostRuns);
    RegisterCommands();
    AddEditionCommands(m_commands);
}

CTabCtrlCore::~CTabCtrlCore() {
    m_bStop = true;
    if (m_pWorker) {
        g_PingEvent.Set();
        m_watchdogStepDone.Set();
        m_workerWake.Set();
        ui::RunBlockingWork([this] { m_pWorker->Join(); });
    }
    m_threads.JoinAll();
}

std::shared_ptr<ui::ResourceModule> CTabCtrlCore::ModuleFor(const SControlEdition& edition,
                                                             const SControlServices& services) {
    auto own = edition.resources ? edition.resources() : nullptr;
    const auto texts = text::ReadLanguageTable(services.languageFolder, services.primaryLanguage);
    if (!own || texts.empty()) return own;
    // The language's module in place of the deliverable's, whole: every string from the table (a
    // text it lacks is empty), the images the deliverable's.
    auto language = ui::ResourceModule::Register(
        text::Format(u"%s.KV_Language_%d", edition.resourceName, services.primaryLanguage));
    for (const auto& [id, value] : texts) language->SetString(id, value);
    if (edition.loadImages) edition.loadImages(*language);
    return language;
}

// --- IBehavior ---------------------------------------------------------------------------------------

HRESULT CTabCtrlCore::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                                 LONG* plParams) {
    CBehaviorBase::Initialize(piAppManager, pszName, pszType, llParamSz, plParams);
    if (piAppManager) {
        com::ComPtr<IAppManager> app;
        if (SUCCEEDED(piAppManager->QueryInterface(IAppManager::kIID, app.PutVoid())) && app) {
            m_pAppManager = app.Get();  // kept without a count, as the behaviour base keeps it
            ULONG* store = nullptr;
            m_pAppManager->GetMemoryManager(&store);
            m_pMemoryManager = reinterpret_cast<CMemoryManager*>(store);
        }
    }
    if (!m_pWorker) {
        g_PingEvent.Reset();
        g_EnsembleEvent.Reset();
        m_bStop = false;
        m_pWorker = std::make_unique<sync::Thread>([this] { WorkerThread(); }, sync::Thread::Start::kRunning,
                                                   "reception");
    }
    return S_OK;
}

HRESULT CTabCtrlCore::UnInitialize() {
    // Every thread the control started ends before anything it uses goes; the GUI is served while
    // they finish (one may be asking the operator).
    m_bStop = true;
    if (m_pWorker) {
        g_PingEvent.Set();
        m_watchdogStepDone.Set();
        m_workerWake.Set();
        ui::RunBlockingWork([this] { m_pWorker->Join(); });
        m_pWorker.reset();
        g_PingEvent.Reset();
    }
    m_threads.JoinAll();

    // The pages leave the tab view, the first each time.
    auto link = m_view;
    ui::RunOnGui([link] {
        link->With([](CTabView& view) {
            while (view.PageCount() > 0) view.RemovePage(0);
        });
    });
    {
        std::lock_guard lock(m_portLock);
        m_pPortProxy.reset();
        m_pFilePortProxy.reset();
        m_pPlaybackPortProxy.reset();
        m_pPortBehavior.Reset();
        m_pFilePortBehavior.Reset();
        m_pPlaybackPortBehavior.Reset();
    }
    m_exchange.Line().SetPort(nullptr);
    std::lock_guard lock(m_lock);
    m_subscription[0].clear();
    m_subscription[1].clear();
    m_publication.clear();
    return S_OK;
}

HRESULT CTabCtrlCore::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2,
                              BYTE* pData2, ULONG hMainWindow, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrExecute, [&] {
        return CallMethod(pMethod, {piCaller, lSize1, pData1, lSize2, pData2, hMainWindow, ulFlags});
    });
}

std::optional<CMethodTable> CTabCtrlCore::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"ProcessEnsemble", MethodHandler<&CTabCtrlCore::OnProcessEnsemble>},
        {u"GetModule", MethodHandler<&CTabCtrlCore::OnGetModule>},
        {u"SetHWND", MethodHandler<&CTabCtrlCore::OnSetHWND>},
        {u"Configure", MethodHandler<&CTabCtrlCore::OnConfigure>},
        // What the user-interface manager tells every control it hosts: the control reads its
        // settings at start-up and its pages hear of units from the Setup page.
        {u"Initialize Control", NothingToDo},
        {u"Change Units", NothingToDo},
    };
    return kMethods;
}

HRESULT CTabCtrlCore::OnProcessEnsemble(const SMethodCall&) {
    ProcessEnsemble();
    return S_OK;
}

HRESULT CTabCtrlCore::OnGetModule(const SMethodCall& call) {
    const ULONG handle = GetModuleHandleValue();
    if (call.pData1) std::memcpy(call.pData1, &handle, sizeof handle);
    if (call.lSize1) *call.lSize1 = sizeof handle;
    return S_OK;
}

HRESULT CTabCtrlCore::OnSetHWND(const SMethodCall& call) {
    m_hHostWindow = ui::HandleFromPointer(call.pData1);
    return S_OK;
}

HRESULT CTabCtrlCore::OnConfigure(const SMethodCall& call) {
    // Exactly the record, or nothing.
    if (!call.pData1 || !call.lSize1 || *call.lSize1 != static_cast<LONG>(sizeof(S_TABCTRL_CONFIG)))
        return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    std::memcpy(&m_config, call.pData1, sizeof m_config);
    return S_OK;
}

ULONG CTabCtrlCore::GetModuleHandleValue() const { return m_pModule ? m_pModule->Handle() : 0; }

HRESULT CTabCtrlCore::GetModule(ULONG* phModule) {
    if (phModule) *phModule = GetModuleHandleValue();
    return S_OK;
}

HRESULT CTabCtrlCore::GetPublicationList(int* piCount, LPWSTR* ppBuff) {
    std::lock_guard lock(m_lock);
    if (m_publication.empty() || !piCount || !ppBuff) return S_OK;
    *ppBuff = com::TaskAllocString(m_publication);
    *piCount = 1;
    return S_OK;
}

HRESULT CTabCtrlCore::GetSubscriptionList(int* piCount, LPWSTR* ppBuff) {
    std::lock_guard lock(m_lock);
    if (m_subscription[0].empty() || m_subscription[1].empty() || !piCount || !ppBuff) return S_OK;
    *ppBuff = com::TaskAllocString(m_subscription[0] + u"\t" + m_subscription[1]);
    *piCount = 2;
    return S_OK;
}

HRESULT CTabCtrlCore::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (!lSize || !pData) return E_POINTER;
    S_TABCTRL_CONFIG record;
    {
        std::lock_guard lock(m_lock);
        record = m_config;
    }
    WriteConfiguration(record);
    {
        std::lock_guard lock(m_lock);
        m_config = record;
    }
    *pData = static_cast<BYTE*>(CoTaskMemAlloc(sizeof record));
    if (!*pData) return E_OUTOFMEMORY;
    std::memcpy(*pData, &record, sizeof record);
    *lSize = sizeof record;
    if (ppSchema) GetMember(ppSchema, eSCHEMA);
    return S_OK;
}

void CTabCtrlCore::RememberConfiguration() {
    const auto* setup = PageRoleOf<ISetupPageRole>(kSetupTab);
    if (!setup || !m_pAppManager) return;
    const std::u16string path = setup->ConfigPath();
    if (path == m_rememberedConfigPath) return;
    LPWSTR project = nullptr;
    if (FAILED(m_pAppManager->GetCurrentProjectName(&project))) return;
    // Saved under the project the program loaded; without one there is nothing to save into.
    if (project && *project && SUCCEEDED(m_pAppManager->SaveProject(project, FALSE))) m_rememberedConfigPath = path;
    CoTaskMemFree(project);
}

void CTabCtrlCore::WriteConfiguration(S_TABCTRL_CONFIG& record) {
    if (auto* setup = PageRoleOf<ISetupPageRole>(kSetupTab)) {
        record.SIUnits = setup->SIUnits();
        // A path the record cannot hold whole is not kept: cut, it would name another file at the
        // next start.
        const std::u16string path = setup->ConfigPath();
        constexpr size_t kCapacity = sizeof record.LastConfigPath / sizeof(char16_t);
        SetRecordText(record.LastConfigPath, path.size() < kCapacity ? std::u16string_view(path) : std::u16string_view());
    }
}

S_TABCTRL_CONFIG CTabCtrlCore::Configuration() const {
    std::lock_guard lock(m_lock);
    return m_config;
}

std::u16string CTabCtrlCore::ProductVersion() const {
    std::lock_guard lock(m_lock);
    return m_productVersion;
}

std::u16string CTabCtrlCore::SubscriptionName(int index) const {
    std::lock_guard lock(m_lock);
    return index == 0 || index == 1 ? m_subscription[index] : std::u16string();
}

IAppManager* CTabCtrlCore::AppManager() const { return m_pAppManager; }

// --- start-up ----------------------------------------------------------------------------------------

void CTabCtrlCore::CreateTabs(CTabView& view) {
    for (const STabPageSpec& spec : m_edition.pages) {
        PageContext context;
        context.owner = PageCommand();
        context.parent = &view;
        context.resources = m_pResources.get();
        context.captionId = spec.captionId;
        context.dialogId = spec.dialogId;
        context.edition = m_edition.edition;
        context.threads = &m_threads;
        QWidget* page = spec.make ? spec.make(context) : nullptr;
        if (!page && spec.reportWhenMissing) {
            ui::MessageBox(ControlWindow(), u"FAILED TO CREATE Compass TAB!!!!!", u"Error",
                           ui::MB_OK | ui::MB_ICONEXCLAMATION);
            continue;
        }
        view.InsertPage(m_pResources->String(spec.captionId), page, PageCommandOf(page), true);
    }
    view.SelectPage(0);
    if (QWidget* host = ui::WindowFromHandle(m_hHostWindow)) host->show();
}

void CTabCtrlCore::StartUp() {
    // 1. The pages and their tabs.
    m_view->With([this](CTabView& view) {
        if (view.PageCount() == 0) CreateTabs(view);
    });
    // 2. The port behaviours. A name no step of the device manager's tasks has, or an empty one, is
    // told now, at the start, not first when the port is wanted.
    const S_TABCTRL_CONFIG config = Configuration();
    IUnknown* devices = nullptr;  // lent by the application manager
    if (m_pAppManager) m_pAppManager->GetManager(eDeviceManager, &devices);
    const auto lookUp = [this, devices](std::u16string_view key, std::u16string_view name,
                                        std::unique_ptr<CBehaviorEntry>& proxy, com::ComPtr<IBehavior>& held,
                                        bool instrumentPort) {
        const bool found = LookUpPort(name, proxy, held, instrumentPort) != 0;
        if (name.empty())
            ReportError(framework::ErrorReport(0, E_INVALIDARG,
                                               text::Format(u"\"%s\" is given %s=\"\", which names no behaviour (the "
                                                            u"control reaches no port by it)",
                                                            text::View(m_szName), key))
                            .Type(framework::kTypeFile));
        else if (!found && devices)
            ReportError(framework::ErrorReport(0, E_INVALIDARG,
                                               text::Format(u"unknown behaviour name \"%s\" given by \"%s\" as its %s "
                                                            u"(no one step of the DeviceManager's tasks is called so: "
                                                            u"the control reaches no port by that name)",
                                                            name, text::View(m_szName), key))
                            .Type(framework::kTypeFile));
    };
    lookUp(u"PortBehavior", RecordText(config.PortBehavior), m_pPortProxy, m_pPortBehavior, true);
    lookUp(u"FilePortBehavior", RecordText(config.FilePortBehavior), m_pFilePortProxy, m_pFilePortBehavior, false);
    lookUp(u"PlaybackPortBehavior", RecordText(config.PlaybackPortBehavior), m_pPlaybackPortProxy,
           m_pPlaybackPortBehavior, false);
    // 3. The version.
    const std::u16string version = ProductVersion();
    Broadcast(kSetProductVersion, TextSize(version), PageData(version.c_str()), PageCommand());
    // 4. The Test page's port.
    const com::ComPtr<IPort> port = m_exchange.Line().Port();
    if (auto* test = PageRoleOf<IPortPageRole>(kTestTab)) test->SetPort(port.Get());
    // 5, 6. The last configuration and the units, through the Setup page.
    if (auto* setup = PageRoleOf<ISetupPageRole>(kSetupTab)) {
        m_rememberedConfigPath = RecordText(config.LastConfigPath);
        if (config.LastConfigPath[0] != u'\0' && !setup->LoadLastXML(RecordText(config.LastConfigPath))) {
            std::lock_guard lock(m_lock);
            m_config.SIUnits = 1;
            SetRecordText(m_config.LastConfigPath, u"");
        }
        if (Configuration().SIUnits != 0) setup->SetMetricUnits();
        else setup->SetEnglishUnits();
    }
    // 7. The DataCollection page's configuration is the current one.
    if (auto* data = PageRoleOf<IConfigurationCurrentRole>(kDataTab)) data->SetConfigurationCurrent(true);
    // 8. The Compass page's port.
    if (auto* compass = PageRoleOf<IPortPageRole>(kCompassTab)) compass->SetPort(port.Get());
    // 9. Averaging.
    Broadcast(kSetAveraging, 4, static_cast<PageValue>(config.Averaging), PageCommand());
    // 10. The watchdog's limit.
    if (m_pWatchdog) m_pWatchdog->SetLostEnsembleLimit(config.LostEnsembleLimit);
    // 11. The storage card.
    AnnounceStorageCard();
    // 12. Done.
    Broadcast(kPostScreenInitialize, 0, 0, PageCommand());
}

void CTabCtrlCore::AnnounceStorageCard() {
    const auto card = m_services.findStorageCard ? m_services.findStorageCard() : std::nullopt;
    if (card) Broadcast(kSetStorageCardPath, TextSize(*card), PageData(card->c_str()), PageCommand());
    Broadcast(kIsStorageCardAvailable, 4, card ? 1 : 0, PageCommand());
}

}  // namespace velmora::pages
