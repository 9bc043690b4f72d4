#include "pages/station/dialogs/edge_dlg_model.h"

#include "platform/text/text.h"

namespace velmora::pages::station {

CoefficientField CoefficientFor(int32_t type, float coefficient) {
    switch (type) {
        case 0: return {u"(1.0)", false};
        case 1: return {u"(0.35)", false};
        case 2: return {u"(0.91)", false};
        default: return {coefficient == 0.0f ? std::u16string() : text::Format(u"%.03lf", coefficient), true};
    }
}

void SelectBank(EdgeDlgData& d, int32_t bankIndex) {
    d.BankIndex = bankIndex;
    const bool left = bankIndex == 0;
    d.EdgeType = left ? d.LeftEdgeType : d.RightEdgeType;
    if (d.EdgeType < 0 || d.EdgeType > 3) d.EdgeType = 3;
    d.EdgeCoeff = left ? d.LeftEdgeCoeff : d.RightEdgeCoeff;
}

EdgeDlgView OpenEdgeDlg(EdgeDlgData& d) {
    SelectBank(d, d.IsLeftEdge ? 0 : 1);
    EdgeDlgView v;
    const int32_t s = d.StationNumber;
    if (d.LastStation < 0) {
        v.numberText = text::Format(u"%d", s);
    } else {
        v.numberText = text::Format(u"%d of %d", s, d.LastStation);
        if (s == 1) v.numberText += u" (Start Edge)";
        else if (s == d.LastStation) v.numberText += u" (End Edge)";
    }
    v.banksEnabled = s == 1;
    v.distanceText = text::Format(u"%.02lf", d.LengthFactor * d.EdgeDistance);
    v.depthText = text::Format(u"%.02lf", d.LengthFactor * d.EdgeDepth);
    v.correctionText = text::Format(u"%.02lf", d.VelCorFactor);
    v.groupCaption = s == 1 ? u"Starting Edge of Water" : u"Ending Edge of Water";
    // The distance as the field shows it, so that an untouched field reads back as the same value.
    d.InitialEdgeDistance = static_cast<float>(text::ToDouble(v.distanceText));
    return v;
}

void StoreBankEdgeType(EdgeDlgData& d, std::u16string_view coefficientText) {
    if (d.EdgeType == 3) d.EdgeCoeff = static_cast<float>(text::ToDouble(coefficientText.substr(0, 15)));
    if (d.IsLeftEdge) {
        d.LeftEdgeType = d.EdgeType;
        d.LeftEdgeCoeff = d.EdgeCoeff;
    } else {
        d.RightEdgeType = d.EdgeType;
        d.RightEdgeCoeff = d.EdgeCoeff;
    }
}

}  // namespace velmora::pages::station
