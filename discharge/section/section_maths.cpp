#include "discharge/section/section_maths.h"

#include <cmath>

#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

namespace {

// Whether a value's whole part is the no-value marker -32768.
bool IsMarker(double value) { return value > -32769.0 && value <= -32768.0; }

double FarBoundary(const SectionLayout& layout, double distance) {
    const double half = layout.spacing / 2.0;
    return layout.distancesIncreasing ? distance + half : distance - half;
}

}  // namespace

std::optional<double> SampleCoefficientOfVariation(std::span<const double> samples) {
    if (samples.size() < 2) return 0.0;
    double count = 0.0, sum = 0.0;
    for (const double sample : samples) {
        if (IsMarker(sample)) continue;
        count += 1.0;
        sum += sample;
    }
    if (count == 0.0) return 0.0;
    const double mean = sum / count;
    // The spread about the mean, summed after it: equal samples give none, not a rounding residue.
    double squares = 0.0;
    for (const double sample : samples)
        if (!IsMarker(sample)) squares += (sample - mean) * (sample - mean);
    const double variance = squares / (count > 1.0 ? count - 1.0 : 1.0);
    if (mean == 0.0) return std::nullopt;
    return std::sqrt(variance) / mean * 100.0;
}

double EdgeCoefficientOfVariation(double edgeVelocity, double stationCV) {
    if (stationCV == kBadValue) return kBadValue;
    return edgeVelocity == 0.0 ? 0.0 : stationCV;
}

double EdgeArea(int type, double width, double depth, double coefficient) {
    switch (type) {
        case 0: return width * depth;
        case 1: return 0.5 * width * depth;
        case 2: return width * depth;
        default: return (coefficient + std::sqrt(coefficient)) * width * depth * 0.5325;
    }
}

EdgeEstimate EstimateEdge(const EdgeInput& in) {
    constexpr double kPi = 3.141592653589793;
    constexpr double kOneOver180 = 0.005555555555555556;
    EdgeEstimate out;
    out.angleFactor = std::cos(in.flowAngleDegrees * kPi * kOneOver180);
    out.width = 0.5 * std::abs(in.edgeDistance - in.stationDistance);
    out.area = EdgeArea(in.type, out.width, in.depth, in.slopeCoefficient);
    if (in.stationVelocity != -32768.0) {
        out.hasVelocity = true;
        out.velocity = in.stationVelocity * in.velocityCorrection;
        out.discharge = out.area * out.velocity * out.angleFactor;
    }
    return out;
}

float EstimatedStationDischarge(float velCorFactor, float width, float velocity, float depth, double flowAngle) {
    float q = velCorFactor * width * velocity * depth;
    q = static_cast<float>(q * std::cos(flowAngle));
    return q;
}

double RescaledStationDischarge(double q, double width, double newWidth) {
    return width != 0.0 ? q * newWidth / width : q;
}

SectionBounds VerticalSectionBounds(const SectionLayout& layout, const std::optional<SectionBounds>& previous,
                                    bool lastSection, double distance) {
    SectionBounds bounds;
    if (layout.beginLeft) {
        if (!previous) {
            bounds.left = layout.leftEdge;
            bounds.right = FarBoundary(layout, distance);
        } else {
            bounds.left = previous->right;
            bounds.right = lastSection ? layout.rightEdge : FarBoundary(layout, distance);
        }
    } else {
        if (!previous) {
            bounds.right = layout.rightEdge;
            bounds.left = FarBoundary(layout, distance);
        } else {
            bounds.right = previous->left;
            bounds.left = lastSection ? layout.leftEdge : FarBoundary(layout, distance);
        }
    }
    return bounds;
}

}  // namespace velmora::discharge
