#include "link/codec/head_fields.h"

#include "link/codec/ensemble_buffer.h"

namespace velmora {

namespace {

// Fixed-leader bytes, counted from its id: the system configuration's low byte (bit 3: the beams
// lean outwards) and the coordinate-transform byte (bits 3-4: 0 beam, 1 instrument, 2 ship, 3 earth).
constexpr size_t kSystemConfigurationLow = 4;
constexpr size_t kCoordinateTransform = 25;
constexpr uint8_t kConvexBit = 0x08;

constexpr uint16_t kBeamTransformID = 0x3200;
constexpr size_t kBeamTransformSize = 2 + 16 * 2;

}  // namespace

HeadLayout HeadLayoutOf(std::span<const uint8_t> fixedLeader) {
    return {static_cast<VelocityFrame>((ReadU8(fixedLeader, kCoordinateTransform) >> 3) & 3),
            (ReadU8(fixedLeader, kSystemConfigurationLow) & kConvexBit) != 0};
}

std::optional<RecordedBeamTransform> RecordedBeamTransformIn(std::span<const uint8_t> frame) {
    const auto block = DataTypeIn(frame, kBeamTransformID);
    if (block.size() < kBeamTransformSize) return std::nullopt;
    RecordedBeamTransform m{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k) m[r][k] = ReadI16(block, 2 + 2 * (4 * r + k)) / 10000.0;
    return m;
}

}  // namespace velmora
