// A chain step of the manager's task thread asks the operator with a message box while a worker
// paints into another control's backing store and the GUI thread reloads the tasks: nobody waits
// for ever. A worker that lets host windows go never waits for the GUI thread, and a control is
// let go only after its widgets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QPointer>

#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/managers/screens/ui_manager_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;

// Waits, without serving the GUI thread, until done() or the time is up.
bool WaitWithoutServing(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

QWidget* WidgetOf(IFakeControlProbe* probe) {
    QWidget* widget = nullptr;
    if (probe) probe->GetWidget(&widget);
    return widget;
}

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

// A page's widget calls its control through a plain pointer. An event that is already waiting for
// the widget when a worker lets the manager go must still find the control alive: the widget goes
// first, then the control. (Letting host windows go never waits for the GUI thread, so the
// control's references must travel with the windows' deletion.)
class ScreensLifetimeTest : public ScreensTest {
protected:
    // Hosts one lifetime control, queues an event for its widget, lets `letGo` run on a worker
    // while the GUI thread waits, then serves the GUI thread.
    void LetGoFromAWorker(const std::function<void()>& letGo) {
        ASSERT_EQ(Load({TaskSpec{u"UpdateDisplay", u"UIManager", std::nullopt,
                                 {HostedStep(u"Lifetime", u"Page", {u"0", u"0", u"100", u"100", u"268435456"})}}}),
                  S_OK);
        ASSERT_EQ(com::CreateInstance(kLifetimeControlProgId, &counts_), S_OK);  // counts itself as alive
        QPointer<QWidget> widget = WidgetOf(Probe(u"Page").Get());
        ASSERT_TRUE(widget);
        ASSERT_EQ(Counts().alive, 2);

        QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(kCallOwnerEvent)));
        std::thread worker(letGo);
        // Time for the worker to let the control go while the event still waits for the GUI thread.
        WaitWithoutServing([&] { return Counts().alive == 1; }, std::chrono::milliseconds(500));
        ASSERT_TRUE(ui::test::JoinPumping(worker));
        Pump();

        const auto counts = Counts();
        EXPECT_EQ(counts.afterRelease, 0) << "the widget called a control that was already let go";
        EXPECT_EQ(counts.whileAlive, 1);
        EXPECT_FALSE(widget);
        EXPECT_EQ(counts.alive, 1) << "the control was not let go after its widget";
    }

    struct Counts {
        LONG alive = 0, whileAlive = 0, afterRelease = 0;
    };
    Counts Counts() {
        struct Counts c;
        counts_->GetCounts(&c.alive, &c.whileAlive, &c.afterRelease);
        return c;
    }

    com::ComPtr<ILifetimeProbe> counts_;
};

TEST_F(ScreensLifetimeTest, AWorkerUninitialisingTheManager) {
    LetGoFromAWorker([&] { manager_->UnInitialize(); });
}

TEST_F(ScreensTest, DestroyWindowFromAWorkerDoesNotWaitForTheGuiThread) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    QPointer<QWidget> host = WidgetOf(Probe(u"Velmora").Get())->parentWidget();
    const Handle32 handle = ui::WindowHandle(host);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        Execute(u"DestroyWindow", nullptr, nullptr, ui::HandleAsPointer(handle));
        returned = true;
    });
    const bool withoutWaiting = WaitWithoutServing([&] { return returned.load(); }, std::chrono::seconds(3));
    ASSERT_TRUE(ui::test::JoinPumping(worker));
    Pump();
    EXPECT_TRUE(withoutWaiting) << "DestroyWindow waited for the GUI thread";
    EXPECT_FALSE(host);
    EXPECT_NE(Find(u"Velmora"), nullptr);  // the control itself stays with its task
}

}  // namespace
}  // namespace velmora::test
