// What the toolkit's controls bring to a deliverable's resource module: their images (the status
// lamp strips 6208 and 5208 and the buttons' icon 6201, each at two densities). The deliverable
// calls this when it fills its module.
#pragma once

#include "platform/ui/resources.h"

namespace velmora::pages {

// Adds the controls' images to module; returns how many ids got an image.
size_t AddControlsResources(ui::ResourceModule& module);

}  // namespace velmora::pages
