// What an ensemble says of the head that measured it beyond the codec's fixed records: the frame
// its velocities are recorded in and the lean of its beams (fixed leader), and the head's own
// beam-to-instrument transformation where the instrument records it (a data type of its own). The
// discharge reads them here, so that the byte layout of the instrument's records stays in the codec.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// The frame an instrument recorded an ensemble's velocities in (the fixed leader's
// coordinate-transform bits).
enum class VelocityFrame : uint8_t { kBeam, kInstrument, kShip, kEarth };

struct HeadLayout {
    VelocityFrame frame = VelocityFrame::kBeam;
    bool convex = false;  // the beams lean outwards
};

// The layout the fixed leader records (the bytes of the codec's fixed-leader record, eFixedLeader,
// counted from the leader's id); a leader too short to say gives the zero bits' meaning.
HeadLayout HeadLayoutOf(std::span<const uint8_t> fixedLeader);

// The beam-to-instrument transformation a head measured of itself, rows x, y, z and error, each
// weighing the four beams in turn.
using RecordedBeamTransform = std::array<std::array<double, 4>, 4>;

// The transformation the ensemble records (data type 0x3200: sixteen signed 16-bit values in
// ten-thousandths, row by row), in a whole frame (the codec's raw-ensemble record); nothing when
// the frame holds none, or too short a one.
std::optional<RecordedBeamTransform> RecordedBeamTransformIn(std::span<const uint8_t> frame);

}  // namespace velmora
