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

namespace {
uint16_t ByteSumSse2(std::span<const uint8_t> bytes) {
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HAVE_AVX2_SUM 1
// The same with 32-byte registers, 128 bytes a step, for processors that have them (checked at run
// time): a frame checked where it lies is read once, by this sum.
__attribute__((target("avx2"))) uint16_t ByteSumAvx2(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero, c = zero, d = zero;
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), zero));
        b = _mm256_add_epi64(b,
                             _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), zero));
        c = _mm256_add_epi64(c,
                             _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64)), zero));
        d = _mm256_add_epi64(d,
                             _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96)), zero));
    }
    for (; i + 32 <= n; i += 32)
        a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), zero));
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes),
                        _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) sum += p[i];
    return static_cast<uint16_t>(sum);
}
#endif
}  // namespace

namespace {
using Sum = uint16_t (*)(std::span<const uint8_t>);
// The widest form the processor runs, chosen once.
const Sum kByteSum = [] {
#if defined(VELMORA_HAVE_AVX2_SUM)
    if (__builtin_cpu_supports("avx2")) return Sum{ByteSumAvx2};
#endif
    return Sum{ByteSumSse2};
}();
}  // namespace

uint16_t ByteSum(std::span<const uint8_t> bytes) { return kByteSum(bytes); }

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
    for (; i + 128 <= n; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 96), d);
        even = _mm256_add_epi64(even, _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(c, zero)));
        odd = _mm256_add_epi64(odd, _mm256_add_epi64(_mm256_sad_epu8(b, zero), _mm256_sad_epu8(d, zero)));
    }
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
        even = _mm256_add_epi64(even, _mm256_sad_epu8(a, zero));
        odd = _mm256_add_epi64(odd, _mm256_sad_epu8(b, zero));
    }
    if (i + 32 <= n) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
        even = _mm256_add_epi64(even, _mm256_sad_epu8(a, zero));
        i += 32;
    }
    if (i < n && n >= 32) {
        // the last 32 bytes once more: stored again as they are, and summed only from where the
        // steps above stopped (the bytes before that masked out)
        static constexpr std::array<uint8_t, 64> kTail = [] {
            std::array<uint8_t, 64> m{};
            for (size_t k = 32; k < 64; ++k) m[k] = 0xFF;
            return m;
        }();
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + n - 32), last);
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTail.data() + (n - i)));
        odd = _mm256_add_epi64(odd, _mm256_sad_epu8(_mm256_and_si256(last, mask), zero));
        i = n;
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(even, odd));
    const uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return static_cast<uint16_t>(sum + CopyWithByteSumSse2(to + i, p + i, n - i));
}
#endif

}  // namespace

namespace {
using CopySum = uint16_t (*)(uint8_t*, const uint8_t*, size_t);
// The widest form the processor runs, chosen once.
const CopySum kCopyWithByteSum = [] {
#if defined(VELMORA_HAVE_AVX2_COPY)
    if (__builtin_cpu_supports("avx2")) return CopySum{CopyWithByteSumAvx2};
#endif
    return CopySum{CopyWithByteSumSse2};
}();
}  // namespace

uint16_t CopyWithByteSum(uint8_t* to, std::span<const uint8_t> from) {
    return kCopyWithByteSum(to, from.data(), from.size());
}

bool HasValidLayout(std::span<const uint8_t> frame, uint16_t id, std::span<const uint8_t>* found) {
    if (found) *found = {};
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
    const auto offsetAt = [table](uint32_t i) { return table[2 * i] | (static_cast<uint32_t>(table[2 * i + 1]) << 8); };
    uint32_t lowest = tableEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = offsetAt(i);
        if (offset < lowest) return false;
        lowest = offset + 2;
    }
    if (lowest > stamp) return false;
    for (uint32_t i = 0; found && i < count; ++i) {
        const uint32_t offset = offsetAt(i);
        if ((frame[offset] | (frame[offset + 1] << 8)) != id) continue;
        const uint32_t end = i + 1 < count ? offsetAt(i + 1) : stamp;
        *found = frame.subspan(offset, end - offset);
        break;
    }
    return true;
}

bool HasValidLayout(std::span<const uint8_t> frame) { return HasValidLayout(frame, 0, nullptr); }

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

bool CEnsembleBuffer::Load(uint16_t n) {
    Own();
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

void CEnsembleBuffer::LoadInPlace(std::span<const uint8_t> frame) {
    // as Allocate, a copy and MarkLoaded would leave it, the bytes read where they lie
    intactToCheck_ = false;
    intact_ = false;
    view_ = frame.data();
    capacity_ = size_ = static_cast<uint16_t>(frame.size());
    largest_ = std::max(largest_, size_);
    generation_ += 2;
    CheckIntegrityStamp();
    loaded_ = true;
}

void CEnsembleBuffer::OwnView() {
    if (data_.size() < size_) data_.resize(size_);
    std::memcpy(data_.data(), view_, size_);
    view_ = nullptr;
}

std::span<const uint8_t> DataTypeIn(std::span<const uint8_t> frame, uint16_t id) {
    std::span<const uint8_t> found;
    HasValidLayout(frame, id, &found);
    return found;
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

uint16_t CEnsembleBuffer::ComputeIntegrityStamp() const { return velmora::ComputeIntegrityStamp(Bytes()); }

uint16_t CEnsembleBuffer::GetStoredIntegrityStamp() const { return size_ >= 4 ? ReadU16(Bytes(), size_ - 4u) : 0; }

void CEnsembleBuffer::TakeIntactCheck() const {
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
    view_ = nullptr;
    size_ = capacity_ = static_cast<uint16_t>(newSize);
    largest_ = std::max(largest_, size_);
    ++generation_;
    Seal();
    return true;
}

}  // namespace velmora
