// The arithmetic of a section-by-section measurement, the same for the live measurement and its
// replay: the coefficient of variation of a station's samples, the strip between an edge of water
// and the vertical next to it, and the boundaries of a vertical's section. Plain values in and out:
// the pages hand in what they hold and show what comes back.
//
// Lengths are metres, velocities metres per second, discharges cubic metres per second.
#pragma once

#include <optional>
#include <span>

namespace velmora::discharge {

// The coefficient of variation of the samples in percent, the same for a live station and its
// replay; -32768 (by its whole part) marks a sample that does not count. 0 with fewer than 2
// samples or no valid one; no value when the valid samples' mean is 0 (water flowing back and
// forth at the station).
std::optional<double> SampleCoefficientOfVariation(std::span<const double> samples);

// The coefficient of variation an edge's row carries, the same live and in a replay: its
// vertical's, none (-32768) when the vertical has none, and 0 for an edge without velocity.
double EdgeCoefficientOfVariation(double edgeVelocity, double stationCV);

// The area of an edge strip of this width and depth. The edge-type codes are those of the
// section-by-section settings (the moving-boat application numbers its edge shapes differently):
// 0 USGS/ISO (width x depth), 1 triangle (half of it), 2 square (width x depth), any other code the
// coefficient rule (c + sqrt(c)) x width x depth x 0.5325 with the slope coefficient c.
double EdgeArea(int type, double width, double depth, double coefficient);

// The estimate of the unmeasured strip between an edge of water and the vertical next to it, the
// same for the live measurement and its replay. Whatever its shape, the strip reaches half the way
// from the edge to the vertical: the vertical's own section takes the other half, so the edges'
// and the verticals' widths share the section between the two edges without gap or overlap.
struct EdgeInput {
    int type = 0;                  // the edge shape code of the section-by-section settings
    double edgeDistance = 0.0;     // m from the initial point
    double stationDistance = 0.0;  // the vertical next to the edge
    double depth = 0.0;
    double velocityCorrection = 0.0;
    double flowAngleDegrees = 0.0;
    double slopeCoefficient = 0.0;
    double stationVelocity = 0.0;  // the vertical's mean velocity; -32768.0: none
};
struct EdgeEstimate {
    double width = 0.0;
    double area = 0.0;
    double velocity = 0.0;     // 0 without the vertical's velocity
    double discharge = 0.0;    // 0 without the vertical's velocity
    double angleFactor = 1.0;  // cosine of the edge's flow angle
    bool hasVelocity = false;
};
EdgeEstimate EstimateEdge(const EdgeInput& in);

// The discharge of a vertical the operator estimates in place of its measurement: the velocity
// correction factor x the section's width x the previous vertical's velocity x the depth, turned by
// the flow angle (radians); in single precision, as the estimate is shown and kept.
float EstimatedStationDischarge(float velCorFactor, float width, float velocity, float depth, double flowAngle);

// A station's discharge once its section takes a new width: a station's discharge is proportional
// to the width of its section, so it scales with it. A station without width keeps its discharge.
double RescaledStationDischarge(double q, double width, double newWidth);

// The section of a vertical, as distances from the initial point.
struct SectionBounds {
    double left = 0.0;
    double right = 0.0;
};
// Where the verticals of a live measurement stand: the two edges of water, the spacing of the
// verticals, the bank it begins at and the way the distances run.
struct SectionLayout {
    double leftEdge = 0.0;
    double rightEdge = 0.0;
    double spacing = 0.0;
    bool beginLeft = true;
    bool distancesIncreasing = true;
};
// The boundaries of the section of a vertical at `distance`: the near one is the far boundary of
// the previous vertical (`previous`; the edge of water for the first, which has none), the far one
// half a spacing beyond the vertical (the other edge of water for the last section).
SectionBounds VerticalSectionBounds(const SectionLayout& layout, const std::optional<SectionBounds>& previous,
                                    bool lastSection, double distance);

}  // namespace velmora::discharge
