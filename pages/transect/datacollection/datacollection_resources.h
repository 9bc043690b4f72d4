// The texts, menus and images of the DataCollection page and the edge distance dialog, filled into
// the moving-boat deliverable's resource module (or a test module).
#pragma once

#include "platform/ui/resources.h"

namespace velmora::pages {

void AddDataCollectionPageResources(ui::ResourceModule& module);

}  // namespace velmora::pages
