// The station dialog without its window: its fields (the caller fills the inputs, reads the
// outputs after OK), the proposal of where the operator is to stand, and what the dialog shows
// when it opens.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora::pages::station {

struct StationDlgData {
    int32_t StationNumber = 0;  // 1-based
    int32_t LastStation = 0;    // a fixed number of stations: the last; -1: an open number
    int32_t SampleTime = 0;     // s, shown only
    float InitialDistance = 0.0f;  // the distance proposed when the dialog opened, as shown
    float Distance = 0.0f;         // display units out
    float PrevDistance = 0.0f;
    float NextDistance = 0.0f;
    float LeftEdgeDistance = 0.0f;  // m: the site's distances from the initial point
    float LeftDistance = 0.0f;
    float RightEdgeDistance = 0.0f;
    float RightDistance = 0.0f;
    float TransducerDepth = 0.0f;  // m in, display units out
    float SectFlowAngle = 0.0f;    // degrees
    // The caller's planned station distances (m): entry i belongs to station i + 1.
    std::span<const float> StationDistances;
    double LengthFactor = 1.0;
    int32_t IPOnLeftBank = 0;
    int32_t DistanceIncreasing = 0;
    int32_t SetTransducerDepth = 0;
    std::u16string LengthUnit;
    uint8_t RecalcPrevious = 0;
};

// The question of the station and the edge dialog when the operator moved the measuring point
// from where the previous station's discharge was computed.
inline constexpr std::u16string_view kRecalcPreviousQuestion =
    u"The current measurement point entered is differant than the estimated measurement point used to calculate "
    u"the previous discharge and will result in a re-calculation of the previous discharge!\nDo you wish to "
    u"continue?";

// The dialog's results: 1 collect data here, 2 cancel, 4 the verticals are done (the closing edge).
inline constexpr int kStationEdge = 4;

// What the dialog shows when it opens.
struct StationDlgView {
    std::u16string numberText;
    bool edgeShown = false, edgeTicked = false, edgeEnabled = true;
    bool prevEnabled = false;
    std::u16string distanceText, prevText, nextText, angleText, correctionText, depthText;
    bool depthTicked = false, depthShown = false, depthEnabled = false;
    std::u16string prevLabel;     // "Edge of Water" at station 2
    std::u16string groupCaption;  // "Please, Enter distance to IP" or "Please, move to"
};

// Proposes the three distances from the planned table, converts them and the transducer depth
// into display units and sets InitialDistance to the distance as the field shows it, so that an
// untouched field reads back as exactly the proposal in any units.
StationDlgView OpenStationDlg(StationDlgData& d);

// "%.02lf" of cos(angle): the correction factor of a section flow angle in degrees.
std::u16string CorrectionFactorText(double angleDegrees);
// The flow angle a section may have: 0 to 180 degrees.
bool ValidFlowAngle(double angleDegrees);
// The station lies the other way from the previous one than the stations have gone so far.
bool AgainstDirection(const StationDlgData& d);
// A value as the dialog's fields show it (two decimals), and the number that text reads as.
std::u16string TwoDecimals(double value);
float AsShown(std::u16string_view text);

}  // namespace velmora::pages::station
