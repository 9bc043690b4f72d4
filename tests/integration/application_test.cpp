// The application manager with the shipped setup file and user configuration and the five real
// managers, which create the real standard error handlers, discharge behaviours, application
// commands and port, device and instrument behaviours. No main program gives the user-interface
// manager its window here, so it hosts no control. Each case runs in a process of its own: the
// managers are one object per process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "discharge/engine/discharge_proto.h"
#include "framework/include/app_manager.h"
#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/store/memory_manager.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/integration/integration_support.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/task_records.h"

using namespace velmora;
using namespace velmora::test;
using velmora::com::ComPtr;
namespace fsys = std::filesystem;

namespace {

constexpr char16_t kErrorLog[] = u"\\Windows\\ErrorLog.txt";

std::string DeviceFile(const char16_t* devicePath) {
    return fs::ReadFile(fs::MapDevicePath(std::u16string_view(devicePath)).path).value_or("");
}

// The project as the set-up loader reads it from the user configuration now.
std::vector<TaskSpec> ReadProject(const char16_t* name) {
    ComPtr<IApplication> loader;
    if (FAILED(com::CreateInstance(kApplicationProgId, &loader))) return {};
    loader->LoadUserConfigFile();
    int count = 0, size = 0;
    com::Variant array;
    std::u16string project = name;
    loader->LoadProject(project.data(), &count, &size, array.Get());
    loader->Close();
    return ReadTasks(array.Get(), count, size);
}

// What a save keeps of a project, task by task in the managers' order: a missing task type is
// "General", parameter texts that are empty are absent, configuration values go by position.
// The user-interface manager hosts no control here (it has no main window): its task comes back as
// the project gave it.
std::vector<TaskSpec> Comparable(std::vector<TaskSpec> tasks) {
    for (auto& task : tasks) {
        if (!task.type) task.type = u"General";
        for (auto& step : task.steps) {
            if (step.param1 && step.param1->empty()) step.param1.reset();
            if (step.param2 && step.param2->empty()) step.param2.reset();
            for (auto& parameter : step.configuration) parameter.name.reset();
        }
    }
    std::sort(tasks.begin(), tasks.end(),
              [](const TaskSpec& a, const TaskSpec& b) { return std::tie(a.manager, a.name) < std::tie(b.manager, b.name); });
    return tasks;
}

class Application : public ::testing::Test {
protected:
    void SetUp() override {
        // A thread started and joined first: a sanitizer's runtime starts its own helper thread with
        // the process's first thread, and that one is no manager's.
        std::thread([] {}).join();
        threadsBefore = ThreadCount();
        SYSTEMTIME now{2026, 12, 0, 14, 9, 5, 7, 0};
        ASSERT_TRUE(clock.SetLocalTime(now));
        StartHubOnShippedConfiguration(root.path() / "Windows", hub);
        Store().Clear();  // the store's arrays are the process's: nothing of an earlier case stays
    }
    void TearDown() override {
        // Whatever a case left open is closed, so that nothing outlives the case.
        if (hub) hub->SaveProject(nullptr, TRUE);
    }

    IBehavior* Manager(int index) {
        IUnknown* manager = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(index), &manager);
        return static_cast<IBehavior*>(manager);
    }
    ComPtr<IManagerBehavior> Tasks(int index) {
        IUnknown* manager = nullptr;
        hub->GetManager(static_cast<eCOMPONENT_TYPE>(index + eErrorManagerBase), &manager);
        return ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(manager));
    }
    // The behaviour of a manager's task step, by its instance name.
    IBehavior* Behavior(int index, const char16_t* name) {
        int count = 0;
        SBehavior* list = nullptr;
        std::u16string empty, behavior = name;
        Tasks(index)->GetBehaviors(empty.data(), behavior.data(), empty.data(), &count, &list);
        IBehavior* found = count > 0 ? list[0].m_pIBeh : nullptr;
        CoTaskMemFree(list);
        return found;
    }
    CMemoryManager& Store() {
        ULONG* store = nullptr;
        hub->GetMemoryManager(&store);
        return *reinterpret_cast<CMemoryManager*>(store);
    }
    HRESULT Load(const char16_t* project) {
        std::u16string name = project;
        return hub->LoadProject(name.data());
    }
    HRESULT Save(const char16_t* project, LONG close) {
        std::u16string name = project;
        return hub->SaveProject(name.data(), close);
    }
    // Closes the managers as the program's Exit does and lets go of the application manager; every
    // thread the managers ran is gone afterwards.
    void CloseAndRelease() {
        ASSERT_EQ(hub->SaveProject(nullptr, TRUE), S_OK);
        for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) EXPECT_EQ(Manager(i), nullptr) << i;
        IUnknown* document = reinterpret_cast<IUnknown*>(1);
        hub->GetSetupXMLDoc(&document);
        EXPECT_EQ(document, nullptr);
        hub = nullptr;
        EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
    }

    size_t threadsBefore = 0;
    TestRoot root;
    clock::FakeClock clock;
    clock::ScopedDefault useClock{clock};
    ComPtr<IAppManager> hub;
};

}  // namespace

// The moving-boat project on the real managers: each in its slot, the runtime task's real
// discharge behaviour configured from the project, every manager started; an ensemble the codec
// refuses is reported by the discharge behaviour and becomes exactly one line in the error log;
// the project saves back as it was loaded; closing stops every thread the managers ran.
TEST_F(Application, MovingBoatProjectRunsReportsSavesAndCloses) {
    const auto before = ReadProject(u"Velmora");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(Load(u"Velmora"), S_OK);

    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        ASSERT_NE(Manager(i), nullptr) << i;
        int id = -1;
        Manager(i)->GetID(&id);
        EXPECT_EQ(id, i);
    }
    // Each manager made the behaviours of its own tasks.
    ComPtr<IErrorManager> errorManager;
    EXPECT_EQ(Manager(eErrorManager)->QueryInterface(IErrorManager::kIID, errorManager.PutVoid()), S_OK);
    EXPECT_NE(Behavior(eErrorManager, u"Error Log"), nullptr);
    EXPECT_NE(Behavior(eDeviceManager, u"Serial Port COM 1"), nullptr);
    EXPECT_NE(Behavior(eDeviceManager, u"ADCP Device"), nullptr);

    // The runtime manager's discharge behaviour holds the project's 68-byte record.
    IBehavior* discharge = Behavior(eRuntimeManager, u"Discharge Component");
    ASSERT_NE(discharge, nullptr);
    DischargeProcessingParamsType params{};
    LONG size = 0;
    char16_t get[] = u"GetDischargeProcessingParams";
    ASSERT_EQ(discharge->Execute(get, nullptr, &size, reinterpret_cast<BYTE*>(&params), nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(params.m_sShorePingsAvg, 10);
    EXPECT_DOUBLE_EQ(params.m_dPowerCurveCoeff, 0.1667);

    // Bytes that are no ensemble reach the discharge behaviour through its subscription, as the
    // device behaviour would publish them, and the runtime chain runs.
    const std::string junk = "this is no ensemble";
    store::MessagePtr m = store::MakeMessage(reinterpret_cast<const BYTE*>(junk.data()), static_cast<ULONG>(junk.size()));
    ASSERT_TRUE(Store().AddMessage(u"Ensembles", m.get()));
    m.release();
    std::u16string task = u"ProcessEnsembles";
    ASSERT_EQ(Tasks(eRuntimeManager)->SetTask(task.data()), S_OK);
    ASSERT_TRUE(Eventually([] { return !DeviceFile(kErrorLog).empty(); }));
    // The codec's refusal, by the behaviour that met it, on the error manager's (fake) clock.
    const std::regex line("14/12/2026 09:05:07 \\| Module: ERROR in /[^|]*/FlowCalc\\.so \\| Source Addr: [1-9][0-9]* \\| "
                          "Class: Runtime \\| Type: COM \\| Priority: Low \\| HRESULT 0x8000ffff \\| Msg: " +
                          text::ToUtf8(framework::ErrorText(framework::kErrCodecCall)) + "\r\n");
    EXPECT_TRUE(std::regex_match(DeviceFile(kErrorLog), line)) << DeviceFile(kErrorLog);

    ASSERT_EQ(Save(u"Velmora", FALSE), S_OK);
    EXPECT_EQ(Comparable(ReadProject(u"Velmora")), Comparable(before));

    CloseAndRelease();
    // Nothing was written after the one line, nor at the close.
    EXPECT_TRUE(std::regex_match(DeviceFile(kErrorLog), line)) << DeviceFile(kErrorLog);
}

// Switching to the section-by-section project replaces the runtime manager's behaviours; that
// project too saves back as it was loaded, and nothing of the first project outlives the close.
TEST_F(Application, SectionProjectAfterTheMovingBoatProjectSavesAndCloses) {
    const auto before = ReadProject(u"SectionbySection");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(Load(u"Velmora"), S_OK);
    ASSERT_NE(Behavior(eRuntimeManager, u"Discharge Component"), nullptr);
    ASSERT_EQ(Load(u"SectionbySection"), S_OK);
    EXPECT_EQ(Behavior(eRuntimeManager, u"Discharge Component"), nullptr);
    IBehavior* section = Behavior(eRuntimeManager, u"SectionDischarge Component");
    ASSERT_NE(section, nullptr);

    // The runtime chain runs on the new behaviour: with nothing new it publishes nothing.
    std::u16string task = u"ProcessStations";
    ASSERT_EQ(Tasks(eRuntimeManager)->SetTask(task.data()), S_OK);

    ASSERT_EQ(Save(u"SectionbySection", FALSE), S_OK);
    EXPECT_EQ(Comparable(ReadProject(u"SectionbySection")), Comparable(before));
    LPWSTR name = nullptr;
    hub->GetCurrentProjectName(&name);
    EXPECT_EQ(text::View(name), u"SectionbySection");
    CoTaskMemFree(name);

    CloseAndRelease();
    EXPECT_TRUE(DeviceFile(kErrorLog).empty()) << DeviceFile(kErrorLog);
}

namespace {

// The place ("line L, column C") of the character at `offset` of a text.
std::string PlaceOf(const std::string& text, size_t offset) {
    const size_t lineStart = text.rfind('\n', offset - 1);
    const long line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
    const size_t column = offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// A user configuration the operator broke by hand: the project falls back to the start-up tasks,
// the error log names the file's own line and column (not the parser's, which has lost the file's
// line breaks) and says the file was left unchanged, and neither the save nor the close writes it.
TEST_F(Application, BrokenUserConfigurationReachesTheErrorLogAtItsOwnLineAndIsNotWritten) {
    const fsys::path file = root.path() / "Windows" / "CE_Configuration.xml";
    std::string text = fs::ReadFile(file).value_or("");
    const size_t at = text.find("</Task>", text.find("<Task Name=\"LogAudit\""));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "</Tsk>");
    ASSERT_TRUE(fs::WriteFileAtomic(file, text));

    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(u"Velmora"), S_OK);
    const std::string expected = "CE_Configuration.xml\", " + PlaceOf(text, at + 2) + ": ";
    ASSERT_TRUE(Eventually([&] { return DeviceFile(kErrorLog).find(expected) != std::string::npos; }))
        << DeviceFile(kErrorLog) << "\nexpected: " << expected;
    const std::string log = DeviceFile(kErrorLog);
    EXPECT_NE(log.find("Msg: \""), std::string::npos) << log;
    EXPECT_NE(log.find("The file was left unchanged. (" + text::ToUtf8(framework::ErrorText(framework::kErrXmlNotWellFormed)) +
                       ")\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(expected), std::string::npos);  // the operator, without a screen

    EXPECT_EQ(Save(u"Velmora", FALSE), S_OK);
    CloseAndRelease();
    EXPECT_EQ(fs::ReadFile(file), text);
}

// A named pipe in the user configuration's place: nothing waits on it; the project falls back to
// the start-up tasks and the error log says what is there.
TEST_F(Application, PipeInPlaceOfTheUserConfigurationIsReportedNotWaitedOn) {
    const fsys::path file = root.path() / "Windows" / "CE_Configuration.xml";
    fsys::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // nobody ever writes to it
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(u"Velmora"), S_OK);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Eventually([&] { return DeviceFile(kErrorLog).find("a named pipe or a device") != std::string::npos; }))
        << DeviceFile(kErrorLog);
    EXPECT_NE(DeviceFile(kErrorLog).find(text::ToUtf8(framework::ErrorText(framework::kErrFileOpen))), std::string::npos);
    EXPECT_EQ(Save(u"Velmora", FALSE), S_OK);
    CloseAndRelease();
    EXPECT_TRUE(fsys::is_fifo(file));
}
