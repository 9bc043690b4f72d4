#include "platform/ui/screen_windows.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velmora::ui {
namespace {

std::optional<bool> g_windowManagerForTest;  // GUI thread only

constexpr char kNormalGeometry[] = "velmoraNormalGeometry";
constexpr char kOwnFrameName[] = "OwnFrame";

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
using WindowAttributes = std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply>;

// The X connection, or null when the program is not shown on an X display.
xcb_connection_t* XConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

WindowAttributes AttributesOf(xcb_connection_t* connection, xcb_window_t window) {
    return WindowAttributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
}

// Qt gives every window a colormap of its own, even for the screen's own visual. Tools that read the
// screen back window by window (xwd and the like) then take such a window for one of another
// visual, read it through the lowest window of its kind, and show black wherever one of the
// program's windows lies over another (a dialog, a menu, a message box over the main window). With
// the screen's own colormap every window reads back with the screen.
void UseScreenColormap(QWindow& window) {
    xcb_connection_t* connection = XConnection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const WindowAttributes attributes = AttributesOf(connection, id);
    if (!attributes) return;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        if (screen.data->root_visual != attributes->visual) continue;
        if (attributes->colormap != screen.data->default_colormap) {
            const uint32_t colormap = screen.data->default_colormap;
            xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
            xcb_flush(connection);
        }
        return;
    }
}

std::optional<bool> XWindowManagerRuns() {
    xcb_connection_t* connection = XConnection();
    if (!connection) return std::nullopt;
    // Only one client at a time may redirect the structure requests of a root window: the window
    // manager.
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        const WindowAttributes root = AttributesOf(connection, screen.data->root);
        if (root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT)) return true;
    }
    return false;
}

bool IsDialogWindow(const QWidget* widget) {
    return widget && widget->isWindow() && (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Sheet);
}

// The frame a dialog draws of its own: a line along its edges, over its controls, which it lets
// every tap and key through to.
class OwnFrame : public QWidget {
public:
    explicit OwnFrame(QWidget* dialog) : QWidget(dialog) {
        setObjectName(QLatin1String(kOwnFrameName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(dialog->rect());
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor line = palette().color(QPalette::WindowText);
        const QRect area = rect();
        painter.fillRect(QRect(area.left(), area.top(), area.width(), kOwnFrameWidth), line);
        painter.fillRect(QRect(area.left(), area.bottom() - kOwnFrameWidth + 1, area.width(), kOwnFrameWidth), line);
        painter.fillRect(QRect(area.left(), area.top(), kOwnFrameWidth, area.height()), line);
        painter.fillRect(QRect(area.right() - kOwnFrameWidth + 1, area.top(), kOwnFrameWidth, area.height()), line);
    }
};

// The frame a window drew of its own, or null.
QWidget* FrameOf(const QWidget* window) {
    return window->findChild<QWidget*>(QLatin1String(kOwnFrameName), Qt::FindDirectChildrenOnly);
}

}  // namespace

bool WindowManagerRuns() {
    if (g_windowManagerForTest) return *g_windowManagerForTest;
    return XWindowManagerRuns().value_or(true);
}

void SetWindowManagerForTest(std::optional<bool> runs) { g_windowManagerForTest = runs; }

void SetWindowStateOnScreen(QWidget* window, Qt::WindowStates state) {
    RequireGuiThread("SetWindowStateOnScreen");
    if (!window) return;
    constexpr Qt::WindowStates kFills = Qt::WindowMaximized | Qt::WindowFullScreen;
    if ((state & Qt::WindowMinimized) || WindowManagerRuns()) {
        window->setWindowState(state);
        return;
    }
    const bool filled = (window->windowState() & kFills) != 0;
    if (state & kFills) {
        if (!filled) window->setProperty(kNormalGeometry, window->geometry());
        // The geometry first: giving a window a geometry ends its maximised or full-screen state.
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen)
            window->setGeometry((state & Qt::WindowFullScreen) ? screen->geometry() : screen->availableGeometry());
        window->setWindowState(state);
        return;
    }
    window->setWindowState(state);
    const QRect normal = window->property(kNormalGeometry).toRect();
    if (filled && normal.isValid()) window->setGeometry(normal);
}

bool DrawsOwnFrame(const QWidget* window) {
    if (!window) return false;
    const auto* frame = FrameOf(window);
    return frame && !frame->isHidden();
}

WindowCare::WindowCare() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WindowCare::~WindowCare() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowCare::eventFilter(QObject* watched, QEvent* event) {
    // Only windows and widgets matter here. Other objects get events posted from other threads
    // (the work queue's wake-ups), which are handed over under Qt's own lock; their type is read
    // by their receiver under the lock that made them, never here.
    if (!watched || (!watched->isWidgetType() && !watched->isWindowType())) return false;
    switch (event->type()) {
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
                if (auto* window = qobject_cast<QWindow*>(watched)) UseScreenColormap(*window);
            }
            break;
        case QEvent::Show:
            if (auto* widget = qobject_cast<QWidget*>(watched); IsDialogWindow(widget)) DialogShown(widget);
            break;
        case QEvent::Hide:
            if (auto* widget = qobject_cast<QWidget*>(watched); IsDialogWindow(widget)) DialogHidden(widget);
            break;
        default:
            break;
    }
    return false;
}

void WindowCare::DialogShown(QWidget* dialog) {
    const bool managed = WindowManagerRuns();
    // The keyboard goes back to the window that had it, else to the window the dialog belongs to.
    QWidget* previous = QApplication::activeWindow();
    if ((!previous || previous == dialog) && dialog->parentWidget()) previous = dialog->parentWidget()->window();
    if (previous && previous != dialog) {
        returnFocusTo_[dialog] = previous;
    } else {
        returnFocusTo_.erase(dialog);
    }
    // Without a window manager nothing frames a dialog; nor does one that asked for no frame.
    const bool ownFrame = !managed || dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
    QWidget* frame = FrameOf(dialog);
    if (ownFrame && !frame) frame = new OwnFrame(dialog);
    if (frame) {
        frame->setVisible(ownFrame);
        frame->raise();
    }
    if (!managed) {
        // Nobody hands the keyboard to a new window either.
        dialog->activateWindow();
    }
}

void WindowCare::DialogHidden(QWidget* dialog) {
    const auto found = returnFocusTo_.find(dialog);
    if (found == returnFocusTo_.end()) return;
    const QPointer<QWidget> previous = found->second;
    returnFocusTo_.erase(found);
    if (!previous || !previous->isVisible() || previous->isMinimized() || WindowManagerRuns()) return;
    // Without a window manager the X server hands the keyboard to the screen's root when a window
    // that had it goes, and nothing hands it back: the window that had it before takes it again.
    QWidget* active = QApplication::activeWindow();
    if (active && active != dialog && active->isVisible()) return;
    previous->activateWindow();
}

}  // namespace velmora::ui
