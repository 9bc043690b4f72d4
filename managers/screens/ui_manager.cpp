#include "managers/screens/ui_manager.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "managers/screens/gui_work.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

namespace fw = velmora::framework;
using com::ComPtr;
using text::View;

// Whether two interface pointers belong to one object (COM identity).
bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    ComPtr<IUnknown> ia, ib;
    a->QueryInterface(IID_IUnknown, ia.PutVoid());
    b->QueryInterface(IID_IUnknown, ib.PutVoid());
    return ia && ia == ib;
}

// The event type of the message posted to the frame window when the manager has closed.
const QEvent::Type kClosedEvent = static_cast<QEvent::Type>(QEvent::User + (kManagersClosedMessage - 0x0400));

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
    if (!HoldsTask(View(pwszTask))) return E_INVALIDARG;  // it would run nothing (told at the load)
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
    m_bComponentsRead = true;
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

const CUIManager::SHostRecord* CUIManager::HostOfControl(int32_t control) const {
    for (const auto& host : m_hosts)
        if (host.control == control) return &host;
    return nullptr;
}

}  // namespace velmora::screens
