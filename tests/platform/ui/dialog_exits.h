// The three ways an operator leaves a dialog without its OK, played on a dialog that runs its own
// modal loop as the pages run it: the Cancel button, the Escape key and the window's close (the
// title bar's button, a window manager's close). A dialog that does not end (a loop that never
// returns) is ended by a guard so that the test goes on to say so.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora::ui::test {

enum class Leave { kCancel, kEscape, kClose };
inline constexpr Leave kEveryLeave[] = {Leave::kCancel, Leave::kEscape, Leave::kClose};

inline const char* NameOf(Leave how) {
    switch (how) {
        case Leave::kCancel: return "Cancel";
        case Leave::kEscape: return "Escape";
        case Leave::kClose: return "window close";
    }
    return "?";
}

// Escape as the keyboard gives it: to the widget with the focus, on to its window when unused.
inline void PressEscape(QWidget& window) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &window) target = &window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// How a dialog ended: its result (nothing when it was still open at the guard's time) and how many
// times it was left before it closed.
struct LeaveOutcome {
    std::optional<int> result;
    int leaves = 0;
};

// Runs `dialog` with exec() and, once it shows, leaves it the way `how` says, again while it stays
// open, at most `most` times (a first Cancel may only end a mode of the dialog); `before` runs
// first on the shown dialog (to put it in a mode, say) and `cancel` gives the button the Cancel way
// taps.
inline LeaveOutcome ExecAndLeave(QDialog& dialog, Leave how, const std::function<QAbstractButton*()>& cancel,
                                 const std::function<void()>& before = {}, int most = 1,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    constexpr int kStillOpen = -12345;
    LeaveOutcome outcome;
    QPointer<QDialog> guarded(&dialog);
    std::function<void()> leave = [&] {
        if (!guarded || !guarded->isVisible() || outcome.leaves >= most) return;
        ++outcome.leaves;
        switch (how) {
            case Leave::kCancel:
                if (QAbstractButton* button = cancel ? cancel() : nullptr) button->click();
                break;
            case Leave::kEscape: PressEscape(dialog); break;
            case Leave::kClose: dialog.close(); break;
        }
        if (guarded && guarded->isVisible()) QTimer::singleShot(0, &dialog, leave);
    };
    QTimer::singleShot(0, &dialog, [&] {
        if (before) before();
        leave();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [guarded] {
        if (guarded) guarded->done(kStillOpen);
    });
    guard.start(timeout);
    const int result = dialog.exec();
    guard.stop();
    if (result != kStillOpen) outcome.result = result;
    return outcome;
}

}  // namespace velmora::ui::test
