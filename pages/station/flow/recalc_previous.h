// The recalculation of the previous station's discharge when the operator measures the next
// station (or the closing edge) somewhere else than the previous station's section assumed: its
// section gets a new width, and once the operator agrees the Summary page's row of that station is
// replaced.
//
// A station's discharge is proportional to the width of its section (each layer of a measured
// vertical is the width times what its profile gives; an estimated one is velocity x depth x
// width), so the new discharge is the station's own discharge scaled to the new width: the station
// as it was accepted or estimated, whatever was measured and rejected after it.
#pragma once

#include <cstdint>

#include "pages/station/measurement/measurement_state.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// New width w (m) of station k's section. True when the operator agreed (the state, the
// accumulated discharge and the row are then updated); false when refused, and nothing changes.
bool RecalcPreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender, Handle32 window,
                           double width, int32_t station);

// The previous station as the state holds it (its discharge, the width it was computed with, its
// depth) and the accumulated discharge: taken before a recalculation, so that a take whose move
// recalculated the station and that is then not kept (rejected, abandoned) gives it back.
struct PreviousStation {
    float accumulatedQ = 0.0f;
    bool madeUp = false;
    double q = 0.0, width = 0.0, depth = 0.0;
};
PreviousStation KeepPreviousStation(const MeasurementState& state);
// Puts station k back as it was kept, without a question: the state, the accumulated discharge and
// the Summary page's row.
void RestorePreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender,
                            const PreviousStation& kept, int32_t station);

}  // namespace velmora::pages::station
