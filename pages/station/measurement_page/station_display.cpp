#include "pages/station/measurement_page/station_display.h"

#include <algorithm>
#include <cmath>

#include "pages/toolkit/playback/playback_rules.h"
#include "pages/toolkit/playback/station_axes.h"
#include "platform/text/text.h"

namespace velmora::pages::station {

namespace {

constexpr uint32_t kNoBand = 0xFFFFFFFFu;

S_GRAPH_AXES MakeAxes(double xMax, double depthMax, double depthTicks, double rightMax) {
    S_GRAPH_AXES axes{};
    axes.m_dMax[eAXIS_X] = xMax;
    axes.m_dMax[eAXIS_LEFT_Y] = depthMax;
    axes.m_dMax[eAXIS_RIGHT_Y] = rightMax;
    axes.m_lTicks[eAXIS_X] = 5;
    axes.m_lTicks[eAXIS_LEFT_Y] = static_cast<uint32_t>(depthTicks);
    axes.m_lTicks[eAXIS_RIGHT_Y] = 4;
    axes.m_lDecimals[eAXIS_LEFT_Y] = 1;
    axes.m_lDecimals[eAXIS_RIGHT_Y] = 1;
    return axes;
}

double Shown(double value, double factor) { return value == kNoValue ? kNoValue : value * factor; }

double Factor(const S_UNITS& units, uint32_t unit) { return units.Units[unit].Factor; }
std::u16string Abbreviation(const S_UNITS& units, uint32_t unit) {
    return std::u16string(RecordText(units.Units[unit].Abbreviation));
}
std::u16string WithUnit(std::u16string_view caption, std::u16string_view unit) {
    return std::u16string(caption) + u" [" + std::u16string(unit) + u"]";
}

// An axis without extent gets one display unit above its lower end.
void GuardExtent(S_GRAPH_AXES& axes, uint32_t axis, double factor) {
    if (axes.m_dMax[axis] > axes.m_dMin[axis]) return;
    axes.m_dMax[axis] = axes.m_dMin[axis] + (factor > 0.0 && std::isfinite(factor) ? 1.0 / factor : 1.0);
}

}  // namespace

S_GRAPH_AXES InitialVelocityAxes() { return MakeAxes(15, 2.5, 4, 0.5); }
S_GRAPH_AXES InitialDischargeAxes() { return MakeAxes(15, 5, 5, 0.5); }

std::vector<SeriesPoint> StationSeries(std::span<const S_STATION> table, bool velocity, bool finished,
                                       SectionSides sides, const S_UNITS& units) {
    std::vector<SeriesPoint> points;
    if (table.empty()) return points;
    const double lf = Factor(units, eUNIT_LENGTH);
    const double f = Factor(units, velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE);
    // The starting side is the left boundary when exactly one of the two flags is set.
    const bool startLeft = sides.distancesIncreasing != sides.ipRight;
    const auto start = [&](const S_STATION& s) { return startLeft ? s.LeftBoundary : s.RightBoundary; };
    const auto far = [&](const S_STATION& s) { return startLeft ? s.RightBoundary : s.LeftBoundary; };
    const auto band = [&](const S_STATION& s) { return velocity ? BandColour(s.GoodBins) : kNoBand; };
    points.push_back({lf * start(table.front()), 0.0, 0.0, band(table.front())});
    for (const S_STATION& s : table)
        points.push_back({lf * s.StationDistance, lf * s.StationDepth,
                          velocity ? Shown(s.StationVelocity, f) : f * s.StationQ, band(s)});
    if (finished) points.push_back({lf * far(table.back()), 0.0, 0.0, band(table.back())});
    return points;
}

void FitStationAxes(std::span<const S_STATION> table, bool velocity, SectionSides sides, const S_UNITS& units,
                    S_GRAPH_AXES& axes) {
    if (table.empty()) return;
    ScaleStationDistanceAxis(table, axes, units, sides.ipRight, velocity);
    ScaleStationDepthAxis(table, axes, units);
    GuardExtent(axes, eAXIS_X, Factor(units, eUNIT_LENGTH));
    GuardExtent(axes, eAXIS_LEFT_Y, Factor(units, eUNIT_LENGTH));
    GuardExtent(axes, eAXIS_RIGHT_Y, Factor(units, velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE));
}

S_GRAPH_AXES DrawingAxes(const S_GRAPH_AXES& axes, SectionSides sides) {
    S_GRAPH_AXES drawn = axes;
    if (sides.ipRight) std::swap(drawn.m_dMin[eAXIS_X], drawn.m_dMax[eAXIS_X]);
    return drawn;
}

void FitXTicks(S_GRAPH_AXES& axes) {
    const int64_t range = WholeNumber(axes.m_dMax[eAXIS_X] - axes.m_dMin[eAXIS_X]);
    uint32_t ticks = std::max<uint32_t>(axes.m_lTicks[eAXIS_X], 1);
    while (ticks > 1 && range % ticks != 0) --ticks;
    axes.m_lTicks[eAXIS_X] = ticks;
}

void WidenDischargeAxis(S_GRAPH_AXES& axes, double rightBoundary) {
    if (!(rightBoundary > axes.m_dMax[eAXIS_X])) return;
    axes.m_dMax[eAXIS_X] = rightBoundary;
    FitXTicks(axes);
}

StationAxisFields AxisFieldsOf(const S_GRAPH_AXES& axes, bool velocity, bool autoScale, const S_UNITS& units) {
    const double l = Factor(units, eUNIT_LENGTH);
    const uint32_t right = velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE;
    const double q = Factor(units, right);
    StationAxisFields out;
    AxisFields& f = out.fields;
    f.xMax = axes.m_dMax[eAXIS_X] * l;
    f.xMin = axes.m_dMin[eAXIS_X] * l;
    f.yTop = axes.m_dMin[eAXIS_LEFT_Y] * l;
    f.yBottom = axes.m_dMax[eAXIS_LEFT_Y] * l;
    f.zTop = axes.m_dMax[eAXIS_RIGHT_Y] * q;
    f.zBottom = axes.m_dMin[eAXIS_RIGHT_Y] * q;
    f.xUnit = f.yUnit = Abbreviation(units, eUNIT_LENGTH);
    f.zUnit = Abbreviation(units, right);
    out.autoScale = autoScale;
    return out;
}

void ApplyAxisFields(const StationAxisFields& edited, bool velocity, const S_UNITS& units, S_GRAPH_AXES& axes,
                     bool& autoScale) {
    autoScale = edited.autoScale;
    if (autoScale) return;  // the next drawing fits the axes again
    const double l = Factor(units, eUNIT_LENGTH);
    const double q = Factor(units, velocity ? eUNIT_VELOCITY : eUNIT_DISCHARGE);
    if (l == 0.0 || q == 0.0) return;  // no units yet: the values cannot be taken back
    const AxisFields& f = edited.fields;
    axes.m_dMax[eAXIS_X] = f.xMax / l;
    axes.m_dMin[eAXIS_X] = f.xMin / l;
    axes.m_dMin[eAXIS_LEFT_Y] = f.yTop / l;
    axes.m_dMax[eAXIS_LEFT_Y] = f.yBottom / l;
    axes.m_dMax[eAXIS_RIGHT_Y] = f.zTop / q;
    axes.m_dMin[eAXIS_RIGHT_Y] = f.zBottom / q;
    FitXTicks(axes);
}

GraphCaptions StationCaptions(bool velocity, const S_UNITS& units) {
    GraphCaptions c;
    const std::u16string length = Abbreviation(units, eUNIT_LENGTH);
    c.title = velocity ? u"Mean Velocity over Distance" : u"Discharge over Distance";
    c.x = WithUnit(u"Distance Traveled", length);
    c.left = WithUnit(u"Depth", length);
    c.right = velocity ? WithUnit(u"Velocity", Abbreviation(units, eUNIT_VELOCITY))
                       : WithUnit(u"Discharge", Abbreviation(units, eUNIT_DISCHARGE));
    c.legend = {u"Bottom Depth", velocity ? u"Velocity" : u"Discharge"};
    return c;
}

ui::MenuResource DisplayMenu() {
    using ui::MenuItem;
    return {{MenuItem::Popup(u"Display", {MenuItem::Command(u"Digits", kCmdDigits),
                                          MenuItem::Popup(u"Graph", {MenuItem::Command(u"Vel. Magnitude", kCmdVelocityGraph),
                                                                     MenuItem::Command(u"Discharge", kCmdDischargeGraph)})})}};
}

ui::MenuResource StationMenu() {
    using ui::MenuItem;
    return {{MenuItem::Popup(u"Menu", {MenuItem::Command(u"Digits", kCmdDigits, ui::MFS_GRAYED)})}};
}

ui::MenuResource GraphMenu(bool fullScreen) {
    using ui::MenuItem;
    return {{MenuItem::Popup(u"Graph", {MenuItem::Command(u"Change Settings", kCmdChangeSettings),
                                        MenuItem::Command(fullScreen ? u"Small Screen" : u"Full Screen", kCmdFullScreen)})}};
}

ValueBoxTexts ValueBoxes(double velocity, double cv, double depth, uint16_t seconds, const S_UNITS& units,
                         bool fromResult) {
    const double vf = Factor(units, eUNIT_VELOCITY), lf = Factor(units, eUNIT_LENGTH);
    ValueBoxTexts t;
    const std::u16string_view vFormat = fromResult || vf == 1.0 ? u"%.03lf" : u"%.02lf";
    const std::u16string_view dFormat = fromResult || lf == 1.0 ? u"%.03lf" : u"%.02lf";
    t.velocity = velocity == kNoValue ? std::u16string(u"BAD") : text::Format(vFormat, velocity * vf);
    t.cv = cv == kNoValue ? std::u16string(u"BAD") : text::Format(u"%.01lf", cv);
    t.depth = text::Format(dFormat, depth * lf);
    t.period = text::Format(fromResult ? u"%d " : u"%d", int{seconds});
    return t;
}

std::array<std::u16string, 4> ValueFrameCaptions(const S_UNITS& units) {
    return {WithUnit(u"Avg Vel", Abbreviation(units, eUNIT_VELOCITY)), WithUnit(u"Coef of Var", u"%"),
            WithUnit(u"Bottom Depth", Abbreviation(units, eUNIT_LENGTH)), WithUnit(u"Acq Period", u"sec")};
}

}  // namespace velmora::pages::station
