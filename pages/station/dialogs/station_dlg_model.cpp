#include "pages/station/dialogs/station_dlg_model.h"

#include <cmath>

#include "platform/text/text.h"
#include "platform/ui/data_exchange.h"

namespace velmora::pages::station {
namespace {

constexpr double kPi = 3.141592653589793;

struct Proposal {
    float prev, distance, next;
};

// Where the operator is to stand at station s: the previous, this and the next station's distance
// from the initial point (m), from the planned table T and the site's edges LE, LD, RE, RD.
Proposal Propose(const StationDlgData& d) {
    const int32_t s = d.StationNumber;
    const int32_t L = d.LastStation;
    const bool open = L < 0;
    const auto T = [&](int32_t i) -> float {
        // The table is the caller's: an index outside it reads 0 rather than beyond it.
        return i >= 0 && static_cast<size_t>(i) < d.StationDistances.size() ? d.StationDistances[static_cast<size_t>(i)]
                                                                             : 0.0f;
    };
    const float LE = d.LeftEdgeDistance, LD = d.LeftDistance, RE = d.RightEdgeDistance, RD = d.RightDistance;
    const bool fromLeft = d.IPOnLeftBank != 0;
    const float startEdge = fromLeft ? LE : RE;
    const float farEdge = fromLeft ? RE : LE;
    const float startDistance = fromLeft ? LD : RD;
    // Counting from the table's start (a), or from its end (b), as the initial point's bank and the
    // order of the site's distances say.
    const bool reversed = !open && (fromLeft ? LD > RD : LD < RD);
    Proposal p{};
    if (reversed) {
        p.prev = s == 1 ? startEdge : T(L - s + 1);
        p.distance = T(L - s);
        p.next = s < L ? T(L - s - 1) : farEdge;
    } else if (open) {
        p.prev = s == 1 ? startEdge : T(s - 2);
        p.distance = s == 1 ? startDistance : T(s - 1);
        p.next = T(s);
    } else {
        p.prev = s == 1 ? startEdge : T(s - 2);
        // Counting from the start with the initial point on the right bank, station 1 stands at
        // the right distance; from the left bank at the table's first entry.
        p.distance = (!fromLeft && s == 1) ? RD : T(s - 1);
        p.next = s < L ? T(s) : farEdge;
    }
    if (s == 1) p.next = 0.0f;
    return p;
}

}  // namespace

std::u16string TwoDecimals(double value) { return text::Format(u"%.02lf", value); }

float AsShown(std::u16string_view text) { return static_cast<float>(ui::ParseFieldNumber(text).value_or(0.0)); }

std::u16string CorrectionFactorText(double angleDegrees) {
    return TwoDecimals(std::cos(angleDegrees * kPi / 180.0));
}

bool ValidFlowAngle(double angleDegrees) { return angleDegrees >= 0.0 && angleDegrees <= 180.0; }

bool AgainstDirection(const StationDlgData& d) {
    return (d.Distance > d.PrevDistance) != (d.DistanceIncreasing != 0);
}

StationDlgView OpenStationDlg(StationDlgData& d) {
    const int32_t s = d.StationNumber;
    const bool open = d.LastStation < 0;
    StationDlgView v;
    v.numberText = text::Format(u"%d", s);
    if (open) {
        v.edgeShown = true;
        v.edgeTicked = s == 1;
        v.edgeEnabled = s != 1;
        v.prevEnabled = s == 1;
    }
    if (!d.StationDistances.empty()) {
        if (!open) {
            v.numberText = text::Format(u"%d of %d", s, d.LastStation);
            if (s == 1 || s == d.LastStation) v.numberText += u" (Edge)";
            v.edgeShown = false;
        }
        const Proposal p = Propose(d);
        d.PrevDistance = p.prev;
        d.Distance = p.distance;
        d.NextDistance = p.next;
    }
    const float factor = static_cast<float>(d.LengthFactor);
    d.Distance *= factor;
    d.PrevDistance *= factor;
    d.NextDistance *= factor;
    d.TransducerDepth *= factor;

    if (d.Distance <= 0.0f && s < 3) d.Distance = 0.0f;
    else v.distanceText = TwoDecimals(d.Distance);
    v.prevText = TwoDecimals(d.PrevDistance);
    if (d.NextDistance <= 0.0f && s < 3) d.NextDistance = 0.0f;
    else v.nextText = TwoDecimals(d.NextDistance);
    v.angleText = TwoDecimals(d.SectFlowAngle);
    v.correctionText = CorrectionFactorText(d.SectFlowAngle);
    v.depthText = TwoDecimals(d.TransducerDepth);
    v.depthTicked = v.depthShown = d.SetTransducerDepth != 0;
    v.depthEnabled = v.depthShown && s == 2;
    v.prevLabel = s == 2 ? u"Edge of Water" : u"Previous Station";
    v.groupCaption = open ? u"Please, Enter distance to IP" : u"Please, move to";
    // The proposal as the field shows it: reading the untouched field gives this very value.
    d.InitialDistance = AsShown(v.distanceText);
    return v;
}

}  // namespace velmora::pages::station
