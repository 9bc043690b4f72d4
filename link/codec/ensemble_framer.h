// The stream framer: cuts ensembles out of chunks of received bytes of any size, checks them and
// watches the ensemble numbers, emitting status records for damaged frames and gaps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/codec/codec_types.h"
#include "link/codec/ensemble_buffer.h"

namespace velmora {

// The 24-bit ensemble number of a loaded ensemble (0 without a readable variable leader).
uint32_t EnsembleNumber(const CEnsembleBuffer& buffer);
// The same of a frame whose layout holds together; nothing without a readable variable leader.
std::optional<uint32_t> EnsembleNumberOf(std::span<const uint8_t> frame);

// The most ensemble numbers a gap may miss and still be reported one missing-ensemble record per
// number. A link that drops out loses seconds to minutes of pings, a few hundred numbers at most;
// a larger jump is a new numbering (an instrument restarted with another first number, or a number
// damaged in a frame whose checksum still held): it gets a single record for its first missing
// number, and the ensemble comes next, so the records never crowd out the ensembles.
inline constexpr uint32_t kMaxReportedEnsembleGap = 4000;

class CEnsembleFramer {
public:
    explicit CEnsembleFramer(CEnsembleBuffer& buffer) : buffer_(buffer) {}

    // Back to hunting, forgetting the last ensemble number and any bytes kept.
    void Reset();

    // Feeds the bytes of one chunk (empty: nothing new) and returns at most one result: a whole
    // ensemble (left loaded in the buffer) or an sENSEMBLESTATUS record. The span stays valid until
    // the next call or until the buffer changes. Call again with no bytes until nothing comes back.
    // The chunk is read where it lies: the bytes behind a completed ensemble are not copied but
    // scanned by the following calls, so the chunk must stay valid and unchanged until a call
    // delivers nothing. Only a chunk given before that point (or while a status waits) has the
    // rest of the previous one copied aside. An ensemble that lies whole in the chunk is checked
    // and delivered where it lies; the last one is copied into the buffer before a call delivers
    // nothing, so that it stays there once the caller lets the chunk go.
    std::span<const uint8_t> Feed(std::span<const uint8_t> input);
    // Copies aside what is still to be scanned of the caller's chunk, for a caller that must let the
    // chunk go before the framer is drained. Under memory exhaustion those bytes are dropped (the
    // framer hunts for the next frame) rather than read from a chunk that is gone.
    void KeepRest();

    // Bytes copied aside for the next call, and bytes of the caller's chunk still to be scanned
    // (for tests).
    size_t KeptBytes() const { return kept_.size() - keptPos_; }
    size_t HeldBytes() const { return held_.size(); }
    uint32_t LastEnsembleNumber() const { return lastNumber_; }

private:
    enum class Scan { Consumed, Complete, Damaged, BadLength };
    Scan ScanWork(std::span<const uint8_t> work, size_t& pos, bool inPlace);
    bool TakeInPlace(std::span<const uint8_t> work, size_t pos);
    void TakeNumber(uint32_t number);
    void Resync(std::span<const uint8_t> candidate, std::span<const uint8_t> work, size_t& pos, bool& workIsKept);
    bool BeginFrame();
    bool FrameWhole();
    void ResetState();
    std::span<const uint8_t> Status(eENSEMBLESTATUS status, uint32_t number);
    std::span<const uint8_t> KeptView() const { return {kept_.data() + keptPos_, kept_.size() - keptPos_}; }
    void KeepHeld();
    void KeepHeldBytes();

    CEnsembleBuffer& buffer_;
    int state_ = 0;
    uint32_t writePos_ = 0;
    uint32_t missing_ = 0;
    uint16_t sum_ = 0;  // byte sum of the frame's bytes so far, its checksum excluded
    std::array<uint8_t, 4> header_{};
    std::array<uint8_t, 4> lastHeader_{};
    // start of the frame being collected within this call's working input (-1: began in an earlier call)
    int64_t frameStart_ = -1;
    std::vector<uint8_t> kept_;
    size_t keptPos_ = 0;
    // the unscanned rest of the caller's last chunk (never at the same time as kept bytes)
    std::span<const uint8_t> held_;
    uint32_t lastNumber_ = 0;
    uint32_t currentNumber_ = 0;
    uint32_t pending_ = eNormal;
    bool complete_ = false;
    sENSEMBLESTATUS status_{};
};

}  // namespace velmora
