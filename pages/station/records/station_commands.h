// The page commands of the section-by-section control and its pages alone, each declared once
// with what it carries (see pages/toolkit/foundation/page_command_list.h for the shared ones).
#pragma once

#include <cstdint>

#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/com/com.h"

namespace velmora::pages::station {

// The Setup page's site configuration, lent for the call (size 4), to every page.
inline constexpr PageCommand<S_WIZARD_DATA> kWizardData{u"WizardData"};
// A station's row again with its new width and discharge; the station record in the second data
// argument.
inline constexpr PageCommand<S_HISTORY_RECORD> kUpdateHistoryWithNewWidthAndDischarge{
    u"UpdateHistoryWithNewWidthAndDischarge"};
// The new width behind the first data argument, the new discharge written behind the second.
inline constexpr PageCommand<double> kReCalcDischgWithNewWidth{u"ReCalcDischgWithNewWidth"};
// Its first size argument: 1 from a measurement's starting edge to its end.
inline constexpr PageCommand<payload::Number<uint32_t>> kMeasurementUnderWay{u"MeasurementUnderWay"};
// From the control to the Measurement page.
inline constexpr PageCommand<payload::Text> kAddNote{u"AddNote"};
inline constexpr PageCommand<payload::Nothing> kAbortMeasurement{u"AbortMeasurement"};
// The slot (an IUnknown*) that takes the measurement's keeper.
inline constexpr PageCommand<IUnknown*> kGetMeasurementKeeper{u"GetMeasurementKeeper"};

}  // namespace velmora::pages::station
