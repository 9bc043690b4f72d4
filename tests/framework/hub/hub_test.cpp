// The application manager is one object per process: every case runs in a process of its own
// (as CTest runs them), with a fresh device root, a scripted set-up loader and the stand-in
// managers of the HubTestManagers module.
#include "framework/hub/app_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

#include "framework/include/errors.h"
#include "framework/include/ui_manager.h"
#include "framework/store/memory_manager.h"
#include "tests/framework/hub/fake_loader.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/test_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
namespace fw = velmora::framework;

namespace {

const ComponentValues kAppComponents[] = {
    {u"ErrorManager", u"HubTestManagers.ErrorManager.1", u""},
    {u"RuntimeManager", u"HubTestManagers.RuntimeManager.1", u""},
    {u"DeviceManager", u"HubTestManagers.DeviceManager.1"},
    {u"CommandManager", u"HubTestManagers.CommandManager.1", u""},
    {u"UIManager", u"HubTestManagers.UIManager.1", u"UILayout.xml"},
};

// A project in the form the managers give it back: types and sizes given, parameters only on
// steps that name a manager.
std::vector<TaskSpec> Project() {
    StepSpec port = Step(u"SerialPort", u"ProcessRxData", u"Port");
    port.publications = {{u"RawData", u"List", 100}};
    StepSpec device = Step(u"ADCP", u"ProcessRxData", u"Port");  // a repeated name
    device.publications = {{u"Ensembles", u"List", 1000}};
    device.subscriptions = {{u"RawData", std::nullopt, 0}};
    StepSpec handOn = Step(u"RuntimeManager", u"SetTask", u"RuntimeManager");
    handOn.param1 = u"ProcessEnsembles";
    StepSpec discharge = Step(u"Discharge", u"ProcessEnsemble", u"Discharge Component");
    // It reads what it publishes back (a stand-in has no reader after it): every array of the
    // project is published and read, so that its wiring is whole.
    discharge.subscriptions = {{u"Ensembles", std::nullopt, 0}, {u"Results", std::nullopt, 0}};
    discharge.publications = {{u"Results", u"Queue", 50}};
    return {
        {u"ReceiveData", u"DeviceManager", u"Receive", {port, device, handOn}},
        {u"ProcessEnsembles", u"RuntimeManager", u"General", {discharge}},
    };
}

LoaderScript StandardScript() {
    LoaderScript script;
    script.registered[eAppManager] = {std::begin(kAppComponents), std::end(kAppComponents)};
    // Start-up order differs from the table order: the index comes from each manager's GetID.
    script.startup = {{u"UIManager"}, {u"ErrorManager"}, {u"DeviceManager"}, {u"RuntimeManager"}, {u"CommandManager"}};
    script.registered[eDeviceManager] = {{u"SerialPort", u"ComLink.SerialPort.1", u""}, {u"ADCP", u"Dodar.ADCP_V1.2", u""}};
    script.registered[eRuntimeManager] = {{u"Discharge", u"FlowCalc.Discharge2.1", u""}};
    script.projects[u"Velmora"] = Project();
    return script;
}

class HubTest : public ::testing::Test {
protected:
    void Start(LoaderScript script) {
        loader.emplace(std::move(script));
        ASSERT_EQ(velmora::com::CreateInstance(kAppManagerProgId, &hub), S_OK);
    }
    // Start-up as the main program runs it: create, initialise, load a project.
    void StartProject(LoaderScript script, std::u16string project) {
        Start(std::move(script));
        ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
        ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
        ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    }
    std::u16string ProjectName() {
        LPWSTR name = nullptr;
        hub->GetCurrentProjectName(&name);
        std::u16string copy = name ? name : u"";
        CoTaskMemFree(name);
        return copy;
    }
    void TearDown() override {
        if (hub) hub->SaveProject(nullptr, TRUE);
    }
    IUnknown* Manager(int kind) {
        IUnknown* manager = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(kind), &manager);
        return manager;
    }
    ComPtr<IManagerBehavior> ManagerBehavior(int index) {
        IUnknown* unknown = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(eErrorManagerBase + index), &unknown);
        return ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(unknown));
    }
    std::vector<std::u16string> BehaviorNames(int index, const char16_t* task) {
        int count = 0;
        SBehavior* list = nullptr;
        std::u16string t = task, empty;
        ManagerBehavior(index)->GetBehaviors(t.data(), empty.data(), empty.data(), &count, &list);
        std::vector<std::u16string> names;
        for (int i = 0; i < count; ++i) names.emplace_back(list[i].m_szName);
        CoTaskMemFree(list);
        return names;
    }
    std::vector<std::string> Calls(std::string_view prefix) {
        std::vector<std::string> out;
        for (auto& call : loader->Calls())
            if (call.starts_with(prefix)) out.push_back(call);
        return out;
    }

    TestRoot root;
    FakeErrorManager errors;
    std::optional<FakeLoader> loader;
    ComPtr<IAppManager> hub;
};

}  // namespace

TEST_F(HubTest, CreatePlacesTheManagersByTheirIdAndGetManagerAnswersEachKind) {
    Start(StandardScript());
    ASSERT_EQ(hub->Create(nullptr, 0x10, 0x20), S_OK);
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        auto* behavior = static_cast<IBehavior*>(Manager(i));
        ASSERT_NE(behavior, nullptr) << i;
        int id = -2;
        behavior->GetID(&id);
        EXPECT_EQ(id, i);
        LPWSTR progId = nullptr, schema = nullptr;
        behavior->GetMember(&progId, ePROGID);
        behavior->GetMember(&schema, eSCHEMA);
        // The component identifier, not the ProgID; a schema only where one is registered.
        EXPECT_EQ(std::u16string(progId), kAppComponents[i][0]);
        EXPECT_EQ(schema ? std::u16string(schema) : u"", i == eUIManager ? u"UILayout.xml" : u"");
        CoTaskMemFree(progId);
        CoTaskMemFree(schema);
    }

    struct Case {
        int kind;
        enum { kNull, kSlot, kHub, kBase, kUntouched } expect;
    } cases[] = {{-1, Case::kNull}, {0, Case::kSlot}, {4, Case::kSlot}, {5, Case::kNull}, {6, Case::kBase},
                 {8, Case::kBase}, {10, Case::kBase}, {11, Case::kHub}, {12, Case::kUntouched}, {20, Case::kUntouched}};
    for (const auto& c : cases) {
        auto* sentinel = reinterpret_cast<IUnknown*>(uintptr_t{0x1234});
        IUnknown* out = sentinel;
        EXPECT_EQ(hub->GetManager(static_cast<eCOMPONENT_TYPE>(c.kind), &out), S_OK);
        switch (c.expect) {
            case Case::kNull: EXPECT_EQ(out, nullptr) << c.kind; break;
            case Case::kSlot: EXPECT_EQ(out, Manager(c.kind)) << c.kind; break;
            case Case::kHub: EXPECT_EQ(out, static_cast<IUnknown*>(hub.Get())) << c.kind; break;
            case Case::kUntouched: EXPECT_EQ(out, sentinel) << c.kind; break;
            case Case::kBase: {
                ASSERT_NE(out, nullptr);
                ComPtr<IManagerBehavior> expected;
                static_cast<IBehavior*>(Manager(c.kind - eErrorManagerBase))
                    ->QueryInterface(IID_IManagerBehavior, expected.PutVoid());
                EXPECT_EQ(static_cast<void*>(out), static_cast<void*>(expected.Get())) << c.kind;
                out->Release();  // a new reference for this kind only
                break;
            }
        }
    }

    int count = 0;
    IUnknown* block = nullptr;
    ASSERT_EQ(hub->GetManagers(&count, &block), S_OK);
    EXPECT_EQ(count, 5);
    auto** table = reinterpret_cast<IUnknown**>(block);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(table[i], Manager(i));
    CoTaskMemFree(block);

    LPWSTR directory = nullptr;
    hub->GetApplicationDirectory(&directory);
    EXPECT_EQ(std::u16string(directory), u"\\Windows");
    CoTaskMemFree(directory);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(HubTest, StartupComponentsThatCannotBeMadeAreReportedAndTheOthersCreated) {
    LoaderScript script = StandardScript();
    script.registered[eAppManager].push_back({u"Broken", u"Nobody.Registered.1", u""});
    script.registered[eAppManager].push_back({u"Seven", u"HubTestManagers.OutOfRange.1", u""});
    script.startup = {{u"Unknown"}, {u"Broken"}, {u"Seven"}, {u"ErrorManager"}, {u"DeviceManager"}};
    Start(script);
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    EXPECT_NE(Manager(eErrorManager), nullptr);
    EXPECT_NE(Manager(eDeviceManager), nullptr);
    // The manager that says 7 is not kept; nothing else reached slot 1.
    EXPECT_EQ(Manager(eRuntimeManager), nullptr);
    EXPECT_EQ(Manager(eUIManager), nullptr);
    std::vector<std::u16string> messages;
    for (const auto& r : errors.Reports()) messages.push_back(r.message);
    const std::vector<std::u16string> expected = {std::u16string(fw::ErrorText(fw::kErrComponentIdMismatch)),
                                                  std::u16string(fw::ErrorText(fw::kErrClsidNotFound))};
    EXPECT_EQ(messages, expected);
}

TEST_F(HubTest, ASetupWithoutStartupComponentsCreatesNoManager) {
    LoaderScript script = StandardScript();
    script.startup.clear();
    Start(script);
    EXPECT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    EXPECT_EQ(hub->InitManagers(0, nullptr), S_OK);
    EXPECT_EQ(hub->Execute(), S_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Manager(i), nullptr);
}

TEST_F(HubTest, LoadProjectHandsEveryManagerItsTasksAndStartsThem) {
    Start(StandardScript());
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
    IUnknown* document = reinterpret_cast<IUnknown*>(uintptr_t{1});
    hub->GetSetupXMLDoc(&document);
    EXPECT_EQ(document, nullptr);
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    hub->GetSetupXMLDoc(&document);
    EXPECT_NE(document, nullptr);

    EXPECT_EQ(BehaviorNames(eDeviceManager, u"ReceiveData"),
              (std::vector<std::u16string>{u"Port", u"Port_1", u"RuntimeManager"}));
    EXPECT_EQ(BehaviorNames(eRuntimeManager, u"ProcessEnsembles"), std::vector<std::u16string>{u"Discharge Component"});
    EXPECT_TRUE(BehaviorNames(eUIManager, u"ReceiveData").empty());

    // The publication arrays exist in the one store the application manager hands out.
    ULONG* store = nullptr;
    hub->GetMemoryManager(&store);
    auto* memory = reinterpret_cast<CMemoryManager*>(store);
    ULONG size = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    ASSERT_TRUE(memory->GetMaxSizeAndType(u"Results", size, type));
    EXPECT_EQ(size, 50u);
    EXPECT_EQ(std::u16string(type), u"Queue");

    // Started: a posted task runs its chain, which hands on to the runtime manager's task.
    ASSERT_EQ(ManagerBehavior(eDeviceManager)->SetTask(const_cast<LPWSTR>(u"ReceiveData")), S_OK);
    int count = 0;
    SBehavior* list = nullptr;
    std::u16string task = u"ProcessEnsembles", empty;
    ManagerBehavior(eRuntimeManager)->GetBehaviors(task.data(), empty.data(), empty.data(), &count, &list);
    ASSERT_EQ(count, 1);
    ComPtr<IRecordingProbe> probe;
    ASSERT_EQ(list[0].m_pIBeh->QueryInterface(IRecordingProbe::kIID, probe.PutVoid()), S_OK);
    CoTaskMemFree(list);
    EXPECT_TRUE(Eventually([&] {
        LPWSTR executed = nullptr;
        probe->GetExecuted(&executed);
        const bool ran = std::u16string(executed) == u"ProcessEnsemble\t";
        CoTaskMemFree(executed);
        return ran;
    }));
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(HubTest, LoadProjectWithoutTasksStartsNothingAndANullNameFails) {
    StartProject(StandardScript(), u"Empty");
    EXPECT_EQ(ProjectName(), u"Empty");
    EXPECT_TRUE(BehaviorNames(eDeviceManager, u"ReceiveData").empty());
    EXPECT_EQ(hub->LoadProject(nullptr), E_FAIL);
    EXPECT_EQ(ProjectName(), u"Empty");
}

TEST_F(HubTest, SaveProjectWritesOnceAfterEveryManagerGaveItsTasks) {
    StartProject(StandardScript(), u"Velmora");
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->SaveProject(project.data(), FALSE), S_OK);

    // One pass over the managers in slot order, then one write.
    const std::vector<std::string> expected = {
        "LoadUserConfigFile",           "RemoveManagerInstance Velmora 0", "UpdateProject Velmora",
        "UpdateProject Velmora",        "RemoveManagerInstance Velmora 3", "RemoveManagerInstance Velmora 4",
        "SaveUserConfigFile"};
    auto calls = loader->Calls();
    const auto save = std::find(calls.rbegin(), calls.rend(), "LoadUserConfigFile").base() - 1;
    EXPECT_EQ(std::vector<std::string>(save, calls.end()), expected);
    EXPECT_TRUE(Calls("SaveProject").empty());

    // The same tasks come back; a repeated step name comes back as the instance name it was given.
    auto updates = loader->Updates();
    ASSERT_EQ(updates.size(), 2u);
    auto original = Project();
    original[0].steps[1].name = u"Port_1";
    EXPECT_EQ(updates[0].tasks, std::vector<TaskSpec>{original[1]});  // runtime manager, slot 1
    EXPECT_EQ(updates[1].tasks, std::vector<TaskSpec>{original[0]});  // device manager, slot 2
}

// A file that cannot be written is the set-up loader's to report (it reports the failure it
// caught); the application manager passes the failure on and adds no second report of its own.
TEST_F(HubTest, AFailedWriteIsReportedOnceByTheLoaderNotAgainHere) {
    LoaderScript script = StandardScript();
    script.saveResult = E_FAIL;
    StartProject(std::move(script), u"Velmora");
    std::u16string project = u"Velmora";
    EXPECT_EQ(hub->SaveProject(project.data(), FALSE), E_FAIL);
    EXPECT_EQ(Calls("SaveUserConfigFile").size(), 1u);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(HubTest, SaveProjectWithoutANameSavesUnderLastSettings) {
    StartProject(StandardScript(), u"Velmora");
    ASSERT_EQ(hub->SaveProject(nullptr, FALSE), S_OK);
    EXPECT_EQ(Calls("UpdateProject"), (std::vector<std::string>{"UpdateProject Last Settings",
                                                                "UpdateProject Last Settings"}));
    EXPECT_EQ(ProjectName(), u"Last Settings");
}

TEST_F(HubTest, WithoutALoadedUserConfigurationNothingIsWrittenButCloseStillCloses) {
    LoaderScript script = StandardScript();
    script.userConfigLoads = false;
    StartProject(script, u"Velmora");
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->SaveProject(project.data(), TRUE), S_OK);
    EXPECT_TRUE(Calls("UpdateProject").empty());
    EXPECT_TRUE(Calls("SaveUserConfigFile").empty());
    EXPECT_EQ(Calls("Close").size(), 1u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Manager(i), nullptr);
    IUnknown* document = reinterpret_cast<IUnknown*>(uintptr_t{1});
    hub->GetSetupXMLDoc(&document);
    EXPECT_EQ(document, nullptr);
    hub = nullptr;
}

// A project the loader could not give (a project element carrying more than its name, a layout it
// could not read) is started on what the loader handed out instead, and never saved: neither a
// remembered configuration during the run nor the exit writes the operator's file.
TEST_F(HubTest, AProjectTheLoaderRefusedIsRunButNeverSaved) {
    LoaderScript script = StandardScript();
    script.refused = {u"Velmora"};
    StartProject(std::move(script), u"Velmora");
    EXPECT_EQ(BehaviorNames(eDeviceManager, u"ReceiveData").size(), 3u);  // the tasks handed out run
    std::u16string project = u"Velmora";
    EXPECT_EQ(hub->SaveProject(project.data(), FALSE), S_OK);
    EXPECT_EQ(hub->SaveProject(project.data(), TRUE), S_OK);
    EXPECT_TRUE(Calls("UpdateProject").empty());
    EXPECT_TRUE(Calls("RemoveManagerInstance").empty());
    EXPECT_TRUE(Calls("SaveUserConfigFile").empty());
    EXPECT_EQ(Calls("Close").size(), 1u);
    hub = nullptr;
}

namespace {

// A main window that counts the managers-closed messages it receives.
class MainWindow : public QWidget {
public:
    int closedMessages = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User + static_cast<int>(kManagersClosedMessage - 0x0400)) ++closedMessages;
        return QWidget::event(e);
    }
};

}  // namespace

TEST_F(HubTest, ClosingWithoutAUserInterfaceManagerTellsTheMainWindow) {
    for (bool withUiManager : {false, true}) {
        SCOPED_TRACE(withUiManager);
        velmora::ui::Application application;
        MainWindow window;
        LoaderScript script = StandardScript();
        if (!withUiManager) std::erase(script.startup, ComponentValues{u"UIManager"});
        loader.emplace(std::move(script));
        ComPtr<IAppManager> manager;
        ASSERT_EQ(velmora::com::CreateInstance(kAppManagerProgId, &manager), S_OK);
        ASSERT_EQ(manager->Create(nullptr, velmora::ui::WindowHandle(&window), 0), S_OK);
        ASSERT_EQ(manager->InitManagers(0, nullptr), S_OK);
        ASSERT_EQ(manager->SaveProject(nullptr, TRUE), S_OK);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(window.closedMessages, withUiManager ? 0 : 1);
    }
}
