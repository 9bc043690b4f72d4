// One ensemble as it travels: the frame bytes with their header, offset table, integrity stamp and
// checksum, and access to the data types inside.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "link/codec/codec_types.h"

namespace velmora {

// Little-endian field access that never reads outside the span (0 beyond its end).
inline uint8_t ReadU8(std::span<const uint8_t> b, size_t off) { return off < b.size() ? b[off] : 0; }
inline uint16_t ReadU16(std::span<const uint8_t> b, size_t off) {
    return off + 2 <= b.size() ? static_cast<uint16_t>(b[off] | (b[off + 1] << 8)) : 0;
}
inline int16_t ReadI16(std::span<const uint8_t> b, size_t off) { return static_cast<int16_t>(ReadU16(b, off)); }
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t off) {
    return off + 4 <= b.size() ? static_cast<uint32_t>(ReadU16(b, off)) | (static_cast<uint32_t>(ReadU16(b, off + 2)) << 16)
                               : 0;
}
inline int32_t ReadI32(std::span<const uint8_t> b, size_t off) { return static_cast<int32_t>(ReadU32(b, off)); }
inline void WriteU16(std::span<uint8_t> b, size_t off, uint16_t v) {
    if (off + 2 <= b.size()) {
        b[off] = static_cast<uint8_t>(v);
        b[off + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// Sum of the bytes modulo 65536.
uint16_t ByteSum(std::span<const uint8_t> bytes);
// The same sum without the processor's own vector instructions: what ByteSum is on processors
// without SSE2.
uint16_t PortableByteSum(std::span<const uint8_t> bytes);
// Copies the bytes to `to` (which must not overlap them) and returns their ByteSum, in one pass.
uint16_t CopyWithByteSum(uint8_t* to, std::span<const uint8_t> from);

// Whether a whole frame (L + 2 bytes) holds together: its length field matches, the checksum is
// right, and the offset table fits and points at increasing data types that lie before the stamp.
bool IsWellFormedFrame(std::span<const uint8_t> frame);
// The layout part of the test above, without the checksum.
bool HasValidLayout(std::span<const uint8_t> frame);
// The same, finding in that walk over the offset table the first data type with this id as
// DataTypeIn does: *found is its bytes (empty when the frame holds none or its layout does not hold
// together).
bool HasValidLayout(std::span<const uint8_t> frame, uint16_t id, std::span<const uint8_t>* found);

// The data-integrity stamp over a whole frame (L + 2 bytes, layout already valid).
uint16_t ComputeIntegrityStamp(std::span<const uint8_t> frame);

// The first data type with this id, in offset-table order, of a whole frame whose layout holds
// together: its bytes from its id to the next data type (the last one to the stamp). Empty when the
// frame holds none or its layout does not hold together.
std::span<const uint8_t> DataTypeIn(std::span<const uint8_t> frame, uint16_t id);

class CEnsembleBuffer {
public:
    // A block located by its data type: offset from byte 0 and size (including its 2-byte id).
    struct Block {
        uint16_t offset = 0;
        uint16_t size = 0;
        explicit operator bool() const { return size != 0; }
    };

    // Drops the old contents and makes room for n bytes; the size and capacity become n and the
    // loaded flag is cleared. Returns the buffer (null when n is 0).
    uint8_t* Allocate(uint16_t n) {
        // the old ensemble goes: a check still to be made goes with it
        view_ = nullptr;
        intactToCheck_ = false;
        intact_ = false;
        if (data_.size() < n) data_.resize(n);
        capacity_ = size_ = n;
        loaded_ = false;
        ++generation_;
        largest_ = std::max(largest_, n);
        return n ? data_.data() : nullptr;
    }
    // Takes the first n bytes as an ensemble: checks its stamp, repairs a wrong checksum (re-sealing
    // keeps a wrong stamp wrong), and marks it loaded when its layout holds together (returned).
    bool Load(uint16_t n);
    // Copies a whole frame into the buffer and takes it as Load does, summing its bytes while they
    // are copied. A frame whose layout does not hold together (HasValidLayout) is refused and the
    // buffer left as it was.
    bool LoadCopy(std::span<const uint8_t> frame);
    // Marks a frame that the framer completed and checked as loaded.
    void MarkLoaded() {
        ++generation_;
        CheckIntegrityStamp();
        loaded_ = true;
    }
    // Takes a frame that the framer checked where it lies (in its caller's chunk) as loaded, without
    // copying it: the buffer reads it there until Own() copies it in, which any change of the
    // bytes does first. The bytes must stay where they are until then (the framer calls Own() before
    // its caller may let them go).
    void LoadInPlace(std::span<const uint8_t> frame);
    // Copies a frame taken in place into the buffer's own storage (nothing when there is none).
    void Own() {
        if (view_) OwnView();
    }
    // Whether the bytes are read where the framer found them (for tests).
    bool InPlace() const { return view_ != nullptr; }

    // First data type, in offset-table order, with this id; {0, 0} when absent or when the buffer does
    // not hold a loaded ensemble.
    Block FindDataType(uint16_t id) const;
    std::span<const uint8_t> DataType(uint16_t id) const { return View(FindDataType(id)); }
    // The data types in offset-table order (none when no ensemble is loaded); the id of each is the
    // first u16 of its view.
    uint32_t DataTypeCount() const { return loaded_ ? Base()[5] : 0; }
    Block DataTypeAt(uint32_t index) const;
    std::span<const uint8_t> View(Block block) const { return {Base() + block.offset, block.size}; }
    uint16_t GetDataTypeSize(uint16_t id) const { return FindDataType(id).size; }

    uint16_t ComputeChecksum() const;
    uint16_t GetStoredChecksum() const { return size_ >= 2 ? ReadU16(Bytes(), size_ - 2u) : 0; }
    uint16_t ComputeIntegrityStamp() const;
    uint16_t GetStoredIntegrityStamp() const;
    // Sets the intact flag to whether the stored stamp matches the bytes as they are now. The stamp
    // is computed only when the flag is wanted (IsIntact, re-sealing) or before the bytes change,
    // so that an ensemble nobody re-seals costs nothing here.
    void CheckIntegrityStamp() { intactToCheck_ = true; }
    // Stores the stamp when the ensemble is intact, and otherwise a value that does not match it.
    void WriteIntegrityStamp(uint16_t stamp);
    // Writes the stamp, then the checksum over the result.
    void Seal();

    // Appends a block (its first two bytes already hold its id) as a new data type; only on a loaded
    // ensemble, and only when the result stays within 16-bit sizes. Returns whether it was added.
    bool InsertDataType(std::span<const uint8_t> block);

    uint8_t* Data() {
        Own();
        SettleIntact();
        return data_.data();
    }
    std::span<const uint8_t> Bytes() const { return {Base(), size_}; }
    std::span<uint8_t> MutableBytes() {
        Own();
        SettleIntact();
        return {data_.data(), size_};
    }
    uint16_t Size() const { return size_; }
    bool IsLoaded() const { return loaded_; }
    bool IsIntact() const {
        SettleIntact();
        return intact_;
    }
    // Changes whenever the bytes are replaced or re-loaded: views taken before are stale.
    uint32_t Generation() const { return generation_; }

private:
    // Takes the check that CheckIntegrityStamp asked for, if it is still to be made.
    void SettleIntact() const {
        if (intactToCheck_) TakeIntactCheck();
    }
    void TakeIntactCheck() const;
    void OwnView();
    const uint8_t* Base() const { return view_ ? view_ : data_.data(); }

    std::vector<uint8_t> data_;  // storage; grows to the largest size and is reused
    const uint8_t* view_ = nullptr;  // a frame taken in place: its bytes (size_ of them) lie there
    uint16_t capacity_ = 0;
    uint16_t size_ = 0;
    uint16_t largest_ = 0;
    bool loaded_ = false;
    mutable bool intact_ = false;
    mutable bool intactToCheck_ = false;
    uint32_t generation_ = 0;
};

}  // namespace velmora
