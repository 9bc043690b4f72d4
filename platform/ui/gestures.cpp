/*
 * Turns a left press held still, a right press or the menu key into one handler call with a point
 * in the target's coordinates. A left press starts the timer; moving too far, releasing or hiding
 * stops it, and otherwise Fire calls the handler and marks the press as held. That mark makes the
 * filter replace the coming release with one far outside the target.
 */
#include "platform/ui/gestures.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace velmora::ui {

TapAndHold::TapAndHold(QWidget* target, Handler handler, TimerService* timers)
    : QObject(target),
      target_(target),
      handler_(std::move(handler)),
      timer_([this] { Fire(); }, timers),
      hold_(QGuiApplication::styleHints()->mousePressAndHoldInterval()),
      slop_(QGuiApplication::styleHints()->startDragDistance()) {
    target->installEventFilter(this);
}

bool TapAndHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // Ends a left hold still being timed, so the handler is not called a second time
                // for it.
                timer_.Stop();
                handler_(mouse->position().toPoint());
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                pressAt_ = mouse->position().toPoint();
                // Clears a hold whose release never arrived, which would otherwise turn this
                // press's plain release into a distant one.
                held_ = false;
                timer_.Start(hold_, true);
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The distance is horizontal plus vertical: with a slop of 10, moving 6 across and 5
            // down gives 11 and ends the hold, while exactly 10 keeps it.
            if (timer_.IsActive() && (mouse->position().toPoint() - pressAt_).manhattanLength() > slop_) timer_.Stop();
            break;
        }
        case QEvent::MouseButtonRelease:
            timer_.Stop();
            if (held_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The press became a tap-and-hold: the window sees the release far outside
                // itself, which ends the press without a click.
                held_ = false;
                auto* mouse = static_cast<QMouseEvent*>(event);
                const QPointF away(-100000.0, -100000.0);
                QMouseEvent release(QEvent::MouseButtonRelease, away, target_->mapToGlobal(away), Qt::LeftButton,
                                    mouse->buttons(), mouse->modifiers());
                // The sent release passes through this filter again; as held_ is already false, it
                // goes on to the target instead of being replaced again.
                QCoreApplication::sendEvent(target_, &release);
                return true;
            }
            break;
        case QEvent::Hide:
            timer_.Stop();
            break;
        case QEvent::ContextMenu: {
            // A right click was delivered at the press; the menu key still opens the popup.
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (menu->reason() != QContextMenuEvent::Mouse) handler_(menu->pos());
            return true;
        }
        default:
            break;
    }
    return false;
}

void TapAndHold::Fire() {
    // Set before the handler runs, since a handler that opens a menu with its own event loop may
    // see the release before it returns.
    held_ = true;
    handler_(pressAt_);
}

}  // namespace velmora::ui
