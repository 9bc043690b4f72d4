// Tap-and-hold: a long press of the stylus (left button held still) or a right click is delivered
// to the window as the system's tap-and-hold, with the point in the window's coordinates. Pages
// open their popup menus from it. The release that ends a tap-and-hold reaches the window as a
// release far outside it, so it is never taken for a click.
#pragma once

#include "platform/ui/timers.h"

#include <QObject>
#include <QPoint>

#include <chrono>
#include <functional>

class QWidget;

namespace velmora::ui {

// The notification code a tap-and-hold arrives with where a page routes notifications by code.
inline constexpr int kTapAndHoldNotification = 1000;

class TapAndHold : public QObject {
public:
    using Handler = std::function<void(QPoint position)>;
    // Watches target (and is owned by it). The hold time defaults to the platform's press-and-hold
    // interval; a press that moves farther than the drag distance or ends earlier is a plain tap.
    TapAndHold(QWidget* target, Handler handler, TimerService* timers = nullptr);

    void SetHoldTime(std::chrono::milliseconds hold) { hold_ = hold; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fire();

    QWidget* target_;
    Handler handler_;
    Timer timer_;
    std::chrono::milliseconds hold_;
    int slop_;
    QPoint pressAt_;
    bool held_ = false;  // the current press was taken as a tap-and-hold
};

}  // namespace velmora::ui
