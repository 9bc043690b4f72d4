#include "pages/station/flow/recalc_previous.h"

#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

bool RecalcPreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender, Handle32 window,
                           double width, int32_t station) {
    // The previous station as it was completed: estimated, or measured and accepted.
    const bool madeUp = state.m_madeUp != 0;
    const double from = madeUp ? state.m_madeUpQ : state.m_prevStationQ;
    const double oldWidth = madeUp ? state.m_madeUpWidth : state.m_prevStationWidth;
    const double depth = madeUp ? state.m_madeUpDepth : state.m_prevStationDepth;
    // A station without width has no discharge to scale: it keeps what it has.
    const double q = oldWidth != 0.0 ? from * width / oldWidth : from;

    const double factor = state.m_units.Units[eUNIT_DISCHARGE].Factor;
    const std::u16string question =
        factor == 1.0
            ? text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfm\u00B3/s to %.03lfm\u00B3/s!\nDo you wish to continue?",
                           from, q)
            : text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfft\u00B3/s to %.03lfft\u00B3/s!\nDo you wish to continue?",
                           from * factor, q * factor);
    if (ui::MessageBox(window, question, u"Warning", ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES) return false;

    state.m_accumulatedQ = static_cast<float>(state.m_accumulatedQ - from + q);
    if (madeUp) {
        state.m_madeUpQ = q;
        state.m_madeUpWidth = width;
    } else {
        state.m_prevStationQ = q;
        state.m_prevStationWidth = width;
    }
    S_HISTORY_RECORD row{};
    row.MeasuredQ = q;
    row.TotalQ = q;
    row.TotalArea = width * depth;
    row.StationWidth = width;
    owner.Execute(u"UpdateHistoryWithNewWidthAndDischarge", sizeof row, PageData(&row), sizeof station, PageData(&station),
                  sender);
    return true;
}

}  // namespace velmora::pages::station
