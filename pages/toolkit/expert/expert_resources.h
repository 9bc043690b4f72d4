// The Expert page's menus, filled into the resource module of the deliverable that shows the page
// under the moving-boat ids.
#pragma once

#include "platform/ui/resources.h"

namespace velmora::pages {

void AddExpertPageResources(ui::ResourceModule& module);

}  // namespace velmora::pages
