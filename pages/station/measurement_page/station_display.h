// What the Measurement page's display decides, without a widget: the graphs over the station table
// (their points, from a zero depth at the edge of water where the measurement began to the last
// completed vertical, and to the other edge once the measurement is finished), the axes fitted to
// the table, the widening of the discharge graph, the axis settings, the captions, the menus of the
// Display button and of the graph, and the value boxes' texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pages/toolkit/datacollection/datacollection_values.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/records/station_record.h"
#include "platform/ui/resources.h"

namespace velmora::pages::station {

enum DisplayMode : uint32_t { kDisplayDigits = 0, kDisplayVelocity = 1, kDisplayDischarge = 2 };

// Menu commands of the Display button and of the graph.
enum DisplayCommand : uint32_t {
    kCmdDigits = 5828,
    kCmdChangeSettings = 5832,
    kCmdFullScreen = 5833,
    kCmdDischargeGraph = 5834,
    kCmdVelocityGraph = 5835,
};

// The velocity and discharge graphs' first axes.
S_GRAPH_AXES InitialVelocityAxes();
S_GRAPH_AXES InitialDischargeAxes();

// Where the table's verticals stand relative to the bank: ipRight (the initial point on the right
// bank) reverses the distance axis; with distancesIncreasing it also says at which boundary of a
// vertical the measurement's starting side lies.
struct SectionSides {
    bool distancesIncreasing = true;
    bool ipRight = false;
};

// The points of a graph over the table: a zero point at the starting side of the first vertical,
// one per vertical (depth, and velocity or discharge; -32768 velocity stays as a gap), and, when
// the measurement is finished, a zero point at the far side of the last vertical.
std::vector<SeriesPoint> StationSeries(std::span<const S_STATION> table, bool velocity, bool finished,
                                       SectionSides sides, const S_UNITS& units);

// Fits a graph's axes to the table: the distance and velocity (or discharge) axes, then the depth
// axis. Nothing for an empty table. An axis left without extent (every value 0, or a negative
// range rounded to whole display units) gets one display unit, so that nothing divides by zero.
void FitStationAxes(std::span<const S_STATION> table, bool velocity, SectionSides sides, const S_UNITS& units,
                    S_GRAPH_AXES& axes);

// The axes as the graph draws them: the distance axis from the larger end to the smaller when the
// initial point is on the right bank.
S_GRAPH_AXES DrawingAxes(const S_GRAPH_AXES& axes, SectionSides sides);

// The x tick count decreased by one until it divides the whole part of the x range, at least 1.
void FitXTicks(S_GRAPH_AXES& axes);
// A new vertical's right boundary beyond the discharge graph's x axis widens it.
void WidenDischargeAxis(S_GRAPH_AXES& axes, double rightBoundary);

// The axis dialog in display units, and what its OK does to the axes and the auto-scale flag.
struct StationAxisFields {
    AxisFields fields;
    bool autoScale = true;
};
StationAxisFields AxisFieldsOf(const S_GRAPH_AXES& axes, bool velocity, bool autoScale, const S_UNITS& units);
void ApplyAxisFields(const StationAxisFields& edited, bool velocity, const S_UNITS& units, S_GRAPH_AXES& axes,
                     bool& autoScale);

// The captions and legend of a graph.
GraphCaptions StationCaptions(bool velocity, const S_UNITS& units);

// The Display button's menu (5134), the menu while a station or an edge is measured (its one item
// greyed), and the graph's context menu (5277) with "Full Screen" or "Small Screen".
ui::MenuResource DisplayMenu();
ui::MenuResource StationMenu();
ui::MenuResource GraphMenu(bool fullScreen);

// The value boxes: average velocity, coefficient of variation, bottom depth, acquisition period.
// After a result (fromResult) the values show three decimals and the seconds a blank after them;
// a repaint shows two decimals in other units than metric.
struct ValueBoxTexts {
    std::u16string velocity, cv, depth, period;
};
ValueBoxTexts ValueBoxes(double velocity, double cv, double depth, uint16_t seconds, const S_UNITS& units,
                         bool fromResult);
// The frames' captions: "Avg Vel [m/s]", "Coef of Var [%]", "Bottom Depth [m]", "Acq Period [sec]".
std::array<std::u16string, 4> ValueFrameCaptions(const S_UNITS& units);

}  // namespace velmora::pages::station
