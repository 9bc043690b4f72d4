// The Expert page's axis settings: the axis dialog for the profile on show.
#pragma once

#include "pages/toolkit/expert/expert_model.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages {

// Runs the axis dialog (without AutoScale) over owner with the fields; true after OK, the fields
// then holding what the operator entered.
bool RunProfileAxisDialog(Handle32 owner, ProfileAxisFields& fields);

}  // namespace velmora::pages
