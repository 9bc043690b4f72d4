#include "pages/toolkit/controls/control_metrics.h"

#include <QWidget>

#include "platform/ui/dialog_layout.h"

namespace velmora::pages {

ui::PageMetrics ControlMetrics(const QWidget* control) {
    for (const QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (const auto* layout = w->findChild<ui::DialogLayout*>(QString(), Qt::FindDirectChildrenOnly))
            return layout->Metrics();
    return ui::PageMetrics(1.0, ui::ScreenFacts::Of(control));
}

}  // namespace velmora::pages
