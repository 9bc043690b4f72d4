// The user-interface manager's methods (Execute): a table from method names to their handlers.
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <cstring>

#include "framework/include/errors.h"
#include "managers/screens/ui_manager.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

namespace fw = velmora::framework;
using com::ComPtr;
using text::View;

// A text argument of at most `limit` characters (a null limit: up to its terminator).
std::u16string TextArgument(const BYTE* data, const LONG* limit) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    if (!text) return {};
    const size_t capacity = limit && *limit >= 0 ? static_cast<size_t>(*limit) : SIZE_MAX;
    size_t n = 0;
    while (n < capacity && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Which of a control's merged commands a state request names.
constexpr bool kToolbarButton = true;
constexpr bool kMenuItem = false;

}  // namespace

std::optional<CMethodTable> CUIManager::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"Invalidate", MethodHandler<&CUIManager::OnInvalidate>},
        {kSetTaskMethod, MethodHandler<&CUIManager::OnSetTask>},
        {u"Start", MethodHandler<&CUIManager::OnStart>},
        {u"PauseTask", MethodHandler<&CUIManager::OnPauseTask>},
        {u"Initialize Controls", MethodHandler<&CUIManager::OnInitializeControls>},
        {u"Change Units", MethodHandler<&CUIManager::OnChangeUnits>},
        {u"Broadcast", MethodHandler<&CUIManager::OnBroadcast>},
        {u"Display Tooltips", MethodHandler<&CUIManager::OnDisplayTooltips>},
        {u"Display Statusbar Message", MethodHandler<&CUIManager::OnDisplayStatusbarMessage>},
        {u"SetButtonState", MethodHandler<&CUIManager::OnSetButtonState>},
        {u"SetMenuState", MethodHandler<&CUIManager::OnSetMenuState>},
        {u"ChangeMenuName", MethodHandler<&CUIManager::OnChangeMenuName>},
        {u"DestroyWindow", MethodHandler<&CUIManager::OnDestroyWindow>},
        {u"SetApplicationTitleBar", MethodHandler<&CUIManager::OnSetApplicationTitleBar>},
    };
    return kMethods;
}

HRESULT CUIManager::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                            ULONG hMainWindow, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrExecute, [&]() -> HRESULT {
        return CallMethod(pMethod, {piCaller, lSize1, pData1, lSize2, pData2, hMainWindow, ulFlags});
    });
}

HRESULT CUIManager::OnInvalidate(const SMethodCall& call) {
    Invalidate(ui::HandleFromPointer(call.pData1));
    return S_OK;
}

HRESULT CUIManager::OnSetTask(const SMethodCall& call) {
    std::u16string task = TextArgument(call.pData1, call.lSize1);
    return SetTask(task.data());
}

HRESULT CUIManager::OnStart(const SMethodCall&) {
    if (CTaskThread* thread = FirstThread()) thread->FirstResume();
    return S_OK;
}

HRESULT CUIManager::OnPauseTask(const SMethodCall&) {
    if (CTaskThread* thread = FirstThread()) ui::RunBlockingWork([thread] { thread->Pause(); });
    return S_OK;
}

HRESULT CUIManager::OnInitializeControls(const SMethodCall&) {
    IUnknown* document = nullptr;
    if (AppManager()) AppManager()->GetSetupXMLDoc(&document);
    ForEachHosted(nullptr, [&](IBehavior* behavior) {
        char16_t name[] = u"Initialize Control";
        LONG size = 4;
        behavior->Execute(name, nullptr, &size, reinterpret_cast<BYTE*>(document), nullptr, nullptr, 0, 0);
    });
    return S_OK;
}

HRESULT CUIManager::OnChangeUnits(const SMethodCall& call) {
    ForEachHosted(call.caller, [&](IBehavior* behavior) {
        char16_t name[] = u"Change Units";
        behavior->Execute(name, nullptr, call.lSize1, call.pData1, call.lSize2, call.pData2, 0, 0);
    });
    return S_OK;
}

HRESULT CUIManager::OnBroadcast(const SMethodCall& call) {
    ForEachHosted(call.caller, [&](IBehavior* behavior) {
        IUnknown* sender = call.caller;
        behavior->SendEvent(1, &sender, reinterpret_cast<int*>(call.lSize1), call.pData1, nullptr, call.ulFlags);
    });
    return S_OK;
}

HRESULT CUIManager::OnDisplayTooltips(const SMethodCall& call) {
    if (!call.pData1 || !call.pData2) return S_OK;
    S_MENUCOMMAND block;
    std::memcpy(&block, call.pData1, sizeof(block));
    auto* tip = *reinterpret_cast<S_TOOLTIPTEXT**>(call.pData2);
    const SCommandTarget target = m_commands.FindToolbarCommand(block.m_dwCommandId);
    if (!tip || target.control < 0) return S_OK;
    const std::u16string text = CommandString(target);
    const size_t feed = text.find(u'\n');
    if (feed != std::u16string::npos) text::CopyTo(tip->m_szText, std::u16string_view(text).substr(feed + 1));
    return S_OK;
}

HRESULT CUIManager::OnDisplayStatusbarMessage(const SMethodCall& call) {
    if (!call.pData1) return S_OK;
    S_MENUCOMMAND block;
    std::memcpy(&block, call.pData1, sizeof(block));
    const SCommandTarget target = m_commands.FindMenuCommand(block.m_dwCommandId);
    if (target.control < 0) return S_OK;
    std::u16string text = CommandString(target);
    text = text.substr(0, text.find(u'\n'));
    const Handle32 bar = block.m_dwWindow;
    ui::RunOnGui([bar, message = ToQString(text)] {
        if (auto* status = qobject_cast<QStatusBar*>(ui::WindowFromHandle(bar))) status->showMessage(message);
    });
    return S_OK;
}

// The state requests name the item by the control's own id and the control by its host window;
// their widget work goes to the GUI thread without waiting (the caller may be a chain step).

uint32_t CUIManager::MergedIdOf(Handle32 window, const BYTE* ownIdArgument, bool button) const {
    const auto ownId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ownIdArgument));
    const int32_t index = IndexOfWindow(window);
    if (index < 0) return 0;
    return button ? m_commands.ToolbarIdOf(index, ownId) : m_commands.MenuIdOf(index, ownId);
}

HRESULT CUIManager::OnSetButtonState(const SMethodCall& call) {
    const uint32_t newId = MergedIdOf(ui::HandleFromPointer(call.pData2), call.pData1, kToolbarButton);
    if (newId == 0) return S_OK;
    ComPtr<IBehavior> keep(static_cast<IBehavior*>(this));
    ui::RunOnGui(
        [this, keep, newId, state = call.ulFlags & 0xFFFF] { m_commands.SetButtonState(m_pToolbar, newId, state); });
    return S_OK;
}

HRESULT CUIManager::OnSetMenuState(const SMethodCall& call) {
    const uint32_t newId = MergedIdOf(ui::HandleFromPointer(call.pData2), call.pData1, kMenuItem);
    if (newId == 0) return S_OK;
    ComPtr<IBehavior> keep(static_cast<IBehavior*>(this));
    ui::RunOnGui([this, keep, newId, state = call.ulFlags] { m_commands.SetMenuState(newId, state); });
    return S_OK;
}

HRESULT CUIManager::OnChangeMenuName(const SMethodCall& call) {
    // The host window comes as the flags, the new name as the second argument.
    const uint32_t newId = MergedIdOf(call.ulFlags, call.pData1, kMenuItem);
    if (newId == 0) return S_OK;
    ComPtr<IBehavior> keep(static_cast<IBehavior*>(this));
    ui::RunOnGui(
        [this, keep, newId, name = TextArgument(call.pData2, call.lSize2)] { m_commands.SetMenuText(newId, name); });
    return S_OK;
}

HRESULT CUIManager::OnDestroyWindow(const SMethodCall& call) {
    if (m_bDestroying) return S_OK;
    const Handle32 window = ui::HandleFromPointer(call.pData1);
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
    return S_OK;
}

HRESULT CUIManager::OnSetApplicationTitleBar(const SMethodCall& call) {
    const Handle32 frame = m_hFrameWnd;
    ui::RunOnGui([frame, title = ToQString(TextArgument(call.pData1, nullptr))] {
        if (QWidget* window = ui::WindowFromHandle(frame)) window->window()->setWindowTitle(title);
    });
    return S_OK;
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

}  // namespace velmora::screens
