#include "platform/ui/busy.h"

#include "platform/ui/application.h"
#include "platform/ui/feedback.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace velmora::ui {
namespace {

constexpr char kBusyProperty[] = "velmoraBusy";

// A child laid over the whole area that swallows the input meant for it and veils it lightly.
class BusyOverlay : public QWidget {
public:
    explicit BusyOverlay(QWidget* area) : QWidget(area) {
        setObjectName(QStringLiteral("BusyOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::WaitCursor);
        setGeometry(area->rect());
        area->installEventFilter(this);
        raise();
        show();
        setFocus(Qt::OtherFocusReason);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ContextMenu:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
                e->accept();  // taken here: it never reaches the page
                return true;
            default:
                return QWidget::event(e);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 24));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The area keeps its overlay over all of it, through a resize or a turn of the screen.
        if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (watched == parent() && e->type() == QEvent::ChildAdded) raise();
        return false;
    }
};

}  // namespace

bool IsBusy(const QWidget* area) {
    RequireGuiThread("IsBusy");
    return area && area->property(kBusyProperty).toBool();
}

bool RunBusy(QWidget* area, const std::function<void()>& work) {
    RequireGuiThread("RunBusy");
    if (!area || IsBusy(area)) return false;
    QPointer<QWidget> covered(area);
    QPointer<QWidget> focused(QApplication::focusWidget());
    area->setProperty(kBusyProperty, true);
    QPointer<BusyOverlay> overlay(new BusyOverlay(area));  // owned by the area
    WaitCursor cursor;
    auto uncover = [&] {
        delete overlay.data();
        if (covered) covered->setProperty(kBusyProperty, false);
        if (focused) focused->setFocus(Qt::OtherFocusReason);
    };
    try {
        RunBlockingWork(work);
    } catch (...) {
        uncover();
        throw;
    }
    uncover();
    return true;
}

}  // namespace velmora::ui
