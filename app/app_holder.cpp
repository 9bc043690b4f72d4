/*
 * Brings the framework up through two COM pointers and talks to its controls through the second
 * one. Start reads the project name that Choose sets, so a choice counts only when made before
 * Start. Broadcast, FindMeasurementKeeper and SendMenuCommand query the user-interface manager for
 * IBehavior on each call and do nothing while there is no such manager. SaveAndClose saves under
 * the same name and drops that manager, which also silences those three calls.
 */
#include "app/app_holder.h"

#include "app/strings.h"
#include "framework/include/behavior.h"
#include "framework/include/records.h"
#include "platform/text/text.h"

namespace velmora::app {

namespace {

com::ComPtr<IAppManager> CreateAppManager() {
    com::ComPtr<IAppManager> manager;
    if (FAILED(com::CreateInstance(u"TAVO_Hub.AppMan", &manager))) manager.Reset();
    return manager;
}

}  // namespace

// Without a call to Choose the holder starts the moving-boat project, in agreement with
// sectionEdition_ being false.
CAppHolder::CAppHolder() : factory_(&CreateAppManager), appName_(kMovingBoatProject) {}

// The user-interface manager goes before the application manager that owns it.
CAppHolder::~CAppHolder() {
    uiManager_.Reset();
    appManager_.Reset();
}

void CAppHolder::Choose(int choice) {
    // Every value but kChooseSection selects the moving-boat project, also the 0 of a choice
    // dialog that was left, so the caller has to deal with 0 first.
    sectionEdition_ = choice == kChooseSection;
    appName_ = sectionEdition_ ? kSectionProject : kMovingBoatProject;
}

HRESULT CAppHolder::Start(const StartupWindows& windows, std::u16string_view versionText) {
    startFailure_.clear();
    // Calling an empty std::function would throw, so an empty factory counts as one that gave no
    // manager.
    appManager_ = factory_ ? factory_() : com::ComPtr<IAppManager>{};
    if (!appManager_) {
        startFailure_ = u"The application manager (TAVO_Hub.AppMan) could not be created: it is not registered in the "
                        u"device root's registry.txt, or its module could not be loaded.";
        return E_FAIL;
    }
    if (const HRESULT created = appManager_->Create(nullptr, windows.mainWindow, windows.instance); FAILED(created)) {
        startFailure_ = text::Format(u"The application manager could not create the managers of the setup file "
                                     u"TAVO_CE_Setup.xml (0x%08X).",
                                     static_cast<uint32_t>(created));
        return E_FAIL;
    }
    appManager_->InitManagers(0, nullptr);
    // The result of GetManager is not looked at; the null start value is what shows below that no
    // manager came.
    IUnknown* ui = nullptr;
    appManager_->GetManager(eUIManager, &ui);
    if (!ui || FAILED(ui->QueryInterface(IID_IUIManager, uiManager_.PutVoid())) || !uiManager_) {
        uiManager_.Reset();
        startFailure_ = u"The setup file TAVO_CE_Setup.xml gave no user-interface manager that could be created.";
        return E_FAIL;
    }
    uiManager_->Setup(nullptr, windows.mainWindow, windows.frameWindow, windows.instance, windows.toolbar);
    std::u16string project = appName_;
    appManager_->LoadProject(project.data());
    // Both broadcasts go out before the check for controls, so a start that ends in E_FAIL below
    // has sent them too.
    Broadcast(BROADCAST_VERSION, versionText);
    Broadcast(BROADCAST_STARTUP);
    if (UIManagerHasBehaviors()) return S_OK;
    // What kept the project from giving a control (a configuration or a project that could not be
    // used) was told by the set-up loader; this says what it means for the start.
    startFailure_ = text::Format(
        u"The project \"%s\" gave the user interface no control to show: the application "
        u"cannot start. Velmora starts it once its project in the user configuration "
        u"CE_Configuration.xml can be used.",
        appName_);
    return E_FAIL;
}

bool CAppHolder::UIManagerHasBehaviors() const {
    com::ComPtr<IManagerBehavior> manager;
    if (!uiManager_ || FAILED(uiManager_->QueryInterface(IID_IManagerBehavior, manager.PutVoid())) || !manager) return false;
    // Only the count is of use, so the array is freed at once; the strings are writable copies
    // because GetBehaviors takes non-const pointers.
    auto countOf = [&manager](std::u16string task) {
        std::u16string any;
        int count = 0;
        SBehavior* list = nullptr;
        manager->GetBehaviors(task.data(), any.data(), any.data(), &count, &list);
        CoTaskMemFree(list);
        return count;
    };
    if (countOf(u"") > 0) return true;
    // A manager lists nothing for three empty filters: its tasks are asked for one by one.
    int tasks = 0, size = 0;
    VARIANT records;
    VariantInit(&records);
    if (FAILED(manager->GetTasks(&tasks, &size, &records)) || tasks <= 0) {
        VariantClear(&records);
        return false;
    }
    auto restored = framework::RestoreRecords<S_TASK>(&records, tasks, size);
    if (!restored) return false;
    bool hosted = false;
    // Stops asking at the first task with a behaviour: with counts 0, 2 and 1 the third task is
    // not queried. A null name is passed over, as a string cannot be built from it.
    for (const S_TASK& task : *restored)
        if (!hosted && task.m_bstrName) hosted = countOf(std::u16string(task.m_bstrName)) > 0;
    // The names are read from these records, so they are freed only after the loop.
    framework::FreeRecords(std::span<S_TASK>(*restored));
    return hosted;
}

void CAppHolder::Broadcast(uint32_t id, std::u16string_view payload) {
    if (!uiManager_) return;
    com::ComPtr<IBehavior> behaviour;
    if (FAILED(uiManager_->QueryInterface(IID_IBehavior, behaviour.PutVoid())) || !behaviour) return;
    std::u16string text(payload);
    // Size in bytes with the terminating zero: "1.0" gives (3 + 1) * 2 = 8. An empty payload is
    // sent as size 0 with a null pointer.
    LONG size1 = payload.empty() ? 0 : static_cast<LONG>((text.size() + 1) * sizeof(char16_t));
    LONG size2 = 0;
    std::u16string method = u"Broadcast";
    behaviour->Execute(method.data(), nullptr, &size1, payload.empty() ? nullptr : reinterpret_cast<BYTE*>(text.data()),
                       &size2, nullptr, 0, id);
}

com::ComPtr<IMeasurementKeeper> CAppHolder::FindMeasurementKeeper() {
    if (!uiManager_) return nullptr;
    com::ComPtr<IBehavior> behaviour;
    if (FAILED(uiManager_->QueryInterface(IID_IBehavior, behaviour.PutVoid())) || !behaviour) return nullptr;
    IUnknown* found = nullptr;
    // The payload is the address of found itself: a control that keeps the measurements answers by
    // writing its pointer there, and null afterwards means that none did.
    LONG size1 = sizeof found, size2 = 0;
    std::u16string method = u"Broadcast";
    behaviour->Execute(method.data(), nullptr, &size1, reinterpret_cast<BYTE*>(&found), &size2, nullptr, 0,
                       BROADCAST_FIND_MEASUREMENT_KEEPER);
    if (!found) return nullptr;
    com::ComPtr<IMeasurementKeeper> keeper;
    // The keeper takes its own reference before the one in found is given back; in the other order
    // the object could be gone in between.
    found->QueryInterface(IID_IMeasurementKeeper, keeper.PutVoid());
    found->Release();
    return keeper;
}

void CAppHolder::SendMenuCommand(uint32_t id, int32_t code) {
    if (!uiManager_) return;
    com::ComPtr<IBehavior> behaviour;
    if (FAILED(uiManager_->QueryInterface(IID_IBehavior, behaviour.PutVoid())) || !behaviour) return;
    S_MENUCOMMAND block{};
    block.m_dwCommandId = id;
    int size = sizeof block;
    behaviour->SendEvent(0, nullptr, &size, reinterpret_cast<BYTE*>(&block), nullptr, static_cast<ULONG>(code));
}

void CAppHolder::SaveAndClose() {
    // A call before there is an application manager returns without setting closed_, so it does
    // not use up the one save.
    if (closed_ || !appManager_) return;
    // Set before the save, so that a second call arriving during SaveProject returns at once.
    closed_ = true;
    std::u16string project = appName_;
    appManager_->SaveProject(project.data(), TRUE);
    uiManager_.Reset();
}

}  // namespace velmora::app
