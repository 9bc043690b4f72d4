// The engine lock and the GUI thread. A chain step of the runtime manager holds the engine lock
// while it broadcasts to a page that waits for the GUI thread; meanwhile a page asks, from the GUI
// thread, for "Initialize Controls", which takes the same lock. The GUI thread must keep serving
// while it waits for the lock, or neither ever goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/com/com.h"
#include "platform/ui/application.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/project_setup.h"
#include "tests/managers/scheduler/gui_waiter.h"
#include "tests/platform/ui/ui_test_env.h"

namespace {

using velmora::com::ComPtr;

constexpr char kSetup[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <Registration>
    <RuntimeManager>
      <Component Id="Waiter" ProgID="ManagerTest.GuiWaiter.1" Schema=""/>
    </RuntimeManager>
  </Registration>
</TAVO>
)";

constexpr char kProject[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <UserConfiguration>
    <Project Name="Test">
      <Tasks>
        <Task Name="Results" Manager="RuntimeManager">
          <Method Id="Waiter" Execute="BroadcastToPage" Name="Discharge Component"/>
        </Task>
      </Tasks>
    </Project>
  </UserConfiguration>
</TAVO>
)";

struct Counts {
    LONG waiting = 0, answered = 0, inVain = 0, initialized = 0, onGui = 0, during = 0;
};

Counts Read(velmora::test::IGuiWaiterProbe* probe) {
    Counts c;
    probe->GetCounts(&c.waiting, &c.answered, &c.inVain, &c.initialized, &c.onGui, &c.during);
    return c;
}

// The runtime manager with one task whose step is a GUI waiter, and a probe of the waiters.
class EngineLock : public ::testing::Test {
protected:
    void SetUp() override {
        velmora::test::InstallConfig(root, kSetup, kProject);
        app = velmora::com::MakeObject<velmora::test::FakeAppManager>();
        ASSERT_EQ(velmora::com::CreateInstance(u"TAVO_Scheduler.RuntimeManager", &manager), S_OK);
        ASSERT_EQ(manager.As(&tasks), S_OK);
        ASSERT_EQ(manager->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr), S_OK);
        ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
        ASSERT_EQ(velmora::com::CreateInstance(velmora::test::kGuiWaiterProgId, &probe), S_OK);
    }
    void TearDown() override {
        // The task thread is stopped while the GUI thread serves a step that may wait for it.
        if (manager) velmora::ui::RunBlockingWork([&] { manager->UnInitialize(); });
    }
    void Execute(std::u16string method) {
        manager->Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }

    velmora::test::TestRoot root;
    velmora::test::FakeErrorManager errors;
    ComPtr<velmora::test::FakeAppManager> app;
    ComPtr<IBehavior> manager;
    ComPtr<IManagerBehavior> tasks;
    ComPtr<velmora::test::IGuiWaiterProbe> probe;
};

TEST_F(EngineLock, AGuiThreadWaitingForTheLockServesAStepThatWaitsForIt) {
    Execute(u"Start");
    std::u16string task = u"Results";
    ASSERT_EQ(tasks->SetTask(task.data()), S_OK);

    // The step now holds the engine lock and waits for the GUI thread, which has not served yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Read(probe.Get()).waiting == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Read(probe.Get()).waiting, 1);

    // A page on the GUI thread asks for "Initialize Controls".
    ASSERT_TRUE(velmora::ui::IsGuiThread());
    const auto before = std::chrono::steady_clock::now();
    Execute(u"Initialize Controls");
    const auto took = std::chrono::steady_clock::now() - before;

    const Counts counts = Read(probe.Get());
    EXPECT_EQ(counts.inVain, 0) << "the step waited for a GUI thread that was blocked on the engine lock";
    EXPECT_EQ(counts.answered, 1);
    EXPECT_EQ(counts.initialized, 1);
    EXPECT_EQ(counts.during, 0) << "\"Initialize Control\" ran while the step held the lock";
    EXPECT_EQ(counts.onGui, 0);  // it ran on a helper while the GUI thread served
    EXPECT_LT(took, std::chrono::milliseconds(velmora::test::kGuiWaitLimitMs));
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(EngineLock, OffTheGuiThreadTheLockIsTakenInline) {
    // The same request from a worker runs on the worker itself, under the lock.
    const LONG earlier = Read(probe.Get()).initialized;
    std::thread worker([&] { Execute(u"Initialize Controls"); });
    worker.join();  // no GUI thread needed
    EXPECT_EQ(Read(probe.Get()).initialized, earlier + 1);
}

}  // namespace
