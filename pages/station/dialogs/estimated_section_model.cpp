#include "pages/station/dialogs/estimated_section_model.h"

#include "discharge/section/section_maths.h"

namespace velmora::pages::station {

bool UpdateEstimate(EstimatedSectionDlgData& d) {
    const float depth = d.Depth / d.LengthFactor;
    if (depth <= 0.0f) return false;
    const float velocity = d.PrevAvgVelocity / d.VelocityFactor;
    if (velocity <= 0.0f) return false;
    if (d.VelCorFactor <= 0.0f) return false;
    const float width = d.SectionWidth / d.LengthFactor;
    const float q = discharge::EstimatedStationDischarge(d.VelCorFactor, width, velocity, depth, d.FlowAngle);
    d.EstimatedQ = d.DischargeFactor * q;
    return true;
}

}  // namespace velmora::pages::station
