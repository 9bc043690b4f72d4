#include "discharge/behaviours/settings.h"

#include "pages/toolkit/xml/xml_helpers.h"
#include "platform/com/com_error.h"
#include "platform/com/comptr.h"
#include "platform/text/text.h"

namespace velmora::discharge {

std::optional<bool> SettingsReader::Yes(std::u16string_view section, std::u16string_view key) const {
    const auto text = Text(section, key);
    if (!text) return std::nullopt;
    return *text == u"YES";
}

DischargeProcessingParamsType ProcessingParamsOf(const SettingsReader& settings) {
    const auto integer = [&](std::u16string_view section, std::u16string_view key) {
        return static_cast<int16_t>(settings.Integer(section, key).value_or(0));
    };
    const auto number = [&](std::u16string_view section, std::u16string_view key) {
        return settings.Number(section, key).value_or(0.0);
    };
    DischargeProcessingParamsType p{};
    p.m_bBegLeft = settings.Yes(u"Edge_Estimates", u"Begin_Left_Bank").value_or(false) ? 1 : 0;
    p.m_sSkipTopBins = integer(u"Discharge", u"Cut_Top_Bins");
    p.m_sSkipBinsAboveSidelobe = integer(u"Discharge", u"Cut_Bins_Above_Sidelobe");
    p.m_sShorePingsAvg = integer(u"Discharge", u"Shore_Pings_Avg");
    p.m_dBegDistance = number(u"Edge_Estimates", u"Begin_Shore_Distance");
    p.m_dEndDistance = number(u"Edge_Estimates", u"End_Shore_Distance");
    // Each bank's shape and coefficient go to the edge at that bank: the begin edge lies at the left
    // bank only for a transect begun there.
    const double leftCoeff = number(u"Discharge", u"Left_Edge_Slope_Coeff");
    const double rightCoeff = number(u"Discharge", u"Right_Edge_Slope_Coeff");
    const int16_t leftShape = integer(u"Discharge", u"River_Left_Edge_Type");
    const int16_t rightShape = integer(u"Discharge", u"River_Right_Edge_Type");
    const bool begLeft = p.m_bBegLeft != 0;
    p.m_dBegSlopeCoeff = begLeft ? leftCoeff : rightCoeff;
    p.m_dEndSlopeCoeff = begLeft ? rightCoeff : leftCoeff;
    p.m_sBegShape = begLeft ? leftShape : rightShape;
    p.m_sEndShape = begLeft ? rightShape : leftShape;
    p.m_sCrossAreaType = integer(u"Processing", u"Cross_Area_Type");
    p.m_dProjAngle = number(u"Processing", u"Projection_Angle_Q4HdegH4Q");
    p.m_dPowerCurveCoeff = number(u"Discharge", u"Power_Curve_Coef");
    p.m_sTopQMethod = integer(u"Discharge", u"Top_Discharge_Estimate");
    p.m_sBotQMethod = integer(u"Discharge", u"Bottom_Discharge_Estimate");
    return p;
}

}  // namespace velmora::discharge
