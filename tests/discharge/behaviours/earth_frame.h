// Recordings in earth coordinates made from recordings in ship or instrument coordinates, as an
// instrument set to earth coordinates records them: each ensemble's water and bottom-track
// velocities across the instrument turned to east and north by the ensemble's own heading, the
// coordinate-transform byte saying earth, the checksum made again. The velocities are rounded to
// the recording's millimetres per second, as the instrument rounds them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::test {

namespace earth_frame {

inline uint16_t U16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
inline void Put16(std::span<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The offset of the data type `id` in the frame, or nothing.
inline std::optional<size_t> BlockAt(std::span<const uint8_t> frame, uint16_t id) {
    const size_t types = frame[5];
    for (size_t k = 0; k < types && 6 + 2 * k + 1 < frame.size(); ++k) {
        const size_t at = U16(frame, 6 + 2 * k);
        if (at + 2 <= frame.size() && U16(frame, at) == id) return at;
    }
    return std::nullopt;
}

// Turns the (x, y) pair at `at` (signed millimetres per second) by the heading: east and north.
inline void TurnPair(std::span<uint8_t> b, size_t at, double headingDegrees) {
    constexpr int16_t kBad = -32768;
    const auto x = static_cast<int16_t>(U16(b, at)), y = static_cast<int16_t>(U16(b, at + 2));
    if (x == kBad || y == kBad) {
        Put16(b, at, static_cast<uint16_t>(kBad));
        Put16(b, at + 2, static_cast<uint16_t>(kBad));
        return;
    }
    const double h = headingDegrees * 3.141592653589793 / 180.0;
    const auto round = [](double v) {
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0))));
    };
    Put16(b, at, round(std::cos(h) * x + std::sin(h) * y));
    Put16(b, at + 2, round(-std::sin(h) * x + std::cos(h) * y));
}

// Where a frame's leaders lie, its length (checksum not counted) and the coordinate frame it
// records its velocities in (0 beam, 1 instrument, 2 ship, 3 earth); nothing for a frame that is not
// whole or lacks a leader (the variable leader at least `variableBytes` long).
struct FramePlaces {
    size_t length, fixed, variable;
    uint8_t frameBits;
};
inline std::optional<FramePlaces> PlacesOf(std::span<const uint8_t> frame, size_t variableBytes) {
    if (frame.size() < 8 || frame[0] != 0x7F || frame[1] != 0x7F) return std::nullopt;
    const size_t length = U16(frame, 2);
    if (length + 2 > frame.size()) return std::nullopt;
    const auto fixed = BlockAt(frame, 0x0000), variable = BlockAt(frame, 0x0080);
    if (!fixed || !variable || *fixed + 26 > frame.size() || *variable + variableBytes > frame.size())
        return std::nullopt;
    return FramePlaces{length, *fixed, *variable, static_cast<uint8_t>((frame[*fixed + 25] >> 3) & 3)};
}

// Calls `turn` with the place of every velocity of the frame (each cell's and the bottom track's,
// signed millimetres per second, x first), then names the frame `frameBits` in its
// coordinate-transform byte and makes its checksum again.
template <typename Turn>
void TurnEachVelocity(std::vector<uint8_t>& frame, const FramePlaces& at, uint8_t frameBits, Turn turn) {
    const size_t cells = frame[at.fixed + 9];
    if (const auto velocity = BlockAt(frame, 0x0100); velocity && *velocity + 2 + cells * 8 <= at.length) {
        for (size_t i = 0; i < cells; ++i) turn(*velocity + 2 + i * 8);
    }
    if (const auto bottom = BlockAt(frame, 0x0600); bottom && *bottom + 32 <= at.length) turn(*bottom + 24);
    frame[at.fixed + 25] = static_cast<uint8_t>((frame[at.fixed + 25] & ~0x18) | (frameBits << 3));
    uint32_t sum = 0;
    for (size_t i = 0; i < at.length; ++i) sum += frame[i];
    Put16(frame, at.length, static_cast<uint16_t>(sum & 0xFFFF));
}

}  // namespace earth_frame

// The frame (checksum included) as the instrument would have recorded it in earth coordinates; a
// frame in beam or earth coordinates, or without its leaders, comes back as it is.
inline std::vector<uint8_t> TurnedToEarth(std::vector<uint8_t> frame) {
    using namespace earth_frame;
    const auto at = PlacesOf(frame, 20);
    if (!at || (at->frameBits != 1 && at->frameBits != 2)) return frame;
    const double heading = U16(frame, at->variable + 18) * 0.01;
    TurnEachVelocity(frame, *at, 3, [&](size_t velocity) { TurnPair(frame, velocity, heading); });
    return frame;
}

}  // namespace velmora::test
