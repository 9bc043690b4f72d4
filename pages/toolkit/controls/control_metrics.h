// The scale a toolkit control draws its own pixel sizes at (an icon's 16 x 16, a 3-pixel gap):
// that of the page it is on, so that a control's pictures grow with its page's template.
#pragma once

#include "platform/ui/metrics.h"

class QWidget;

namespace velmora::pages {

// The metrics of the nearest page above the control that is laid out with a DialogLayout; without
// one, the handheld's own size on the control's screen. GUI thread.
ui::PageMetrics ControlMetrics(const QWidget* control);

}  // namespace velmora::pages
