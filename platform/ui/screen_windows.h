// Top-level windows on the screen they are shown on, with or without a window manager.
//
// On an X display the program's windows use the screen's own colormap wherever their visual is the
// screen's, so that whatever reads the screen back (a screen dump, a VNC server) sees them as they
// are drawn. Where no window manager runs (a bare X server: a kiosk, a virtual display), nobody
// frames, places or focuses windows, so the program does it itself:
//   - a window given a state with SetWindowStateOnScreen takes the geometry the state stands for;
//   - a dialog draws a frame of its own (so does a dialog that asked the window manager for none);
//   - when a dialog closes, the keyboard goes back to the window that had it before.
// The Application installs this for the whole program (WindowCare).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

namespace velmora::ui {

// True where something places, frames and focuses top-level windows: a window manager on an X
// display, the compositor of a Wayland session, the platform itself elsewhere (the offscreen
// platform honours window states). False on an X display where no window manager runs. Asked
// again at every call (a window manager may start after the program). GUI thread.
bool WindowManagerRuns();
// For tests: answer true or false from now on, or ask the display again (nullopt).
void SetWindowManagerForTest(std::optional<bool> runs);

// Gives a top-level window a state (Qt::WindowNoState, Qt::WindowMaximized, Qt::WindowFullScreen).
// Where no window manager runs, the window also takes the geometry the state stands for: the whole
// screen when full screen or maximised, the geometry it had before it took the screen otherwise.
// GUI thread.
void SetWindowStateOnScreen(QWidget* window, Qt::WindowStates state);

// The width of the frame a dialog draws of its own, in device-independent pixels.
inline constexpr int kOwnFrameWidth = 2;
// Whether a top-level window draws its own frame now (a dialog with no window manager to frame it).
bool DrawsOwnFrame(const QWidget* window);

// The application-wide care for top-level windows described above: an event filter on the
// application, installed by ui::Application. GUI thread.
class WindowCare : public QObject {
public:
    WindowCare();
    ~WindowCare() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DialogShown(QWidget* dialog);
    void DialogHidden(QWidget* dialog);

    // For each dialog on show, the window that had the keyboard before it came.
    std::map<QObject*, QPointer<QWidget>> returnFocusTo_;
};

}  // namespace velmora::ui
