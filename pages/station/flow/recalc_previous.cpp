/*
 * Changes the previous station's discharge when its width changes, once the operator agrees.
 * KeepPreviousStation takes a snapshot, RecalcPreviousStation replaces the figures in the state
 * and on the Summary page, and RestorePreviousStation puts a snapshot back the same way. A caller
 * that may need to go back must take its snapshot before the recalculation.
 */
#include "pages/station/flow/recalc_previous.h"

#include "discharge/section/section_maths.h"
#include "pages/station/records/station_commands.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

// The station's figures into the state, and its row of the Summary page replaced.
void SetPreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender,
                        const PreviousStation& figures, int32_t station) {
    state.m_accumulatedQ = figures.accumulatedQ;
    // The flag in the figures, not the state's current one, picks the pair to overwrite, so a
    // restore reaches the station the snapshot came from.
    if (figures.madeUp) {
        state.m_madeUpQ = figures.q;
        state.m_madeUpWidth = figures.width;
    } else {
        state.m_prevStationQ = figures.q;
        state.m_prevStationWidth = figures.width;
    }
    S_HISTORY_RECORD row{};
    row.MeasuredQ = figures.q;
    row.TotalQ = figures.q;
    row.TotalArea = figures.width * figures.depth;
    row.StationWidth = figures.width;
    owner.Execute(kUpdateHistoryWithNewWidthAndDischarge, sizeof row, PageData(&row), sizeof station,
                  PageData(&station), sender);
}

}  // namespace

PreviousStation KeepPreviousStation(const MeasurementState& state) {
    // The previous station as it was completed: estimated, or measured and accepted.
    const bool madeUp = state.m_madeUp != 0;
    return {state.m_accumulatedQ, madeUp, madeUp ? state.m_madeUpQ : state.m_prevStationQ,
            madeUp ? state.m_madeUpWidth : state.m_prevStationWidth,
            madeUp ? state.m_madeUpDepth : state.m_prevStationDepth};
}

bool RecalcPreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender, Handle32 window,
                           double width, int32_t station) {
    const PreviousStation before = KeepPreviousStation(state);
    const double from = before.q;
    const double q = discharge::RescaledStationDischarge(from, before.width, width);

    // The factor serves the question's text alone: at 35.3, a discharge of 2 m³/s reads 70.600
    // ft³/s, while the stored figures stay in m³/s.
    const double factor = state.m_units.Units[eUNIT_DISCHARGE].Factor;
    const std::u16string question =
        factor == 1.0
            ? text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfm\u00B3/s to %.03lfm\u00B3/s!\nDo you wish to continue?",
                           from, q)
            : text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfft\u00B3/s to %.03lfft\u00B3/s!\nDo you wish to continue?",
                           from * factor, q * factor);
    // Nothing has been written yet, so declining leaves the state and the Summary page as they
    // were.
    if (ui::MessageBox(window, question, u"Warning", ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES) return false;

    PreviousStation after = before;
    // Swaps the station's old share of the total for the new one: a total of 10 with 2 rescaled to
    // 3 becomes 11. The depth is kept, so the row's area follows the new width.
    after.accumulatedQ = static_cast<float>(state.m_accumulatedQ - from + q);
    after.q = q;
    after.width = width;
    SetPreviousStation(state, owner, sender, after, station);
    return true;
}

void RestorePreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender,
                            const PreviousStation& kept, int32_t station) {
    SetPreviousStation(state, owner, sender, kept, station);
}

}  // namespace velmora::pages::station
