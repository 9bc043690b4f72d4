// The compass calibration page's texts, filled into the resource module of the deliverable that
// shows the page.
#pragma once

#include "platform/ui/resources.h"

namespace velmora::pages {

void AddCompassPageResources(ui::ResourceModule& module);

}  // namespace velmora::pages
