#include "pages/station/dialogs/section_result_model.h"

#include <cmath>

#include "platform/text/text.h"

namespace velmora::pages::station {

SectionResultView ShowSectionResult(const SectionResultDlgData& d) {
    SectionResultView v;
    v.groupCaption = text::Format(u"Recorded Data for Measurement: %d", d.StationNumber);
    const bool warn = std::fabs(d.PercentRatedQ) > 5.0;
    v.values.resize(kSectionResultRows);
    v.values[kRowPrevSectionQ] = {text::Format(u"%.03lf", d.PrevAccumQ)};
    v.values[kRowAccumSectionQ] = {text::Format(u"%.03lf", d.PrevAccumQ + d.StationQ)};
    v.values[kRowAvgVelocity] = {d.AvgVelocity == -32768.0f ? u"BAD" : text::Format(u"%.03lf", d.AvgVelocity)};
    v.values[kRowCoefOfVariation] = {d.CoefOfVariation == -32768.0 ? std::u16string(u"BAD")
                                                                   : text::Format(u"%.01lf", d.CoefOfVariation)};
    v.values[kRowAvgDepth] = {text::Format(u"%.03lf", d.AvgDepth)};
    v.values[kRowValidPings] = {text::Format(u"%d", d.ValidPings)};
    v.values[kRowFlowAngleCF] = {text::Format(u"%.02lf", std::cos(d.FlowAngle))};
    v.values[kRowFlowDirStdDev] = {text::Format(u"%.02lf", d.FlowDirStdDev), d.FlowDirStdDev > 20.0};
    v.values[kRowCalculatedQ] = {text::Format(u"%.03lf", d.StationQ), warn};
    v.values[kRowPercentRatedQ] = {text::Format(u"%.01lf", d.PercentRatedQ), warn};
    if (warn) v.warning = u"Warning: Discharge > 5% of Rated Q\r\nRecommend Reduce Section Distance!";
    v.acceptEnabled = d.ValidPings != 0;
    v.createEnabled = d.CreateSectionLocked == 0;
    return v;
}

}  // namespace velmora::pages::station
