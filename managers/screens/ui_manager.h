// CUIManager, the user-interface manager of TAVO_Screens: hosts the user-interface behaviours of a
// project's tasks in host windows inside the main window, placed by their layout records; merges
// their menus and toolbar buttons and routes merged commands to them; passes broadcasts, unit
// changes and events on; runs its own tasks on the task thread "UIManager".
//
// Its tasks show what the chains have computed: a task posted to it (SetTask) waits at most once in
// its queue, and a request that comes while one waits is answered by that one, which reads the
// newest results when it runs. So the display never lags behind the data by more than one update,
// however fast the data come, and the thread runs its requests without a pause. The end of a
// replay (event 18) is passed to the controls in the queue's order, after the updates before it.
//
// Threads: Setup, LoadTasks, GetTasks, UpdateLayout and UnInitialize normally run on the GUI
// thread (the main program's); from any other thread their widget work is invoked on it. Requests
// that come from controls on other threads (button and menu states, window destruction) post
// their widget work to the GUI thread and never wait for it. No lock of the manager is held while
// a control is called or the GUI thread is waited for, and the GUI thread never blocks on the task
// thread: waits for it serve the GUI meanwhile.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/hosted_control.h"
#include "framework/include/ui_manager.h"
#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "managers/screens/layout.h"
#include "managers/screens/merged_commands.h"
#include "platform/com/module.h"

namespace velmora::screens {

inline constexpr char16_t kUIManagerName[] = u"UIManager";
// The name under which FIND_BEHAVIOR gives the manager itself.
inline constexpr char16_t kUIManagerFindName[] = u"UI Manager";
// The control id of every host window.
inline constexpr int kHostWindowId = 100;

class CUIManager : public com::Object<CBehaviorBase, IUIManager, IManagerBehavior>, public CManagerCore {
public:
    CUIManager();
    ~CUIManager() override;

    // --- IBehavior ---
    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override;
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetModule(ULONG* phModule) override;

    // --- IUIManager ---
    HRESULT Setup(LPWSTR szFileNamePath, ULONG lhWnd, ULONG lhFrameWnd, ULONG lhModule,
                  S_TOOLBARINFO* pToolbar) override;
    HRESULT Invalidate(ULONG lhWnd) override;
    HRESULT GetUIManager(IUnknown** piUnk) override;
    HRESULT UpdateLayout(LPWSTR szFileNamePath) override;

    // --- IManagerBehavior ---
    // Posts the task once (see above); the current task again for a null name.
    HRESULT SetTask(LPWSTR pwszTask) override;
    HRESULT GetBehaviors(LPWSTR task, LPWSTR name, LPWSTR type, int* piCount, SBehavior** ppBehList) override {
        return CManagerCore::GetBehaviors(task, name, type, piCount, ppBehList);
    }
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override;
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override;

protected:
    IBehavior* SelfBehavior() override { return this; }
    HRESULT SetUpBehavior(IBehavior* behavior, const SRegisteredComponent& component, const S_METHOD& step,
                          std::u16string_view instanceName) override;
    void UndoLoad() override;
    // Once Setup has read them.
    bool KnowsItsComponents() const override { return m_bComponentsRead; }

public:
    // The link between the main window's layout area and the manager: a resize of the area
    // places the host windows again while the manager is there (GUI thread).
    struct SAreaLink {
        explicit SAreaLink(CUIManager* owner) : manager(owner) {}
        void Relayout();
        void Detach();
        std::mutex mutex;
        CUIManager* manager;
    };

private:
    // One hosted control: its host window and its own copy of the layout record. `control` is the
    // control's index, the key of its merged commands; it stays with the record when an earlier
    // record goes, so that commands never reach another control.
    struct SHostRecord {
        int32_t control = -1;
        Handle32 window = 0;
        QPointer<QWidget> widget;  // GUI thread only
        S_UILAYOUT layout{};
        com::ComPtr<IBehavior> behavior;
        com::ComPtr<IHostedControl> hosted;
    };
    // The record of a control index (m_hostLock held), or null.
    const SHostRecord* HostOfControl(int32_t control) const;

    // --- Execute's methods (ui_manager_methods.cpp): a table from method names to handlers; a
    // name the manager does not hold is reported once and fails ---
    std::optional<CMethodTable> Methods() const override;
    HRESULT OnInvalidate(const SMethodCall& call);
    HRESULT OnSetTask(const SMethodCall& call);
    HRESULT OnStart(const SMethodCall& call);
    HRESULT OnPauseTask(const SMethodCall& call);
    HRESULT OnInitializeControls(const SMethodCall& call);
    HRESULT OnChangeUnits(const SMethodCall& call);
    HRESULT OnBroadcast(const SMethodCall& call);
    HRESULT OnDisplayTooltips(const SMethodCall& call);
    HRESULT OnDisplayStatusbarMessage(const SMethodCall& call);
    HRESULT OnSetButtonState(const SMethodCall& call);
    HRESULT OnSetMenuState(const SMethodCall& call);
    HRESULT OnChangeMenuName(const SMethodCall& call);
    HRESULT OnDestroyWindow(const SMethodCall& call);
    HRESULT OnSetApplicationTitleBar(const SMethodCall& call);
    // The merged id of a control's own menu item or toolbar button (the own id passed as the
    // pointer argument), the control found by its host window; 0 when there is none.
    uint32_t MergedIdOf(Handle32 window, const BYTE* ownIdArgument, bool button) const;

    HRESULT SendEventBody(int* iIntData, BYTE* pData, SData* pDataMsg, ULONG ulFlags);
    // Event 16 or 17: the command block's id through the command map to its control.
    void RouteCommand(ULONG code, const S_MENUCOMMAND& block);
    // Every hosted behaviour still in the directory, other than `except`, in directory order.
    void ForEachHosted(IUnknown* except, const std::function<void(IBehavior*)>& call);
    HRESULT ReadLayout(const S_METHOD& step, S_UILAYOUT* layout, uint32_t* used);
    HRESULT HostControl(IBehavior* behavior, const S_UILAYOUT& layout, int32_t index);
    // The layout parameters of a hosted behaviour (none for a behaviour that is not hosted).
    std::vector<std::pair<std::u16string, std::u16string>> LayoutParameters(IBehavior* behavior);
    HRESULT AddLayoutParameters(int count, int size, VARIANT* pVarArray);
    int32_t IndexOfWindow(Handle32 window) const;
    // The control's resource module handle ("GetModule").
    static ULONG ControlModule(IBehavior* behavior);
    // The command string of a merged command's own id, from its control's module.
    std::u16string CommandString(const SCommandTarget& target);
    void ConnectBaseMenu();
    // Watches the main window's area (GUI thread) so that its host windows follow its size.
    void WatchLayoutArea(QWidget* area);
    // Places every host window laid out in percentages at its share of the area as it is now.
    void RelayoutHosts();
    // Deletes the host windows, then lets their records (and so their controls) go; on the GUI
    // thread, posted from any other thread, never waited for.
    void DestroyHosts(std::vector<SHostRecord> hosts);

    ULONG m_hMainWnd = 0;
    bool m_bComponentsRead = false;  // Setup read the registered components
    ULONG m_hFrameWnd = 0;
    ULONG m_hModule = 0;
    S_TOOLBARINFO* m_pToolbar = nullptr;
    SRect m_mainRect;     // the main window's screen rectangle (Setup, UpdateLayout)
    SRect m_layoutArea;   // the main window's client area when the tasks were loaded

    mutable std::mutex m_hostLock;  // guards m_hosts (never held while a control is called)
    std::vector<SHostRecord> m_hosts;
    std::atomic<bool> m_bDestroying{false};
    int32_t m_controlIndex = 0;  // the next hosted control's index while tasks load
    CMergedCommands m_commands;
    std::shared_ptr<SAreaLink> m_areaLink = std::make_shared<SAreaLink>(nullptr);
};

}  // namespace velmora::screens
