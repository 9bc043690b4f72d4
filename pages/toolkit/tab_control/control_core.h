// CTabCtrlCore: the core of the two user-interface controls, the moving-boat control
// (CVelmoraTabCtrl, deliverable TransectPages) and the section-by-section control (StationPages).
// One source, two deliverables: each deliverable links this library into its own module (so each
// has its own module-wide events and engine lock) and derives its control from this class.
//
// The control is a behaviour the user-interface manager hosts by ProgID (IBehavior and
// IHostedControl), and the owner of its pages (IPageCommand): it owns the tab view and the pages
// of its edition's page table, finds the instrument port and the two file ports among the device
// manager's behaviours, programs the instrument (CInstrumentExchange), watches the ensemble stream
// (a CWatchdogBase on its worker thread), hands each new result to the page on show ("UpdatePage")
// and carries out the pages' commands (its dispatcher, a PageCommandTable).
//
// What an edition decides (SControlEdition): its resources, its page table, its "SetTabStatus"
// table and its watchdog. What a derived control changes, it changes through the virtual hooks
// marked below: commands added or replaced in the dispatcher (AddEditionCommands), the
// configuration written back (WriteConfiguration), and IBehavior / IPageCommand methods it
// overrides whole (SendEvent for further events, GetLastMessage).
//
// Threads: see pages/transect/README.md. In short: start-up, the tab view and the pages' widgets
// belong to the GUI thread; "ProcessEnsemble" comes on the user-interface manager's task thread,
// the watchdog's steps on the control's worker; page commands come on any thread and run on their
// caller's thread (the tab view's changes are posted to the GUI thread).
#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/include/app_manager.h"
#include "framework/include/hosted_control.h"
#include "framework/store/memory_manager.h"
#include "managers/core/behavior_base.h"
#include "managers/core/task_list.h"
#include "managers/core/task_thread.h"
#include "pages/toolkit/foundation/page_commands.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "pages/toolkit/dialogs/storage_checks.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/tab_control/control_threads.h"
#include "pages/toolkit/tab_control/page_table.h"
#include "pages/toolkit/tab_control/tab_status.h"
#include "pages/toolkit/exchange/instrument_exchange.h"
#include "pages/toolkit/watchdog/watchdog.h"
#include "platform/clock/clock.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

namespace velmora::pages {

class CTabView;

// Module-wide events (each deliverable has its own): g_PingEvent lets the worker watch reception
// ("StartPing", "SetPingEvent"; reset by "ResetTransect"), g_EnsembleEvent is set while a new
// result is processed and reset by every watchdog step (nobody waits for it: the worker looks).
extern CManualEvent g_PingEvent;
extern CManualEvent g_EnsembleEvent;

// The tabs every edition has in this order (the page table's rows).
enum eTAB : int { kSetupTab = 0, kTestTab = 1, kDataTab = 2, kHistoryTab = 3, kPlaybackTab = 5, kCompassTab = 6 };
static_assert(kExpertTab == 4);

// The watchdog's time-out without a result.
inline constexpr uint32_t kReceptionTimeoutMs = 1500;
// The size argument of "UpdatePage" (both data arguments are lent CMessage objects).
inline constexpr uint32_t kUpdatePageSize = 20;

// What makes a control one edition or the other.
struct SControlEdition {
    uint32_t edition = 0;  // 0 moving-boat, 1 section-by-section
    // The deliverable's resource module, filled with its strings and images, and its id table for
    // the toolkit's ids.
    std::function<std::shared_ptr<ui::ResourceModule>()> resources;
    std::map<uint32_t, uint32_t> ids;
    // The module's name (u"TransectPages"), and its images loaded into another module: a language
    // module takes the strings of the operator's language table in place of the module's, and
    // these images.
    std::u16string resourceName;
    std::function<void(ui::ResourceModule&)> loadImages;
    std::span<const STabPageSpec> pages;
    std::span<const STabStatus> tabStatus;
    std::function<std::unique_ptr<CWatchdogBase>(IWatchdogSink&)> makeWatchdog;
    // The runtime manager's name of the edition's discharge behaviour: the Compass choice reaches
    // it ("Change Compass"), and so does the moving-boat end distance.
    std::u16string_view dischargeBehavior = u"Discharge Component";
};

// What a control needs from outside that tests replace.
struct SControlServices {
    clock::Clock* clock = &clock::Default();
    // The first storage card ("\" and its folder name), or nothing: the device root's first
    // mounted folder.
    std::function<std::optional<std::u16string>()> findStorageCard = &FindStorageCard;
    // Whether a compass is fitted (link::CompassFitted).
    CInstrumentExchange::CompassQuery hasCompass;
    // Where the language table is looked for, and the operator's primary language.
    std::filesystem::path languageFolder;
    int primaryLanguage = 0;
};

// A run of ensembles lost inside the program (memory refused), as the control tells it.
struct SLostRun {
    uint32_t first = 0, last = 0;  // the ensembles' numbers; 0 when the numbers are not known
    uint32_t count = 0;
};

class CTabCtrlCore : public com::Object<CBehaviorBase, IHostedControl>,
                     public IPageCommand,
                     protected IExchangeHost,
                     protected IWatchdogSink {
public:
    ~CTabCtrlCore() override;

    // --- IBehavior ---
    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override;
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetModule(ULONG* phModule) override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

    // --- IHostedControl ---
    HRESULT CreateControlWindow(QWidget* host, QWidget** ppWidget) override;
    HRESULT OnWindowMessage(uint32_t message, uint32_t wParam, int32_t lParam, int32_t* plResult) override;

    // --- IPageCommand: a command by its declaration (page_command.h) ---
    using IPageCommand::Broadcast;
    using IPageCommand::Execute;
    HRESULT GetSetupXMLDoc(IUnknown** document) override;
    HRESULT GetMessageCount(uint32_t* count) override;
    HRESULT GetLastMessage(uint32_t* timeStamp) override;
    HRESULT GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) override;

    // --- for the derived controls and the tests ---
    IPageCommand* PageCommand() { return this; }
    // The tab view (null before the window is made and after it is gone). GUI thread.
    CTabView* TabView() const;
    S_TABCTRL_CONFIG Configuration() const;
    CInstrumentExchange& Exchange() { return m_exchange; }
    CWatchdogBase& Watchdog() { return *m_pWatchdog; }
    CControlThreads& Threads() { return m_threads; }
    SControlServices& Services() { return m_services; }
    const PageResources& Resources() const { return *m_pResources; }
    // The resource module in use (the language's when one was loaded).
    std::shared_ptr<ui::ResourceModule> ResourceModule() const { return m_pModule; }
    std::u16string ProductVersion() const;
    bool UseCompass() override { return m_bUseCompass.load() != 0; }

protected:
    CTabCtrlCore(SControlEdition edition, SControlServices services = {});

    // --- IPageCommand by name: the pages reach it through detail::PageCommandByName, a derived
    // control's own dispatcher hands on to it; nothing else calls it ---
    // Broadcast: a name outside kPageNotices is reported once and sent to nobody.
    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override;
    // Execute: the control's command table (m_commands).
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override;

    // The behaviour's methods: "ProcessEnsemble", "GetModule", "SetHWND", "Configure", and the
    // user-interface manager's "Initialize Control" and "Change Units", which it has nothing to do for.
    std::optional<CMethodTable> Methods() const override;

    // --- hooks of the editions ---
    // Commands of this edition: added to, or put in place of, the common ones (the table replaces
    // an entry of the same name).
    virtual void AddEditionCommands(PageCommandTable& commands) {}
    // GetConfiguration's refresh of the record before it is copied: SIUnits and LastConfigPath
    // from the Setup page.
    virtual void WriteConfiguration(S_TABCTRL_CONFIG& record);

    // --- what the editions' commands and events use ---
    // The page of a tab (GUI thread), and a role it takes (null when it does not).
    QWidget* PageWindow(int tab) const;
    template <typename Role>
    Role* PageRoleOf(int tab) const {
        return PageRole<Role>(PageWindow(tab));
    }
    // Execute a declared command on a page of a tab / on the page on show, from any thread, its
    // first data argument checked against what the command carries.
    template <typename Payload, typename Data1, typename Data2 = int>
    HRESULT ExecuteOnPage(int tab, const velmora::pages::PageCommand<Payload>& command, uint32_t size1, Data1 data1,
                          uint32_t size2, Data2 data2) {
        return ExecuteOnPage(tab, command.name, size1, PageArgument(command, data1), size2,
                             static_cast<PageValue>(data2));
    }
    template <typename Payload, typename Data1, typename Data2 = int>
    HRESULT ExecuteOnCurrentPage(const velmora::pages::PageCommand<Payload>& command, uint32_t size1, Data1 data1,
                                 uint32_t size2, Data2 data2) {
        return ExecuteOnCurrentPage(command.name, size1, PageArgument(command, data1), size2,
                                    static_cast<PageValue>(data2));
    }
    // Hands a call on whole to the page of a tab, under a declaration of what the call carries (a
    // call of another payload does not compile).
    template <typename Payload>
    HRESULT ForwardToPage(int tab, const velmora::pages::PageCommand<Payload>& command,
                          const ForwardedCall<Payload>& call) {
        return ExecuteOnPage(tab, command.name, call.Size1(), call.Data1(), call.Size2(), call.Data2());
    }
    // A code command to the page of a tab / to the page on show.
    template <typename Code>
    HRESULT SendCodeToPage(int tab, const CodeCommand<Code>& command, Code code) {
        const CodeArgs args = Encode(command, code);
        return ExecuteOnPage(tab, command.name, args.size1, 0, args.size2, 0);
    }
    template <typename Code>
    HRESULT SendCodeToCurrentPage(const CodeCommand<Code>& command, Code code) {
        const CodeArgs args = Encode(command, code);
        return ExecuteOnCurrentPage(command.name, args.size1, 0, args.size2, 0);
    }
    // Locks and frees tabs by the edition's table (posted to the GUI thread from elsewhere).
    void SetTabStatus(uint32_t code);
    // Tabs (bit n: tab n) kept locked whatever code comes, until held no more (0); the others as
    // the last code left them.
    void HoldTabs(uint8_t tabs);
    // The last "SetTabStatus" code.
    uint32_t TabCode() const { return m_tabCode; }
    // "SetStatus" to the page on show.
    void SetPageStatus(WatchdogStatus code);
    // The one behaviour called `name` of a manager (empty task and type); null unless exactly one.
    com::ComPtr<IBehavior> FindOneBehavior(eCOMPONENT_TYPE manager, std::u16string_view name) const;
    // Execute on the one runtime-manager behaviour called `behaviour`, with itself as the caller;
    // E_FAIL (nothing run) unless exactly one matches.
    HRESULT ExecuteOnRuntimeBehavior(std::u16string_view behaviour, std::u16string_view method, LONG size1,
                                     BYTE* data1, LONG* size2, BYTE* data2);
    // The store and the two subscription names (empty when not set).
    CMemoryManager* Store() const { return m_pMemoryManager; }
    std::u16string SubscriptionName(int index) const;
    IAppManager* AppManager() const;
    // The storage card, looked for and broadcast ("SetStorageCardPath", "IsStorageCardAvailable").
    void AnnounceStorageCard();
    // Runs a watchdog step; the reception worker times the line again from its end.
    void RunWatchdogStep();

    // --- IExchangeHost, IWatchdogSink ---
    ConfigXml SetupDocument() override;
    Handle32 OwnerWindow() override;
    void AddNote(std::u16string_view text) override;
    void PingStarted() override;
    void SendStatus(WatchdogStatus code) override { SetPageStatus(code); }
    void PlaySound(std::u16string_view name) override;
    void Beep() override;
    bool AskAbortTransect(int32_t lost) override;
    // The number of the measurement the control's notes go to: the setup document's current transect
    // number; an edition whose measurement keeps its own number out of that document gives it.
    virtual int32_t NoteMeasurementNumber();
    // From the raw ensemble array (the second subscription): its messages since the last result
    // came, or since pinging began.
    bool EnsemblesCameWithoutResult() override;

private:
    struct SViewLink;
    class CControlWindow;

    // Execute by name on a page of a tab / on the page on show, from any thread: what the typed
    // forms above come to.
    HRESULT ExecuteOnPage(int tab, std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                          PageValue data2);
    HRESULT ExecuteOnCurrentPage(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                                 PageValue data2);

    void RegisterCommands();
    HRESULT OnProcessEnsemble(const SMethodCall& call);
    HRESULT OnGetModule(const SMethodCall& call);
    HRESULT OnSetHWND(const SMethodCall& call);
    HRESULT OnConfigure(const SMethodCall& call);
    void ProcessEnsemble();
    void StartUp();
    void CreateTabs(CTabView& view);
    // Runs an exchange with the instrument, which takes seconds: on the GUI thread on a helper
    // while the GUI thread serves its events, elsewhere at once.
    static HRESULT OffGuiThread(const std::function<HRESULT()>& exchange);
    // Looks up a port behaviour by name for a proxy; 1 for exactly one match.
    int LookUpPort(std::u16string_view name, std::unique_ptr<CBehaviorEntry>& proxy, com::ComPtr<IBehavior>& held,
                   bool instrumentPort);
    HRESULT ConfigurePort(CBehaviorEntry* proxy, const PageCall& call, char16_t (*nameField)[255]);
    void InitializeControls();
    // A configuration was loaded or saved on the Setup page (GUI thread): when its path is not the
    // one the user configuration keeps for the next start, the project is saved now (written whole,
    // as on exit), so that a start after a crash or a flat battery loads it too.
    void RememberConfiguration();
    void WorkerThread();
    static std::shared_ptr<ui::ResourceModule> ModuleFor(const SControlEdition& edition,
                                                         const SControlServices& services);
    ULONG GetModuleHandleValue() const;
    // The control's window handle (0 before it is made).
    Handle32 ControlWindow() const { return m_hControlWindow.load(); }

    SControlEdition m_edition;
    SControlServices m_services;
    std::shared_ptr<ui::ResourceModule> m_pModule;
    std::unique_ptr<PageResources> m_pResources;
    PageCommandTable m_commands;
    UnknownPageCommands m_unknownBroadcasts;

    mutable std::mutex m_lock;  // the control lock: the array names and the configuration record
    std::u16string m_subscription[2];
    std::u16string m_publication;
    S_TABCTRL_CONFIG m_config{};
    std::u16string m_productVersion;

    IAppManager* m_pAppManager = nullptr;  // not counted, as the behaviour base keeps it
    CMemoryManager* m_pMemoryManager = nullptr;
    std::atomic<Handle32> m_hHostWindow{0};
    std::atomic<Handle32> m_hControlWindow{0};
    std::shared_ptr<SViewLink> m_view;
    std::atomic<uint8_t> m_heldTabs{0};  // HoldTabs
    std::atomic<uint32_t> m_tabCode{0};  // the last SetTabStatus code

    // The port behaviours (held, and their proxies) found at start-up.
    std::mutex m_portLock;
    std::unique_ptr<CBehaviorEntry> m_pPortProxy, m_pFilePortProxy, m_pPlaybackPortProxy;
    com::ComPtr<IBehavior> m_pPortBehavior, m_pFilePortBehavior, m_pPlaybackPortBehavior;

    CInstrumentExchange m_exchange;
    std::unique_ptr<CWatchdogBase> m_pWatchdog;
    CControlThreads m_threads;
    std::unique_ptr<sync::Thread> m_pWorker;
    std::atomic<bool> m_bStop{false};
    // What the reception worker reads when it wakes (g_EnsembleEvent tells whether a result is
    // being processed): the watchdog steps run so far and the tick count at the end of the last.
    struct SReception {
        bool workerWaits = false;  // the worker waits for the step of the result under way
        uint64_t steps = 0;
        uint32_t lastStep = 0;
    };
    std::mutex m_receptionLock;
    SReception m_reception;
    // The raw ensemble array's message identifier when the last result came or pinging began.
    std::atomic<ULONG> m_ulRawAtLastResult{0};
    void NoteRawEnsembles();

    // Ensembles lost inside the program: a result's count of lost ensembles grew while memory was
    // refused since the loss before (the process's count of refusals moved). Each loss is told, its
    // ensembles named, in the error log, a note of the measurement and a box; one box at a time,
    // what comes while it is open told in the next.
    // ProcessEnsemble, for each result (the user-interface manager's thread); allocates nothing
    // once the control is made.
    void NoteLostEnsembles(const CMessage& result);
    // GUI thread: tells what NoteLostEnsembles found, until nothing is left.
    void TellLostInside();
    static constexpr size_t kLostRuns = 32;  // runs kept apart; more are told as a count
    struct SLossWatch {
        bool seen = false;
        uint32_t number = 0, lost = 0;  // of the last result
        uint64_t refusals = 0;          // the refusals when the last loss was seen (or pinging began)
    } m_lossWatch;
    std::mutex m_lossLock;
    std::vector<SLostRun> m_lostInside;  // to be told; capacity kLostRuns
    bool m_bTellingLoss = false;
    // Set by the step that ends a result's processing while the worker waits for it (and by the
    // stop).
    sync::Event m_watchdogStepDone{sync::ResetMode::kAuto};
    // Set only to stop the worker: it sleeps out its time limit otherwise.
    sync::Event m_workerWake{sync::ResetMode::kAuto};
    std::atomic<uint8_t> m_bUseCompass{1};
    std::atomic<bool> m_bCapturing{false};
    // The configuration path the user configuration keeps for the next start (GUI thread).
    std::u16string m_rememberedConfigPath;
    // The Setup page reloads a replay's configuration (GUI thread): no break to the instrument.
    std::atomic<bool> m_bReplayReload{false};
};

}  // namespace velmora::pages
