// The application manager brings up the real error, runtime and command managers from the shipped
// setup file and user configuration (the device and user-interface managers are stand-ins here),
// a report ends in the error log, and closing writes the tasks back and shuts the managers down.
#include <gtest/gtest.h>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/project_setup.h"

namespace {

using velmora::com::ComPtr;
using velmora::test::Eventually;

std::string ErrorLog() {
    return velmora::fs::ReadFile(velmora::fs::MapDevicePath(std::u16string_view(velmora::faultlog::kErrorLogPath)).path)
        .value_or("");
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::vector<velmora::test::TaskSpec> ReadProject(std::u16string name) {
    ComPtr<IApplication> loader;
    if (FAILED(velmora::com::CreateInstance(kApplicationProgId, &loader))) return {};
    loader->LoadUserConfigFile();
    int count = 0, size = 0;
    velmora::com::Variant array;
    loader->LoadProject(name.data(), &count, &size, array.Get());
    return velmora::test::ReadTasks(array.Get(), count, size);
}

}  // namespace

TEST(ManagersStartup, TheApplicationManagerRunsTheErrorPathAndClosesTheManagers) {
    velmora::test::TestRoot root;
    velmora::test::InstallShippedConfig(root);
    std::string setup = velmora::test::ShippedConfig("TAVO_CE_Setup.xml");
    Replace(setup, "TAVO_Hardware.DeviceManager.1", "HubTestManagers.DeviceManager.1");
    Replace(setup, "TAVO_Screens.UIManager.1", "HubTestManagers.UIManager.1");
    velmora::test::WriteDeviceFile(root, "Windows/TAVO_CE_Setup.xml", setup);

    ComPtr<IAppManager> hub;
    ASSERT_EQ(velmora::com::CreateInstance(kAppManagerProgId, &hub), S_OK);
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);

    // The error manager in the table is the one every reporter reaches.
    IUnknown* slot = nullptr;
    hub->GetManager(eErrorManager, &slot);
    ASSERT_NE(slot, nullptr);
    ComPtr<IErrorManager> fromTable, fromReporter;
    ASSERT_EQ(slot->QueryInterface(IID_IErrorManager, fromTable.PutVoid()), S_OK);
    ASSERT_EQ(velmora::com::CreateInstance(CLSID_ErrorManager, &fromReporter), S_OK);
    EXPECT_EQ(fromTable.Get(), fromReporter.Get());

    // A report before the project is loaded waits for the handler tasks.
    ReportError(velmora::framework::kErrBuildArray, E_OUTOFMEMORY);
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    ASSERT_TRUE(Eventually([] { return ErrorLog().find("Msg: Failed in method BuildArray()\r\n") != std::string::npos; }))
        << ErrorLog();
    EXPECT_NE(ErrorLog().find("| HRESULT 0x8007000e | Msg: Failed in method BuildArray()\r\n"), std::string::npos);

    // The runtime manager made the discharge behaviour of the processing task.
    slot = nullptr;
    hub->GetManager(eRuntimeManagerBase, &slot);
    auto runtime = ComPtr<IManagerBehavior>::Adopt(reinterpret_cast<IManagerBehavior*>(slot));
    ASSERT_TRUE(runtime);
    int count = 0;
    SBehavior* list = nullptr;
    std::u16string task = u"ProcessEnsembles", name = u"Discharge Component", empty;
    runtime->GetBehaviors(task.data(), name.data(), empty.data(), &count, &list);
    EXPECT_EQ(count, 1);
    CoTaskMemFree(list);
    runtime = nullptr;

    // Closing writes every manager's tasks back and uninitialises the managers: a report after it
    // is dropped.
    const auto before = ReadProject(u"Velmora");
    ASSERT_EQ(hub->SaveProject(project.data(), TRUE), S_OK);
    const auto after = ReadProject(u"Velmora");
    auto find = [](const std::vector<velmora::test::TaskSpec>& tasks, std::u16string_view name) {
        for (const auto& t : tasks)
            if (t.name == name) return t;
        return velmora::test::TaskSpec{};
    };
    for (const char16_t* kept : {u"LogError", u"LogAudit", u"General Application Commands", u"ProcessEnsembles"}) {
        const auto was = find(before, kept), is = find(after, kept);
        EXPECT_EQ(is.manager, was.manager) << velmora::text::ToUtf8(kept);
        ASSERT_EQ(is.steps.size(), was.steps.size()) << velmora::text::ToUtf8(kept);
        for (size_t i = 0; i < is.steps.size(); ++i) {
            EXPECT_EQ(is.steps[i].id, was.steps[i].id);
            EXPECT_EQ(is.steps[i].name, was.steps[i].name);
        }
    }
    // The closed error manager drops a record at once: nothing is left to log it later.
    const std::string closed = ErrorLog();
    ReportError(velmora::framework::kErrBuildArray, E_FAIL);
    EXPECT_EQ(ErrorLog(), closed);
}
