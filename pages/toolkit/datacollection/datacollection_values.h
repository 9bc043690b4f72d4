// What the DataCollection page shows while results arrive, without its window: the averaged water
// velocity and the value texts, the largest depth and speed of a transect, the three graphs' axis
// settings with their growth, captions and point series, the profile bar's stripes and the
// placements of the graph window.
//
// TransectValues is called on the GUI thread (the page's "UpdatePage", paints and menus) and by the
// transect flow on its start thread; its own lock guards it and is held only inside its calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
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

// The four value boxes' texts.
struct ValueTexts {
    std::u16string velocity, discharge, depth, distance;
};

class TransectValues {
public:
    TransectValues();

    // "Change Units": the record copied when it is whole; false otherwise.
    bool SetUnits(std::span<const uint8_t> record);
    S_UNITS Units() const;
    double Factor(uint32_t unit) const;
    std::u16string Abbreviation(uint32_t unit) const;

    // "SetAveraging": a ring of max(n, 1) empty entries.
    void SetAveraging(int64_t n);
    // Every ring entry empty again (a new transect).
    void ClearRing();
    // "NumberOfCells": kept, not shown.
    void SetNumberOfCells(int32_t cells);
    // "MaxStreamDepth": the depth axes of the velocity and discharge graphs end at depth x 1.2.
    void SetMaxStreamDepth(float depth);

    // "UpdatePage": takes the newest result; false (nothing changed) when the message is not whole,
    // or while a finished transect's result is held.
    bool Update(std::span<const uint8_t> message);
    // A confirmed start: the largest depth and speed 0, the x axes of the profile graphs from 0, the
    // ship track 0 to 0.1 and growing; a held result is let go.
    void ResetForStart();
    // A transect ended: its own result (its history row's) is shown, with the averaged velocity as
    // it was at that ensemble, and later results change nothing until the next start.
    void Hold(const S_DISCHARGE_RESULT& result);
    // The ensemble whose result is held; nothing while none is.
    std::optional<uint32_t> HeldEnsemble() const;

    ValueTexts Texts(const PageResources& resources) const;
    S_DISCHARGE_RESULT Result() const;
    double MaxDepth() const;
    double MaxWaterSpeed() const;

    uint32_t GraphKind() const;
    void SetGraphKind(uint32_t kind);
    bool FullScreen() const;
    void SetFullScreen(bool full);
    bool ShipTrackGrowth() const;

    // A graph's settings as stored (metric), and as drawn: the x decimals become 1 (for good) when
    // the x ticks are at least the whole part of the x range in display units.
    S_GRAPH_AXES Axes(uint32_t kind) const;
    void SetAxes(uint32_t kind, const S_GRAPH_AXES& axes);
    S_GRAPH_AXES AxesForDrawing(uint32_t kind);
    // The ship track grows over every position the owner keeps (when its growth is on).
    void GrowShipTrack(std::span<const S_DISCHARGE_RESULT> results);

    // The axis settings dialog: its fields, and the fields taken back (the ship track stops growing).
    AxisFields AxisDialogFields(uint32_t kind) const;
    void ApplyAxisDialog(uint32_t kind, const AxisFields& fields);

private:
    S_GRAPH_AXES& AxesOf(uint32_t kind);

    mutable std::mutex m_mutex;
    S_UNITS m_units{};  // all zero until the first "Change Units"
    S_DISCHARGE_RESULT m_result{};
    double m_velocity = 0.0;
    double m_discharge = 0.0;
    double m_depth = 0.0;
    double m_distance = 0.0;
    double m_maxDepth = 0.0;
    double m_maxWaterSpeed = 0.0;
    // The discharge graph's largest value of the transect, which sets its axis as the largest
    // speed sets the velocity graph's.
    DischargePerDistance m_dischargeRate;
    double m_maxDischargeRate = 0.0;
    std::vector<double> m_ring;
    size_t m_ringIndex = 0;
    // The averaged velocity shown at each of the last results, by ensemble number (the held
    // result's is looked up here).
    std::deque<std::pair<uint32_t, double>> m_shownVelocities;
    std::optional<uint32_t> m_heldEnsemble;
    int32_t m_cells = 0;
    uint32_t m_graphKind = kDigits;
    bool m_fullScreen = false;
    bool m_shipTrackGrowth = true;
    std::array<S_GRAPH_AXES, 3> m_axes{};  // velocity, discharge, ship track
};

}  // namespace velmora::pages
