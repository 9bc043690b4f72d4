// The section result dialog without its window: its fields (all inputs) and the rows it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::pages::station {

struct SectionResultDlgData {
    uint8_t CreateSectionLocked = 0;  // "Create Section" is not offered
    int32_t StationNumber = 0;
    int32_t ValidPings = 0;
    float StationQ = 0.0f;     // display units
    float PrevAccumQ = 0.0f;   // accumulated over the stations before this one, display units
    float AvgVelocity = 0.0f;  // display units; -32768 when bad
    float AvgDepth = 0.0f;     // display units
    double PercentRatedQ = 0.0;    // the station's discharge in percent of the rated discharge
    double CoefOfVariation = 0.0;  // percent; -32768 when there is none (a mean velocity of 0)
    double FlowAngle = 0.0;        // radians
    double FlowDirStdDev = 0.0;    // degrees
    std::u16string DischargeUnit, VelocityUnit, LengthUnit;
};

// The dialog's results.
inline constexpr int kAcceptData = 1;
inline constexpr int kRejectRepeat = 2;
inline constexpr int kCreateSection = 4;

// The rows of the dialog, in the order of the template.
enum SectionResultRow {
    kRowCalculatedQ,
    kRowPercentRatedQ,
    kRowAvgVelocity,
    kRowCoefOfVariation,
    kRowAvgDepth,
    kRowValidPings,
    kRowFlowAngleCF,
    kRowFlowDirStdDev,
    kRowPrevSectionQ,
    kRowAccumSectionQ,
    kSectionResultRows
};

struct SectionResultValue {
    std::u16string text;
    bool red = false;  // black otherwise; every value bold on white
};

struct SectionResultView {
    std::u16string groupCaption;  // "Recorded Data for Measurement: <n>"
    std::vector<SectionResultValue> values;  // by SectionResultRow
    std::u16string warning;  // red, not bold; empty without a warning
    bool acceptEnabled = true;
    bool createEnabled = true;
};

// Above 5 percent of the rated discharge (either way) the station's values are red, with the
// advice to measure closer; a flow direction that scatters by more than 20 degrees is red too.
SectionResultView ShowSectionResult(const SectionResultDlgData& d);

}  // namespace velmora::pages::station
