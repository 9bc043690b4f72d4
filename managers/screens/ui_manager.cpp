#include "managers/screens/ui_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

namespace fw = velmora::framework;
using com::ComPtr;
using text::View;

// Runs widget work on the GUI thread: inline there, else invoked (the caller holds no lock).
template <typename Work>
void OnGui(Work&& work) {
    if (ui::IsGuiThread()) {
        work();
    } else {
        ui::Invoke(std::forward<Work>(work));
    }
}

// A text argument of at most `limit` characters (a null limit: up to its terminator).
std::u16string TextArgument(const BYTE* data, const LONG* limit) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    if (!text) return {};
    const size_t capacity = limit && *limit >= 0 ? static_cast<size_t>(*limit) : SIZE_MAX;
    size_t n = 0;
    while (n < capacity && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

// Whether two interface pointers belong to one object (COM identity).
bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    ComPtr<IUnknown> ia, ib;
    a->QueryInterface(IID_IUnknown, ia.PutVoid());
    b->QueryInterface(IID_IUnknown, ib.PutVoid());
    return ia && ia == ib;
}

SRect ScreenRect(const QWidget* widget) {
    if (!widget) return {};
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
}

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The event type of the message posted to the frame window when the manager has closed.
const QEvent::Type kClosedEvent = static_cast<QEvent::Type>(QEvent::User + (kManagersClosedMessage - 0x0400));

// A host window: lays the control's top widget over its whole area.
QWidget* MakeHostWindow(QWidget* parent, const SRect& rect, uint32_t style) {
    auto* host = new QWidget(parent);  // owned by the main window
    ui::SetControlId(host, kHostWindowId);
    auto* layout = new QVBoxLayout(host);  // owned by the host
    layout->setContentsMargins(0, 0, 0, 0);
    host->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    host->setVisible((style & WS_VISIBLE) != 0);
    return host;
}

// Places the host windows again whenever the layout area changes size (a resize, maximising,
// full screen, a turn of the screen between portrait and landscape).
class LayoutAreaWatcher : public QObject {
public:
    LayoutAreaWatcher(QWidget* area, std::shared_ptr<CUIManager::SAreaLink> link)
        : QObject(area), link_(std::move(link)) {
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) link_->Relayout();
        return false;
    }

private:
    std::shared_ptr<CUIManager::SAreaLink> link_;
};

}  // namespace

void CUIManager::SAreaLink::Relayout() {
    std::lock_guard lock(mutex);
    if (manager) manager->RelayoutHosts();
}

void CUIManager::SAreaLink::Detach() {
    std::lock_guard lock(mutex);
    manager = nullptr;
}

CUIManager::CUIManager() : CManagerCore(kUIManagerName, eUIManager) {
    // Its tasks keep the type "General" whatever the records say; a control that cannot be
    // created ends the load (the indexes of the controls are their places).
    m_bKeepTaskType = false;
    m_createFailureError = fw::kErrClsidNotFound;
    m_bCreateFailureEndsLoad = true;
}

CUIManager::~CUIManager() {
    m_areaLink->Detach();
    std::vector<SHostRecord> hosts;
    {
        std::lock_guard lock(m_hostLock);
        hosts.swap(m_hosts);
    }
    DestroyHosts(std::move(hosts));
}

// --- IBehavior ---------------------------------------------------------------------------------

HRESULT CUIManager::Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) {
    std::u16string name = kUIManagerName, type = u"Manager";
    CBehaviorBase::Initialize(piAppManager, name.data(), type.data(), 0, nullptr);
    AttachAppManager(piAppManager);
    if (!FirstThread()) AddTaskThread(kUIManagerName, 0);
    return S_OK;
}

HRESULT CUIManager::SetTask(LPWSTR pwszTask) {
    CTaskThread* thread = FirstThread();
    if (!thread) return S_OK;
    if (!pwszTask) return CManagerCore::SetTask(pwszTask);
    thread->PostOnce(View(pwszTask));
    return S_OK;
}

HRESULT CUIManager::UnInitialize() {
    // The task thread ends first, so no chain uses a control that is being let go; its wait
    // serves the GUI meanwhile.
    if (CTaskThread* thread = FirstThread()) ui::RunBlockingWork([thread] { thread->Stop(); });
    m_areaLink->Detach();
    Close();  // hosted behaviours uninitialised and released, host windows destroyed
    if (m_hFrameWnd) {
        const Handle32 frame = m_hFrameWnd;
        ui::RunOnGui([frame] {
            if (QWidget* window = ui::WindowFromHandle(frame)) QCoreApplication::postEvent(window, new QEvent(kClosedEvent));
        });
    }
    return S_OK;
}

HRESULT CUIManager::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eUIManager;
    return S_OK;
}

HRESULT CUIManager::GetModule(ULONG* phModule) {
    if (phModule) *phModule = com::ThisModuleHandle();
    return S_OK;
}

HRESULT CUIManager::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2,
                            BYTE* pData2, ULONG, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrExecute, [&] {
        return ExecuteBody(View(pMethod), piCaller, lSize1, pData1, lSize2, pData2, ulFlags);
    });
}

HRESULT CUIManager::ExecuteBody(std::u16string_view method, IUnknown* piCaller, LONG* lSize1, BYTE* pData1,
                                LONG* lSize2, BYTE* pData2, ULONG ulFlags) {
    CTaskThread* thread = FirstThread();
    if (method == u"Invalidate") {
        Invalidate(ui::HandleFromPointer(pData1));
    } else if (method == u"SetTask") {
        std::u16string task = TextArgument(pData1, lSize1);
        SetTask(task.data());
    } else if (method == u"Start") {
        if (thread) thread->FirstResume();
    } else if (method == u"PauseTask") {
        if (thread) ui::RunBlockingWork([thread] { thread->Pause(); });
    } else if (method == u"Initialize Controls") {
        IUnknown* document = nullptr;
        if (AppManager()) AppManager()->GetSetupXMLDoc(&document);
        ForEachHosted(nullptr, [&](IBehavior* behavior) {
            char16_t name[] = u"Initialize Control";
            LONG size = 4;
            behavior->Execute(name, nullptr, &size, reinterpret_cast<BYTE*>(document), nullptr, nullptr, 0, 0);
        });
    } else if (method == u"Change Units") {
        ForEachHosted(piCaller, [&](IBehavior* behavior) {
            char16_t name[] = u"Change Units";
            behavior->Execute(name, nullptr, lSize1, pData1, lSize2, pData2, 0, 0);
        });
    } else if (method == u"Broadcast") {
        ForEachHosted(piCaller, [&](IBehavior* behavior) {
            IUnknown* sender = piCaller;
            behavior->SendEvent(1, &sender, reinterpret_cast<int*>(lSize1), pData1, nullptr, ulFlags);
        });
    } else if (method == u"Display Tooltips") {
        if (!pData1 || !pData2) return S_OK;
        S_MENUCOMMAND block;
        std::memcpy(&block, pData1, sizeof(block));
        auto* tip = *reinterpret_cast<S_TOOLTIPTEXT**>(pData2);
        const SCommandTarget target = m_commands.FindToolbarCommand(block.m_dwCommandId);
        if (!tip || target.control < 0) return S_OK;
        const std::u16string text = CommandString(target);
        const size_t feed = text.find(u'\n');
        if (feed != std::u16string::npos) text::CopyTo(tip->m_szText, std::u16string_view(text).substr(feed + 1));
    } else if (method == u"Display Statusbar Message") {
        if (!pData1) return S_OK;
        S_MENUCOMMAND block;
        std::memcpy(&block, pData1, sizeof(block));
        const SCommandTarget target = m_commands.FindMenuCommand(block.m_dwCommandId);
        if (target.control < 0) return S_OK;
        std::u16string text = CommandString(target);
        text = text.substr(0, text.find(u'\n'));
        const Handle32 bar = block.m_dwWindow;
        ui::RunOnGui([bar, message = ToQString(text)] {
            if (auto* status = qobject_cast<QStatusBar*>(ui::WindowFromHandle(bar))) status->showMessage(message);
        });
    } else if (method == u"SetButtonState" || method == u"SetMenuState" || method == u"ChangeMenuName") {
        const bool rename = method == u"ChangeMenuName";
        const Handle32 window = rename ? ulFlags : ui::HandleFromPointer(pData2);
        const auto ownId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pData1));
        const int32_t index = IndexOfWindow(window);
        if (index < 0) return S_OK;
        const bool button = method == u"SetButtonState";
        const uint32_t newId = button ? m_commands.ToolbarIdOf(index, ownId) : m_commands.MenuIdOf(index, ownId);
        if (newId == 0) return S_OK;
        // Widget work goes to the GUI thread without waiting: the caller may be a chain step.
        ComPtr<IBehavior> keep(static_cast<IBehavior*>(this));
        if (button) {
            ui::RunOnGui([this, keep, newId, state = ulFlags & 0xFFFF] {
                m_commands.SetButtonState(m_pToolbar, newId, state);
            });
        } else if (rename) {
            ui::RunOnGui([this, keep, newId, name = TextArgument(pData2, lSize2)] { m_commands.SetMenuText(newId, name); });
        } else {
            ui::RunOnGui([this, keep, newId, state = ulFlags] { m_commands.SetMenuState(newId, state); });
        }
    } else if (method == u"DestroyWindow") {
        if (m_bDestroying) return S_OK;
        const Handle32 window = ui::HandleFromPointer(pData1);
        std::vector<SHostRecord> removed;
        {
            std::lock_guard lock(m_hostLock);
            for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
                if (it->window != window) continue;
                removed.push_back(std::move(*it));
                m_hosts.erase(it);
                break;
            }
        }
        if (!removed.empty()) DestroyHosts(std::move(removed));
    } else if (method == u"SetApplicationTitleBar") {
        const Handle32 frame = m_hFrameWnd;
        ui::RunOnGui([frame, title = ToQString(TextArgument(pData1, nullptr))] {
            if (QWidget* window = ui::WindowFromHandle(frame)) window->window()->setWindowTitle(title);
        });
    }
    return S_OK;
}

HRESULT CUIManager::SendEvent(int, IUnknown**, int* iIntData, BYTE* pData, SData* pDataMsg, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&] { return SendEventBody(iIntData, pData, pDataMsg, ulFlags); });
}

HRESULT CUIManager::SendEventBody(int* iIntData, BYTE* pData, SData* pDataMsg, ULONG ulFlags) {
    switch (ulFlags) {
        case eMENU_COMMAND:
        case eTOOLBAR_COMMAND: {
            if (!pData || (iIntData && *iIntData < static_cast<int>(sizeof(S_MENUCOMMAND)))) return S_OK;
            S_MENUCOMMAND block;
            std::memcpy(&block, pData, sizeof(block));
            RouteCommand(ulFlags, block);
            break;
        }
        case eEND_OF_DATA: {
            // After the display updates posted before it: the controls hear of the end once the
            // replay's last results have been shown.
            auto tell = [self = ComPtr<IBehavior>(static_cast<IBehavior*>(this)), this] {
                ForEachHosted(nullptr, [&](IBehavior* behavior) {
                    IUnknown* sender = self.Get();
                    behavior->SendEvent(1, &sender, nullptr, nullptr, nullptr, eEND_OF_DATA);
                });
            };
            CTaskThread* thread = FirstThread();
            if (!thread || !thread->PostAction(tell)) tell();
            break;
        }
        case eWRITE_FAILED:
            // A raw file that stopped taking ensembles: every control hears of it at once.
            ForEachHosted(nullptr, [&](IBehavior* behavior) {
                IUnknown* self = static_cast<IBehavior*>(this);
                behavior->SendEvent(1, &self, iIntData, pData, nullptr, ulFlags);
            });
            break;
        case eFLUSH_TASKS:
            if (CTaskThread* thread = FirstThread()) thread->Flush();
            break;
        case eFIND_BEHAVIOR: {
            if (!pDataMsg || !iIntData || !pData || *iIntData < 0) return S_OK;
            const std::u16string name(reinterpret_cast<const char16_t*>(pData), static_cast<size_t>(*iIntData));
            pDataMsg->pData = name == kUIManagerFindName ? static_cast<IBehavior*>(this) : Directory().Find(name);
            break;
        }
        default:
            break;
    }
    return S_OK;
}

void CUIManager::RouteCommand(ULONG code, const S_MENUCOMMAND& block) {
    const SCommandTarget target = code == eMENU_COMMAND ? m_commands.FindMenuCommand(block.m_dwCommandId)
                                                        : m_commands.FindToolbarCommand(block.m_dwCommandId);
    if (target.control < 0) return;
    ComPtr<IHostedControl> control;
    {
        std::lock_guard lock(m_hostLock);
        if (const SHostRecord* host = HostOfControl(target.control)) control = host->hosted;
    }
    int32_t result = 0;
    if (control) control->OnWindowMessage(target.ownId, block.m_dwParam1, static_cast<int32_t>(block.m_dwParam2), &result);
}

void CUIManager::ForEachHosted(IUnknown* except, const std::function<void(IBehavior*)>& call) {
    for (const auto& entry : Directory().GetSnapshot()) {
        // A receiver may have changed the directory meanwhile: each is found again by its name.
        if (Directory().Find(entry.m_strName) != entry.m_pBehavior.Get()) continue;
        if (SameObject(except, entry.m_pBehavior.Get())) continue;
        call(entry.m_pBehavior.Get());
    }
}

// --- IUIManager --------------------------------------------------------------------------------

HRESULT CUIManager::Setup(LPWSTR, ULONG lhWnd, ULONG lhFrameWnd, ULONG lhModule, S_TOOLBARINFO* pToolbar) {
    m_hMainWnd = lhWnd;
    m_hFrameWnd = lhFrameWnd;
    m_hModule = lhModule;
    m_pToolbar = pToolbar;
    OnGui([&] {
        QWidget* main = ui::WindowFromHandle(m_hMainWnd);
        m_mainRect = ScreenRect(main);
        m_commands.ResetMenu(m_hModule);
        ConnectBaseMenu();
        WatchLayoutArea(main);
    });

    if (FAILED(ReadRegisteredComponents())) return E_FAIL;
    // Only components whose class is registered can be hosted.
    std::vector<SRegisteredComponent> usable;
    for (const SRegisteredComponent& component : RegisteredComponents()) {
        std::u16string progId(component.ProgId());
        CLSID clsid{};
        if (HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid); FAILED(hr)) {
            ReportError(fw::kErrClsidNotFound, hr);
            continue;
        }
        usable.push_back(component);
    }
    SetRegisteredComponents(std::move(usable));
    return S_OK;
}

void CUIManager::WatchLayoutArea(QWidget* area) {
    m_areaLink->Detach();
    m_areaLink = std::make_shared<SAreaLink>(this);
    if (!area) return;
    // Owned by the area; it calls the manager only while the link still names it.
    new LayoutAreaWatcher(area, m_areaLink);
}

void CUIManager::ConnectBaseMenu() {
    // The base menu is the manager's own: its merged items come back here as menu commands.
    QMenu* menu = m_commands.BaseMenu();
    if (!menu) return;
    ui::ConnectCommands(menu, menu, [this](uint32_t id) {
        if (ui::MergedCommandEvent(id) != ui::kMenuCommandEvent) return;
        S_MENUCOMMAND block{};
        block.m_dwCommandId = id;
        RouteCommand(eMENU_COMMAND, block);
    });
}

HRESULT CUIManager::Invalidate(ULONG lhWnd) {
    Handle32 window = 0;
    {
        std::lock_guard lock(m_hostLock);
        for (const auto& host : m_hosts) {
            if (lhWnd == 0 || host.window == lhWnd) {
                window = host.window;
                break;
            }
        }
    }
    if (window) ui::Invalidate(window);
    return S_OK;
}

HRESULT CUIManager::GetUIManager(IUnknown** piUnk) {
    if (piUnk) *piUnk = static_cast<IBehavior*>(this);
    return S_OK;
}

HRESULT CUIManager::UpdateLayout(LPWSTR) {
    // The host windows follow every resize of the main window by themselves; this renews the
    // main window's rectangle and places them again for callers that changed it without a resize
    // reaching the window yet.
    OnGui([&] {
        m_mainRect = ScreenRect(ui::WindowFromHandle(m_hMainWnd));
        RelayoutHosts();
    });
    return S_OK;
}

void CUIManager::RelayoutHosts() {
    const QWidget* main = ui::WindowFromHandle(m_hMainWnd);
    if (!main) return;
    m_layoutArea = SRect{0, 0, main->width(), main->height()};
    std::vector<std::pair<QPointer<QWidget>, S_UILAYOUT>> placed;
    {
        std::lock_guard lock(m_hostLock);
        for (const auto& host : m_hosts)
            if (host.layout.Absolute == 0) placed.emplace_back(host.widget, host.layout);
    }
    // Percentages of the area as it is now; windows placed in pixels stay where they are.
    for (const auto& [window, layout] : placed) {
        if (!window) continue;
        const SRect rect = HostRect(layout, m_layoutArea.Width(), m_layoutArea.Height());
        window->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    }
}

// --- loading and returning tasks ----------------------------------------------------------------

HRESULT CUIManager::LoadTasks(int iCount, int iSize, VARIANT* pVarArray) {
    OnGui([&] {
        const QWidget* main = ui::WindowFromHandle(m_hMainWnd);
        m_layoutArea = main ? SRect{0, 0, main->width(), main->height()} : SRect{};
    });
    // The running chain may be waiting for the GUI thread: it is ended while the GUI is served,
    // so the reset that the load begins with finds the thread idle.
    if (CTaskThread* thread = FirstThread()) ui::RunBlockingWork([thread] { thread->Reset(); });
    m_controlIndex = 0;
    return CManagerCore::LoadTasks(iCount, iSize, pVarArray);
}

void CUIManager::UndoLoad() {
    // The hosted behaviours of the earlier load are uninitialised and, with the directory,
    // released; their host windows go.
    CManagerCore::UndoLoad();
    m_bDestroying = true;
    std::vector<SHostRecord> hosts;
    {
        std::lock_guard lock(m_hostLock);
        hosts.swap(m_hosts);
    }
    DestroyHosts(std::move(hosts));
    OnGui([&] {
        m_commands.ResetMenu(m_hModule);
        ConnectBaseMenu();
        m_commands.ResetToolbar(m_pToolbar);
    });
    m_controlIndex = 0;
    m_bDestroying = false;
}

void CUIManager::DestroyHosts(std::vector<SHostRecord> hosts) {
    if (hosts.empty()) return;
    // The windows go first, on the GUI thread, and only then the records' references to their
    // controls: a widget never outlives the control it may call. From another thread this is
    // posted and nobody waits for it.
    auto records = std::make_shared<std::vector<SHostRecord>>(std::move(hosts));
    ui::RunOnGui([records] {
        for (const auto& host : *records) delete host.widget.data();
        records->clear();
    });
}

HRESULT CUIManager::ReadLayout(const S_METHOD& step, S_UILAYOUT* layout, uint32_t* used) {
    const std::u16string_view schema = Member(eSCHEMA);
    if (schema.empty()) {
        std::vector<std::u16string> values;
        for (uint16_t k = 0; k < step.m_usNumParameter && k < kFiveValueCount; ++k)
            values.emplace_back(View(step.m_pConfiguration[k].m_bstrValue));
        *layout = LayoutFromFiveValues(values);
        *used = kFiveValueCount;
        return S_OK;
    }
    ComPtr<ISchemaParser> parser;
    HRESULT hr = com::CreateInstance(kSchemaParserProgId, &parser);
    if (FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        return E_FAIL;
    }
    std::u16string file(schema);
    if (hr = parser->SetSchema(file.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    ULONG elements = 0;
    parser->GetNumElements(&elements);
    *used = elements;
    for (ULONG k = 0; k < elements && k < step.m_usNumParameter; ++k) {
        std::u16string value(View(step.m_pConfiguration[k].m_bstrValue));
        if (hr = parser->FillSchemaWithIndex(k, value.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    }
    ULONG size = 0;
    com::Variant data;
    hr = parser->GetData(&size, data.Get());
    std::vector<BYTE> record(std::max<size_t>(size, sizeof(S_UILAYOUT)), 0);
    if (FAILED(hr) || !RestoreArray(data.Get(), record.data(), static_cast<LONG>(size))) {
        ReportError(fw::kErrRestoreArray, FAILED(hr) ? hr : E_FAIL);
        return S_OK;
    }
    std::memcpy(layout, record.data(), sizeof(S_UILAYOUT));
    return S_OK;
}

HRESULT CUIManager::HostControl(IBehavior* behavior, const S_UILAYOUT& layout, int32_t index) {
    auto control = ComPtr<IBehavior>(behavior).As<IHostedControl>();
    HRESULT result = control ? S_OK : E_NOINTERFACE;
    SHostRecord record;
    record.layout = layout;
    record.behavior = ComPtr<IBehavior>(behavior);
    record.control = index;
    record.hosted = control;
    OnGui([&] {
        QWidget* main = ui::WindowFromHandle(m_hMainWnd);
        if (!main) {
            result = E_UNEXPECTED;
            return;
        }
        const SRect rect = HostRect(layout, m_layoutArea.Width(), m_layoutArea.Height());
        QWidget* host = MakeHostWindow(main, rect, layout.Style | WS_CHILD);
        record.window = ui::WindowHandle(host);
        record.widget = host;
        if (!control) return;
        QWidget* widget = nullptr;
        result = control->CreateControlWindow(host, &widget);
        if (SUCCEEDED(result) && widget) {
            host->layout()->addWidget(widget);
            widget->setGeometry(host->rect());  // at once, not only when the layout next runs
        }
    });
    if (record.window) {
        // The host window stays even when its control could not be made.
        std::lock_guard lock(m_hostLock);
        m_hosts.push_back(record);
    }
    return result;
}

HRESULT CUIManager::SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                                  std::u16string_view instanceName) {
    S_UILAYOUT layout{};
    uint32_t used = 0;
    if (FAILED(ReadLayout(step, &layout, &used))) return E_FAIL;
    const int32_t index = m_controlIndex;
    if (HRESULT hr = HostControl(behavior, layout, index); FAILED(hr)) {
        ReportError(fw::kErrClsidNotFound, hr);
        return E_FAIL;
    }
    Handle32 window = 0;
    {
        std::lock_guard lock(m_hostLock);
        window = m_hosts.back().window;
    }

    const ULONG module = ControlModule(behavior);
    ++m_controlIndex;
    OnGui([&] {
        m_commands.MergeMenu(module, layout.Menu, index);
        m_commands.AddToolbar(layout.Toolbar, module, index, m_pToolbar);
    });

    char16_t setHwnd[] = u"SetHWND";
    LONG one = 1, zero = 0;
    behavior->Execute(setHwnd, nullptr, &one, static_cast<BYTE*>(ui::HandleAsPointer(window)), &zero, nullptr, 0, 0);

    std::u16string name(instanceName), type, id(component.Id()), schema(SchemaOf(component));
    behavior->Initialize(AppManager(), name.data(), type.data(), 0, nullptr);
    behavior->SetMember(id.data(), ePROGID);
    behavior->SetMember(schema.data(), eSCHEMA);
    int length = static_cast<int>(name.size());
    behavior->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(name.data()), nullptr, eSET_NAME);
    TellSubscriptions(behavior, step);
    CreatePublications(behavior, step);

    // The values after the layout's are the control's own configuration.
    if (step.m_usNumParameter <= used) return S_OK;
    S_METHOD own = step;
    own.m_pConfiguration = step.m_pConfiguration + used;
    own.m_usNumParameter = static_cast<uint16_t>(step.m_usNumParameter - used);
    return Configure(behavior, component, own);
}

ULONG CUIManager::ControlModule(IBehavior* behavior) {
    char16_t method[] = u"GetModule";
    LONG four = 4, zero = 0;
    ULONG module = 0;
    behavior->Execute(method, nullptr, &four, reinterpret_cast<BYTE*>(&module), &zero, nullptr, 0, 0);
    return module;
}

std::u16string CUIManager::CommandString(const SCommandTarget& target) {
    ComPtr<IBehavior> behavior;
    {
        std::lock_guard lock(m_hostLock);
        if (const SHostRecord* host = HostOfControl(target.control)) behavior = host->behavior;
    }
    if (!behavior) return {};
    auto module = ui::ResourceModule::Find(ControlModule(behavior.Get()));
    if (!module) return {};
    char16_t buffer[256] = {};
    module->LoadString(target.ownId, buffer);
    return std::u16string(View(buffer));
}

int32_t CUIManager::IndexOfWindow(Handle32 window) const {
    std::lock_guard lock(m_hostLock);
    for (const auto& host : m_hosts)
        if (host.window == window) return host.control;
    return -1;
}

const CUIManager::SHostRecord* CUIManager::HostOfControl(int32_t control) const {
    for (const auto& host : m_hosts)
        if (host.control == control) return &host;
    return nullptr;
}

HRESULT CUIManager::GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) {
    if (!piCount || !piSize || !pVarArray) return E_POINTER;
    HRESULT hr = CManagerCore::GetTasks(piCount, piSize, pVarArray);
    // Without tasks nothing was written.
    if (FAILED(hr) || pVarArray->vt != (VT_ARRAY | VT_UI1) || *piCount <= 0) return hr;
    return fw::GuardedMethod(fw::kErrGetTasks, [&] { return AddLayoutParameters(*piCount, *piSize, pVarArray); });
}

std::vector<std::pair<std::u16string, std::u16string>> CUIManager::LayoutParameters(IBehavior* behavior) {
    std::vector<std::pair<std::u16string, std::u16string>> parameters;
    size_t index = 0;
    S_UILAYOUT layout{};
    {
        std::lock_guard lock(m_hostLock);
        while (index < m_hosts.size() && m_hosts[index].behavior.Get() != behavior) ++index;
        if (index == m_hosts.size()) return parameters;  // a step bound to a manager: no layout
        layout = m_hosts[index].layout;
    }
    int32_t rect[4] = {};
    int rectSize = sizeof(rect);
    behavior->SendEvent(0, nullptr, &rectSize, reinterpret_cast<BYTE*>(rect), nullptr, eGET_WINDOW_RECT);
    uint32_t style = 0;
    int styleSize = sizeof(style);
    behavior->SendEvent(0, nullptr, &styleSize, reinterpret_cast<BYTE*>(&style), nullptr, eGET_WINDOW_STYLE);
    SRect main;
    int32_t width = 0, height = 0;
    OnGui([&] {
        const QWidget* window = ui::WindowFromHandle(m_hMainWnd);
        main = ScreenRect(window);
        width = window ? window->width() : 0;
        height = window ? window->height() : 0;
    });
    const SRect edges = LayoutEdges({rect[0], rect[1], rect[2], rect[3]}, main.left, main.top, width, height, style,
                                    layout.Absolute != 0);
    StoreEdges(layout, edges);
    {
        std::lock_guard lock(m_hostLock);
        if (index < m_hosts.size() && m_hosts[index].behavior.Get() == behavior) m_hosts[index].layout = layout;
    }

    const std::u16string_view schema = Member(eSCHEMA);
    if (schema.empty()) {
        parameters = {{u"Top", text::Format(u"%d", edges.top)},
                      {u"Left", text::Format(u"%d", edges.left)},
                      {u"Width", text::Format(u"%d", edges.Width())},
                      {u"Height", text::Format(u"%d", edges.Height())},
                      {u"Style", text::Format(u"%d", static_cast<int32_t>(style))}};
        return parameters;
    }
    ComPtr<ISchemaParser> parser;
    if (HRESULT hr = com::CreateInstance(kSchemaParserProgId, &parser); FAILED(hr)) {
        ReportError(fw::kErrCreateObject, hr);
        throw com::ComError(E_FAIL);
    }
    std::u16string file(schema);
    if (HRESULT hr = parser->SetSchema(file.data()); FAILED(hr)) ReportError(fw::kErrSchemaParser, hr);
    parser->SetData(sizeof(layout), reinterpret_cast<BYTE*>(&layout));
    ULONG elements = 0;
    parser->GetNumElements(&elements);
    for (ULONG e = 0; e < elements; ++e) {
        LPWSTR name = nullptr, value = nullptr;
        parser->GetNameFromIndex(e, &name);
        parser->GetDataFromIndex(e, &value);
        parameters.emplace_back(View(name), View(value));
        CoTaskMemFree(name);
        CoTaskMemFree(value);
    }
    return parameters;
}

HRESULT CUIManager::AddLayoutParameters(int count, int size, VARIANT* pVarArray) {
    auto records = fw::RestoreRecords<S_TASK>(pVarArray, count, size);
    if (!records) return E_FAIL;
    CTaskThread* thread = FirstThread();
    const CTaskMap::Snapshot tasks = thread && thread->TaskMap() ? thread->TaskMap()->GetSnapshot() : CTaskMap::Snapshot{};
    for (size_t t = 0; t < records->size() && t < tasks.size(); ++t) {
        S_TASK& task = (*records)[t];
        const auto& list = tasks[t].second;
        for (uint16_t i = 0; i < task.m_usNumMethods; ++i) {
            CBehaviorEntry* entry = list->GetEntry(i);
            if (!entry) continue;
            const auto layout = LayoutParameters(entry->GetBehavior());
            if (layout.empty()) continue;
            S_METHOD& step = task.m_pMethods[i];
            const size_t total = layout.size() + step.m_usNumParameter;
            auto* parameters = fw::AllocRecordArray<S_PARAMETER>(total);
            if (!parameters) {
                fw::FreeRecords(std::span<S_TASK>(*records));
                return E_FAIL;
            }
            for (size_t k = 0; k < layout.size(); ++k) {
                parameters[k].m_bstrName = SysAllocStringLen(layout[k].first.data(), static_cast<uint32_t>(layout[k].first.size()));
                parameters[k].m_bstrValue = SysAllocStringLen(layout[k].second.data(), static_cast<uint32_t>(layout[k].second.size()));
            }
            // The control's own configuration follows; its texts move over.
            for (uint16_t k = 0; k < step.m_usNumParameter; ++k) parameters[layout.size() + k] = step.m_pConfiguration[k];
            CoTaskMemFree(step.m_pConfiguration);
            step.m_pConfiguration = parameters;
            step.m_usNumParameter = static_cast<uint16_t>(total);
        }
    }
    if (!fw::BuildRecords(std::span<const S_TASK>(*records), pVarArray)) {
        fw::FreeRecords(std::span<S_TASK>(*records));
        ReportError(fw::kErrBuildArray, E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace velmora::screens
