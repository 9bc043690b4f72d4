// Windows as the system addresses them: 32-bit window handles that travel in Execute arguments and
// records, and controls found by their resource id inside a dialog.
#pragma once

#include "platform/handles/handle_table.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <utility>

namespace velmora::ui {

// --- Window handles ----------------------------------------------------------------------------
// A widget's 32-bit handle, issued on first request and the same for the widget's lifetime; 0 for
// null. The table forgets a widget when it is destroyed, so a stale handle resolves to nothing.
// GUI thread only.
Handle32 WindowHandle(QWidget* widget);
// The widget of a handle, or null for 0, an unknown or a destroyed window. GUI thread only.
QWidget* WindowFromHandle(Handle32 handle);
// Whether a handle names a live window; any thread (the answer may be stale by the time it is used).
bool IsWindowHandle(Handle32 handle);
// Number of live windows in the table (for tests and diagnostics).
size_t WindowHandleCount();

// Handles carried in pointer-sized arguments ("SetHWND" and the like) travel as values.
inline void* HandleAsPointer(Handle32 handle) { return reinterpret_cast<void*>(uintptr_t{handle}); }
inline Handle32 HandleFromPointer(const void* value) {
    return static_cast<Handle32>(reinterpret_cast<uintptr_t>(value));
}

// Any thread: repaints the window later (the whole window, or the given rectangle of it). Nothing
// happens when the window is gone by then.
void Invalidate(Handle32 window, const QRect& area = QRect());

// Any thread: posts a window message to a window: WM_USER + n arrives as the event QEvent::User + n.
// Nothing happens when the window is gone or no GUI thread runs.
void PostWindowMessage(Handle32 window, uint32_t message);

// --- Controls by resource id -------------------------------------------------------------------
// A dialog's controls carry the ids of its template. GUI thread only.
void SetControlId(QWidget* control, int id);
// The control's id, 0 when it has none.
int ControlId(const QWidget* control);
// The first descendant of dialog (depth first, in creation order) with that id, or null.
QWidget* FindControl(const QWidget* dialog, int id);
template <typename Widget>
Widget* FindControl(const QWidget* dialog, int id) {
    return qobject_cast<Widget*>(FindControl(dialog, id));
}

// Creates a control as a child of parent with its id, at the given geometry when one is given
// (an empty rectangle leaves the geometry to a layout).
template <typename Widget, typename... Args>
Widget* AddControl(QWidget* parent, int id, const QRect& geometry, Args&&... args) {
    auto* control = new Widget(std::forward<Args>(args)..., parent);  // owned by parent
    SetControlId(control, id);
    if (!geometry.isEmpty()) control->setGeometry(geometry);
    return control;
}

}  // namespace velmora::ui
