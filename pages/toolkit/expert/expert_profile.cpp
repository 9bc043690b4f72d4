/*
 * Turns decoded beam counts, velocities and a raw discharge result into profiles of depth against
 * value, then into the lines and marks to be drawn. Each builder walks the cells from the top down
 * and works in centimetres until it has the cell centre in metres. It then adds the transducer
 * depth and applies the display factor. A cell without a usable value keeps its point, with
 * kNoPoint as the value. PlotProfile feeds these points in order to a ProfilePlotter, whose memory
 * of each series' last pixel makes the result depend on that order.
 */
#include "pages/toolkit/expert/expert_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "discharge/behaviours/discharge_result.h"

namespace velmora::pages {

namespace {

constexpr double kBadVelocity = -32.768;  // a cell without a value in the velocity and discharge arrays
constexpr double kBadComponent = -32768.0;

// A pixel from a value, truncated toward zero and held within a range no screen leaves.
int Pixel(int origin, double value, double reference, double scale) {
    // The clamp comes before the conversion because casting a double beyond the range of int is
    // undefined behaviour. A steep scale can produce such values.
    const double offset = std::clamp((value - reference) * scale, -1.0e6, 1.0e6);
    return origin + static_cast<int>(offset);
}

}  // namespace

bool BelowBottom(double centreMetres, double cellMetres, const BottomTrackReading& bottom, double transducerDepth) {
    const double lowerEdge = centreMetres + cellMetres / 2.0;
    // One beam is enough to cut a cell. With a centre at 5.0 m and cells of 0.5 m the lower edge
    // is 5.25 m, so a beam whose range plus transducer depth is 5.2 m cuts it, whatever the other
    // beams say.
    for (const double range : bottom.range) {
        const double bed = range + transducerDepth;
        if (bed != 0.0 && lowerEdge > bed) return true;
    }
    return false;
}

Profile BeamCountProfile(const BeamProfile& beams, const std::optional<BottomTrackReading>& bottom,
                         const ProfileSettings& settings) {
    Profile profile;
    // The four beams may differ in length, so the shortest decides how many cells can be indexed
    // in all of them.
    const size_t cells = std::min({beams.beams[0].size(), beams.beams[1].size(), beams.beams[2].size(),
                                   beams.beams[3].size()});
    const double cellMetres = beams.cellLength / 100.0;
    for (size_t i = 0; i < cells; ++i) {
        // With cells of 50 cm and a first cell top of 100 cm, cell 2 has its centre at (50 x 2 +
        // 100 + 25) / 100 = 2.25 m.
        const double centre = (beams.cellLength * static_cast<double>(i) + beams.firstCellTop +
                               beams.cellLength / 2.0) / 100.0;
        ProfilePoint point;
        point.depth = (centre + settings.transducerDepth) * settings.lengthFactor;
        if (!bottom || !BelowBottom(centre, cellMetres, *bottom, settings.transducerDepth)) {
            for (size_t b = 0; b < 4; ++b) {
                const int16_t count = beams.beams[b][i];
                point.values[b] = count == -32768 ? kNoPoint : count;
            }
        }
        // Cells that were cut are added too, because the plotter ends a line only when it meets a
        // point without a value.
        profile.points.push_back(point);
    }
    return profile;
}

Profile WaterVelocityProfile(const VelocityProfile& velocities, const std::optional<BottomTrackReading>& bottom,
                             const ProfileSettings& settings) {
    Profile profile;
    size_t cells = velocities.cellDepth.size();
    for (const auto& series : velocities.velocity) cells = std::min(cells, series.size());
    const double cellMetres = velocities.cellLength / 100.0;
    for (size_t i = 0; i < cells; ++i) {
        const double centre = velocities.cellDepth[i] / 100.0;
        ProfilePoint point;
        point.depth = (centre + settings.transducerDepth) * settings.lengthFactor;
        if (!bottom || !BelowBottom(centre, cellMetres, *bottom, settings.transducerDepth)) {
            for (size_t b = 0; b < 4; ++b) {
                double v = velocities.velocity[b][i];
                // Skipping leaves the default kNoPoint in place. The test must come before the
                // subtraction and the unit factor, which would change the marker value beyond
                // recognition.
                if (v == kBadVelocity) continue;
                // Water over the ground: the bottom's own motion taken away (not from the error).
                if (b < 3 && bottom && bottom->velocity[b] != kBadComponent) v -= bottom->velocity[b];
                point.values[b] = v * settings.velocityFactor;
            }
        }
        profile.points.push_back(point);
    }
    return profile;
}

std::optional<Profile> DischargeProfile(std::span<const uint8_t> resultMessage, const ProfileSettings& settings) {
    if (resultMessage.size() < sizeof(S_DISCHARGE_RESULT)) return std::nullopt;
    S_DISCHARGE_RESULT result;
    std::memcpy(&result, resultMessage.data(), sizeof result);
    const int16_t count = result.m_sQCount;
    // The loop below reads count doubles straight after the header, and this exact size match is
    // what limits those reads. A count of 0 passes and gives an empty profile.
    if (count < 0 || resultMessage.size() != discharge::ResultMessageSize(count)) return std::nullopt;
    Profile profile;
    profile.series = 1;
    const double cellSize = result.m_sCellSize;
    for (int16_t i = 0; i < count; ++i) {
        double q = 0.0;
        // Copied byte by byte because the message is a plain byte span with no promise of
        // alignment for a double.
        std::memcpy(&q, resultMessage.data() + sizeof result + i * sizeof(double), sizeof q);
        const double centre = (cellSize * i + result.m_sBin1Top + cellSize / 2.0) / 100.0;
        ProfilePoint point;
        point.depth = (centre + settings.transducerDepth) * settings.lengthFactor;
        if (q != kBadVelocity) point.values[0] = q * settings.dischargeFactor;
        profile.points.push_back(point);
    }
    return profile;
}

void ProfilePlotter::PlotProfilePoint(double depth, const std::array<double, 4>& values, int series) {
    const int y = Pixel(m_mapping.top, depth, m_mapping.depthTop, m_mapping.yScale);
    for (int s = 0; s < std::min(series, 4); ++s) {
        Previous& previous = m_previous[s];
        // A run through (10,20) and (15,30) followed by a gap gives a line between the two and
        // then a mark from (15,30) to (15,31). Clearing valid keeps the next value from being
        // joined across the gap.
        if (values[s] == kNoPoint) {
            if (previous.valid) m_strokes.push_back({s, true, previous.x, previous.y, previous.x, previous.y + 1});
            previous.valid = false;
            continue;
        }
        const int x = Pixel(m_mapping.left, values[s], m_mapping.xMin, m_mapping.xScale);
        if (previous.valid) m_strokes.push_back({s, false, previous.x, previous.y, x, y});
        previous = {true, x, y};
    }
}

std::vector<ProfileStroke> PlotProfile(const Profile& profile, const ProfileMapping& mapping) {
    // A fresh plotter for each profile starts with no previous points, so no line can run in from
    // another profile.
    ProfilePlotter plotter(mapping);
    for (const ProfilePoint& point : profile.points) plotter.PlotProfilePoint(point.depth, point.values, profile.series);
    return plotter.Strokes();
}

}  // namespace velmora::pages
