/*
 * Moves the wizard's values between the site record and a field struct for the page shown, and
 * picks the next page. The Load functions multiply stored metric values by the display factors and
 * keep those factors in the struct, so the matching save divides by the same ones. A save runs its
 * checks before it writes, so a returned message means the record is unchanged. NavigationStep
 * reads MeasurementType and StartChoice from the record, so a page's save has to come before it.
 */
#include "pages/station/wizard/wizard_pages_model.h"

#include <cmath>

#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/units/units.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

using namespace wizard_texts;
using wizard_strings::kIdsCheckData;
using wizard_strings::kIdsErrorCaption;
using wizard_strings::kIdsMissingData;

constexpr double kFeetPerMetre = 3.280839895013123;
constexpr double kCubicFeetPerCubicMetre = 35.31466672148858;

// Half away from zero to 0.001 with metric lengths, else to 0.01.
double RoundLength(double value, double lengthFactor) {
    // The comparison is exact, so a factor of precisely 1.0 selects metric. 12.3456 becomes 12.346
    // with metric lengths and 12.35 otherwise.
    const double scale = lengthFactor == 1.0 ? 1000.0 : 100.0;
    return std::round(value * scale) / scale;
}

SWizardMessage Error(const PageResources& resources, std::u16string text, uint32_t caption = kIdsErrorCaption) {
    return {std::move(text), resources.String(caption), ui::MB_OK | ui::MB_ICONEXCLAMATION, false};
}

}  // namespace

std::optional<SWizardMessage> CheckMessage(const PageResources& resources, uint32_t head,
                                           const std::vector<uint32_t>& names, uint32_t caption) {
    if (names.empty()) return std::nullopt;
    std::u16string text = resources.String(head);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += u", ";
        text += resources.String(names[i]);
    }
    return Error(resources, std::move(text), caption);
}

SWizardStep NavigationStep(EWizardButton button, int current, int last, const S_WIZARD_DATA& data) {
    using K = SWizardStep::Kind;
    if (button == EWizardButton::Back) {
        // Mirrors the forward jump below: with type 0 the edges and edge type pages are passed
        // over, so Back from the ADCP page must skip them too.
        if (current == kAdcpPage && data.MeasurementType == 0) return {K::Go, kSpacingPage};
        return current == 0 ? SWizardStep{K::Stay, current} : SWizardStep{K::Go, current - 1};
    }
    // Tested before the start choices and the spacing jump, so the last page of the list finishes
    // whichever page it is.
    if (current == last) return {K::Finish, current};
    if (current == kStartPage) {
        switch (data.StartChoice) {
            // The two load kinds name an action and keep the current page; the caller has to act
            // on them. An unknown choice stays.
            case 0: return {K::LoadFactory, current};
            case 1: return {K::LoadPicked, current};
            case 2: return {K::Go, kStationPage};
            default: return {K::Stay, current};
        }
    }
    if (current == kSpacingPage && data.MeasurementType == 0) return {K::Go, kAdcpPage};
    return {K::Go, current + 1};
}

// --- Station page ---------------------------------------------------------------------------------

SStationFields LoadStation(const S_WIZARD_DATA& data, const S_UNITS& units) {
    SStationFields f;
    f.number = data.StationNumber;
    f.name = data.StationName;
    f.measurementNumber = data.MeasurementNumber;
    f.lengthFactor = units.Units[eUNIT_LENGTH].Factor;
    f.dischargeFactor = units.Units[eUNIT_DISCHARGE].Factor;
    f.stage = f.lengthFactor * text::ToDouble(data.StationStage);
    // Rated Q is rounded to three decimals in display units: 2.5 with a factor of 35.3147 gives
    // 88.28675 and shows as 88.287.
    f.ratedQ = std::round(f.dischargeFactor * data.StationRatedQ * 1000.0) / 1000.0;
    if (!data.MeasurementDate.empty()) {
        const std::u16string& d = data.MeasurementDate;
        const size_t a = d.find(u'/');
        // A missing first slash is carried on as npos, so a date without two slashes leaves month,
        // day and year at 0. "06/15/2024" gives a = 2 and b = 5, hence 6, 15 and 2024.
        const size_t b = a == std::u16string::npos ? a : d.find(u'/', a + 1);
        if (b != std::u16string::npos) {
            f.month = text::ToInt32(d.substr(0, a));
            f.day = text::ToInt32(d.substr(a + 1, b - a - 1));
            f.year = text::ToInt32(d.substr(b + 1));
        }
    }
    f.si = data.SIUnits == 1;
    return f;
}

void SwitchStationUnits(SStationFields& f, bool si) {
    // Both values go back to metric with the old factors before the factors are replaced; the
    // other order would lose the old scale. A zero factor gives 0 instead of a division by zero.
    const double stage = f.lengthFactor != 0.0 ? f.stage / f.lengthFactor : 0.0;
    const double q = f.dischargeFactor != 0.0 ? f.ratedQ / f.dischargeFactor : 0.0;
    f.lengthFactor = si ? 1.0 : kFeetPerMetre;
    f.dischargeFactor = si ? 1.0 : kCubicFeetPerCubicMetre;
    f.stage = stage * f.lengthFactor;
    f.ratedQ = q * f.dischargeFactor;
    f.si = si;
}

std::u16string StationValueText(double value) { return value == 0.0 ? u"" : text::Format(u"%.03lf", value); }

std::optional<SWizardMessage> SaveStation(const SStationFields& f, S_WIZARD_DATA& data, S_UNITS& units,
                                          const PageResources& resources) {
    std::vector<uint32_t> missing;
    if (f.number.empty()) missing.push_back(kStationNumber);
    if (f.name.empty()) missing.push_back(kStationName);
    if (f.measurementNumber.empty()) missing.push_back(kMeasurementNumber);
    if (auto message = CheckMessage(resources, kStationHead, missing, kIdsMissingData)) return message;
    // Rated Q has its own box, shown once the three names are filled in, because its text is a
    // whole sentence and not a field name.
    if (f.ratedQ <= 0.0) return Error(resources, resources.String(kRatedQ));
    data.StationNumber = f.number;
    data.StationName = f.name;
    data.MeasurementNumber = f.measurementNumber;
    data.StationStage = text::Format(u"%.3lf", f.lengthFactor != 0.0 ? f.stage / f.lengthFactor : 0.0);
    data.StationRatedQ = static_cast<float>(f.dischargeFactor != 0.0 ? f.ratedQ / f.dischargeFactor : 0.0);
    data.MeasurementDate = text::Format(u"%02d/%02d/%02d", f.month, f.day, f.year);
    data.SIUnits = f.si ? 1 : 0;
    // The values above use the struct's own factors, so refilling the table here does not affect
    // them; pages loaded afterwards take their factors from this table.
    if (f.si)
        SetMetricTable(units, resources);
    else
        SetEnglishTable(units, resources);
    return std::nullopt;
}

// --- Party page -----------------------------------------------------------------------------------

std::optional<SWizardMessage> SaveParty(const SPartyFields& f, S_WIZARD_DATA& data, const PageResources& resources) {
    std::vector<uint32_t> missing;
    if (f.party.empty()) missing.push_back(kParty);
    if (f.meterNumber.empty()) missing.push_back(kSerialNumber);
    if (auto message = CheckMessage(resources, kPartyHead, missing, kIdsMissingData)) return message;
    data.Party = f.party;
    data.MeterNumber = f.meterNumber;
    data.LocationDescription = f.location;
    return std::nullopt;
}

// --- Spacing page ---------------------------------------------------------------------------------

int32_t CountForSpacing(double width, double spacing) {
    // Counts the points including both ends: width 10 and spacing 3 give ceil(3.33) + 1 = 5. A
    // spacing that is zero, negative or not less than the width gives 0.
    return spacing > 0.0 && spacing < width ? static_cast<int32_t>(std::ceil(width / spacing)) + 1 : 0;
}

// Divides by the number of gaps, one fewer than the points: 5 points over 10 give 2.5. Fewer than
// 2 points give 0, which avoids dividing by zero.
double SpacingForCount(double width, int32_t count) { return count > 1 ? width / (count - 1) : 0.0; }

SSpacingFields LoadSpacing(const S_WIZARD_DATA& data, const S_UNITS& units) {
    SSpacingFields f;
    f.lengthFactor = units.Units[eUNIT_LENGTH].Factor;
    // The absolute value is needed because the distances may rise or fall from left to right.
    f.width = std::fabs(f.lengthFactor * data.LeftDistance - f.lengthFactor * data.RightDistance);
    f.choice = data.MeasurementType;
    f.spacing = f.lengthFactor * data.SpacingDistance;
    f.count = data.MaxNmbMeasurements;
    // With choice 1 the count rules and the spacing is derived; with choice 2 it is the other way
    // round; otherwise both stay as stored.
    if (f.choice == 1) {
        if (f.count >= 2) f.spacing = f.width / (f.count - 1);
    } else if (f.choice == 2) {
        if (f.spacing > 0.0 && f.spacing < f.width) f.count = CountForSpacing(f.width, f.spacing);
    }
    // Rounded last, so the count above comes from the unrounded spacing.
    f.spacing = RoundLength(f.spacing, f.lengthFactor);
    return f;
}

std::optional<SWizardMessage> SaveSpacing(const SSpacingFields& f, S_WIZARD_DATA& data,
                                          const PageResources& resources) {
    std::vector<uint32_t> wrong;
    if (f.choice == 2 && f.spacing == 0.0) wrong.push_back(kSpacingDistance);
    if (f.choice == 1 && f.count == 0) wrong.push_back(kMeasurementCount);
    if (auto message = CheckMessage(resources, kSpacingHead, wrong, kIdsCheckData)) return message;
    data.MeasurementType = f.choice;
    data.MaxNmbMeasurements = f.count;
    if (f.lengthFactor != 0.0) data.SpacingDistance = static_cast<float>(f.spacing / f.lengthFactor);
    return std::nullopt;
}

// --- Edges page -----------------------------------------------------------------------------------

SEdgesFields LoadEdges(const S_WIZARD_DATA& data, const S_UNITS& units) {
    SEdgesFields f;
    f.leftBank = data.IPOnLeftBank != 0;
    f.lengthFactor = units.Units[eUNIT_LENGTH].Factor;
    // The order must match EEdgeField, because the loop's index is also the field's index in
    // values.
    const float stored[5] = {data.InitialPoint, data.LeftEdgeDistance, data.LeftDistance, data.RightDistance,
                             data.RightEdgeDistance};
    for (int i = 0; i < 5; ++i) f.values[i] = RoundLength(f.lengthFactor * stored[i], f.lengthFactor);
    return f;
}

// The rows run away from the initial point, so the right bank reverses the left bank's order.
SEdgeRows EdgeRows(bool leftBank) {
    if (leftBank) return {{kLeftEdgeField, kLeftDistanceField, kRightDistanceField, kRightEdgeField}};
    return {{kRightEdgeField, kRightDistanceField, kLeftDistanceField, kLeftEdgeField}};
}

SSketchMarker SketchMarker(EEdgeField field, bool leftBank) {
    switch (field) {
        case kIpField: return leftBank ? SSketchMarker{kEnterInitialPoint, 10, 10, 10, 55}
                                       : SSketchMarker{kEnterInitialPoint, 229, 12, 229, 55};
        case kLeftEdgeField: return {kEnterLeftEdge, 32, 15, 32, 55};
        case kLeftDistanceField: return {kEnterLeftDistance, 46, 15, 46, 55};
        case kRightDistanceField: return {kEnterRightDistance, 206, 15, 206, 55};
        case kRightEdgeField: return {kEnterRightEdge, 218, 14, 218, 55};
    }
    return {};
}

std::optional<SWizardMessage> SaveEdges(const SEdgesFields& f, S_WIZARD_DATA& data, const PageResources& resources) {
    const double ip = f.values[kIpField], le = f.values[kLeftEdgeField], re = f.values[kRightEdgeField];
    const double ld = f.values[kLeftDistanceField], rd = f.values[kRightDistanceField];
    std::vector<uint32_t> wrong;
    if (ip > le || ip > re) wrong.push_back(kInitialPoint);
    if (re == le) wrong.push_back(kEdgesEqual);
    // The distances must run in one direction from the left edge to the right edge, rising or
    // falling. Edges 2 and 25 accept 5 and 20; a left distance of 21 with a right one of 20
    // reports both names, as the pair is out of order. Equal edges enter neither branch.
    if (re > le) {
        if (ld < le || ld > rd || ld > re) wrong.push_back(kLeftDistance);
        if (rd > re || rd < ld || rd < le) wrong.push_back(kRightDistance);
    } else if (re < le) {
        if (ld > le || ld < rd || ld < re) wrong.push_back(kLeftDistance);
        if (rd < re || rd > ld || rd > le) wrong.push_back(kRightDistance);
    }
    if (auto message = CheckMessage(resources, kEdgesHead, wrong, kIdsCheckData)) return message;
    data.IPOnLeftBank = f.leftBank ? 1 : 0;
    if (f.lengthFactor != 0.0) {
        const auto metres = [&](EEdgeField field) { return static_cast<float>(f.values[field] / f.lengthFactor); };
        data.InitialPoint = metres(kIpField);
        data.LeftEdgeDistance = metres(kLeftEdgeField);
        data.RightEdgeDistance = metres(kRightEdgeField);
        data.LeftDistance = metres(kLeftDistanceField);
        data.RightDistance = metres(kRightDistanceField);
    }
    return std::nullopt;
}

// --- Edge type page -------------------------------------------------------------------------------

std::optional<SWizardMessage> SaveEdgeType(const SEdgeTypeFields& f, S_WIZARD_DATA& data,
                                           const PageResources& resources) {
    std::vector<uint32_t> wrong;
    // Type 3 is the one that needs a coefficient from the operator; for other types 0 passes and
    // is stored as it is.
    if (f.leftType == 3 && f.leftCoeff == 0.0) wrong.push_back(kLeftCoefficient);
    if (f.rightType == 3 && f.rightCoeff == 0.0) wrong.push_back(kRightCoefficient);
    if (auto message = CheckMessage(resources, kEdgeTypeHead, wrong, kIdsCheckData)) return message;
    data.LeftEdgeType = f.leftType;
    data.RightEdgeType = f.rightType;
    data.LeftEdgeCoeff = static_cast<float>(f.leftCoeff);
    data.RightEdgeCoeff = static_cast<float>(f.rightCoeff);
    return std::nullopt;
}

// --- Sampling page --------------------------------------------------------------------------------

std::optional<SWizardMessage> SaveSampling(const SSamplingFields& f, S_WIZARD_DATA& data,
                                           const PageResources& resources) {
    std::vector<uint32_t> wrong;
    if (f.sampleTime == 0) wrong.push_back(kSampleTime);
    if (auto message = CheckMessage(resources, kSamplingHead, wrong, kIdsCheckData)) return message;
    if (f.magneticVariation < -180.0 || f.magneticVariation > 180.0)
        return Error(resources, resources.String(kMagneticVariation), kIdsCheckData);
    data.MeasurementAngle = static_cast<float>(f.angle);
    data.SectionSampleTime = f.sampleTime;
    data.MagneticVariation = static_cast<float>(f.magneticVariation);
    data.CutTopBins = f.topBins;
    data.CutBinsAboveSidelobe = f.sidelobeBins;
    // With 4 pings per sample a sample time of 40 stores 10. A PingPerSample of 0 or 1 stores the
    // sample time itself, which also keeps the division away from zero.
    data.ShorePingsAvg = data.PingPerSample > 1 ? f.sampleTime / data.PingPerSample : f.sampleTime;
    data.FlowType = f.otherFlow ? 3 : 0;
    return std::nullopt;
}

}  // namespace velmora::pages::station
