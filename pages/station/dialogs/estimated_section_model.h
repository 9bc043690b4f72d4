// The estimated section dialog without its window: its fields and the estimate of the section's
// discharge from the operator's depth and velocity correction factor.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::pages::station {

struct EstimatedSectionDlgData {
    int32_t StationNumber = 0;
    float VelocityFactor = 1.0f;
    float LengthFactor = 1.0f;
    float DischargeFactor = 1.0f;
    float EstimatedQ = 0.0f;      // out, display units
    float SectionWidth = 0.0f;    // display length units
    float Depth = 0.0f;           // in/out, display units: proposed as the previous section's
    float PrevQ = 0.0f;           // the previous section's discharge, average velocity and depth
    float PrevAvgVelocity = 0.0f;
    float PrevAvgDepth = 0.0f;
    double FlowAngle = 0.0;       // radians
    float AccumQ = 0.0f;          // discharge accumulated so far
    float VelCorFactor = 0.0f;    // in/out
    std::u16string DischargeUnit, VelocityUnit, LengthUnit;
};

// The estimate, correction factor x width x the previous average velocity x depth x cos(flow
// angle), into EstimatedQ in display units. Nothing changes (false) until the depth, the velocity
// and the correction factor are all above 0.
bool UpdateEstimate(EstimatedSectionDlgData& d);

}  // namespace velmora::pages::station
