#include "pages/station/flow/recalc_previous.h"

#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

bool RecalcPreviousStation(MeasurementState& state, IPageCommand& owner, const void* sender, Handle32 window,
                           double width, int32_t station) {
    double q = 0.0;
    if (!state.m_madeUp) {
        owner.Execute(u"ReCalcDischgWithNewWidth", sizeof width, PageData(&width), sizeof q, PageData(&q), sender);
    } else {
        q = state.m_madeUpQ * width / state.m_madeUpWidth;
    }
    const double factor = state.m_units.Units[eUNIT_DISCHARGE].Factor;
    const std::u16string question =
        factor == 1.0
            ? text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfm\u00B3/s to %.03lfm\u00B3/s!\nDo you wish to continue?",
                           state.m_prevStationQ, q)
            : text::Format(u"The current measurement point will result in the previous discharge being re-calculated "
                           u"from %.03lfft\u00B3/s to %.03lfft\u00B3/s!\nDo you wish to continue?",
                           state.m_prevStationQ * factor, q * factor);
    if (ui::MessageBox(window, question, u"Warning", ui::MB_YESNO | ui::MB_ICONEXCLAMATION) != ui::IDYES) return false;

    if (state.m_madeUp) {
        state.m_madeUpQ = q;
        state.m_madeUpWidth = width;
    }
    state.m_accumulatedQ = static_cast<float>(state.m_accumulatedQ - state.m_prevStationQ + q);
    state.m_madeUp = 0;
    state.m_prevStationQ = q;
    S_HISTORY_RECORD row{};
    row.MeasuredQ = q;
    row.TotalQ = q;
    row.TotalArea = width * state.m_prevStationDepth;
    row.StationWidth = width;
    owner.Execute(u"UpdateHistoryWithNewWidthAndDischarge", sizeof row, PageData(&row), sizeof station, PageData(&station),
                  sender);
    return true;
}

}  // namespace velmora::pages::station
