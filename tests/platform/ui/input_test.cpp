// Timers, tap-and-hold, the wait cursor and sounds.
#include "platform/ui/feedback.h"
#include "platform/ui/gestures.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <mutex>
#include <thread>
#include <vector>

using namespace velmora::ui;
using namespace std::chrono_literals;

namespace {

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace

TEST(Timers, SingleShotFiresOnceAndARestartKeepsItGoingAnotherFullPeriod) {
    ScopedFakeTimers clock;
    int fired = 0;
    Timer flash([&] { ++fired; });
    flash.Start(100ms, true);
    clock.Advance(60ms);
    flash.Start(100ms, true);  // a second flash within the period
    clock.Advance(60ms);
    EXPECT_EQ(fired, 0);
    clock.Advance(40ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(flash.IsActive());
    clock.Advance(500ms);
    EXPECT_EQ(fired, 1);
}

TEST(Timers, RepeatingTimersFireEachPeriodUntilStoppedEvenFromTheirOwnCallback) {
    ScopedFakeTimers clock;
    int ticks = 0;
    std::unique_ptr<Timer> hover;
    hover = std::make_unique<Timer>([&] {
        if (++ticks == 3) hover->Stop();
    });
    hover->Start(50ms);
    clock.Advance(1000ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.ActiveCount(), 0u);

    ticks = 0;
    hover->Start(50ms);
    clock.Advance(120ms);
    EXPECT_EQ(ticks, 2);
    hover.reset();  // destroying the timer stops it
    EXPECT_EQ(clock.ActiveCount(), 0u);
}

TEST(Timers, TheQtServiceFiresOnTheEventLoopAndATimerMayRestartItself) {
    int fired = 0;
    std::unique_ptr<Timer> timer;
    timer = std::make_unique<Timer>([&] {
        if (++fired < 3) timer->Start(0ms, true);
    });
    timer->Start(0ms, true);
    ASSERT_TRUE(PumpEventsUntil([&] { return fired == 3; }));
    EXPECT_FALSE(timer->IsActive());
}

TEST(TapAndHold, ALongStillPressOrARightClickIsATapAndHold) {
    ScopedFakeTimers clock;
    QWidget graph;
    graph.resize(200, 100);
    std::vector<QPoint> holds;
    auto* gesture = new TapAndHold(&graph, [&](QPoint at) { holds.push_back(at); });  // owned by graph
    gesture->SetHoldTime(500ms);

    // Held still long enough.
    SendMouse(graph, QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton);
    clock.Advance(499ms);
    EXPECT_TRUE(holds.empty());
    clock.Advance(1ms);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0], QPoint(40, 30));

    // A tap: released early.
    SendMouse(graph, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    clock.Advance(200ms);
    SendMouse(graph, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    clock.Advance(1000ms);
    // A drag: moved away while held.
    SendMouse(graph, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(graph, QEvent::MouseMove, {60, 10}, Qt::LeftButton);
    clock.Advance(1000ms);
    EXPECT_EQ(holds.size(), 1u);

    // A right click at once; the menu key too; the mouse's own context-menu event is not doubled.
    SendMouse(graph, QEvent::MouseButtonPress, {70, 20}, Qt::RightButton);
    QContextMenuEvent mouseMenu(QContextMenuEvent::Mouse, QPoint(70, 20), graph.mapToGlobal(QPoint(70, 20)));
    QCoreApplication::sendEvent(&graph, &mouseMenu);
    QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(5, 6), graph.mapToGlobal(QPoint(5, 6)));
    QCoreApplication::sendEvent(&graph, &keyMenu);
    EXPECT_EQ(holds, (std::vector<QPoint>{{40, 30}, {70, 20}, {5, 6}}));
}

TEST(TapAndHold, TheReleaseAfterAHoldIsNotAClick) {
    ScopedFakeTimers clock;
    QPushButton button("Display");
    int clicks = 0;
    int holds = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    new TapAndHold(&button, [&](QPoint) { ++holds; });  // owned by the button
    const QPoint centre = button.rect().center();

    SendMouse(button, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    SendMouse(button, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);  // a tap is still a click

    SendMouse(button, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    clock.Advance(5000ms);
    SendMouse(button, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.isDown());
}

TEST(Feedback, TheWaitCursorShowsAndGoesFromAWorker) {
    EXPECT_FALSE(IsWaitCursorShown());
    std::thread show([] { ShowWaitCursor(); });
    show.join();
    ASSERT_TRUE(PumpEventsUntil([] { return IsWaitCursorShown(); }));
    {
        WaitCursor nested;  // GUI thread: at once
        EXPECT_TRUE(IsWaitCursorShown());
    }
    EXPECT_TRUE(IsWaitCursorShown());
    std::thread restore([] { RestoreCursor(); });
    restore.join();
    ASSERT_TRUE(PumpEventsUntil([] { return !IsWaitCursorShown(); }));
    RestoreCursor();  // one too many does no harm
    EXPECT_FALSE(IsWaitCursorShown());
}

TEST(Feedback, AQuestionToTheOperatorShowsTheNormalCursorAndTheWaitCursorComesBackAfterIt) {
    WaitCursor busy;  // a playback loading, a compass fit
    std::vector<bool> waitingWhileAsked;
    SetMessageBoxResponder([&](const MessageBoxRequest&) {
        waitingWhileAsked.push_back(IsWaitCursorShown());
        return kPressDefault;
    });
    MessageBox(0, u"The Configuration file could not be found!", u"Warning", MB_OK | MB_ICONEXCLAMATION);
    std::thread worker([] { MessageBox(0, u"Accept the calibration?", u"Compass", MB_YESNO); });
    ASSERT_TRUE(test::JoinPumping(worker));
    SetMessageBoxResponder({});
    EXPECT_EQ(waitingWhileAsked, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWaitCursorShown()) << "the work goes on after the answer";
}

TEST(Feedback, NamedSoundsAndBeepsAreAskedForWithoutWaiting) {
    std::mutex mutex;
    std::vector<Sound> sounds;
    auto previous = SetSoundObserver([&](const Sound& sound) {
        std::lock_guard lock(mutex);
        sounds.push_back(sound);
    });
    std::thread watchdog([] {
        PlaySound(u"Laser");
        MessageBeep(0x10);
    });
    watchdog.join();
    SetSoundObserver(previous);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].name, u"Laser");
    EXPECT_EQ(sounds[1].name, u"");
    EXPECT_EQ(sounds[1].beepType, 0x10u);
    QCoreApplication::processEvents();  // the beeps themselves
}
