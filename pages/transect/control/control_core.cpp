#include "pages/transect/control/control_core.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <thread>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/ui_manager.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/transect/control/storage_watch.h"
#include "pages/transect/control/tab_view.h"
#include "pages/transect/measurement/measurement_keys.h"
#include "pages/transect/measurement/measurement_notes.h"
#include "platform/sync/clocked_wait.h"
#include "platform/text/language.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages {

CManualEvent g_PingEvent;
CManualEvent g_EnsembleEvent;

namespace {

namespace fw = velmora::framework;

// The texts of the lost-ensemble question and its notes.
constexpr uint32_t kIdsCommunicationError = 6564;
constexpr uint32_t kIdsLostAborted = 6695;
constexpr uint32_t kIdsLostQuestion = 6696;
constexpr uint32_t kIdsLostContinued = 6697;

constexpr uint32_t kChildWindowStyle = 0x40000000;  // WS_CHILD

// A text argument of at most `count` characters (up to its terminator).
std::u16string TextOf(const BYTE* data, int count) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    if (!text || count <= 0) return {};
    size_t n = 0;
    while (n < static_cast<size_t>(count) && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

// A text as a page command carries it: the text and its terminator, the size in bytes.
uint32_t TextSize(std::u16string_view text) { return static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)); }

}  // namespace

// The tab view as other threads reach it: the control's window clears it as it goes.
struct CTabCtrlCore::SViewLink {
    std::recursive_mutex lock;
    CTabView* view = nullptr;

    // Runs work with the view, from any thread; nothing once the view is gone. Off the GUI thread
    // the link's lock is held for the call (the GUI thread destroys the view), on the GUI thread
    // not (a page called there may run a dialog while workers go on).
    template <typename Work>
    void With(Work&& work) {
        std::unique_lock<std::recursive_mutex> held(lock, std::defer_lock);
        if (!ui::IsGuiThread()) held.lock();
        if (view) work(*view);
    }
};

// The control's window: the tab view over its whole area, and the storage watch.
class CTabCtrlCore::CControlWindow : public QWidget {
public:
    CControlWindow(QWidget* host, std::shared_ptr<SViewLink> link) : QWidget(host), link_(std::move(link)) {
        auto* layout = new QVBoxLayout(this);  // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new CTabView(this);  // owned by the window
        layout->addWidget(view_);
        std::lock_guard lock(link_->lock);
        link_->view = view_;
    }
    ~CControlWindow() override {
        // Before the tab view and its pages go: no thread reaches them from now on.
        std::lock_guard lock(link_->lock);
        link_->view = nullptr;
    }
    CTabView* View() const { return view_; }

private:
    std::shared_ptr<SViewLink> link_;
    CTabView* view_;
};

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
    RegisterCommands();
    AddEditionCommands(m_commands);
}

CTabCtrlCore::~CTabCtrlCore() {
    m_bStop = true;
    if (m_pWorker) {
        g_PingEvent.Set();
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
    m_exchange.SetPort(nullptr);
    std::lock_guard lock(m_lock);
    m_subscription[0].clear();
    m_subscription[1].clear();
    m_publication.clear();
    return S_OK;
}

HRESULT CTabCtrlCore::Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) {
    return fw::GuardedMethod(fw::kErrExecute, [&]() -> HRESULT {
        const std::u16string_view method = text::View(pMethod);
        if (method == u"ProcessEnsemble") {
            ProcessEnsemble();
        } else if (method == u"GetModule") {
            const ULONG handle = GetModuleHandleValue();
            if (pData1) std::memcpy(pData1, &handle, sizeof handle);
            if (lSize1) *lSize1 = sizeof handle;
        } else if (method == u"SetHWND") {
            m_hHostWindow = ui::HandleFromPointer(pData1);
        } else if (method == u"Configure") {
            // Exactly the record, or nothing.
            if (!pData1 || !lSize1 || *lSize1 != static_cast<LONG>(sizeof(S_TABCTRL_CONFIG))) return E_INVALIDARG;
            std::lock_guard lock(m_lock);
            std::memcpy(&m_config, pData1, sizeof m_config);
        }
        return S_OK;
    });
}

ULONG CTabCtrlCore::GetModuleHandleValue() const { return m_pModule ? m_pModule->Handle() : 0; }

HRESULT CTabCtrlCore::GetModule(ULONG* phModule) {
    if (phModule) *phModule = GetModuleHandleValue();
    return S_OK;
}

HRESULT CTabCtrlCore::SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&]() -> HRESULT {
        switch (ulFlags) {
            case BROADCAST_STARTUP: {
                com::ComPtr<CTabCtrlCore> keep(this);
                ui::RunOnGui([keep] { keep->StartUp(); });
                break;
            }
            case BROADCAST_VERSION: {
                if (iIntData) {
                    std::lock_guard lock(m_lock);
                    m_productVersion = TextOf(pData, *iIntData / static_cast<int>(sizeof(char16_t)));
                }
                const std::u16string version = ProductVersion();
                Broadcast(u"SetProductVersion", iIntData ? static_cast<uint32_t>(*iIntData) : 0, PageData(version.c_str()),
                          PageCommand());
                break;
            }
            case BROADCAST_PORT_RECONNECTED:
                Broadcast(u"PortReconnected", 0, 0, PageCommand());
                break;
            case BROADCAST_CAPTURE_PS0:
                // The capture wakes the instrument with a break: never while it pings for a transect
                // or a test ping, whose ensembles would stop. (The watchdog's event is no guide: it
                // stays set after a transect and is set for a replay.)
                if (m_exchange.Pinging()) {
                    ui::MessageBox(0, m_pResources->String(kIdsPS0WhileMeasuring), m_pResources->String(kIdsError),
                                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
                    break;
                }
                // One capture at a time; the GUI is served while it talks to the instrument.
                if (!m_bCapturing.exchange(true)) {
                    ui::RunBlockingWork([this] { m_exchange.CapturePS0(); });
                    m_bCapturing = false;
                }
                break;
            case eEND_OF_DATA:
                // The end comes through the chains after the replay's last results: the Playback
                // page reads them now.
                ui::RunOnGui([self = com::ComPtr<CTabCtrlCore>(this)] {
                    self->ExecuteOnPage(kPlaybackTab, u"InitPlaybackControls", 0, 0, 0, 0);
                });
                break;
            case eWRITE_FAILED: {
                // A raw data file stopped taking ensembles: the page recording into it tells the
                // operator (the pages copy the path; the error travels as the second value).
                const std::u16string path = pData ? std::u16string(text::View(reinterpret_cast<const char16_t*>(pData)))
                                                  : std::u16string();
                const PageValue error = iIntData ? static_cast<PageValue>(*iIntData) : 0;
                m_view->With([&](CTabView& view) {
                    view.ForEachPage(
                        [&](IPageCommand& page) {
                            page.Execute(u"RawFileWriteFailed", 0, PageData(path.c_str()), 0, error, PageCommand());
                        },
                        PageCommand());
                });
                break;
            }
            case eSET_SUBSCRIPTION:
            case eSET_PUBLICATION: {
                const std::u16string name = iIntData ? TextOf(pData, *iIntData) : std::u16string();
                std::lock_guard lock(m_lock);
                if (ulFlags == eSET_PUBLICATION) m_publication = name;
                else if (iIntCount == 0 || iIntCount == 1) m_subscription[iIntCount] = name;
                break;
            }
            case eGET_WINDOW_RECT: {
                if (!iIntData || !pData) break;
                int32_t rect[4] = {};
                const Handle32 host = m_hHostWindow;
                ui::Invoke([&] {
                    if (QWidget* window = ui::WindowFromHandle(host)) {
                        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
                        rect[0] = origin.x();
                        rect[1] = origin.y();
                        rect[2] = origin.x() + window->width();
                        rect[3] = origin.y() + window->height();
                    }
                });
                *iIntData = sizeof rect;
                std::memcpy(pData, rect, sizeof rect);
                break;
            }
            case eGET_WINDOW_STYLE:
                if (!iIntData || !pData) break;
                *iIntData = sizeof kChildWindowStyle;
                std::memcpy(pData, &kChildWindowStyle, sizeof kChildWindowStyle);
                break;
            default:
                break;
        }
        return S_OK;
    });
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

// --- IHostedControl ----------------------------------------------------------------------------------

HRESULT CTabCtrlCore::CreateControlWindow(QWidget* host, QWidget** ppWidget) {
    if (!host || !ppWidget) return E_POINTER;
    auto* window = new CControlWindow(host, m_view);  // owned by the host
    m_hControlWindow = ui::WindowHandle(window);
    // Storage cards mounted in or removed from the device root are announced again. The watch
    // goes with the window, which goes before the control.
    WatchStorage(window, [this] { AnnounceStorageCard(); });
    *ppWidget = window;
    return S_OK;
}

HRESULT CTabCtrlCore::OnWindowMessage(uint32_t, uint32_t, int32_t, int32_t* plResult) {
    if (plResult) *plResult = 0;
    return S_OK;
}

CTabView* CTabCtrlCore::TabView() const {
    CTabView* view = nullptr;
    m_view->With([&view](CTabView& v) { view = &v; });
    return view;
}

QWidget* CTabCtrlCore::PageWindow(int tab) const {
    QWidget* window = nullptr;
    m_view->With([&](CTabView& view) { window = view.PageWindow(tab); });
    return window;
}

// --- IPageCommand ------------------------------------------------------------------------------------

HRESULT CTabCtrlCore::Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) {
    m_view->With([&](CTabView& view) {
        view.ForEachPage([&](IPageCommand& page) { page.Execute(name, size, data, 0, 0, sender); }, sender);
    });
    return S_OK;
}

HRESULT CTabCtrlCore::Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                              PageValue data2, const void* sender) {
    return m_commands.Dispatch({name, size1, data1, size2, data2, sender});
}

HRESULT CTabCtrlCore::GetSetupXMLDoc(IUnknown** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!m_pAppManager) return E_FAIL;
    m_pAppManager->GetSetupXMLDoc(document);
    return S_OK;
}

HRESULT CTabCtrlCore::GetMessageCount(uint32_t* count) {
    const std::u16string name = SubscriptionName(0);
    if (!count || name.empty() || !m_pMemoryManager) return E_FAIL;
    *count = m_pMemoryManager->GetSize(name.c_str());
    return S_OK;
}

HRESULT CTabCtrlCore::GetLastMessage(uint32_t* timeStamp) {
    if (timeStamp) *timeStamp = 0;
    return E_FAIL;
}

HRESULT CTabCtrlCore::GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) {
    if (size) *size = 0;
    if (data) *data = nullptr;
    if (array > 1 || !size || !data || !m_pMemoryManager) return E_FAIL;
    const std::u16string name = SubscriptionName(static_cast<int>(array));
    if (name.empty()) return E_FAIL;
    const auto message = m_pMemoryManager->CopyMessage(name.c_str(), index);
    if (!message) return E_FAIL;
    *data = static_cast<BYTE*>(CoTaskMemAlloc(message->m_ulSize ? message->m_ulSize : 1));
    if (!*data) return E_OUTOFMEMORY;
    if (message->m_ulSize) std::memcpy(*data, message->m_pData, message->m_ulSize);
    *size = message->m_ulSize;
    return S_OK;
}

HRESULT CTabCtrlCore::ExecuteOnPage(int tab, std::u16string_view name, uint32_t size1, PageValue data1,
                                    uint32_t size2, PageValue data2) {
    HRESULT result = S_OK;
    m_view->With([&](CTabView& view) {
        if (IPageCommand* page = view.GetPageInterface(tab)) result = page->Execute(name, size1, data1, size2, data2, PageCommand());
    });
    return result;
}

HRESULT CTabCtrlCore::ExecuteOnCurrentPage(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                                           PageValue data2) {
    HRESULT result = S_OK;
    m_view->With([&](CTabView& view) {
        result = view.CallCurrent(
            [&](IPageCommand& page) { return page.Execute(name, size1, data1, size2, data2, PageCommand()); });
    });
    return result;
}

void CTabCtrlCore::SetTabStatus(uint32_t code) {
    const STabStatus status = TabStatusFor(code, m_edition.tabStatus);
    auto link = m_view;
    ui::RunOnGui([link, status] {
        link->With([&](CTabView& view) {
            for (int tab = 0; tab < kTabCount; ++tab) {
                if (status.disabled & (1u << tab)) view.EnableTab(tab, false);
                if (status.enabled & (1u << tab)) view.EnableTab(tab, true);
            }
        });
    });
    if (status.playbackControls != kNoPlaybackControls)
        ExecuteOnPage(kExpertTab, u"EnablePlaybackCtrls", 4, static_cast<PageValue>(status.playbackControls), 0, 0);
}

void CTabCtrlCore::SetPageStatus(uint32_t code) { ExecuteOnCurrentPage(kShowStatus.name, code, 0, 0, 0); }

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
    // 2. The port behaviours.
    const S_TABCTRL_CONFIG config = Configuration();
    LookUpPort(RecordText(config.PortBehavior), m_pPortProxy, m_pPortBehavior, true);
    LookUpPort(RecordText(config.FilePortBehavior), m_pFilePortProxy, m_pFilePortBehavior, false);
    LookUpPort(RecordText(config.PlaybackPortBehavior), m_pPlaybackPortProxy, m_pPlaybackPortBehavior, false);
    // 3. The version.
    const std::u16string version = ProductVersion();
    Broadcast(u"SetProductVersion", TextSize(version), PageData(version.c_str()), PageCommand());
    // 4. The Test page's port.
    const com::ComPtr<IPort> port = m_exchange.Port();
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
    Broadcast(u"SetAveraging", 4, static_cast<PageValue>(config.Averaging), PageCommand());
    // 10. The watchdog's limit.
    if (m_pWatchdog) m_pWatchdog->SetLostEnsembleLimit(config.LostEnsembleLimit);
    // 11. The storage card.
    AnnounceStorageCard();
    // 12. Done.
    Broadcast(u"PostScreenInitialize", 0, 0, PageCommand());
}

void CTabCtrlCore::AnnounceStorageCard() {
    const auto card = m_services.findStorageCard ? m_services.findStorageCard() : std::nullopt;
    if (card) Broadcast(u"SetStorageCardPath", TextSize(*card), PageData(card->c_str()), PageCommand());
    Broadcast(u"IsStorageCardAvailable", 4, card ? 1 : 0, PageCommand());
}

// --- ensembles and the watchdog ----------------------------------------------------------------------

void CTabCtrlCore::ProcessEnsemble() {
    const std::u16string results = SubscriptionName(0), raw = SubscriptionName(1);
    if (!m_pMemoryManager || results.empty() || !m_pWatchdog) return;
    // Messages added so far: unlike the number held, it keeps growing once the array is full, so
    // a long transect keeps its page and its watchdog going.
    const ULONG newest = m_pMemoryManager->GetLastMsgIdentifier(results.c_str());
    uint32_t seen = 0;
    if (!m_pWatchdog->NewMessages(newest, &seen)) return;
    // One update may stand for several results (the user-interface manager runs one update at a
    // time): each result the array still holds goes to the watchdog and the page on show in turn,
    // so the edges count ensembles, not updates, and the page's values take every result.
    store::MessagePtr ensemble;
    if (!raw.empty() && raw != results) ensemble = m_pMemoryManager->CopyLastMessage(raw.c_str());
    const ULONG held = m_pMemoryManager->GetSize(results.c_str());
    const ULONG oldestHeld = newest > held ? newest - held + 1 : 1;
    for (ULONG id = std::max<ULONG>(seen + 1, oldestHeld); id <= newest; ++id) {
        const auto result = m_pMemoryManager->CopyMessageById(results.c_str(), id);
        if (!result) continue;
        g_EnsembleEvent.Set();
        m_pWatchdog->OnResult(result->m_pData, result->m_ulSize);
        ExecuteOnCurrentPage(u"UpdatePage", kUpdatePageSize, PageData(result.get()), kUpdatePageSize,
                             PageData(ensemble.get()));
        if (id < newest) RunWatchdogStep();
    }
    RunWatchdogStep();
}

void CTabCtrlCore::RunWatchdogStep() {
    if (m_pWatchdog) m_pWatchdog->CheckReception();
    g_EnsembleEvent.Reset();
}

void CTabCtrlCore::WorkerThread() {
    clock::Clock& clock = *m_services.clock;
    while (!m_bStop) {
        g_PingEvent.Wait(sync::kInfinite);
        if (m_bStop) break;
        if (sync::WaitFor(g_EnsembleEvent.Event(), kReceptionTimeoutMs, clock)) {
            // A result is being processed; its step follows from ProcessEnsemble.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (m_bStop) break;
        RunWatchdogStep();
    }
}

void CTabCtrlCore::PlaySound(std::u16string_view name) { ui::PlaySound(name); }

void CTabCtrlCore::Beep() { ui::MessageBeep(ui::MB_ICONHAND); }

bool CTabCtrlCore::AskAbortTransect(int32_t lost) {
    const int32_t transect = SetupDocument().Integer(keys::kRecording, keys::kCurrentTransectNumber).value_or(0);
    const int answer = ui::MessageBox(ControlWindow(), text::Format(m_pResources->String(kIdsLostQuestion), lost),
                                      m_pResources->String(kIdsCommunicationError), ui::MB_YESNO | ui::MB_ICONQUESTION);
    const bool abort = answer == ui::IDYES;
    AddNote(text::Format(m_pResources->String(abort ? kIdsLostAborted : kIdsLostContinued), transect, lost));
    return abort;
}

// --- IExchangeHost -----------------------------------------------------------------------------------

ConfigXml CTabCtrlCore::SetupDocument() {
    IUnknown* document = nullptr;
    if (m_pAppManager) m_pAppManager->GetSetupXMLDoc(&document);
    return ConfigXml::FromObject(document);
}

Handle32 CTabCtrlCore::OwnerWindow() { return ControlWindow(); }

void CTabCtrlCore::AddNote(std::u16string_view text) {
    const ConfigXml document = SetupDocument();
    AddMeasurementNote(document.Document(), text, m_services.clock->LocalTime());
}

void CTabCtrlCore::PingStarted() { g_PingEvent.Set(); }

}  // namespace velmora::pages
