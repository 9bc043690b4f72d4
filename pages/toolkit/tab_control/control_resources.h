// The texts of the control core (the tab captions are the edition's).
#pragma once

#include "platform/ui/resources.h"

namespace velmora::pages {

// The lost-ensemble question and its notes, the exchange's messages and the unit texts, under the
// moving-boat ids.
void AddControlResources(ui::ResourceModule& module);

}  // namespace velmora::pages
