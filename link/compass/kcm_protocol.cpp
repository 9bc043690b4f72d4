/*
 * Builds, checks and decodes the binary frames exchanged with a compass module: two sync bytes, a
 * 16-bit length, a type, a payload and a CRC. On the way out a builder turns the caller's record
 * into a payload and KcmWriteFrame wraps it; on the way in KcmParseFrame accepts or refuses the
 * bytes, and KcmDecodeReply hands an accepted frame to the decoder for its type. Two tables, one
 * for data elements and one for calibration groups, give the record offsets and widths for both
 * directions, so a change to a record must be matched there. Nothing is kept between calls. The
 * single decoders do not check the CRC themselves and expect a frame that has passed
 * KcmParseFrame.
 */
#include "link/compass/kcm_protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace velmora::compass {

namespace {

// --- Little-endian values between the wire and the records ----------------------------------
uint32_t ReadLe(const uint8_t* bytes, uint32_t width) {
    // The bytes 34 12 with width 2 give 0x1234. Each byte is widened before the shift, since a
    // shift by 24 on a plain int could run into the sign bit. Width is at most 4.
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

// Bytes above `width` are dropped without a check: 0x12345 in two bytes goes out as 45 23.
void WriteLe(uint8_t* bytes, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// A record member of 1, 2 or 4 bytes in the host's own order.
void StoreNative(uint8_t* place, uint32_t value, uint32_t width) {
    // The value is narrowed before the copy, so the right bytes are stored on a host of either
    // byte order; memcpy also spares the place from having to be aligned. A width other than 1 or
    // 2 is stored as four bytes.
    if (width == 1) {
        const auto v = uint8_t(value);
        std::memcpy(place, &v, 1);
    } else if (width == 2) {
        const auto v = uint16_t(value);
        std::memcpy(place, &v, 2);
    } else {
        std::memcpy(place, &value, 4);
    }
}

// The reverse of StoreNative. Narrow values are widened with zeros, and a float passes through as
// its 32-bit pattern without conversion.
uint32_t LoadNative(const uint8_t* place, uint32_t width) {
    if (width == 1) return *place;
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, place, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, place, 4);
    return v;
}

// --- Data elements --------------------------------------------------------------------------
// Place of one element: `count` values of `wireWidth` bytes on the wire, each kept in
// `storedWidth` bytes from record offset `offset`. An offset of 0 marks an id the module does
// not carry.
struct ElementPlace {
    uint16_t offset;
    uint8_t count;
    uint8_t wireWidth;
    uint8_t storedWidth;
};

// Ids up to 61 fit the two 32-bit selection masks: 1 to 32 in the first, 33 to 61 in the second.
constexpr uint32_t kMaxElementId = 61;

// Ids that are not assigned keep the zeroed entry and so count as not carried. They still have
// their four bytes in the record: 33 ends at 156 and 37 starts at 168, which leaves 12 bytes for
// 34, 35 and 36.
constexpr std::array<ElementPlace, kMaxElementId + 1> MakeElementTable() {
    std::array<ElementPlace, kMaxElementId + 1> table{};
    // Id 1 lands at offset 12 and id 28 at 12 + 4 * 27 = 120.
    for (uint32_t id = 1; id <= 28; ++id) table[id] = {uint16_t(12 + 4 * (id - 1)), 1, 4, 4};
    table[30] = {128, 4, 4, 4};
    table[31] = {144, 1, 4, 4};
    table[32] = {148, 1, 4, 4};
    table[33] = {152, 1, 4, 4};
    table[37] = {168, 1, 4, 4};
    table[38] = {172, 1, 4, 4};
    table[39] = {176, 1, 4, 4};
    table[40] = {180, 1, 4, 4};
    // The one element whose widths differ: a single byte on the wire, kept in four bytes in the
    // record. Code that walks the table must therefore step wire and record separately.
    table[41] = {184, 1, 1, 4};
    table[42] = {188, 1, 4, 4};
    table[43] = {192, 1, 4, 4};
    table[44] = {196, 4, 4, 4};
    table[48] = {224, 1, 4, 4};
    table[49] = {228, 1, 4, 4};
    table[50] = {232, 1, 4, 4};
    table[51] = {236, 3, 4, 4};
    table[54] = {256, 3, 4, 4};
    table[57] = {276, 3, 4, 4};
    table[60] = {296, 4, 4, 4};
    table[61] = {312, 10, 2, 2};
    return table;
}
constexpr auto kElements = MakeElementTable();
// The last element ends at 312 + 20 = 332; a record that changes its size without the table stops
// the build here.
static_assert(kElements[61].offset + 10 * 2 == sizeof(S_KCM_DATA_ELEMENTS));

// Gives null for 0, for ids past the table and for the gaps in it. Offset 0 can serve as the mark
// because the first element starts at 12.
const ElementPlace* FindElement(uint32_t id) {
    if (id == 0 || id > kMaxElementId || kElements[id].offset == 0) return nullptr;
    return &kElements[id];
}

// Mask word and bit of an element id.
uint32_t& MaskWordOf(S_KCM_ELEMENT_SELECTION& masks, uint32_t id) {
    return id <= 32 ? masks.m_ulMask1 : masks.m_ulMask2;
}
// Id 33 is bit 0 of the second mask and id 61 bit 28. Id 0 would give an invalid shift, so callers
// start at 1 or ask FindElement first.
uint32_t MaskBitOf(uint32_t id) { return id <= 32 ? 1u << (id - 1) : 1u << (id - 33); }

// --- Calibration groups ---------------------------------------------------------------------
// A group is a run of values laid out from its record offset in record order, with no padding
// between them; on the wire each value is little-endian.
struct ValueRun {
    uint8_t count;
    uint8_t width;
};

struct CalGroup {
    uint16_t offset;
    std::array<ValueRun, 5> runs;  // a run of count 0 ends the list

    // The same number of bytes is covered in the record, as a group has no padding inside: group 2
    // has 36 + 12 + 2 + 1 + 5 = 56 bytes and runs from 24 to 80, where group 3 begins.
    uint32_t WireBytes() const {
        uint32_t bytes = 0;
        for (const auto& run : runs) bytes += uint32_t(run.count) * run.width;
        return bytes;
    }
};

// Entry 0 is empty so that a group's id is its index. Padding can lie between groups: group 3 ends
// at 130 and group 4 starts at 132.
constexpr uint32_t kGroupCount = 14;
constexpr std::array<CalGroup, kGroupCount + 1> kGroups{{
    {},
    {8, {{{4, 4}}}},
    {24, {{{9, 4}, {3, 4}, {1, 2}, {1, 1}, {5, 1}}}},
    {80, {{{9, 4}, {3, 4}, {1, 2}}}},
    {132, {{{16, 4}, {4, 4}}}},
    {212, {{{9, 4}, {3, 4}, {1, 2}, {5, 1}}}},
    {268, {{{6, 4}, {2, 4}}}},
    {300, {{{9, 4}, {2, 4}}}},
    {344, {{{2, 4}}}},
    {352, {{{1, 2}}}},
    {354, {{{1, 2}}}},
    {356, {{{1, 1}}}},
    {357, {{{1, 1}}}},
    {358, {{{8, 1}, {6, 1}, {3, 2}}}},
    {378, {{{3, 2}, {1, 1}}}},
}};

// Copies the group's values from the wire into the record.
void ReadGroup(const CalGroup& group, const uint8_t* wire, uint8_t* record) {
    // The caller must have made sure that WireBytes() bytes are present, as nothing is checked
    // here.
    uint8_t* place = record + group.offset;
    for (const auto& run : group.runs) {
        for (uint32_t i = 0; i < run.count; ++i) {
            StoreNative(place, ReadLe(wire, run.width), run.width);
            place += run.width;
            wire += run.width;
        }
    }
}

// Appends the group's values from the record to the payload (room already checked).
void WriteGroup(const CalGroup& group, const uint8_t* record, uint8_t* wire) {
    // Mirrors ReadGroup run for run; the two have to stay in step for a record to survive the
    // round trip.
    const uint8_t* place = record + group.offset;
    for (const auto& run : group.runs) {
        for (uint32_t i = 0; i < run.count; ++i) {
            WriteLe(wire, LoadNative(place, run.width), run.width);
            place += run.width;
            wire += run.width;
        }
    }
}

// Appends the count of the groups that `mask` selects and each group (its id, then its values)
// to the payload. False, appending nothing, when the mask selects none of the fourteen groups.
bool AppendCalGroups(const S_KCM_CAL_DATA& record, uint32_t mask, std::span<uint8_t> payload, uint32_t& used) {
    // Only the fourteen groups exist; the count names the groups that follow.
    mask &= (1u << kGroupCount) - 1;
    // Tested before the count byte is written, so `used` is unchanged and the caller decides what
    // an empty selection means.
    if (mask == 0) return false;
    // No room is checked in this function. All fourteen groups need 374 bytes of values, 14 ids
    // and this count, 389 bytes in all, which the payload has to hold.
    payload[used++] = uint8_t(std::popcount(mask));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // Groups go out in ascending id order; a mask of 0x5 gives the count 2, then group 1 and group
    // 3.
    for (uint32_t group = 1; group <= kGroupCount; ++group) {
        if ((mask & (1u << (group - 1))) == 0) continue;
        payload[used++] = uint8_t(group);
        WriteGroup(kGroups[group], bytes, &payload[used]);
        used += kGroups[group].WireBytes();
    }
    return true;
}

// The payload of an accepted frame: after the type, before the CRC.
std::span<const uint8_t> PayloadOf(std::span<const uint8_t> frame) {
    // Keeps the subtraction below from wrapping on a short frame. The span must end with the
    // frame's CRC, since bytes after it would shift the end of the payload.
    if (frame.size() < KCM_FRAME_OVERHEAD) return {};
    return frame.subspan(KCM_PAYLOAD_OFFSET, frame.size() - KCM_FRAME_OVERHEAD);
}

}  // namespace

// Mirrors the lowest `bits` bits and drops those above: 6 (110) over 3 bits gives 3 (011).
uint32_t CKcmProtocol::ReverseBits(uint32_t value, uint32_t bits) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < bits && i < 32; ++i) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

// Works from the highest bit down. For reflected parameters it mirrors each input byte and, at the
// end, the register, which gives the same result as a loop that shifts to the right. Empty data
// returns the initial value, mirrored if so set.
uint16_t CKcmProtocol::KcmCrc16(std::span<const uint8_t> data, const S_CRC16_PARAMS& params) {
    uint32_t crc = params.m_usInitial;
    for (uint8_t byte : data) {
        const uint32_t in = params.m_cReflect ? ReverseBits(byte, 8) : byte;
        crc ^= in << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit is read before the shift pushes it out. With initial value 0, polynomial
            // 0x1021 and the byte 0x01 unreflected, the register goes from 0x0100 to 0x8000 in
            // seven steps, and the eighth leaves 0x1021.
            const bool carry = (crc & 0x8000u) != 0;
            crc = (crc << 1) & 0xFFFFu;
            if (carry) crc ^= params.m_usPolynomial;
        }
    }
    if (params.m_cReflect) crc = ReverseBits(crc, 16);
    return uint16_t(crc);
}

// Returns the whole frame's length, or 0 with nothing written when an argument is refused or the
// frame does not fit. Type 0 is refused because KcmParseFrame returns 0 when it finds no frame.
uint32_t CKcmProtocol::KcmWriteFrame(uint8_t type, const uint8_t* payload, uint32_t payloadLength,
                                     std::span<uint8_t> frame) {
    if (frame.data() == nullptr || type == 0 || (payloadLength != 0 && payload == nullptr) ||
        payloadLength > KCM_MAX_PAYLOAD)
        return 0;
    const uint32_t length = payloadLength + KCM_FRAME_OVERHEAD;
    if (frame.size() < length) return 0;
    frame[0] = KCM_SYNC1;
    frame[1] = KCM_SYNC2;
    // The length counts the whole frame, sync bytes and CRC included.
    WriteLe(&frame[2], length, 2);
    frame[4] = type;
    if (payloadLength != 0) std::memcpy(&frame[KCM_PAYLOAD_OFFSET], payload, payloadLength);
    // Computed last, as it covers everything before it from the first sync byte on.
    const uint16_t crc = KcmCrc16(frame.first(length - 2), KCM_CRC_PARAMS);
    WriteLe(&frame[length - 2], crc, 2);
    return length;
}

// Judges only a frame that starts at the first byte and does not search for one further on.
// `status` is the result to test: a returned 0 alone does not tell a refusal from a frame whose
// type byte is 0.
uint8_t CKcmProtocol::KcmParseFrame(std::span<const uint8_t> bytes, uint32_t& frameLength, int32_t& status,
                                    uint32_t& trailing) {
    frameLength = 0;
    trailing = 0;
    if (bytes.data() == nullptr || bytes.empty()) {
        status = KCM_STATUS_NO_DATA;
        return 0;
    }
    // The second sync byte is tested only once it is there, so a lone first one counts as a short
    // frame and the caller can wait for the rest.
    if (bytes[0] != KCM_SYNC1 || (bytes.size() > 1 && bytes[1] != KCM_SYNC2)) {
        status = KCM_STATUS_NO_SYNC;
        return 0;
    }
    // A start of a frame without its length field is shorter than any length it could state.
    if (bytes.size() < 4) {
        status = KCM_STATUS_SHORT;
        return 0;
    }
    const uint32_t length = ReadLe(&bytes[2], 2);
    // Tested before the number of bytes at hand, so an impossible length is refused at once
    // instead of passing for a frame still on its way. The lower bound also keeps length - 2 below
    // from wrapping.
    if (length > KCM_MAX_FRAME || length < KCM_MIN_FRAME) {
        status = KCM_STATUS_BAD_LENGTH;
        return 0;
    }
    if (bytes.size() < length) {
        status = KCM_STATUS_SHORT;
        return 0;
    }
    // Set before the CRC test, so it is reported for a frame with a bad CRC too, while frameLength
    // then stays 0.
    if (bytes.size() > length) trailing = uint32_t(bytes.size() - length);
    const uint16_t crc = KcmCrc16(bytes.first(length - 2), KCM_CRC_PARAMS);
    if (crc != ReadLe(&bytes[length - 2], 2)) {
        status = KCM_STATUS_BAD_CRC;
        return 0;
    }
    status = KCM_STATUS_OK;
    frameLength = length;
    return bytes[4];
}

// Appends an optional id byte and the value; id 0 means no id byte. It either writes the whole
// item or leaves buffer and index alone.
bool CKcmProtocol::KcmAppendValue(uint8_t id, uint32_t value, uint8_t valueType, std::span<uint8_t> buffer,
                                  uint32_t& index) {
    uint32_t width = 0;
    switch (valueType) {
        case KCM_VALUE_BYTE:
        case KCM_VALUE_BYTE2: width = 1; break;
        case KCM_VALUE_U16: width = 2; break;
        case KCM_VALUE_U32:
        case KCM_VALUE_FLOAT: width = 4; break;
        default: return false;
    }
    // An id with a 32-bit value needs 5 bytes, without the id 4.
    const uint32_t needed = width + (id != 0 ? 1 : 0);
    // The first test keeps the subtraction in the second from wrapping.
    if (index > buffer.size() || buffer.size() - index < needed) return false;
    if (id != 0) buffer[index++] = id;
    WriteLe(&buffer[index], value, width);
    index += width;
    return true;
}

// `data` holds the bytes of a host record, the selection masks or the calibration record, and is
// ignored for the types without payload. Returns 1 with the frame's length, or 0; pauseMs is set
// in both cases.
int32_t CKcmProtocol::KcmBuildRequest(uint8_t type, std::span<const uint8_t> data, std::span<uint8_t> frame,
                                      uint32_t& frameLength, uint32_t& pauseMs) {
    frameLength = 0;
    pauseMs = type == KCM_FRM_SET_CAL_DATA ? KCM_PAUSE_SET_CAL_DATA_MS : KCM_PAUSE_DEFAULT_MS;
    std::array<uint8_t, KCM_MAX_PAYLOAD> payload{};
    uint32_t used = 0;

    switch (type) {
        case KCM_FRM_GET_PN_FW_SN:
        case KCM_FRM_GET_DATA:
        case KCM_FRM_STORE:
        case KCM_FRM_GET_CAL_DATA: break;

        case KCM_FRM_SET_DATA_ELEMENTS: {
            if (data.size() < sizeof(S_KCM_ELEMENT_SELECTION)) return 0;
            S_KCM_ELEMENT_SELECTION masks;
            // Copied out because the caller's bytes need not be aligned for the record.
            std::memcpy(&masks, data.data(), sizeof masks);
            used = 1;  // the count byte, filled in below
            // Mask bits without an element are passed over. Ids 5 and 24 give the payload 02 05
            // 18.
            for (uint32_t id = 1; id <= kMaxElementId; ++id) {
                if (FindElement(id) != nullptr && (MaskWordOf(masks, id) & MaskBitOf(id)) != 0)
                    KcmAppendValue(0, id, KCM_VALUE_BYTE, payload, used);
            }
            // Each id takes one byte, so the bytes after the count are also the number of ids.
            payload[0] = uint8_t(used - 1);
            break;
        }

        case KCM_FRM_SET_CAL_DATA: {
            if (data.size() < sizeof(S_KCM_CAL_DATA)) return 0;
            S_KCM_CAL_DATA record;
            std::memcpy(&record, data.data(), sizeof record);
            // A request that selects no group is refused, unlike the reply in KcmBuildReply, which
            // may carry a count of 0.
            if (!AppendCalGroups(record, record.m_ulGroupMask, payload, used)) return 0;
            break;
        }

        default: return 0;
    }

    frameLength = KcmWriteFrame(type, payload.data(), used, frame);
    return frameLength != 0 ? 1 : 0;
}

// Walks three items, each an id and its value, in whatever order they come. An item that is cut
// short ends the walk, and fields that did not arrive keep what the caller's record held. A
// complete payload has 1 + 21 + 9 + 21 = 52 bytes.
uint8_t CKcmProtocol::KcmDecodePnFwSn(std::span<const uint8_t> frame, S_KCM_PN_FW_SN& record) {
    const auto payload = PayloadOf(frame);
    if (payload.empty() || payload[0] != 3) return 0;
    size_t at = 1;
    for (uint32_t item = 0; item < 3 && at < payload.size(); ++item) {
        const uint8_t id = payload[at++];
        const size_t left = payload.size() - at;
        if (id == 1 || id == 3) {
            if (left < 20) break;
            char* text = id == 1 ? record.m_szPartNumber : record.m_szSerialNumber;
            std::memcpy(text, &payload[at], 20);
            text[19] = '\0';  // a text from the line is always terminated within its field
            at += 20;
        } else if (id == 2) {
            if (left < 8) break;
            record.m_ulFirmware1 = ReadLe(&payload[at], 4);
            record.m_ulFirmware2 = ReadLe(&payload[at + 4], 4);
            at += 8;
        }
        // any other id: only its id byte is taken
    }
    record.m_ucValid = 1;
    return record.m_ucValid;
}

uint8_t CKcmProtocol::KcmDecodeDataElements(std::span<const uint8_t> frame, S_KCM_DATA_ELEMENTS& record) {
    record.m_ucValid = 0;
    const auto payload = PayloadOf(frame);
    if (payload.empty()) return 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // Starts from the masks already in the record, so decoding several replies into one record
    // collects their elements. For a single reply the caller passes a cleared record.
    S_KCM_ELEMENT_SELECTION masks{record.m_ulMask1, record.m_ulMask2};
    const uint32_t count = payload[0];
    size_t at = 1;
    for (uint32_t item = 0; item < count && at < payload.size(); ++item) {
        const uint8_t id = payload[at++];
        const ElementPlace* place = FindElement(id);
        if (place == nullptr) continue;  // an unknown id: only its id byte is taken
        const size_t wireBytes = size_t(place->count) * place->wireWidth;
        // Checked for the whole element, so one that is cut short stores none of its values and
        // sets no mask bit.
        if (payload.size() - at < wireBytes) break;
        for (uint32_t i = 0; i < place->count; ++i) {
            // Wire and record advance by their own widths, which lets the one byte of id 41 fill
            // its four-byte member.
            StoreNative(bytes + place->offset + i * place->storedWidth,
                        ReadLe(&payload[at + i * place->wireWidth], place->wireWidth), place->storedWidth);
        }
        at += wireBytes;
        MaskWordOf(masks, id) |= MaskBitOf(id);
    }
    record.m_ulMask1 = masks.m_ulMask1;
    record.m_ulMask2 = masks.m_ulMask2;
    record.m_ucValid = (masks.m_ulMask1 | masks.m_ulMask2) != 0 ? 1 : 0;
    return record.m_ucValid;
}

namespace {

// Calls `group(id, wire bytes)` for every group that a reply 24 carries whole, in the order it
// carries them; a group id outside 1 to 14 is skipped alone, a group cut short ends the walk.
template <class OnGroup>
void ForEachCalGroup(std::span<const uint8_t> frame, OnGroup group) {
    const auto payload = PayloadOf(frame);
    const uint32_t count = payload.empty() ? 0 : payload[0];
    size_t at = 1;
    for (uint32_t item = 0; item < count && at < payload.size(); ++item) {
        const uint8_t id = payload[at++];
        if (id == 0 || id > kGroupCount) continue;  // skipped alone
        const uint32_t wireBytes = kGroups[id].WireBytes();
        if (payload.size() - at < wireBytes) break;
        // The smallest group has one byte, so after the test above this index is inside the
        // payload.
        group(id, &payload[at]);
        at += wireBytes;
    }
}

}  // namespace

// Writes only the groups that the frame carries and leaves the others as they were. The result is
// 1 however many came; KcmCalDataGroups on the same frame tells which.
uint32_t CKcmProtocol::KcmDecodeCalData(std::span<const uint8_t> frame, S_KCM_CAL_DATA& record) {
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    ForEachCalGroup(frame, [&](uint8_t id, const uint8_t* wire) { ReadGroup(kGroups[id], wire, bytes); });
    record.m_ulValid = 1;
    return record.m_ulValid;
}

uint32_t CKcmProtocol::KcmCalDataGroups(std::span<const uint8_t> frame) {
    uint32_t mask = 0;
    // Bit id - 1 stands for a group, as in the mask that AppendCalGroups takes: groups 1 and 3
    // give 0x5.
    ForEachCalGroup(frame, [&](uint8_t id, const uint8_t*) { mask |= 1u << (id - 1); });
    return mask;
}

// Needed before a record is used again for a fresh reading, because KcmDecodeCalData would leave
// old groups in it.
void CKcmProtocol::KcmClearCalData(S_KCM_CAL_DATA& record) { record = S_KCM_CAL_DATA{}; }

// Returns the reply's type or one of the KCM_DECODE codes. With KCM_DECODE_NOTHING neither output
// nor outputSize is touched; after that point the whole output is zeroed, so a refused frame
// leaves no earlier record in it.
int32_t CKcmProtocol::KcmDecodeReply(std::span<const uint8_t> bytes, std::span<uint8_t> output,
                                     uint32_t& outputSize) {
    if (bytes.data() == nullptr || bytes.empty() || output.data() == nullptr || output.empty())
        return KCM_DECODE_NOTHING;
    std::fill(output.begin(), output.end(), uint8_t(0));
    outputSize = 0;

    uint32_t length = 0;
    uint32_t trailing = 0;
    int32_t status = 0;
    const uint8_t type = KcmParseFrame(bytes, length, status, trailing);
    if (status != KCM_STATUS_OK) return KCM_DECODE_BAD_FRAME;
    // Cuts off trailing bytes, which the decoders would take for payload.
    const auto frame = bytes.first(length);

    // Decodes into a record of its own and copies it whole into the caller's bytes.
    auto decodeInto = [&](auto record, auto decode) -> int32_t {
        if (output.size() < sizeof record) return KCM_DECODE_OUTPUT_TOO_SMALL;
        const bool valid = decode(frame, record) != 0;
        std::memcpy(output.data(), &record, sizeof record);
        // A record that its decoder does not mark valid still returns the type, with size 0, so
        // callers have to look at both.
        outputSize = valid ? uint32_t(sizeof record) : 0;
        return type;
    };

    switch (type) {
        case KCM_FRM_RSP_PN_FW_SN: return decodeInto(S_KCM_PN_FW_SN{}, KcmDecodePnFwSn);
        case KCM_FRM_RSP_DATA_ELEMENTS: return decodeInto(S_KCM_DATA_ELEMENTS{}, KcmDecodeDataElements);
        case KCM_FRM_RSP_CAL_DATA: return decodeInto(S_KCM_CAL_DATA{}, KcmDecodeCalData);
        // The size is that of the received frame; no record is written and the output stays
        // zeroed.
        case KCM_FRM_ACK: outputSize = length; return KCM_FRM_ACK;
        default: return KCM_DECODE_BAD_FRAME;
    }
}

// Covers the three types for which KcmDecodeReply needs room for a record; the others give an
// empty text.
std::string_view CKcmProtocol::KcmOutputTooSmallText(uint8_t replyType) {
    switch (replyType) {
        case KCM_FRM_RSP_PN_FW_SN: return "Output buffer size too small in case KCM_FRM_RSP_PN_FW_SN";
        case KCM_FRM_RSP_DATA_ELEMENTS: return "Output buffer size too small in case KCM_FRM_RSP_DATA_ELEMENTS";
        case KCM_FRM_RSP_CAL_DATA: return "Output buffer size too small in case KCM_FRM_RSP_CAL_DATA";
        default: return {};
    }
}

// The module's side of the exchange: writes the payloads that the decoders above read, from the
// same records and tables. Returns the frame's length, or 0 for an unknown type, too little data
// or a frame buffer that is too small.
uint32_t CKcmProtocol::KcmBuildReply(uint8_t type, std::span<const uint8_t> data, std::span<uint8_t> frame) {
    std::array<uint8_t, KCM_MAX_PAYLOAD> payload{};
    uint32_t used = 0;
    switch (type) {
        case KCM_FRM_ACK:
        case KCM_FRM_NAK: break;

        case KCM_FRM_RSP_PN_FW_SN: {
            if (data.size() < sizeof(S_KCM_PN_FW_SN)) return 0;
            S_KCM_PN_FW_SN record;
            std::memcpy(&record, data.data(), sizeof record);
            payload[used++] = 3;
            payload[used++] = 1;
            std::memcpy(&payload[used], record.m_szPartNumber, 20);
            used += 20;
            KcmAppendValue(2, record.m_ulFirmware1, KCM_VALUE_U32, payload, used);
            // Id 0 adds the second word without an id, because item 2 is one id followed by both
            // words.
            KcmAppendValue(0, record.m_ulFirmware2, KCM_VALUE_U32, payload, used);
            payload[used++] = 3;
            std::memcpy(&payload[used], record.m_szSerialNumber, 20);
            used += 20;
            break;
        }

        case KCM_FRM_RSP_DATA_ELEMENTS: {
            if (data.size() < sizeof(S_KCM_DATA_ELEMENTS)) return 0;
            S_KCM_ELEMENT_SELECTION masks;
            // Only the masks are copied out; the values are loaded straight from the caller's
            // bytes by table offset.
            std::memcpy(&masks.m_ulMask1, data.data() + offsetof(S_KCM_DATA_ELEMENTS, m_ulMask1), 4);
            std::memcpy(&masks.m_ulMask2, data.data() + offsetof(S_KCM_DATA_ELEMENTS, m_ulMask2), 4);
            used = 1;  // the count byte, filled in below
            uint8_t count = 0;
            for (uint32_t id = 1; id <= kMaxElementId; ++id) {
                const ElementPlace* place = FindElement(id);
                if (place == nullptr || (MaskWordOf(masks, id) & MaskBitOf(id)) == 0) continue;
                payload[used++] = uint8_t(id);
                for (uint32_t i = 0; i < place->count; ++i) {
                    WriteLe(&payload[used], LoadNative(&data[place->offset + i * place->storedWidth], place->storedWidth),
                            place->wireWidth);
                    used += place->wireWidth;
                }
                // Counted separately, as elements differ in length and the bytes used do not give
                // their number.
                ++count;
            }
            payload[0] = count;
            break;
        }

        case KCM_FRM_RSP_CAL_DATA: {
            if (data.size() < sizeof(S_KCM_CAL_DATA)) return 0;
            S_KCM_CAL_DATA record;
            std::memcpy(&record, data.data(), sizeof record);
            // AppendCalGroups has written nothing here, so the payload becomes a single count of
            // 0, which decodes as no groups.
            if (!AppendCalGroups(record, record.m_ulGroupMask, payload, used)) payload[used++] = 0;
            break;
        }

        default: return 0;
    }
    return KcmWriteFrame(type, payload.data(), used, frame);
}

// Reads back the selection that KcmBuildRequest writes: 02 05 18 sets bits 4 and 23 of the first
// mask. Unknown ids are skipped and a repeated id sets the same bit again.
bool CKcmProtocol::KcmDecodeElementSelection(std::span<const uint8_t> frame, S_KCM_ELEMENT_SELECTION& selection) {
    selection = {};
    const auto payload = PayloadOf(frame);
    // All the ids that the count announces must be there; otherwise the selection stays empty.
    // Bytes beyond them are ignored.
    if (payload.empty() || payload.size() - 1 < payload[0]) return false;
    for (uint8_t id : payload.subspan(1, payload[0])) {
        if (FindElement(id) != nullptr) MaskWordOf(selection, id) |= MaskBitOf(id);
    }
    return true;
}

}  // namespace velmora::compass
