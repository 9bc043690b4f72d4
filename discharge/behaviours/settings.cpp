#include "discharge/behaviours/settings.h"

#include "framework/configxml/config_keys.h"
#include "framework/configxml/xml_helpers.h"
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
    p.m_bBegLeft = settings.Yes(keys::kEdgeEstimates, keys::kBeginLeftBank).value_or(false) ? 1 : 0;
    p.m_sSkipTopBins = integer(keys::kDischarge, keys::kCutTopBins);
    p.m_sSkipBinsAboveSidelobe = integer(keys::kDischarge, keys::kCutBinsAboveSidelobe);
    p.m_sShorePingsAvg = integer(keys::kDischarge, keys::kShorePingsAvg);
    p.m_dBegDistance = number(keys::kEdgeEstimates, keys::kBeginShoreDistance);
    p.m_dEndDistance = number(keys::kEdgeEstimates, keys::kEndShoreDistance);
    // Each bank's shape and coefficient go to the edge at that bank: the begin edge lies at the left
    // bank only for a transect begun there.
    const double leftCoeff = number(keys::kDischarge, keys::kLeftEdgeSlopeCoeff);
    const double rightCoeff = number(keys::kDischarge, keys::kRightEdgeSlopeCoeff);
    const int16_t leftShape = integer(keys::kDischarge, keys::kRiverLeftEdgeType);
    const int16_t rightShape = integer(keys::kDischarge, keys::kRiverRightEdgeType);
    const bool begLeft = p.m_bBegLeft != 0;
    p.m_dBegSlopeCoeff = begLeft ? leftCoeff : rightCoeff;
    p.m_dEndSlopeCoeff = begLeft ? rightCoeff : leftCoeff;
    p.m_sBegShape = begLeft ? leftShape : rightShape;
    p.m_sEndShape = begLeft ? rightShape : leftShape;
    p.m_sCrossAreaType = integer(keys::kProcessing, keys::kCrossAreaType);
    p.m_dProjAngle = number(keys::kProcessing, keys::kProjectionAngle);
    p.m_dPowerCurveCoeff = number(keys::kDischarge, keys::kPowerCurveCoef);
    p.m_sTopQMethod = integer(keys::kDischarge, keys::kTopDischargeEstimate);
    p.m_sBotQMethod = integer(keys::kDischarge, keys::kBottomDischargeEstimate);
    return p;
}

}  // namespace velmora::discharge
