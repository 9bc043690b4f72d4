// Small helpers the user-interface manager's files share: running widget work on the GUI thread
// and reading a window's place on the screen.
#pragma once

#include <QPoint>
#include <QWidget>

#include <utility>

#include "managers/screens/layout.h"
#include "platform/ui/application.h"

namespace velmora::screens {

// Runs widget work on the GUI thread: inline there, else invoked (the caller holds no lock).
template <typename Work>
void OnGui(Work&& work) {
    if (ui::IsGuiThread()) {
        work();
    } else {
        ui::Invoke(std::forward<Work>(work));
    }
}

// The window's rectangle in screen coordinates (empty without a window).
inline SRect ScreenRect(const QWidget* widget) {
    if (!widget) return {};
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
}

}  // namespace velmora::screens
