// The program's hold on the framework: the application manager and the user-interface manager,
// the chosen application, and the calls the main window makes through them (start-up, broadcasts,
// forwarded commands, saving on exit).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/include/app_manager.h"
#include "framework/include/measurement_keeper.h"
#include "framework/include/ui_manager.h"
#include "platform/com/comptr.h"

namespace velmora::app {

// The buttons of the application-choice dialog.
inline constexpr int kChooseMovingBoat = 4210;
inline constexpr int kChooseSection = 4211;

// The handles start-up hands to the framework.
struct StartupWindows {
    uint32_t mainWindow = 0;   // parent of the hosted controls: its client area is the layout area
    uint32_t frameWindow = 0;  // takes the application's title texts
    uint32_t instance = 0;     // the program's resource module
    S_TOOLBARINFO* toolbar = nullptr;
};

class CAppHolder {
public:
    using AppManagerFactory = std::function<com::ComPtr<IAppManager>()>;

    CAppHolder();
    ~CAppHolder();
    CAppHolder(const CAppHolder&) = delete;
    CAppHolder& operator=(const CAppHolder&) = delete;

    // The application manager comes from this factory (default: "TAVO_Hub.AppMan" by ProgID).
    void SetAppManagerFactory(AppManagerFactory factory) { factory_ = std::move(factory); }

    // Takes the operator's choice: the project name and the edition.
    void Choose(int choice);
    // Brings the framework up for the chosen application: application manager, managers, user
    // interface, project; then the version and start-up broadcasts. E_FAIL when there is no
    // application manager or no user-interface manager, and when the project gave the
    // user-interface manager no behaviour (its control could not be created): the window then
    // shows only that Velmora was unable to initialize.
    HRESULT Start(const StartupWindows& windows, std::u16string_view versionText);
    // Why Start failed, for the operator: no application manager, its creation, no user-interface
    // manager, or a project that gave the user-interface manager no control (why the project could
    // not be used is the set-up loader's to tell); empty when it did not fail.
    const std::u16string& StartFailure() const { return startFailure_; }

    // Execute("Broadcast") on the user-interface manager; nothing without one.
    void Broadcast(uint32_t id, std::u16string_view payload = {});
    // The control that keeps the application's measurements, when one does (null otherwise).
    com::ComPtr<IMeasurementKeeper> FindMeasurementKeeper();
    // A merged menu (16) or toolbar (17) command to the user-interface manager.
    void SendMenuCommand(uint32_t id, int32_t code);
    // Saves the project under the application's name and closes the framework; only the first
    // call does anything.
    void SaveAndClose();

    IAppManager* AppManager() const { return appManager_.Get(); }
    bool HasUIManager() const { return static_cast<bool>(uiManager_); }
    const std::u16string& AppName() const { return appName_; }
    bool SectionEdition() const { return sectionEdition_; }

private:
    // Whether the user-interface manager holds a behaviour of the project's tasks.
    bool UIManagerHasBehaviors() const;

    AppManagerFactory factory_;
    com::ComPtr<IAppManager> appManager_;
    com::ComPtr<IUIManager> uiManager_;
    std::u16string appName_;
    std::u16string startFailure_;
    bool sectionEdition_ = false;
    bool closed_ = false;
};

}  // namespace velmora::app
