// What both applications' measurement pages show of a run, without a window: a result's record,
// the discharge format, the graphs' captions, point series and thinning, the ship track's growth,
// the profile bar's stripes and the placements of the graph window. The moving-boat DataCollection
// page's own values (TransectValues) are pages/transect/values'.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/dialogs/axis_fields.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages {

// The graph window's displays.
enum GraphKind : uint32_t { kDigits = 0, kVelocityGraph = 1, kDischargeGraph = 2, kShipTrackGraph = 3 };

// The result record of a message when the message is whole: (discharge-value count + 28) x 8 bytes.
std::optional<S_DISCHARGE_RESULT> ResultOfMessage(std::span<const uint8_t> message);

// The format of a discharge, chosen on its metric value: "%.1lf" from 100 on (either sign),
// "%.02lf" from 10 on, else "%.03lf".
std::u16string_view ChooseDischargeFormat(double metricValue);

// Which results a velocity or discharge graph draws: every s-th, so that at most about half the
// plot width in points are drawn. Never 0, also for a plot of less than two pixels.
size_t ThinningStep(size_t results, int plotWidth);

// One point of a graph series, in display units (kNoValue leaves a gap).
struct SeriesPoint {
    double x = 0.0;
    double left = 0.0;
    double right = kNoValue;
    uint32_t colour = 0xFFFFFFFFu;  // the band colour under the plot; none for most graphs
};

// The discharge graph's value: the change of the total discharge per distance travelled since the
// result before (| |Q| - |Q before| | / |distance - distance before|; 0 where the distance stands
// still). The first result is its own "before"; the distance before it is 0.
class DischargePerDistance {
public:
    double Next(double distance, double totalQ);

private:
    bool m_first = true;
    double m_previousQ = 0.0;
    double m_previousDistance = 0.0;
};

// The points of a graph from the results in store order, thinned for the velocity and discharge
// graphs to the plot's width.
std::vector<SeriesPoint> GraphSeries(uint32_t kind, std::span<const S_DISCHARGE_RESULT> results, const S_UNITS& units,
                                    int plotWidth);

// The results a finished transect's graphs draw: those up to its held ensemble's (the last result
// of that number), none of what came after; all of them while no result is held or the held one is
// no longer stored.
std::span<const S_DISCHARGE_RESULT> ResultsOfTransect(std::span<const S_DISCHARGE_RESULT> results,
                                                      std::optional<uint32_t> heldEnsemble);

// The colour of a velocity point by its good-bin count: below 3 red, 3 or 4 yellow, else green.
uint32_t GoodBinColour(int16_t goodBins);

// The ship-track axes grow to hold a position (metres) with a quarter metre to spare.
void GrowShipTrack(S_GRAPH_AXES& axes, double east, double north);

// One stripe of the profile bar: pixel rows [top, bottom) across the plot, in a colour (COLORREF).
struct ProfileStripe {
    int top = 0;
    int bottom = 0;
    uint32_t colour = 0;
};
// The stripes of the profile bar over a plot, top cell first: silver beyond the last valid bin,
// black for a bad cell, else by the good-bin count (0 black, 1 red, 2 yellow, 3 and more green).
// No stripe when the ensemble names no cells (a damaged or replayed record).
std::vector<ProfileStripe> ProfileBarStripes(int plotTop, int plotBottom, int16_t lastValidBin, int16_t goodBins,
                                             std::span<const double> east, std::span<const double> north);

// Titles, captions and legend of a graph kind, with the unit abbreviations in brackets.
struct GraphCaptions {
    std::u16string title, x, left, right;
    std::vector<std::u16string> legend;
};
GraphCaptions CaptionsFor(uint32_t kind, const S_UNITS& units, const PageResources& resources);

// The graph window's place in the page's coordinates.
struct GraphPlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const GraphPlace&) const = default;
};
enum class GraphMode { kDigits, kGraph, kFullScreenResized, kFullScreenFromMenu };
// The graph window's place for a graph or full screen. frameLeft/frameTop: the frame's window
// rectangle in the page's coordinates; frameWidth/Height: its client size; pageWidth/Height: the
// page's client size. Digits has no place here (an empty one): the profile bar stands between the
// value boxes in the template's dialog units, which the widget maps (GraphWindowRect).
GraphPlace PlaceGraph(GraphMode mode, int frameLeft, int frameTop, int frameWidth, int frameHeight, int pageWidth,
                      int pageHeight, int menuBarHeight);

}  // namespace velmora::pages
