/*
 * Turns stored discharge results into values, colours and places to draw, without a window or
 * painter. ResultOfMessage makes a record of a message; ResultsOfTransect can cut a list of
 * records, and GraphSeries thins and scales it to display units, the same units that CaptionsFor
 * puts in the captions. ProfileBarStripes and PlaceGraph work in pixels. State is carried in two
 * places: DischargePerDistance remembers the result before, so it needs them in store order, and
 * GrowShipTrack widens the axes it is given.
 */
#include "pages/toolkit/datacollection/datacollection_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

using namespace datacollection;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kSilver = Rgb(192, 192, 192);
// The mark of a cell without a value. It is compared exactly, so it must stay equal to the
// kBadCell that ProfileOfEnsemble fills in.
constexpr double kBadCell = -32.768;

std::u16string WithUnit(std::u16string text, std::u16string_view unit) {
    return text + u" [" + std::u16string(unit) + u"]";
}

}  // namespace

std::optional<S_DISCHARGE_RESULT> ResultOfMessage(std::span<const uint8_t> message) {
    // Checked before the copy, since the count that gives the full size lies inside the record
    // itself.
    if (message.size() < sizeof(S_DISCHARGE_RESULT)) return std::nullopt;
    S_DISCHARGE_RESULT result;
    std::memcpy(&result, message.data(), sizeof result);
    const int64_t count = result.m_sQCount;
    // A count of 20 asks for exactly (20 + 28) x 8 = 384 bytes; a shorter or longer message is
    // refused. The signed 64-bit sum keeps a negative count from wrapping into a large size.
    if (static_cast<int64_t>(message.size()) != (count + 28) * 8) return std::nullopt;
    return result;
}

// The choice is made on the value before rounding, so 9.9996 takes three decimals and is shown as
// 10.000.
std::u16string_view ChooseDischargeFormat(double metricValue) {
    if (metricValue >= 100.0 || metricValue <= -100.0) return u"%.1lf";
    if (metricValue >= 10.0 || metricValue <= -10.0) return u"%.02lf";
    return u"%.03lf";
}

size_t ThinningStep(size_t results, int plotWidth) {
    const size_t half = static_cast<size_t>(std::max(1, plotWidth / 2));
    // With a plot 200 wide, half is 100: 100 results give step 1, 101 give 2 (51 points) and 250
    // give 3 (84 points). The + 1 makes up for the division rounding down.
    return results <= half ? 1 : results / half + 1;
}

std::span<const S_DISCHARGE_RESULT> ResultsOfTransect(std::span<const S_DISCHARGE_RESULT> results,
                                                      std::optional<uint32_t> heldEnsemble) {
    if (!heldEnsemble) return results;
    // Searches from the newest result back, because a number may occur more than once: for 5, 6,
    // 6, 7 and held number 6 the first three are kept. The span returned still points into the
    // caller's storage.
    for (size_t i = results.size(); i-- > 0;)
        if (results[i].m_ulEnsembleNumber == *heldEnsemble) return results.first(i + 1);
    return results;
}

uint32_t GoodBinColour(int16_t goodBins) {
    if (goodBins < 3) return kRed;
    if (goodBins < 5) return kYellow;
    return kGreen;
}

std::vector<SeriesPoint> GraphSeries(uint32_t kind, std::span<const S_DISCHARGE_RESULT> results, const S_UNITS& units,
                                    int plotWidth) {
    const double length = units.Units[eUNIT_LENGTH].Factor;
    std::vector<SeriesPoint> points;
    if (kind == kShipTrackGraph) {
        // The track is not thinned: each position becomes a point, with no right value and no band
        // colour.
        for (const S_DISCHARGE_RESULT& r : results) points.push_back({r.m_dBoatEast * length, r.m_dBoatNorth * length});
        return points;
    }
    if (kind != kVelocityGraph && kind != kDischargeGraph) return points;
    const double velocity = units.Units[eUNIT_VELOCITY].Factor;
    const double discharge = units.Units[eUNIT_DISCHARGE].Factor;
    const size_t step = ThinningStep(results.size(), plotWidth);
    // Lives for one series and sees only the results that are drawn, so with step 3 a rate covers
    // the change over three results.
    DischargePerDistance rate;
    for (size_t i = 0; i < results.size(); i += step) {
        const S_DISCHARGE_RESULT& r = results[i];
        const double depth = r.m_dDepth, distance = r.m_dDistance;
        SeriesPoint point{distance * length, depth * length};
        if (kind == kVelocityGraph) {
            const double speed = r.m_dMeanWaterSpeed;
            // The mark for a gap is passed on unscaled; multiplied by the factor it would no
            // longer equal kNoValue and would be plotted as a speed.
            point.right = speed == kNoValue ? kNoValue : speed * velocity;
            point.colour = GoodBinColour(r.m_sGoodBins);
        } else {
            point.right = rate.Next(distance, r.m_dTotalQ) * discharge;
        }
        points.push_back(point);
    }
    return points;
}

// Called with (2, 10), (4, 16) and (4, 18) as distance and total, it returns 0, then 6 / 2 = 3,
// then 0 because the distance stands still. The totals are compared by size, so -10 to -16 also
// gives 3.
double DischargePerDistance::Next(double distance, double totalQ) {
    if (m_first) m_previousQ = totalQ;
    m_first = false;
    double perDistance = 0.0;
    if (distance != m_previousDistance)
        perDistance = std::fabs((std::fabs(totalQ) - std::fabs(m_previousQ)) / std::fabs(distance - m_previousDistance));
    m_previousQ = totalQ;
    m_previousDistance = distance;
    return perDistance;
}

// Index 0 takes east and index 1 north. A limit only ever moves outwards: with a maximum of 1.0, a
// position of 0.8 lies within the quarter metre and moves it to 1.05, while 0.7 leaves it alone.
void GrowShipTrack(S_GRAPH_AXES& axes, double east, double north) {
    const double values[2] = {east, north};
    for (size_t axis = 0; axis < 2; ++axis) {
        const double v = values[axis];
        if (v > axes.m_dMax[axis] - 0.25)
            axes.m_dMax[axis] = v + 0.25;
        else if (v < axes.m_dMin[axis] + 0.25)
            axes.m_dMin[axis] = v - 0.25;
    }
}

std::vector<ProfileStripe> ProfileBarStripes(int plotTop, int plotBottom, int16_t lastValidBin, int16_t goodBins,
                                             std::span<const double> east, std::span<const double> north) {
    std::vector<ProfileStripe> stripes;
    const size_t cells = std::min(east.size(), north.size());
    if (cells == 0 || plotBottom <= plotTop) return stripes;
    // Each cell gets the same whole number of rows: 8 cells over 100 rows get 13 each, 12.5
    // rounded up. The loop stops once a stripe would start at or below the plot's bottom.
    const int height = static_cast<int>(std::lround(static_cast<double>(plotBottom - plotTop) / static_cast<double>(cells)));
    for (size_t i = 0; i < cells; ++i) {
        const int top = plotTop + static_cast<int>(i) * height;
        if (top >= plotBottom) break;
        uint32_t colour;
        // The order matters: a cell beyond the last valid bin is silver even if its velocity is
        // bad. The bin is compared with an index from 0, so 4 leaves the first five cells to the
        // other rules. The good-bin count belongs to the whole ensemble, so its good cells share
        // one colour; the limits differ from GoodBinColour's, where 2 is still red.
        if (static_cast<int>(i) > lastValidBin)
            colour = kSilver;
        else if (east[i] == kBadCell || north[i] == kBadCell)
            colour = kBlack;
        else
            colour = goodBins <= 0 ? kBlack : goodBins == 1 ? kRed : goodBins == 2 ? kYellow : kGreen;
        // Cuts the last stripe at the plot: in the case of 8 cells over 100 rows it starts at row
        // 91 and would end at 104.
        stripes.push_back({top, std::min(top + height, plotBottom), colour});
    }
    return stripes;
}

GraphCaptions CaptionsFor(uint32_t kind, const S_UNITS& units, const PageResources& resources) {
    const auto abbreviation = [&](uint32_t unit) { return RecordText(units.Units[unit].Abbreviation); };
    const auto text = [&](uint32_t id) { return resources.String(id); };
    GraphCaptions c;
    if (kind == kShipTrackGraph) {
        c.title = text(kShipTrack);
        c.x = WithUnit(text(kDistanceEast), abbreviation(eUNIT_LENGTH));
        c.left = WithUnit(text(kDistanceNorth), abbreviation(eUNIT_LENGTH));
        c.legend = {text(kShipTrack)};
        return c;
    }
    // Any kind other than the ship track and the discharge graph gets the velocity captions.
    const bool velocity = kind != kDischargeGraph;
    c.title = text(velocity ? kVelocityTitle : kDischargeTitle);
    c.x = WithUnit(text(kDistanceTraveled), abbreviation(eUNIT_LENGTH));
    c.left = WithUnit(text(kDepth), abbreviation(eUNIT_LENGTH));
    c.right = velocity ? WithUnit(text(kVelocity), abbreviation(eUNIT_VELOCITY))
                       : WithUnit(text(kDischarge), abbreviation(eUNIT_DISCHARGE));
    c.legend = {text(kBottomDepth), text(velocity ? kVelocity : kDischarge)};
    return c;
}

// The offsets are fixed pixel counts, so the arguments must be in the same pixels; GraphWindowRect
// converts the frame and page before the call and scales the place afterwards.
GraphPlace PlaceGraph(GraphMode mode, int frameLeft, int frameTop, int frameWidth, int frameHeight, int pageWidth,
                      int pageHeight, int menuBarHeight) {
    switch (mode) {
        case GraphMode::kDigits:
            break;
        case GraphMode::kGraph:
            return {frameLeft - 3, frameTop - 35, frameWidth - 1, frameHeight - 18};
        case GraphMode::kFullScreenResized:
            return {0, 1, pageWidth, pageHeight - 24};
        case GraphMode::kFullScreenFromMenu:
            // The window starts at row 1, so taking off one more row ends it at the menu bar's
            // top: page height 300 and bar 26 give height 273, ending at 274.
            return {0, 1, pageWidth, pageHeight - (menuBarHeight + 1)};
    }
    return {};
}

}  // namespace velmora::pages
