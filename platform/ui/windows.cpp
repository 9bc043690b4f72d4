#include "platform/ui/windows.h"

#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

namespace velmora::ui {
namespace {

constexpr char kHandleProperty[] = "velmoraWindowHandle";
constexpr char kControlIdProperty[] = "velmoraControlId";

// The table holds the widget's address only to resolve a handle on the GUI thread; the entry is
// removed as the widget is destroyed.
struct WindowEntry {
    QWidget* widget;
};

HandleTable<WindowEntry>& Windows() {
    static HandleTable<WindowEntry> table;
    return table;
}

QWidget* FindIn(const QWidget* parent, int id) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        if (ControlId(widget) == id) return widget;
        if (QWidget* found = FindIn(widget, id)) return found;
    }
    return nullptr;
}

}  // namespace

Handle32 WindowHandle(QWidget* widget) {
    if (!widget) return 0;
    RequireGuiThread("WindowHandle");
    const QVariant known = widget->property(kHandleProperty);
    if (known.isValid()) return known.toUInt();
    const Handle32 handle = Windows().Insert(std::make_shared<WindowEntry>(WindowEntry{widget}));
    widget->setProperty(kHandleProperty, QVariant::fromValue<uint32_t>(handle));
    QObject::connect(widget, &QObject::destroyed, [handle] { Windows().Remove(handle); });
    return handle;
}

QWidget* WindowFromHandle(Handle32 handle) {
    if (handle == 0) return nullptr;
    RequireGuiThread("WindowFromHandle");
    auto entry = Windows().Get(handle);
    return entry ? entry->widget : nullptr;
}

bool IsWindowHandle(Handle32 handle) { return handle != 0 && Windows().Get(handle) != nullptr; }

size_t WindowHandleCount() { return Windows().Size(); }

void Invalidate(Handle32 window, const QRect& area) {
    RunOnGui([window, area] {
        if (QWidget* widget = WindowFromHandle(window)) {
            if (area.isNull()) {
                widget->update();
            } else {
                widget->update(area);
            }
        }
    });
}

void PostWindowMessage(Handle32 window, uint32_t message) {
    if (!window) return;
    const auto type = static_cast<QEvent::Type>(QEvent::User + static_cast<int>(message - 0x0400));
    RunOnGui([window, type] {
        if (QWidget* target = WindowFromHandle(window)) QCoreApplication::postEvent(target, new QEvent(type));
    });
}

void SetControlId(QWidget* control, int id) {
    RequireGuiThread("SetControlId");
    control->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* control) {
    const QVariant id = control ? control->property(kControlIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : 0;
}

QWidget* FindControl(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    RequireGuiThread("FindControl");
    return FindIn(dialog, id);
}

}  // namespace velmora::ui
