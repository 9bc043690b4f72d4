// The edge dialog without its window: its fields, what it shows when it opens and when a bank or
// an edge type is chosen, and how OK stores the bank's edge type.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora::pages::station {

struct EdgeDlgData {
    int32_t BankIndex = 0;       // 0 "Left Edge", 1 "Right Edge"
    int32_t StationNumber = 0;   // 1 at the starting edge
    int32_t LastStation = 0;     // -1: an open number of stations, at the starting edge
    float InitialEdgeDistance = 0.0f;  // as shown when the dialog opened, display units
    float EdgeDistance = 0.0f;   // m in, display units out
    float EdgeDepth = 0.0f;      // m in, display units out
    float VelCorFactor = 0.0f;
    double LengthFactor = 1.0;
    int32_t IsLeftEdge = 0;
    std::u16string LengthUnit;
    int32_t EdgeType = 0;  // of the selected bank
    float EdgeCoeff = 0.0f;
    int32_t LeftEdgeType = 0;
    int32_t RightEdgeType = 0;
    float LeftEdgeCoeff = 0.0f;
    float RightEdgeCoeff = 0.0f;
    uint8_t RecalcPrevious = 0;
    // The edge-type list, in the order of the codes (texts of at most 32 characters).
    std::array<std::u16string, 4> EdgeTypeNames = {u"USGS/ISO", u"Triangular", u"Square", u"Coefficient"};
};

// The coefficient field of an edge type: the fixed coefficient in brackets and disabled, or for
// the coefficient type the bank's own, editable (empty while it is 0).
struct CoefficientField {
    std::u16string text;
    bool enabled = false;
};

struct EdgeDlgView {
    std::u16string numberText;
    bool banksEnabled = false;  // a bank is chosen at the starting edge only
    std::u16string distanceText, depthText, correctionText;
    std::u16string groupCaption;  // "Starting Edge of Water" or "Ending Edge of Water"
};

// Opens the dialog: the bank from IsLeftEdge, the values in display units, InitialEdgeDistance as
// the distance field shows it.
EdgeDlgView OpenEdgeDlg(EdgeDlgData& d);
// The selected bank's edge type and coefficient into EdgeType and EdgeCoeff (a code outside the
// list takes the coefficient rule, as the maths does).
void SelectBank(EdgeDlgData& d, int32_t bankIndex);
CoefficientField CoefficientFor(int32_t type, float coefficient);
// OK at an edge whose type is stored: the bank's type and coefficient from EdgeType and EdgeCoeff
// (the coefficient typed for the coefficient type, 0 when it is not a number).
void StoreBankEdgeType(EdgeDlgData& d, std::u16string_view coefficientText);

}  // namespace velmora::pages::station
