// The application manager with the shipped setup file and user configuration, the real set-up
// loader and schema parser, and stand-in managers in place of the five real ones (the setup file's
// manager ProgIDs are pointed at them). Each case runs in a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/include/app_manager.h"
#include "framework/include/application.h"
#include "framework/store/memory_manager.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/core/test_manager.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
namespace fsys = std::filesystem;

namespace {

std::string ReadAll(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fsys::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The project as the set-up loader reads it from the user configuration now.
std::vector<TaskSpec> ReadProject(const char16_t* name) {
    ComPtr<IApplication> loader;
    if (FAILED(velmora::com::CreateInstance(kApplicationProgId, &loader))) return {};
    loader->LoadUserConfigFile();
    int count = 0, size = 0;
    velmora::com::Variant array;
    std::u16string project = name;
    loader->LoadProject(project.data(), &count, &size, array.Get());
    return ReadTasks(array.Get(), count, size);
}

// What a save keeps of a task, whatever form its texts took: parameters without text are absent,
// configuration values go by position. Parameter texts of a component's step are the real
// manager's to write back (the device manager names an instrument's port and device there); the
// stand-ins keep them only for steps that call a manager.
std::vector<TaskSpec> Normalised(std::vector<TaskSpec> tasks) {
    for (auto& task : tasks) {
        if (!task.type) task.type = u"General";
        for (auto& step : task.steps) {
            if (ManagerIdFromName(step.id) == eComponentUnknown) step.param1.reset(), step.param2.reset();
            if (step.param1 && step.param1->empty()) step.param1.reset();
            if (step.param2 && step.param2->empty()) step.param2.reset();
            for (auto& parameter : step.configuration) parameter.name.reset();
        }
    }
    return tasks;
}

class ShippedConfiguration : public ::testing::Test {
protected:
    void SetUp() override {
        const fsys::path windows = root.path() / "Windows";
        fsys::create_directories(windows);
        for (const auto& file : fsys::directory_iterator(SourceDir() / "config"))
            if (file.path().extension() == ".xml") fsys::copy_file(file.path(), windows / file.path().filename());
        std::string setup = ReadAll(windows / "TAVO_CE_Setup.xml");
        Replace(setup, "TAVO_Faults.ErrorManager.1", "HubTestManagers.ErrorManager.1");
        Replace(setup, "TAVO_Scheduler.RuntimeManager.1", "HubTestManagers.RuntimeManager.1");
        Replace(setup, "TAVO_Hardware.DeviceManager.1", "HubTestManagers.DeviceManager.1");
        Replace(setup, "TAVO_Orders.Command.1", "HubTestManagers.CommandManager.1");
        Replace(setup, "TAVO_Screens.UIManager.1", "HubTestManagers.UIManager.1");
        WriteAll(windows / "TAVO_CE_Setup.xml", setup);

        ASSERT_EQ(velmora::com::CreateInstance(kAppManagerProgId, &hub), S_OK);
        ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
        ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
    }
    void TearDown() override {
        if (hub) hub->SaveProject(nullptr, TRUE);
    }
    IBehavior* Manager(int index) {
        IUnknown* manager = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(index), &manager);
        return static_cast<IBehavior*>(manager);
    }
    // The behaviour of a task step of a manager, found by its instance name.
    IBehavior* Behavior(int index, const char16_t* name) {
        ComPtr<IManagerBehavior> manager;
        Manager(index)->QueryInterface(IID_IManagerBehavior, manager.PutVoid());
        int count = 0;
        SBehavior* list = nullptr;
        std::u16string empty, behavior = name;
        manager->GetBehaviors(empty.data(), behavior.data(), empty.data(), &count, &list);
        IBehavior* found = count > 0 ? list[0].m_pIBeh : nullptr;
        CoTaskMemFree(list);
        return found;
    }

    TestRoot root;
    FakeErrorManager errors;
    ComPtr<IAppManager> hub;
};

}  // namespace

TEST_F(ShippedConfiguration, TheFiveManagersAreCreatedByProgIdAndPlacedByTheirId) {
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        IBehavior* manager = Manager(i);
        ASSERT_NE(manager, nullptr) << i;
        int id = -1;
        manager->GetID(&id);
        EXPECT_EQ(id, i);
        LPWSTR progId = nullptr;
        manager->GetMember(&progId, ePROGID);
        EXPECT_EQ(std::u16string(progId), kManagerNames[i]);
        CoTaskMemFree(progId);
    }
}

TEST_F(ShippedConfiguration, LoadingTheProjectConfiguresTheBehavioursAndCreatesTheirArrays) {
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);

    // The serial port's configuration values became its 25-byte record, sent with "Configure".
    IBehavior* port = Behavior(eDeviceManager, u"Serial Port COM 1");
    ASSERT_NE(port, nullptr);
    ComPtr<IRecordingProbe> probe;
    ASSERT_EQ(port->QueryInterface(IRecordingProbe::kIID, probe.PutVoid()), S_OK);
    LONG size = 0;
    BYTE* record = nullptr;
    probe->GetConfigureRecord(&size, &record);
    EXPECT_EQ(size, 25);
    CoTaskMemFree(record);
    IBehavior* discharge = Behavior(eRuntimeManager, u"Discharge Component");
    ASSERT_NE(discharge, nullptr);
    ASSERT_EQ(discharge->QueryInterface(IRecordingProbe::kIID, probe.PutVoid()), S_OK);
    probe->GetConfigureRecord(&size, &record);
    EXPECT_EQ(size, 68);
    CoTaskMemFree(record);

    // The publication arrays exist in the store with the kinds and sizes the project gives.
    ULONG* store = nullptr;
    hub->GetMemoryManager(&store);
    auto* memory = reinterpret_cast<CMemoryManager*>(store);
    struct Expected {
        const char16_t* name;
        const char16_t* type;
        ULONG size;
    } arrays[] = {{u"RawData", u"List", 100}, {u"Ensembles", u"List", 1000}, {u"Commands", u"Queue", 100},
                  {u"DischargeResults", u"List", 1000}};
    for (const auto& a : arrays) {
        ULONG max = 0;
        char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
        ASSERT_TRUE(memory->GetMaxSizeAndType(a.name, max, type)) << velmora::text::ToUtf8(a.name);
        EXPECT_EQ(std::u16string(type), a.type);
        EXPECT_EQ(max, a.size);
    }
}

TEST_F(ShippedConfiguration, SavingWritesTheSameTasksBack) {
    const auto before = ReadProject(u"Velmora");
    ASSERT_FALSE(before.empty());
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
    ASSERT_EQ(hub->SaveProject(project.data(), FALSE), S_OK);
    const auto after = ReadProject(u"Velmora");

    // Task by task, in the managers' order; the hosted control's layout belongs to the
    // user-interface manager, which is only stood in for here.
    auto sorted = [](std::vector<TaskSpec> tasks) {
        std::erase_if(tasks, [](const TaskSpec& t) { return t.manager == u"UIManager"; });
        std::sort(tasks.begin(), tasks.end(), [](const TaskSpec& a, const TaskSpec& b) {
            return std::tie(a.manager, a.name) < std::tie(b.manager, b.name);
        });
        return tasks;
    };
    EXPECT_EQ(sorted(Normalised(after)), sorted(Normalised(before)));
}
