#include "link/codec/ensemble_framer.h"

#include <cstring>
#include <new>

namespace velmora {

namespace {

std::optional<uint32_t> NumberInLeader(std::span<const uint8_t> leader) {
    if (leader.size() < 12) return std::nullopt;
    return ReadU16(leader, 2) | (static_cast<uint32_t>(leader[11]) << 16);
}

}  // namespace

// A loaded ensemble's layout was checked when it was loaded: its leader is looked up directly.
uint32_t EnsembleNumber(const CEnsembleBuffer& buffer) {
    return NumberInLeader(buffer.DataType(eVariableLeaderID)).value_or(0);
}

std::optional<uint32_t> EnsembleNumberOf(std::span<const uint8_t> frame) {
    return NumberInLeader(DataTypeIn(frame, eVariableLeaderID));
}

void CEnsembleFramer::ResetState() {
    state_ = 0;
    writePos_ = 0;
    missing_ = 0;
    sum_ = 0;
    header_ = {};
    complete_ = false;
}

void CEnsembleFramer::Reset() {
    buffer_.Own();
    ResetState();
    frameStart_ = -1;
    kept_.clear();
    keptPos_ = 0;
    held_ = {};
    lastNumber_ = 0;
    currentNumber_ = 0;
    pending_ = eNormal;
}

std::span<const uint8_t> CEnsembleFramer::Status(eENSEMBLESTATUS status, uint32_t number) {
    status_ = {};
    status_.ucID = ENSEMBLE_STATUS_ID;
    status_.eStatus = status;
    status_.ulEnsembleNumber = number;
    status_.ulRawDataSize = 0;
    return {reinterpret_cast<const uint8_t*>(&status_), sizeof status_};
}

// A frame has all its bytes: check it and update the numbers. False when it is damaged.
bool CEnsembleFramer::FrameWhole() {
    const bool checksumOk = sum_ == buffer_.GetStoredChecksum();
    ResetState();
    std::span<const uint8_t> leader;
    if (!checksumOk || !HasValidLayout(buffer_.Bytes(), eVariableLeaderID, &leader)) {
        pending_ = eChecksumError;
        return false;
    }
    buffer_.MarkLoaded();
    TakeNumber(NumberInLeader(leader).value_or(0));
    return true;
}

// A whole ensemble is in the buffer: it waits to be delivered, behind the status its number calls for.
void CEnsembleFramer::TakeNumber(uint32_t number) {
    complete_ = true;
    currentNumber_ = number;
    if (lastNumber_ != 0) {
        if (currentNumber_ > lastNumber_ + 1)
            pending_ = eMissingEnsemble;
        else if (currentNumber_ < lastNumber_ + 1)
            pending_ = eEnsNumTooSmall;
        else
            lastNumber_ = currentNumber_;
    } else {
        lastNumber_ = currentNumber_;
    }
}

// A frame that lies whole in the caller's chunk at pos: when it holds together, it is taken where it
// lies (true), as the copying path would have taken it; a damaged one is left to that path.
bool CEnsembleFramer::TakeInPlace(std::span<const uint8_t> work, size_t pos) {
    const uint32_t length = work[pos + 2] | (work[pos + 3] << 8);
    if (length + 2 >= kFrameLimit || length < kMinFrameLength || work.size() - pos < length + 2) return false;
    const auto frame = work.subspan(pos, length + 2);
    std::span<const uint8_t> leader;
    if (ByteSum(frame.first(length)) != ReadU16(frame, length) || !HasValidLayout(frame, eVariableLeaderID, &leader))
        return false;
    lastHeader_ = {frame[0], frame[1], frame[2], frame[3]};
    ResetState();
    buffer_.LoadInPlace(frame);
    TakeNumber(NumberInLeader(leader).value_or(0));
    return true;
}

// A damaged frame or an impossible length: hunting starts again one byte behind the candidate's
// first byte. When that byte came in an earlier call, the candidate's bytes (still in the buffer, or
// the four header bytes) are scanned again from there, so a real frame that began inside it is found
// however the bytes were chunked.
void CEnsembleFramer::Resync(std::span<const uint8_t> frame, std::span<const uint8_t> work, size_t& pos,
                             bool& workIsKept) {
    if (frameStart_ >= 0) {
        pos = static_cast<size_t>(frameStart_) + 1;
        frameStart_ = -1;
        return;
    }
    std::vector<uint8_t> again;
    again.reserve(frame.size() - 1 + (work.size() - pos));
    again.insert(again.end(), frame.begin() + 1, frame.end());
    again.insert(again.end(), work.begin() + static_cast<ptrdiff_t>(pos), work.end());
    kept_ = std::move(again);
    keptPos_ = 0;
    workIsKept = true;
    pos = 0;
}

// The four header bytes are in: a frame of that length begins in the buffer, or, for a length no
// frame can have, the framer starts hunting again (false).
bool CEnsembleFramer::BeginFrame() {
    lastHeader_ = header_;
    const uint32_t length = header_[2] | (header_[3] << 8);
    if (length + 2 >= kFrameLimit || length < kMinFrameLength) {
        // cannot be a frame: hunting goes on one byte behind its first sync byte
        ResetState();
        return false;
    }
    uint8_t* target = buffer_.Allocate(static_cast<uint16_t>(length + 2));
    std::memcpy(target, header_.data(), header_.size());
    sum_ = static_cast<uint16_t>(header_[0] + header_[1] + header_[2] + header_[3]);
    writePos_ = 4;
    missing_ = length - 2;
    state_ = 4;
    return true;
}

CEnsembleFramer::Scan CEnsembleFramer::ScanWork(std::span<const uint8_t> work, size_t& pos, bool inPlace) {
    const size_t end = work.size();
    while (pos < end) {
        switch (state_) {
            case 0: {
                header_[0] = 0;
                // behind an ensemble the next one most often starts at once
                const void* hit = work[pos] == ENSEMBLE_SYNC ? work.data() + pos
                                                             : std::memchr(work.data() + pos, ENSEMBLE_SYNC, end - pos);
                if (!hit) {
                    pos = end;
                    break;
                }
                pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - work.data());
                header_[0] = ENSEMBLE_SYNC;
                frameStart_ = static_cast<int64_t>(pos);
                if (end - pos >= 4 && work[pos + 1] == ENSEMBLE_SYNC) {
                    // the whole frame lies in the caller's chunk: checked there, not copied
                    if (inPlace && TakeInPlace(work, pos)) {
                        pos += buffer_.Size();
                        frameStart_ = -1;
                        return Scan::Complete;
                    }
                    // the whole header lies here: straight on to the frame's body (taken in one
                    // store, so that reading it back does not wait on four byte stores)
                    std::memcpy(header_.data(), work.data() + pos, header_.size());
                    pos += 4;
                    if (!BeginFrame()) return Scan::BadLength;
                    break;
                }
                state_ = 1;
                ++pos;
                break;
            }
            case 1:
                if (work[pos] == ENSEMBLE_SYNC) {
                    header_[1] = ENSEMBLE_SYNC;
                    state_ = 2;
                } else {
                    state_ = 0;
                }
                ++pos;
                break;
            case 2:
                header_[2] = work[pos++];
                state_ = 3;
                break;
            case 3:
                header_[3] = work[pos++];
                if (!BeginFrame()) return Scan::BadLength;
                break;
            case 4: {
                const size_t n = std::min<size_t>(missing_, end - pos);
                // the bytes are summed as they are copied, all but the two of the checksum itself
                const size_t summed = std::min<size_t>(n, missing_ > 2 ? missing_ - 2 : 0);
                uint8_t* to = buffer_.Data() + writePos_;
                sum_ = static_cast<uint16_t>(sum_ + CopyWithByteSum(to, work.subspan(pos, summed)));
                for (size_t i = summed; i < n; ++i) to[i] = work[pos + i];  // of the checksum: two at most
                writePos_ += static_cast<uint32_t>(n);
                missing_ -= static_cast<uint32_t>(n);
                pos += n;
                if (missing_ != 0) break;
                if (FrameWhole()) {
                    frameStart_ = -1;
                    return Scan::Complete;
                }
                return Scan::Damaged;
            }
            default:
                ResetState();
                break;
        }
    }
    return Scan::Consumed;
}

// The unscanned rest of the caller's chunk becomes kept bytes, because more bytes are to go behind
// it before it has been scanned.
void CEnsembleFramer::KeepHeld() {
    buffer_.Own();  // a frame taken in place lies in that chunk too
    if (held_.empty()) return;
    KeepHeldBytes();
}

void CEnsembleFramer::KeepHeldBytes() {
    kept_.assign(held_.begin(), held_.end());
    keptPos_ = 0;
    held_ = {};
}

void CEnsembleFramer::KeepRest() {
    try {
        KeepHeld();
    } catch (const std::bad_alloc&) {
        held_ = {};
        if (buffer_.InPlace()) buffer_.Allocate(0);  // nothing is read from the chunk once it is gone
    }
}

std::span<const uint8_t> CEnsembleFramer::Feed(std::span<const uint8_t> input) {
    if (pending_ != eNormal) {
        // nothing is scanned while a status waits; new bytes queue behind the ones not yet scanned
        if (!input.empty()) {
            KeepHeld();
            kept_.insert(kept_.end(), input.begin(), input.end());
        }
    } else {
        std::span<const uint8_t> work = input;
        bool workIsKept = false;
        if (!held_.empty() && input.empty()) {
            work = held_;  // the rest of the chunk still lies where the caller gave it
        } else {
            KeepHeld();
            workIsKept = KeptBytes() != 0;
            if (workIsKept) {
                if (!input.empty()) {
                    kept_.erase(kept_.begin(), kept_.begin() + static_cast<ptrdiff_t>(keptPos_));
                    keptPos_ = 0;
                    kept_.insert(kept_.end(), input.begin(), input.end());
                }
                work = KeptView();
            } else {
                kept_.clear();
                keptPos_ = 0;
            }
        }
        held_ = {};
        frameStart_ = -1;
        size_t pos = 0;
        Scan result;
        while ((result = ScanWork(work, pos, !workIsKept)) == Scan::Damaged || result == Scan::BadLength) {
            if (result == Scan::Damaged) {
                Resync(buffer_.Bytes(), work, pos, workIsKept);
            } else {
                const std::array<uint8_t, 4> header = lastHeader_;
                Resync(header, work, pos, workIsKept);
            }
            if (workIsKept) work = KeptView();
        }
        // bytes behind a completed ensemble wait for the next call, where they lie
        if (result == Scan::Complete && pos < work.size()) {
            if (workIsKept)
                keptPos_ += pos;
            else
                held_ = work.subspan(pos);
        } else if (workIsKept) {
            kept_.clear();
            keptPos_ = 0;
        }
    }

    std::span<const uint8_t> output;
    switch (pending_) {
        case eMissingEnsemble: {
            ++lastNumber_;
            if (lastNumber_ == currentNumber_) {
                pending_ = eNormal;
                break;
            }
            const uint32_t missing = lastNumber_;
            // a jump past the bound: this one record stands for the whole gap
            if (currentNumber_ - missing > kMaxReportedEnsembleGap) lastNumber_ = currentNumber_ - 1;
            return Status(eMissingEnsemble, missing);
        }
        case eEnsNumTooSmall:
            lastNumber_ = 0;
            pending_ = eNormal;
            break;
        case eChecksumError:
            ++lastNumber_;
            output = Status(eChecksumError, lastNumber_);
            pending_ = eNormal;
            break;
        default:
            break;
    }
    if (complete_ && pending_ == eNormal) {
        complete_ = false;
        return buffer_.Bytes();
    }
    // Nothing more from this chunk: the caller may let it go, and the last ensemble stays in the buffer.
    if (output.empty()) buffer_.Own();
    return output;
}

}  // namespace velmora
