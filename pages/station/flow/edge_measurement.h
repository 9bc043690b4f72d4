// The edge of water at the start and at the end of a section-by-section measurement: the operator
// enters the edge's distance, depth and velocity correction factor (and, with an open number of
// stations, the bank's edge type) in the edge dialog; the values are kept in the state for the
// edge strips, written into the measurement configuration's Discharge and SiteConfiguration keys
// and the site record, and the edge is marked in the keys the section discharge behaviour reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pages/station/flow/station_checks.h"
#include "pages/station/measurement/measurement_state.h"
#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

struct EdgeOutcome {
    int answer = 0;  // 1 the edge was confirmed, 0 refused or cancelled
    std::optional<std::u16string> buttonCaption{};  // the Start / Next Stn button's new caption, if any
    bool switchDisplayMenu = false;  // the Display button's menu is switched as for a station
};

// The starting edge (closing 0) or the closing edge (closing 1) through `owner` (the control):
// `sender` is the page, `window` its window (the boxes' owner; the dialog runs over the active
// window). Without an owner or a document the answer is 1 and nothing is done. User-interface
// thread. A key or a save that fails is told; the file then keeps its previous content.
EdgeOutcome EdgeMeasurement(MeasurementState& state, IPageCommand* owner, const void* sender, Handle32 window,
                            int closing, const FreeSpaceQuery& freeSpace = {});

}  // namespace velmora::pages::station
