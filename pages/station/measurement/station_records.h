// The history rows of a section-by-section measurement: one S_HISTORY_RECORD per completed
// vertical (starting edge, measured station, estimated station, closing edge), sent to the control
// with "UpdateHistory" for the Summary page; and the completion of a section, which ends the
// measurement after its last station.
#pragma once

#include <cstdint>
#include <string>

#include "pages/station/measurement/station_maths.h"
#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// The rows, built from the state (its latest result, edges, site configuration, file paths) and
// the vertical's own values. Every field a row does not name is 0.
S_HISTORY_RECORD FirstEdgeRecord(const MeasurementState& state, const EdgeSection& edge);
S_HISTORY_RECORD StationRecord(const MeasurementState& state, const S_STATION& station);
// An estimated station from the estimate's velocity, discharge (carried in single precision) and
// depth.
S_HISTORY_RECORD EstimatedStationRecord(const MeasurementState& state, double velocity, float discharge,
                                        double depth, const S_STATION& station);
S_HISTORY_RECORD ClosingEdgeRecord(const MeasurementState& state, const EdgeSection& edge);

// "UpdateHistory" to the owner with the 1996-byte row; `complete` (second size 1) tells the
// Summary page that the row closes the measurement.
void SendHistoryRecord(IPageCommand& owner, const void* sender, const S_HISTORY_RECORD& record, bool complete);

// Sends the starting edge's row and clears the first-edge-pending flag.
void BuildFirstEdgeRecord(MeasurementState& state, IPageCommand& owner, const void* sender, const EdgeSection& edge);
// Sends a measured station's row and keeps its coefficient of variation for the closing edge's.
void BuildStationRecord(MeasurementState& state, IPageCommand& owner, const void* sender, const S_STATION& station);
// Sends the closing edge's row, which completes the measurement.
void BuildClosingEdgeRecord(const MeasurementState& state, IPageCommand& owner, const void* sender,
                            const EdgeSection& edge);

// What the page shows after a section was completed.
struct SectionCompletion {
    std::u16string statusLine1;  // white, bold
    std::u16string statusLine2;  // white, bold
    bool measurementEnded = false;  // the button reads "Start" again, the Display button gets its normal menu
};

inline constexpr std::u16string_view kSectionSuccessful = u"Section Successful";
inline constexpr std::u16string_view kTapNextStation = u"Tap 'Next Stn' to continue";

// The end of a measurement after its last section: flags and numbers back to idle, the next
// measurement starting at the other bank, and the operator told where the total is (a box owned by
// `window`; any thread).
void EndMeasurement(MeasurementState& state, Handle32 window);

// After an estimated station: its row is sent, and the measurement ends when it was the last.
SectionCompletion SectionCompleted(MeasurementState& state, IPageCommand& owner, const void* sender,
                                   Handle32 window, double velocity, float discharge, double depth,
                                   const S_STATION& station);

}  // namespace velmora::pages::station
