// The error path from a report to the logs: the process's one error manager (by its fixed class
// identifier), the error analyzer and the standard error handlers loaded from the shipped project.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/include/errors.h"
#include "framework/include/records.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "managers/faults/error_manager.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/project_setup.h"
#include "tests/support/test_support.h"

namespace {

using velmora::com::ComPtr;
namespace fw = velmora::framework;

// Waits (really) for another thread's work; only a guard against a hang. Time limits of the code
// under test run on the fake clock.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string Log(const char16_t* devicePath) {
    return velmora::fs::ReadFile(velmora::fs::MapDevicePath(std::u16string_view(devicePath)).path).value_or("");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The process's error manager, initialised and loaded with the shipped project's handler tasks and
// started; uninitialised at the end.
class ErrorPath : public ::testing::Test {
protected:
    void SetUp() override {
        SYSTEMTIME now{2026, 12, 0, 14, 9, 5, 7, 0};
        ASSERT_TRUE(clock.SetLocalTime(now));
        velmora::test::InstallShippedConfig(root);
        ASSERT_EQ(velmora::com::CreateInstance(CLSID_ErrorManager, &manager), S_OK);
        ASSERT_EQ(manager.As(&behavior), S_OK);
        ASSERT_EQ(manager.As(&tasks), S_OK);
        ASSERT_EQ(behavior->Initialize(nullptr, nullptr, nullptr, 0, nullptr), S_OK);
        EXPECT_EQ(velmora::test::LoadProjectInto(u"Velmora", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
        char16_t start[] = u"Start";
        behavior->Execute(start, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    void TearDown() override {
        if (behavior) behavior->UnInitialize();
    }

    velmora::test::TestRoot root;
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock{clock};
    ComPtr<IErrorManager> manager;
    ComPtr<IBehavior> behavior;
    ComPtr<IManagerBehavior> tasks;
};

}  // namespace

TEST_F(ErrorPath, AReportBecomesOneExactErrorLineAndAnAuditEventOneAuditLine) {
    // The one object of the process, whoever asks.
    ComPtr<IErrorManager> again;
    ASSERT_EQ(velmora::com::CreateInstance(kErrorManagerProgId, &again), S_OK);
    EXPECT_EQ(again.Get(), manager.Get());
    int id = -7;
    behavior->GetID(&id);
    EXPECT_EQ(id, eErrorManager);
    LPWSTR name = nullptr;
    behavior->GetMember(&name, eNAME);
    EXPECT_EQ(velmora::text::View(name), u"ErrorManager");
    CoTaskMemFree(name);

    ReportError(fw::kErrLoadTasks, E_POINTER);
    // Another deliverable's report: the runtime manager given an array that is not one.
    ComPtr<IManagerBehavior> runtime;
    ASSERT_EQ(velmora::com::CreateInstance(u"TAVO_Scheduler.RuntimeManager.1", &runtime), S_OK);
    velmora::com::Variant notAnArray;
    EXPECT_EQ(runtime->LoadTasks(1, sizeof(S_TASK), notAnArray.Get()), E_FAIL);
    manager->SetError(SysAllocString(u"operator"), fw::kPriorityLow, fw::kTypeAudit, fw::kClassRuntime, 0, 0,
                      SysAllocString(u"Transect 3 started"));
    ASSERT_TRUE(Eventually([] { return !Log(velmora::faultlog::kAuditLogPath).empty(); }));
    ASSERT_TRUE(Eventually([] { return Lines(Log(velmora::faultlog::kErrorLogPath)).size() == 2; }));

    // The module text names the reporter's own file (this program) and no system error (none came
    // with the failure); the source address is where in that file the report was made.
    const std::string error = Log(velmora::faultlog::kErrorLogPath);
    const std::regex expected(
        "14/12/2026 09:05:07 \\| Module: ERROR in /[^|]*/error_manager_test \\| Source Addr: [1-9][0-9]* \\| "
        "Class: Runtime \\| Type: COM \\| Priority: Low \\| HRESULT 0x80004003 \\| Msg: Failed in method "
        "LoadTasks\\(\\)\r\n"
        "14/12/2026 09:05:07 \\| Module: ERROR in /[^|]*/TAVO_Scheduler.so \\| Source Addr: [1-9][0-9]* \\| "
        "Class: Runtime \\| Type: COM \\| Priority: Low \\| HRESULT 0x80004005 \\| Msg: Failed in method "
        "RestoreArray\\(\\)\r\n");
    EXPECT_TRUE(std::regex_match(error, expected)) << error;
    EXPECT_EQ(Log(velmora::faultlog::kAuditLogPath), "14/12/2026 09:05:07 | User: operator | Event: Transect 3 started\r\n");
}

// Each record travels with its own handler task: however fast the reports come, each is logged
// once, with its own text. (Handing records over through the task thread's shared buffers loses
// some and logs others twice.)
TEST_F(ErrorPath, AThousandReportsFromEightThreadsAreEachLoggedOnceWithTheirOwnText) {
    constexpr int kThreads = 8, kEach = 125;
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            ComPtr<IErrorManager> reporter;
            ASSERT_EQ(velmora::com::CreateInstance(CLSID_ErrorManager, &reporter), S_OK);
            for (int i = 0; i < kEach; ++i) {
                const std::u16string message = velmora::text::Format(u"report %d-%03d", t, i);
                reporter->SetError(SysAllocString(velmora::text::Format(u"thread %d", t).c_str()), i % 3,
                                   fw::kTypeCOM, fw::kClassDebug, static_cast<HRESULT>(t * 1000 + i), 0,
                                   SysAllocString(message.c_str()));
            }
        });
    }
    for (auto& r : reporters) r.join();
    ASSERT_TRUE(Eventually([] { return Lines(Log(velmora::faultlog::kErrorLogPath)).size() >= kThreads * kEach; }))
        << Lines(Log(velmora::faultlog::kErrorLogPath)).size();

    const auto lines = Lines(Log(velmora::faultlog::kErrorLogPath));
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
    const std::regex shape(
        R"(\d\d/12/2026 \d\d:\d\d:\d\d \| Module: thread (\d) \| Source Addr: none \| Class: Debug \| Type: COM \| Priority: (Low|Medium|High) \| HRESULT (0x[0-9a-f]{8}|none) \| Msg: report (\d)-(\d{3}))");
    std::map<std::string, int> seen;
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // Every field of a line comes from one record.
        const int t = std::stoi(m[4]), i = std::stoi(m[5]);
        EXPECT_EQ(std::stoi(m[1]), t) << line;
        // A record without a result code (0) says so.
        EXPECT_EQ(m[3].str() == "none" ? 0ul : std::stoul(m[3].str(), nullptr, 16), static_cast<unsigned long>(t * 1000 + i))
            << line;
        const char* priorities[] = {"Low", "Medium", "High"};
        EXPECT_EQ(m[2].str(), priorities[i % 3]) << line;
        ++seen[m[4].str() + "-" + m[5].str()];
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
    for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << key;
    EXPECT_TRUE(Log(velmora::faultlog::kAuditLogPath).empty());
}

// The project loaded again while records wait with their handler task (the program loads a project
// just after the loader has reported what it refused in it): every record is written once, those
// reported before the load ahead of those reported after it. (Emptying the thread's requests with
// its tasks lost the records waiting there.)
TEST_F(ErrorPath, ALoadWhileRecordsWaitWithTheirHandlerTaskWritesEachOnceInOrder) {
    constexpr int kBefore = 2000, kAfter = 3;
    for (int i = 0; i < kBefore; ++i)
        manager->SetError(SysAllocString(u"m"), fw::kPriorityLow, fw::kTypeFile, fw::kClassRuntime, 0, 0,
                          SysAllocString(velmora::text::Format(u"before the load %04d", i).c_str()));
    EXPECT_EQ(velmora::test::LoadProjectInto(u"Velmora", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    for (int i = 0; i < kAfter; ++i)
        manager->SetError(SysAllocString(u"m"), fw::kPriorityLow, fw::kTypeFile, fw::kClassRuntime, 0, 0,
                          SysAllocString(velmora::text::Format(u"after the load %d", i).c_str()));
    char16_t start[] = u"Start";
    behavior->Execute(start, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    // One handler thread writes them in turn: the last reported is the last written.
    ASSERT_TRUE(Eventually([] { return Log(velmora::faultlog::kErrorLogPath).ends_with("Msg: after the load 2\r\n"); }));

    const auto lines = Lines(Log(velmora::faultlog::kErrorLogPath));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kBefore + kAfter));
    for (int i = 0; i < kBefore + kAfter; ++i) {
        const std::string message = i < kBefore ? velmora::text::Format8("before the load %04d", i)
                                                : velmora::text::Format8("after the load %d", i - kBefore);
        EXPECT_TRUE(lines[static_cast<size_t>(i)].ends_with("Msg: " + message)) << i << ": " << lines[static_cast<size_t>(i)];
    }
}

// A manager of the test's own: records wait in the priority queue until the handler tasks are
// loaded and started; UnInitialize drops every waiting record with its texts and nothing stays
// behind.
TEST(ErrorManager, UnInitializeDropsEveryWaitingRecordWithItsTexts) {
    velmora::test::TestRoot root;
    velmora::test::InstallShippedConfig(root);
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock(clock);
    const int32_t before = CErrorRecord::LiveCount();
    {
        auto manager = velmora::com::MakeObject<CErrorManager>();
        ASSERT_TRUE(manager);
        for (int i = 0; i < 20; ++i)
            manager->SetError(SysAllocString(u"m"), 0, 4, 0, 0, 0, SysAllocString(u"before Initialize"));
        ASSERT_EQ(manager->Initialize(nullptr, nullptr, nullptr, 0, nullptr), S_OK);
        for (int i = 0; i < 20; ++i)
            manager->SetError(SysAllocString(u"m"), 1, 4, 0, 0, 0, SysAllocString(u"before the tasks"));
        EXPECT_EQ(velmora::test::LoadProjectInto(u"Velmora", {manager.Get()}), (std::vector<HRESULT>{S_OK}));
        for (int i = 0; i < 10; ++i)
            manager->SetError(SysAllocString(u"m"), 2, 0, 0, 0, 0, SysAllocString(u"before Start"));
        // Nothing is handed on before "Start": a load never drops a record.
        EXPECT_EQ(CErrorRecord::LiveCount(), before + 50);
        EXPECT_EQ(manager->QueuedRecords(), 50u);

        EXPECT_EQ(manager->UnInitialize(), S_OK);
        EXPECT_EQ(CErrorRecord::LiveCount(), before);
        EXPECT_EQ(manager->QueuedRecords(), 0u);
        manager->SetError(SysAllocString(u"m"), 0, 4, 0, 0, 0, SysAllocString(u"after UnInitialize"));
        EXPECT_EQ(CErrorRecord::LiveCount(), before);
    }
    EXPECT_TRUE(Log(velmora::faultlog::kErrorLogPath).empty());
    EXPECT_TRUE(Log(velmora::faultlog::kAuditLogPath).empty());
}

// Records reported before "Start" are all logged once the manager starts, in priority order.
TEST(ErrorManager, RecordsWaitingForStartAreLoggedInPriorityOrder) {
    velmora::test::TestRoot root;
    velmora::test::InstallShippedConfig(root);
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock(clock);
    auto manager = velmora::com::MakeObject<CErrorManager>();
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->Initialize(nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(velmora::test::LoadProjectInto(u"Velmora", {manager.Get()}), (std::vector<HRESULT>{S_OK}));
    for (DWORD priority : {2u, 0u, 1u})
        manager->SetError(SysAllocString(u"m"), priority, 4, 0, 0, 0,
                          SysAllocString(velmora::text::Format(u"priority %u", priority).c_str()));
    char16_t start[] = u"Start";
    manager->Execute(start, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(Eventually([] { return Lines(Log(velmora::faultlog::kErrorLogPath)).size() == 3; }));
    const auto lines = Lines(Log(velmora::faultlog::kErrorLogPath));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(velmora::text::Format8("Msg: priority %u", static_cast<unsigned>(i)))) << lines[i];
    manager->UnInitialize();
}

// A taken instance name gets "_1" and then a further "_2", "_3" on the name built so far; the
// handlers get no message arrays.
TEST(ErrorManager, RepeatedHandlerNamesGrowOneSuffixAtATime) {
    velmora::test::TestRoot root;
    velmora::test::InstallShippedConfig(root);
    auto manager = velmora::com::MakeObject<CErrorManager>();
    ASSERT_TRUE(manager);
    auto app = velmora::com::MakeObject<velmora::test::FakeAppManager>();
    ASSERT_EQ(manager->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr), S_OK);
    velmora::test::TaskSpec task{u"LogError", u"ErrorManager", std::nullopt, {}};
    for (int i = 0; i < 3; ++i) {
        auto step = velmora::test::Step(u"StandardErrorHandlers", u"LogError", u"Error Log");
        step.publications.push_back({u"Never", u"List", 5});
        task.steps.push_back(step);
    }
    const std::vector<velmora::test::TaskSpec> specs{task};
    velmora::test::TaskRecords records(specs);
    auto image = records.Image();
    ASSERT_EQ(manager->LoadTasks(records.Count(), records.Size(), image.Get()), S_OK);

    int count = 0;
    SBehavior* list = nullptr;
    std::u16string name = u"LogError", empty;
    manager->GetBehaviors(name.data(), empty.data(), empty.data(), &count, &list);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(list[0].m_szName), u"Error Log");
    EXPECT_EQ(std::u16string(list[1].m_szName), u"Error Log_1");
    EXPECT_EQ(std::u16string(list[2].m_szName), u"Error Log_1_2");
    CoTaskMemFree(list);
    ULONG size = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    EXPECT_FALSE(app->memory.GetMaxSizeAndType(u"Never", size, type));
    manager->UnInitialize();
}

// A project whose handler task writes nothing (its step names a method the handlers do not hold),
// or has no handler task at all: the error log cannot be written, so every record, the one that
// says why among them, goes to the terminal in the log's line form, and nothing is lost unseen.
TEST(ErrorManager, RecordsWhoseHandlerTaskWritesNothingGoToTheTerminal) {
    struct Case {
        const char* what;
        std::string from, to;  // the change to the shipped configuration
        std::string why;       // the terminal's reason
        std::string told;      // the record that says what is wrong
    };
    const Case cases[] = {
        {"a misspelt method", "Execute=\"LogError\"", "Execute=\"LogErrr\"",
         "the task \"LogError\" of the configuration names no method that writes: the error log is not written",
         "Msg: unknown method name \"LogErrr\" sent to \"Error Log\" (Failed in method Execute())"},
        {"a misspelt task", "<Task Name=\"LogError\"", "<Task Name=\"LogErorr\"",
         "the configuration holds no task \"LogError\" of the ErrorManager: the error log is not written",
         "Msg: unknown task name \"LogError\" sent to \"ErrorManager\" by the error analyzer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velmora::test::TestRoot root;
        std::string configuration = velmora::test::ShippedConfig("CE_Configuration.xml");
        for (size_t at = configuration.find(c.from); at != std::string::npos; at = configuration.find(c.from, at))
            configuration.replace(at, c.from.size(), c.to);
        velmora::test::InstallConfig(root, velmora::test::ShippedConfig("TAVO_CE_Setup.xml"), configuration);
        // The process's own error manager: the one every report reaches.
        ComPtr<IErrorManager> manager;
        ComPtr<IBehavior> behavior;
        ComPtr<IManagerBehavior> tasks;
        ASSERT_EQ(velmora::com::CreateInstance(CLSID_ErrorManager, &manager), S_OK);
        ASSERT_EQ(manager.As(&behavior), S_OK);
        ASSERT_EQ(manager.As(&tasks), S_OK);
        ASSERT_EQ(behavior->Initialize(nullptr, nullptr, nullptr, 0, nullptr), S_OK);
        testing::internal::CaptureStderr();
        EXPECT_EQ(velmora::test::LoadProjectInto(u"Velmora", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
        manager->SetError(SysAllocString(u"m"), 0, 4, 0, E_POINTER, 0, SysAllocString(u"after the load"));
        char16_t start[] = u"Start";
        behavior->Execute(start, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        auto* queue = static_cast<CErrorManager*>(manager.Get());
        ASSERT_TRUE(Eventually([&] { return queue->QueuedRecords() == 0; }));
        // Its processing thread ends here: what it had taken is written by then.
        behavior->UnInitialize();
        const std::string terminal = testing::internal::GetCapturedStderr();
        EXPECT_NE(terminal.find("Velmora: " + c.why + ": "), std::string::npos) << terminal;
        EXPECT_NE(terminal.find(c.told), std::string::npos) << terminal;
        EXPECT_NE(terminal.find("| HRESULT 0x80004003 | Msg: after the load\n"), std::string::npos) << terminal;
        EXPECT_TRUE(Log(velmora::faultlog::kErrorLogPath).empty());
    }
}
