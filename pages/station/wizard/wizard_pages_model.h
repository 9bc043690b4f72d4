// The site configuration wizard without its windows: the walk through the pages and, for each
// page, what it shows of the site record (in the display units) and how it checks and stores what
// the operator entered. The windows (wizard_pages.h) show these values and the messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages::station {

namespace wizard_texts {
inline constexpr uint32_t kStationHead = 5184, kStationNumber = 5185, kStationName = 5186, kMeasurementNumber = 5187;
inline constexpr uint32_t kRatedQ = 5732;
inline constexpr uint32_t kPartyHead = 5188, kParty = 5189, kSerialNumber = 5190;
inline constexpr uint32_t kSpacingHead = 5203, kSpacingDistance = 5204, kMeasurementCount = 5205;
inline constexpr uint32_t kEdgesHead = 5196, kInitialPoint = 5191, kEdgesEqual = 5192, kLeftDistance = 5193,
                          kRightDistance = 5194;
inline constexpr uint32_t kEdgeTypeHead = 5103, kLeftCoefficient = 5201, kRightCoefficient = 5202;
inline constexpr uint32_t kAdcpHead = 5206, kCellSize = 5207, kTransducerDepth = 5208, kMaxStreamDepth = 5209,
                          kDepthCells = 5210;
inline constexpr uint32_t kCellSizeSi = 5685, kCellSizeEnglish = 5681, kCellSizeLowNoiseSi = 5788,
                          kCellSizeLowNoiseEnglish = 5789, kCellCount = 5682, kRangeSi = 5516, kRangeEnglish = 5683,
                          kCoverage = 5684;
inline constexpr uint32_t kFileHead = 5211, kFileName = 5212;
inline constexpr uint32_t kSamplingHead = 5213, kSampleTime = 5214, kMagneticVariation = 5891;
inline constexpr uint32_t kEnterInitialPoint = 5195, kEnterLeftEdge = 5197, kEnterLeftDistance = 5198,
                          kEnterRightDistance = 5199, kEnterRightEdge = 5200;
}  // namespace wizard_texts

// The pages in the order of the walk.
enum EWizardPage : int {
    kStartPage, kStationPage, kPartyPage, kSpacingPage, kEdgesPage, kEdgeTypePage, kAdcpPage, kSamplingPage,
    kFilePage, kWizardPageCount
};

// A message of a page: what is wrong (an error box with one OK), or a question (Yes goes on).
struct SWizardMessage {
    std::u16string text;
    std::u16string caption;
    uint32_t type = 0;  // MB_ flags
    bool question = false;
};
// The check message of a page: the head, then the failing fields' names joined by ", ";
// nothing when no name failed.
std::optional<SWizardMessage> CheckMessage(const PageResources& resources, uint32_t head,
                                           const std::vector<uint32_t>& names, uint32_t caption);

// --- The walk -------------------------------------------------------------------------------------
enum class EWizardButton { Back, Next };
struct SWizardStep {
    enum Kind { Stay, Go, Finish, LoadFactory, LoadPicked } kind = Stay;
    int page = 0;  // Go: the page to show
};
// Where a tap leads once the current page's data are saved. last: the last page of the list.
SWizardStep NavigationStep(EWizardButton button, int current, int last, const S_WIZARD_DATA& data);

// --- Station page ---------------------------------------------------------------------------------
struct SStationFields {
    std::u16string number, name, measurementNumber;
    double stage = 0.0, ratedQ = 0.0;  // display units
    int month = 0, day = 0, year = 0;  // 0: today
    bool si = true;
    double lengthFactor = 1.0, dischargeFactor = 1.0;  // of the values shown
};
SStationFields LoadStation(const S_WIZARD_DATA& data, const S_UNITS& units);
// The SI or English radio: the values turned back to metric and shown in the new units.
void SwitchStationUnits(SStationFields& fields, bool si);
// "%.03lf", or empty for 0.
std::u16string StationValueText(double value);
std::optional<SWizardMessage> SaveStation(const SStationFields& fields, S_WIZARD_DATA& data, S_UNITS& units,
                                          const PageResources& resources);

// --- Party page -----------------------------------------------------------------------------------
struct SPartyFields {
    std::u16string party, meterNumber, location;
};
std::optional<SWizardMessage> SaveParty(const SPartyFields& fields, S_WIZARD_DATA& data,
                                        const PageResources& resources);

// --- Spacing page ---------------------------------------------------------------------------------
struct SSpacingFields {
    int choice = 0;  // MeasurementType
    int32_t count = 0;
    double spacing = 0.0;  // display units
    double width = 0.0;    // W, display units
    double lengthFactor = 1.0;
};
SSpacingFields LoadSpacing(const S_WIZARD_DATA& data, const S_UNITS& units);
// The count a new spacing gives, and the spacing a new count gives.
int32_t CountForSpacing(double width, double spacing);
double SpacingForCount(double width, int32_t count);
std::optional<SWizardMessage> SaveSpacing(const SSpacingFields& fields, S_WIZARD_DATA& data,
                                          const PageResources& resources);

// --- Edges page -----------------------------------------------------------------------------------
enum EEdgeField { kIpField, kLeftEdgeField, kLeftDistanceField, kRightDistanceField, kRightEdgeField };
struct SEdgesFields {
    bool leftBank = true;
    double values[5] = {};  // by EEdgeField, display units
    double lengthFactor = 1.0;
};
SEdgesFields LoadEdges(const S_WIZARD_DATA& data, const S_UNITS& units);
// The fields in the four rows from the initial point across the river.
struct SEdgeRows {
    EEdgeField fields[4];
};
SEdgeRows EdgeRows(bool leftBank);
// The sketch's hint text id and marker (point x, y, line end x, y) for the field in focus.
struct SSketchMarker {
    uint32_t hint = 0;
    int x = 0, y = 0, endX = 0, endY = 0;
};
SSketchMarker SketchMarker(EEdgeField field, bool leftBank);
std::optional<SWizardMessage> SaveEdges(const SEdgesFields& fields, S_WIZARD_DATA& data,
                                        const PageResources& resources);

// --- Edge type page -------------------------------------------------------------------------------
struct SEdgeTypeFields {
    int32_t leftType = 0, rightType = 0;
    double leftCoeff = 0.0, rightCoeff = 0.0;
};
std::optional<SWizardMessage> SaveEdgeType(const SEdgeTypeFields& fields, S_WIZARD_DATA& data,
                                           const PageResources& resources);

// --- Sampling page --------------------------------------------------------------------------------
struct SSamplingFields {
    int32_t sampleTime = 0, topBins = 0, sidelobeBins = 0;
    bool otherFlow = false;
    double angle = 0.0, magneticVariation = 0.0;
};
std::optional<SWizardMessage> SaveSampling(const SSamplingFields& fields, S_WIZARD_DATA& data,
                                           const PageResources& resources);

}  // namespace velmora::pages::station
