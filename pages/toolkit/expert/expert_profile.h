// The Expert page's profiles without a painter: the points of each profile (depth and up to four
// values, in display units) from a decoded ensemble or a discharge result, the cut-off at the
// bottom, and the lines and marks that PlotProfilePoint draws for a run of points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/expert/ensemble_decoder.h"

namespace velmora::pages {

// What the page shows: the table, or one of the four profiles against depth.
enum ExpertDisplayMode : int {
    kExpertTable = 0,
    kCorrelationProfile = 1,
    kEchoIntensityProfile = 2,
    kVelocityProfile = 3,
    kDischargeProfile = 4,
};

inline constexpr double kNoPoint = -32768.0;  // a value that leaves a gap

// One depth of a profile: metres below the surface and the series' values, both in display units.
struct ProfilePoint {
    double depth = 0.0;
    std::array<double, 4> values{kNoPoint, kNoPoint, kNoPoint, kNoPoint};
};

struct Profile {
    int series = 4;
    std::vector<ProfilePoint> points;
};

// What the profiles are drawn with besides the ensemble.
struct ProfileSettings {
    double transducerDepth = 0.0;  // metres
    double lengthFactor = 1.0;
    double velocityFactor = 1.0;
    double dischargeFactor = 1.0;
};

// Whether a cell lies below the bottom: its lower edge (the distance of its centre from the
// transducer plus half a cell, metres) deeper than range + transducer depth of any beam for which
// that sum is not 0.
bool BelowBottom(double centreMetres, double cellMetres, const BottomTrackReading& bottom, double transducerDepth);

// The correlation or echo intensity profile: counts of the four beams per cell. With `bottom` the
// cells below the bottom are left out (gaps in every series).
Profile BeamCountProfile(const BeamProfile& beams, const std::optional<BottomTrackReading>& bottom,
                         const ProfileSettings& settings);
// The velocity profile: east, north, up less the bottom-track components (when they are good),
// and the error velocity, per cell; cut at the bottom with `bottom`.
Profile WaterVelocityProfile(const VelocityProfile& velocities, const std::optional<BottomTrackReading>& bottom,
                             const ProfileSettings& settings);
// The discharge profile: the per-cell discharges of a whole result message; nothing for another.
std::optional<Profile> DischargeProfile(std::span<const uint8_t> resultMessage, const ProfileSettings& settings);

// What PlotProfilePoint draws, in the graph's pixels.
struct ProfileStroke {
    int series = 0;
    bool mark = false;  // a one-pixel vertical mark at (x1, y1) in place of a line
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const ProfileStroke&) const = default;
};

// The mapping of a profile into the plot: x = left + (value - xMin) x xScale, y = top + (depth -
// depthTop) x yScale.
struct ProfileMapping {
    int left = 0;
    int top = 0;
    double xMin = 0.0;
    double xScale = 1.0;
    double depthTop = 0.0;
    double yScale = 1.0;
};

// Plots the points of one profile in order: a line from each series' previous point to its next;
// where a series has no value, a one-pixel mark at its previous point, which is then forgotten, so
// that an isolated point stays visible.
class ProfilePlotter {
public:
    explicit ProfilePlotter(const ProfileMapping& mapping) : m_mapping(mapping) {}
    void PlotProfilePoint(double depth, const std::array<double, 4>& values, int series);
    const std::vector<ProfileStroke>& Strokes() const { return m_strokes; }

private:
    struct Previous {
        bool valid = false;
        int x = 0, y = 0;
    };
    ProfileMapping m_mapping;
    std::array<Previous, 4> m_previous{};
    std::vector<ProfileStroke> m_strokes;
};

// Every stroke of a profile.
std::vector<ProfileStroke> PlotProfile(const Profile& profile, const ProfileMapping& mapping);

}  // namespace velmora::pages
