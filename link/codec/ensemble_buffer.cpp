#include "link/codec/ensemble_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// The stamp's byte positions, counted from the first byte behind the offset table.
constexpr std::array<uint16_t, 50> kStampPositions = [] {
    std::array<uint16_t, 50> p{};
    for (uint16_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint16_t>(k * (k + 3) / 2);
    return p;
}();
constexpr uint16_t kStampSeed = 0x1D0F;
constexpr uint16_t kStampSpoil = 0xFFFF;

uint16_t FrameLength(std::span<const uint8_t> frame) { return ReadU16(frame, 2); }

}  // namespace

uint16_t PortableByteSum(std::span<const uint8_t> bytes) {
    // Thirty-two running sums, each wrapping at 65536 as the checksum does: the loop turns into
    // vector additions of 16-bit lanes, and the lanes add up to the same sum modulo 65536.
    std::array<uint16_t, 32> lanes{};
    const size_t whole = bytes.size() & ~size_t{31};
    for (size_t i = 0; i < whole; i += 32) {
        for (size_t k = 0; k < 32; ++k) lanes[k] = static_cast<uint16_t>(lanes[k] + bytes[i + k]);
    }
    uint16_t sum = 0;
    for (uint16_t lane : lanes) sum = static_cast<uint16_t>(sum + lane);
    for (size_t i = whole; i < bytes.size(); ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

uint16_t ByteSum(std::span<const uint8_t> bytes) {
#if defined(__SSE2__)
    // Each step adds up 16 bytes into two 64-bit sums at once (the sum of absolute differences
    // from zero); a file's summary checks every byte of the file this way.
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const __m128i zero = _mm_setzero_si128();
    __m128i even = zero, odd = zero;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        even = _mm_add_epi64(even, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), zero));
    }
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), _mm_add_epi64(even, odd));
    uint64_t sum = halves[0] + halves[1];
    for (; i < n; ++i) sum += p[i];
    return static_cast<uint16_t>(sum);
#else
    return PortableByteSum(bytes);
#endif
}

namespace {

uint16_t CopyWithByteSumSse2(uint8_t* to, const uint8_t* p, size_t n) {
    size_t i = 0;
    uint64_t sum = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i even = zero, odd = zero;
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
        even = _mm_add_epi64(even, _mm_sad_epu8(a, zero));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(b, zero));
    }
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), _mm_add_epi64(even, odd));
    sum = halves[0] + halves[1];
#endif
    for (; i < n; ++i) {
        to[i] = p[i];
        sum += p[i];
    }
    return static_cast<uint16_t>(sum);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HAVE_AVX2_COPY 1
// The same with 32-byte registers, for processors that have them (checked at run time).
__attribute__((target("avx2"))) uint16_t CopyWithByteSumAvx2(uint8_t* to, const uint8_t* p, size_t n) {
    size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    __m256i even = zero, odd = zero;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
        even = _mm256_add_epi64(even, _mm256_sad_epu8(a, zero));
        odd = _mm256_add_epi64(odd, _mm256_sad_epu8(b, zero));
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(even, odd));
    const uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return static_cast<uint16_t>(sum + CopyWithByteSumSse2(to + i, p + i, n - i));
}
#endif

}  // namespace

uint16_t CopyWithByteSum(uint8_t* to, std::span<const uint8_t> from) {
#if defined(VELMORA_HAVE_AVX2_COPY)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return CopyWithByteSumAvx2(to, from.data(), from.size());
#endif
    return CopyWithByteSumSse2(to, from.data(), from.size());
}

bool HasValidLayout(std::span<const uint8_t> frame) {
    if (frame.size() < kMinFrameLength + 2) return false;
    const uint32_t length = FrameLength(frame);
    if (length + 2 != frame.size() || length < kMinFrameLength) return false;
    const uint32_t count = frame[5];
    const uint32_t tableEnd = kFrameHeaderSize + 2 * count;
    const uint32_t stamp = length - 2;
    if (tableEnd > stamp) return false;
    // each data type holds at least its id and lies between the table and the stamp, in order:
    // every offset at least two past the one before, the first past the table, the last two
    // before the stamp (the table lies inside the frame, checked above)
    const uint8_t* table = frame.data() + kFrameHeaderSize;
    uint32_t lowest = tableEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = table[2 * i] | (static_cast<uint32_t>(table[2 * i + 1]) << 8);
        if (offset < lowest) return false;
        lowest = offset + 2;
    }
    return lowest <= stamp;
}

bool IsWellFormedFrame(std::span<const uint8_t> frame) {
    if (!HasValidLayout(frame)) return false;
    const uint16_t length = FrameLength(frame);
    return ByteSum(frame.first(length)) == ReadU16(frame, length);
}

uint16_t ComputeIntegrityStamp(std::span<const uint8_t> frame) {
    const uint32_t length = FrameLength(frame);
    if (frame.size() < 6 || length < 2 || length + 2 > frame.size()) return 0;
    const uint32_t start = kFrameHeaderSize + 2u * frame[5];
    const uint32_t stamp = length - 2;
    uint16_t h = kStampSeed;
    for (uint16_t p : kStampPositions) {
        if (start + p >= stamp) break;
        h = static_cast<uint16_t>((h << 5) + h + frame[start + p]);
        h = static_cast<uint16_t>(h ^ (h >> 7));
    }
    return h;
}

uint8_t* CEnsembleBuffer::Allocate(uint16_t n) {
    // the old ensemble goes: a check still to be made goes with it
    intactToCheck_ = false;
    intact_ = false;
    if (data_.size() < n) data_.resize(n);
    capacity_ = size_ = n;
    loaded_ = false;
    ++generation_;
    largest_ = std::max(largest_, n);
    return n ? data_.data() : nullptr;
}

bool CEnsembleBuffer::Load(uint16_t n) {
    if (data_.size() < n) data_.resize(n);
    size_ = capacity_ = n;
    ++generation_;
    // The ensemble's own stamp decides whether it is intact, before anything is re-sealed.
    CheckIntegrityStamp();
    if (ComputeChecksum() != GetStoredChecksum()) Seal();
    loaded_ = HasValidLayout(Bytes());
    return loaded_;
}

bool CEnsembleBuffer::LoadCopy(std::span<const uint8_t> frame) {
    if (frame.size() > 0xFFFF || !HasValidLayout(frame)) return false;
    const auto n = static_cast<uint16_t>(frame.size());
    const uint16_t sum = CopyWithByteSum(Allocate(n), frame.first(n - 2u));
    std::memcpy(data_.data() + n - 2, frame.data() + n - 2, 2);
    // as Load: the ensemble's own stamp first, then a wrong checksum repaired
    CheckIntegrityStamp();
    if (sum != GetStoredChecksum()) Seal();
    loaded_ = true;
    return true;
}

void CEnsembleBuffer::MarkLoaded() {
    ++generation_;
    CheckIntegrityStamp();
    loaded_ = true;
}

std::span<const uint8_t> DataTypeIn(std::span<const uint8_t> frame, uint16_t id) {
    if (!HasValidLayout(frame)) return {};
    const uint32_t length = FrameLength(frame);
    const uint32_t count = frame[5];
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t offset = ReadU16(frame, kFrameHeaderSize + 2 * i);
        if (ReadU16(frame, offset) != id) continue;
        const uint32_t end = i + 1 < count ? ReadU16(frame, kFrameHeaderSize + 2 * (i + 1)) : length - 2;
        return frame.subspan(offset, end - offset);
    }
    return {};
}

CEnsembleBuffer::Block CEnsembleBuffer::DataTypeAt(uint32_t index) const {
    const uint32_t count = DataTypeCount();
    if (index >= count) return {};
    const auto frame = Bytes();
    const uint32_t length = FrameLength(frame);
    const uint16_t offset = ReadU16(frame, kFrameHeaderSize + 2 * index);
    const uint32_t end = index + 1 < count ? ReadU16(frame, kFrameHeaderSize + 2 * (index + 1)) : length - 2;
    if (end <= offset || end > length - 2) return {};  // loaded frames never get here
    return {offset, static_cast<uint16_t>(end - offset)};
}

// A loaded ensemble's layout was checked when it was loaded: the lookup does not check it again.
CEnsembleBuffer::Block CEnsembleBuffer::FindDataType(uint16_t id) const {
    const auto frame = Bytes();
    for (uint32_t i = 0, count = DataTypeCount(); i < count; ++i) {
        if (ReadU16(frame, ReadU16(frame, kFrameHeaderSize + 2 * i)) == id) return DataTypeAt(i);
    }
    return {};
}

uint16_t CEnsembleBuffer::ComputeChecksum() const {
    return size_ >= 2 ? ByteSum(Bytes().first(size_ - 2u)) : 0;
}

uint16_t CEnsembleBuffer::GetStoredChecksum() const { return size_ >= 2 ? ReadU16(Bytes(), size_ - 2u) : 0; }

uint16_t CEnsembleBuffer::ComputeIntegrityStamp() const { return velmora::ComputeIntegrityStamp(Bytes()); }

uint16_t CEnsembleBuffer::GetStoredIntegrityStamp() const { return size_ >= 4 ? ReadU16(Bytes(), size_ - 4u) : 0; }

void CEnsembleBuffer::CheckIntegrityStamp() { intactToCheck_ = true; }

void CEnsembleBuffer::SettleIntact() const {
    if (!intactToCheck_) return;
    intactToCheck_ = false;
    intact_ = size_ >= kMinFrameLength + 2 && GetStoredIntegrityStamp() == ComputeIntegrityStamp();
}

void CEnsembleBuffer::WriteIntegrityStamp(uint16_t stamp) {
    if (size_ < 4) return;
    SettleIntact();
    uint16_t value = stamp;
    if (!intact_) {
        // keep a stored value that already fails, so the instrument's own bytes stay as they came
        const uint16_t stored = GetStoredIntegrityStamp();
        value = stored != stamp ? stored : static_cast<uint16_t>(stamp ^ kStampSpoil);
    }
    WriteU16(MutableBytes(), size_ - 4u, value);
}

void CEnsembleBuffer::Seal() {
    if (size_ < 4) return;
    WriteIntegrityStamp(ComputeIntegrityStamp());
    WriteU16(MutableBytes(), size_ - 2u, ComputeChecksum());
}

bool CEnsembleBuffer::InsertDataType(std::span<const uint8_t> block) {
    if (!loaded_ || block.size() < 2) return false;
    SettleIntact();  // of the ensemble as it was
    const auto old = Bytes();
    const uint32_t oldLength = FrameLength(old);
    const uint32_t count = old[5];
    const uint32_t newSize = static_cast<uint32_t>(size_) + block.size() + 2;
    if (count >= 255 || newSize > 0xFFFF || oldLength + 2 != size_) return false;
    const uint32_t tableEnd = kFrameHeaderSize + 2 * count;

    std::vector<uint8_t> fresh(newSize);
    std::memcpy(fresh.data(), old.data(), tableEnd);
    std::memcpy(fresh.data() + tableEnd + 2, old.data() + tableEnd, oldLength - 2 - tableEnd);
    std::memcpy(fresh.data() + oldLength, block.data(), block.size());
    // the old stamp travels along; Seal decides what stays there
    std::memcpy(fresh.data() + newSize - 4, old.data() + oldLength - 2, 2);
    std::span<uint8_t> f(fresh);
    const uint32_t newLength = newSize - 2;
    WriteU16(f, 2, static_cast<uint16_t>(newLength));
    for (uint32_t i = 0; i < count; ++i)
        WriteU16(f, kFrameHeaderSize + 2 * i, static_cast<uint16_t>(ReadU16(f, kFrameHeaderSize + 2 * i) + 2));
    WriteU16(f, tableEnd, static_cast<uint16_t>(oldLength));
    fresh[5] = static_cast<uint8_t>(count + 1);

    data_ = std::move(fresh);
    size_ = capacity_ = static_cast<uint16_t>(newSize);
    largest_ = std::max(largest_, size_);
    ++generation_;
    Seal();
    return true;
}

}  // namespace velmora
