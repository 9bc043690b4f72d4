/*
 * Builds complete frames from an EnsembleSpec and edits finished frames in place. BuildEnsemble
 * collects each data type as its own byte vector, lays these out behind the header and offset
 * table in the order they were added, and closes the frame with stamp and checksum. The setters
 * find their block through the offset table, overwrite fields and finish with ResealFrame, because
 * a changed byte leaves the old checksum stale. Nothing is kept between calls; the frame vector
 * carries all the state.
 */
#include "link/codec/ensemble_builder.h"

#include <cstring>

#include "link/codec/ensemble_buffer.h"

namespace velmora {

namespace {

// WriteU16 drops a write that would pass the end of the vector. Direct indexing has no such check,
// so the block builders below set minimum sizes.
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) { WriteU16(b, off, v); }
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    Put16(b, off, static_cast<uint16_t>(v));
    Put16(b, off + 2, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> FixedLeader(const EnsembleSpec& s) {
    // The floor of 42 covers the unconditional fields, whose last is the 16-bit lag at 40 and 41.
    // Serial and bandwidth lie beyond it and are written only when the requested size reaches
    // their end.
    std::vector<uint8_t> b(std::max<size_t>(s.fixedLeaderSize, 42));
    Put16(b, 0, eFixedLeaderID);
    b[2] = s.firmwareVersion;
    b[3] = s.firmwareRevision;
    b[4] = static_cast<uint8_t>((s.frequencyCode & 7) | (s.convex ? 0x08 : 0) | (s.upLooking ? 0x80 : 0) | 0x40);
    b[5] = static_cast<uint8_t>((s.beamAngleCode & 3) | 0x40);
    b[8] = s.beams;
    b[9] = s.cells;
    Put16(b, 10, s.pings);
    Put16(b, 12, s.cellLength);
    Put16(b, 14, s.blank);
    b[16] = s.profilingMode;
    b[25] = s.coordinate;
    Put16(b, 28, static_cast<uint16_t>(s.headingBias));
    b[30] = s.sensorSource;
    b[31] = s.sensorsAvailable;
    Put16(b, 32, s.distCell1);
    Put16(b, 34, s.pulseLength);
    Put16(b, 40, s.lag);
    if (b.size() >= 50) std::memcpy(b.data() + 42, s.serial.data(), 8);
    if (b.size() >= 52) Put16(b, 50, s.bandwidth);
    return b;
}

std::vector<uint8_t> VariableLeader(const EnsembleSpec& s) {
    std::vector<uint8_t> b(std::max<size_t>(s.variableLeaderSize, 28));
    Put16(b, 0, eVariableLeaderID);
    Put16(b, 2, static_cast<uint16_t>(s.number));
    std::memcpy(b.data() + 4, &s.time, sizeof s.time);
    // Only 24 bits of the number are kept: 70000 (0x11170) is stored as 0x1170 at byte 2 and 0x01
    // here.
    b[11] = static_cast<uint8_t>(s.number >> 16);
    Put16(b, 14, static_cast<uint16_t>(s.soundSpeed));
    Put16(b, 16, static_cast<uint16_t>(s.depthDm));
    Put16(b, 18, s.heading);
    Put16(b, 20, static_cast<uint16_t>(s.pitch));
    Put16(b, 22, static_cast<uint16_t>(s.roll));
    Put16(b, 24, s.salinity);
    Put16(b, 26, static_cast<uint16_t>(s.temperature));
    if (b.size() >= 52) Put32(b, 48, static_cast<uint32_t>(s.pressure));
    return b;
}

std::vector<uint8_t> Profile(uint16_t id, unsigned cells, unsigned width, auto value) {
    std::vector<uint8_t> b(2 + cells * 4 * width);
    Put16(b, 0, id);
    for (unsigned i = 0; i < cells; ++i)
        for (unsigned k = 0; k < 4; ++k) {
            // Values run cell by cell, four beams each, behind the 2-byte id. With width 2, cell 1
            // beam 2 lands at 2 + 6 * 2 = 14.
            const size_t off = 2 + (i * 4 + k) * width;
            if (width == 2)
                Put16(b, off, static_cast<uint16_t>(value(i, k)));
            else
                b[off] = static_cast<uint8_t>(value(i, k));
        }
    return b;
}

std::vector<uint8_t> BottomTrack(const EnsembleSpec& s) {
    std::vector<uint8_t> b(std::max<size_t>(s.bottomTrackSize, 40));
    Put16(b, 0, eBottomTrackID);
    Put16(b, 2, s.btPings);
    b[9] = s.btMode;
    // The long form writes up to byte 77 + 3 = 80, so the block needs at least 81 bytes. A shorter
    // block carries just the low 16 bits of each range: 70000 cm is stored as 4464, and its high
    // byte 1 is left out.
    const bool longForm = b.size() > 80;
    for (unsigned k = 0; k < 4; ++k) {
        Put16(b, 16 + 2 * k, static_cast<uint16_t>(s.btRangeCm[k]));
        Put16(b, 24 + 2 * k, static_cast<uint16_t>(s.btVelocity[k]));
        b[32 + k] = s.btCorrelation[k];
        b[36 + k] = s.btEvalAmplitude[k];
        if (longForm) {
            b[72 + k] = s.btSignal[k];
            b[77 + k] = static_cast<uint8_t>(s.btRangeCm[k] >> 16);
        }
    }
    return b;
}

}  // namespace

int16_t GeneratedVelocity(unsigned cell, unsigned beam) {
    // Repeatable values from -450 to 449 for ordinary cell counts: cell 30, beam 2 gives 1312 %
    // 900 - 450 = -38.
    return static_cast<int16_t>(static_cast<int>(cell * 37 + beam * 101) % 900 - 450);
}
// Wraps at 256: cell 51, beam 3 gives 0.
uint8_t GeneratedCorrelation(unsigned cell, unsigned beam) { return static_cast<uint8_t>(100 + cell * 3 + beam); }
uint8_t GeneratedIntensity(unsigned cell, unsigned beam) { return static_cast<uint8_t>(180 - cell * 2 - beam); }

std::vector<uint8_t> BuildEnsemble(const EnsembleSpec& s) {
    std::vector<std::vector<uint8_t>> blocks;
    blocks.push_back(FixedLeader(s));
    blocks.push_back(VariableLeader(s));
    if (s.withVelocity)
        blocks.push_back(Profile(eVelocityID, s.cells, 2, [&](unsigned i, unsigned k) {
            // Velocities in the spec win; cells past the end of that list get generated ones.
            return i < s.velocity.size() ? s.velocity[i][k] : GeneratedVelocity(i, k);
        }));
    if (s.withCorrelation)
        blocks.push_back(Profile(eCorrelationID, s.cells, 1, [](unsigned i, unsigned k) { return GeneratedCorrelation(i, k); }));
    if (s.withIntensity)
        blocks.push_back(Profile(eEchoIntensityID, s.cells, 1, [](unsigned i, unsigned k) { return GeneratedIntensity(i, k); }));
    if (s.withBottomTrack) blocks.push_back(BottomTrack(s));
    if (s.aux) {
        std::vector<uint8_t> aux(4);
        Put16(aux, 0, eAuxDataID);
        Put16(aux, 2, *s.aux);
        blocks.push_back(aux);
    }
    // Extra blocks go in unchanged, so each must already start with its id. Lookups take the first
    // match, so one repeating an earlier id stays hidden behind it.
    for (const auto& extra : s.extraBlocks) blocks.push_back(extra);

    const size_t table = kFrameHeaderSize + 2 * blocks.size();
    // The length counts the stamp but not the checksum, hence two more bytes in the vector. Blocks
    // of 42 and 28 bytes give length table + 72 and a frame of table + 74.
    size_t length = table + 2;
    for (const auto& b : blocks) length += b.size();
    std::vector<uint8_t> frame(length + 2);
    frame[0] = frame[1] = ENSEMBLE_SYNC;
    Put16(frame, 2, static_cast<uint16_t>(length));
    frame[5] = static_cast<uint8_t>(blocks.size());
    size_t offset = table;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Put16(frame, kFrameHeaderSize + 2 * i, static_cast<uint16_t>(offset));
        std::memcpy(frame.data() + offset, blocks[i].data(), blocks[i].size());
        offset += blocks[i].size();
    }
    // The stamp is computed from the length field, block count and block bytes, so all must be in
    // place first. The checksum comes last because it also covers the stamp.
    const uint16_t stamp = ComputeIntegrityStamp(frame);
    // Flipping bits guarantees a mismatch, so the frame reads as not intact while its checksum
    // still holds.
    Put16(frame, length - 2, s.intact ? stamp : static_cast<uint16_t>(stamp ^ 0x0101));
    Put16(frame, length, ByteSum({frame.data(), length}));
    return frame;
}

// Unlike CEnsembleBuffer::Seal, this makes the stamp match even if it was wrong before. A frame
// whose length field disagrees with its size is left untouched.
void ResealFrame(std::vector<uint8_t>& frame) {
    const size_t length = ReadU16(frame, 2);
    if (length + 2 != frame.size() || length < 4) return;
    Put16(frame, length - 2, ComputeIntegrityStamp(frame));
    Put16(frame, length, ByteSum({frame.data(), length}));
}

namespace {

// Where the block `id` of a whole frame begins, when it holds at least `bytes` bytes before the
// stamp.
std::optional<size_t> BlockAt(const std::vector<uint8_t>& frame, uint16_t id, size_t bytes) {
    if (frame.size() < kFrameHeaderSize + 2) return std::nullopt;
    const size_t length = ReadU16(frame, 2);
    if (length + 2 != frame.size()) return std::nullopt;
    const size_t blocks = frame[5];
    for (size_t i = 0; i < blocks && kFrameHeaderSize + 2 * i + 2 <= length; ++i) {
        const size_t at = ReadU16(frame, kFrameHeaderSize + 2 * i);
        // A matching block too close to the stamp is passed over, and the search goes on to later
        // entries.
        if (at + bytes > length - 2 || ReadU16(frame, at) != id) continue;
        return at;
    }
    return std::nullopt;
}

std::optional<size_t> VariableLeaderAt(const std::vector<uint8_t>& frame, size_t bytes) {
    return BlockAt(frame, eVariableLeaderID, bytes);
}

// The clock with the four-digit year: century, year, month, day, hour, minute, second, hundredths.
constexpr size_t kFullClockAt = 57;

}  // namespace

bool SetEnsembleNumber(std::vector<uint8_t>& frame, uint32_t number) {
    // The number's bytes lie at 2, 3 (low word) and 11 (high byte) of the variable leader.
    const auto at = VariableLeaderAt(frame, 12);
    // Returning before the first write leaves a refused frame unchanged.
    if (!at) return false;
    Put16(frame, *at + 2, static_cast<uint16_t>(number));
    frame[*at + 11] = static_cast<uint8_t>(number >> 16);
    ResealFrame(frame);
    return true;
}

bool SetStillWater(std::vector<uint8_t>& frame) {
    const auto leader = BlockAt(frame, eFixedLeaderID, 10);
    if (!leader) return false;
    const size_t values = static_cast<size_t>(frame[*leader + 9]) * 4;  // four per cell
    // Requires room for the id and all values: 30 cells make 120 values, so 242 bytes.
    const auto velocity = BlockAt(frame, eVelocityID, 2 + values * 2);
    if (!velocity) return false;
    for (size_t i = 0; i < values; ++i) {
        const size_t at = *velocity + 2 + 2 * i;
        // Entries holding -32768 keep that value; the others become 0.
        if (static_cast<int16_t>(ReadU16(frame, at)) != -32768) Put16(frame, at, 0);
    }
    ResealFrame(frame);
    return true;
}

std::optional<SEnsembleTime> EnsembleTimeOf(const std::vector<uint8_t>& frame) {
    const auto at = VariableLeaderAt(frame, 4 + sizeof(SEnsembleTime));
    if (!at) return std::nullopt;
    SEnsembleTime t;
    // Copying bytes avoids reading the struct through a possibly misaligned pointer.
    std::memcpy(&t, frame.data() + *at + 4, sizeof t);
    return t;
}

bool SetEnsembleTime(std::vector<uint8_t>& frame, const SEnsembleTime& time) {
    const auto at = VariableLeaderAt(frame, 4 + sizeof(SEnsembleTime));
    if (!at) return false;
    std::memcpy(frame.data() + *at + 4, &time, sizeof time);
    if (VariableLeaderAt(frame, kFullClockAt + 8) && frame[*at + kFullClockAt] != 0) {
        // The two-digit year picks the century: 24 gives 20 and 24, 95 gives 19 and 95.
        const uint8_t full[] = {static_cast<uint8_t>(time.Year < 90 ? 20 : 19), time.Year, time.Month, time.Day,
                                time.Hour, time.Minute, time.Second, time.Sec100};
        std::memcpy(frame.data() + *at + kFullClockAt, full, sizeof full);
    }
    ResealFrame(frame);
    return true;
}

}  // namespace velmora
