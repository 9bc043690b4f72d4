// A chain step of the manager's task thread asks the operator with a message box while a worker
// paints into another control's backing store and the GUI thread reloads the tasks: nobody waits
// for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/message_box.h"
#include "tests/managers/screens/ui_manager_fixture.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;

TEST_F(ScreensTest, MessageBoxOfAChainStepWhileAnotherThreadPaintsAndTheTasksReload) {
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    StepSpec ask = HostedStep(u"Transect", u"Asker", {u"0", u"0", u"100", u"50", u"268435456"});
    ask.execute = u"AskOperator";
    StepSpec painter = HostedStep(u"Station", u"Painter", {u"50", u"0", u"100", u"50", u"268435456"});
    ASSERT_EQ(Load({TaskSpec{u"Ask", u"UIManager", std::nullopt, {ask}},
                    TaskSpec{u"Paint", u"UIManager", std::nullopt, {painter}}}),
              S_OK);
    auto asker = Probe(u"Asker");
    com::ComPtr<IBehavior> paintTarget(Find(u"Painter"));
    ASSERT_TRUE(asker && paintTarget);

    std::u16string start = u"Start";
    manager_->Execute(start.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    std::u16string task = u"Ask";
    ASSERT_EQ(tasks_->SetTask(task.data()), S_OK);

    std::atomic<bool> stop{false};
    std::thread worker([&] {
        std::u16string paint = u"Paint";
        while (!stop.load()) {
            paintTarget->Execute(paint.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // Wait, without serving the GUI, until the step sits in its message box; then reload the
    // tasks from the GUI thread: the reset must serve the box for the step to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LogOf(asker.Get()).find(u"Asking") == std::u16string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(LogOf(asker.Get()).find(u"Asking"), std::u16string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the box request reaches the GUI queue
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(LoadTwoControls(), S_OK);
    const auto took = std::chrono::steady_clock::now() - before;
    stop = true;
    worker.join();

    EXPECT_THAT(text::ToUtf8(LogOf(asker.Get())), HasSubstr("Answer 7\n"));  // IDNO
    EXPECT_THAT(text::ToUtf8(LogOf(asker.Get())), HasSubstr("UnInitialize\n"));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Keep the edge ensembles?");
    // The reset did not run into its time limit.
    EXPECT_LT(took, std::chrono::seconds(4));
}

}  // namespace
}  // namespace velmora::test
