// Top-level windows where no window manager runs: the window takes the geometry of its state,
// dialogs draw a frame of their own, and the keyboard goes back to the window that had it.
#include "platform/ui/screen_windows.h"

#include "platform/ui/message_box.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace velmora::ui;

namespace {

// Pretends a display with or without a window manager for one test.
struct WindowManagerForTest {
    explicit WindowManagerForTest(bool runs) { SetWindowManagerForTest(runs); }
    ~WindowManagerForTest() { SetWindowManagerForTest(std::nullopt); }
};

bool ProcessEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST(ScreenWindows, WithoutAWindowManagerAWindowTakesTheScreenAndComesBackToItsGeometry) {
    WindowManagerForTest bare(false);
    QWidget window;
    window.setGeometry(30, 40, 300, 200);
    window.show();
    const QRect screen = window.screen()->geometry();
    const QRect available = window.screen()->availableGeometry();
    const struct {
        Qt::WindowStates state;
        QRect geometry;
    } steps[] = {
        {Qt::WindowFullScreen, screen},
        {Qt::WindowNoState, QRect(30, 40, 300, 200)},
        {Qt::WindowMaximized, available},
        {Qt::WindowMaximized | Qt::WindowFullScreen, screen},
        {Qt::WindowMaximized, available},
        {Qt::WindowNoState, QRect(30, 40, 300, 200)},
    };
    for (const auto& step : steps) {
        SetWindowStateOnScreen(&window, step.state);
        EXPECT_EQ(window.windowState(), step.state);
        EXPECT_TRUE(ProcessEventsUntil([&] { return window.geometry() == step.geometry; }))
            << int(step.state) << ": " << window.geometry().x() << "," << window.geometry().y() << " "
            << window.geometry().width() << "x" << window.geometry().height();
    }
}

// A dialog draws its own frame where nothing else frames it: on a display without a window manager,
// or when it asked the window manager for no frame. Other windows never do.
TEST(ScreenWindows, ADialogDrawsItsOwnFrameWhereNothingElseFramesIt) {
    const struct {
        bool windowManager;
        Qt::WindowFlags flags;
        bool framed;
    } cases[] = {
        {false, Qt::Dialog, true},
        {false, Qt::Dialog | Qt::FramelessWindowHint, true},
        {true, Qt::Dialog, false},
        {true, Qt::Dialog | Qt::FramelessWindowHint, true},
        {false, Qt::Window, false},
    };
    for (const auto& c : cases) {
        WindowManagerForTest manager(c.windowManager);
        QWidget dialog(nullptr, c.flags);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
        dialog.resize(200, 100);
        dialog.show();
        const QImage image = dialog.grab().toImage();
        const QColor line = dialog.palette().color(QPalette::WindowText);
        const QPoint edges[] = {{0, 0}, {199, 50}, {100, 99}, {1, 50}, {100, 1}};
        const QString what =
            QStringLiteral("window manager %1, flags 0x%2").arg(c.windowManager).arg(int(c.flags), 0, 16);
        EXPECT_EQ(DrawsOwnFrame(&dialog), c.framed) << what.toStdString();
        for (const QPoint at : edges) {
            EXPECT_EQ(image.pixelColor(at) == line, c.framed) << what.toStdString() << " at " << at.x() << "," << at.y();
        }
        // Inside the frame the dialog is its own.
        EXPECT_NE(image.pixelColor(QPoint(kOwnFrameWidth + 1, 50)), line) << what.toStdString();
        dialog.hide();
    }
}

// A tap on a framed dialog reaches its button through the frame.
TEST(ScreenWindows, TheOwnFrameLetsTapsThrough) {
    WindowManagerForTest bare(false);
    QDialog dialog;
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setGeometry(0, 0, 200, 100);
    dialog.resize(200, 100);
    bool pressed = false;
    QObject::connect(button, &QPushButton::clicked, [&] { pressed = true; });
    dialog.show();
    ASSERT_TRUE(DrawsOwnFrame(&dialog));
    test::TapAt(&dialog, QPoint(1, 1));
    EXPECT_TRUE(pressed);
}

// Without a window manager nobody hands the keyboard back when a dialog closes: the window that had
// it takes it again, so that its shortcuts work at once.
TEST(ScreenWindows, WithoutAWindowManagerTheKeyboardGoesBackToTheWindowThatHadIt) {
    WindowManagerForTest bare(false);
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }));
    for (int round = 0; round < 2; ++round) {
        QDialog dialog(&window);
        QWidget* activeInside = nullptr;
        QTimer::singleShot(100, &dialog, [&] {
            activeInside = QApplication::activeWindow();
            dialog.done(1);
        });
        EXPECT_EQ(ExecDialog(dialog), 1);
        EXPECT_EQ(activeInside, &dialog) << "round " << round;
        EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; })) << "round " << round;
    }
}
