/*
 * Exercises the KCM frame codec from both ends: frames written and parsed, requests built as the
 * host sends them, replies decoded into fixed records, and replies built as the module sends them.
 * The helpers build bytes either by hand or through the codec, and many tests pass them back
 * through the opposite direction, so a layout error on one side shows up as a mismatch. Two
 * conventions recur: a refused write gives length 0 and therefore an empty vector, and outputs are
 * often seeded with odd values so that a result the codec failed to set cannot pass by chance.
 * Element and group masks are one-based: bit 0 stands for id 1, and bit 0 of the second element
 * mask for id 33.
 */
#include "link/compass/kcm_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace velmora::compass;
using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The buffer is sized for exactly this payload plus the frame's overhead, then cut to the length
// the writer reports. A refused payload reports 0 and so comes back as an empty vector.
Bytes MakeFrame(uint8_t type, const Bytes& payload) {
    Bytes frame(payload.size() + KCM_FRAME_OVERHEAD);
    const uint32_t length = CKcmProtocol::KcmWriteFrame(type, payload.data(), uint32_t(payload.size()), frame);
    frame.resize(length);
    return frame;
}

// Appends the low `width` bytes of the value, lowest first: 0x1234 with width 2 gives 34 12. Width
// must not exceed 4, since a shift by 32 or more is undefined for a 32-bit value.
void AppendLe(Bytes& bytes, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}
void AppendFloat(Bytes& bytes, float value) { AppendLe(bytes, KcmFloatToBits(value), 4); }

struct Request {
    Bytes frame;
    uint32_t pause = 0;
    int32_t built = 0;
    // Strips the five bytes in front (two sync, two length, one type) and the two CRC bytes
    // behind. The frame must therefore hold at least seven bytes; a refused request leaves it
    // empty.
    Bytes Payload() const { return Bytes(frame.begin() + 5, frame.end() - 2); }
};

Request Build(uint8_t type, std::span<const uint8_t> data = {}) {
    Request request;
    // The 0xEE fill makes bytes the builder did not write stand out, where a zeroed buffer could
    // hide them.
    request.frame.assign(KCM_MAX_FRAME, 0xEE);
    // 99 is a seed: if a refused build did not set the length to 0, the frame would come back 99
    // bytes long and the check for an empty frame would fail.
    uint32_t length = 99;
    request.built = CKcmProtocol::KcmBuildRequest(type, data, request.frame, length, request.pause);
    request.frame.resize(length);
    return request;
}

// A reply of type 5 carrying heading, pitch and roll, the interval (42) and the raw counts (16-18).
Bytes DataElementsReply() {
    // The leading 6 is the number of elements, and each one follows as its id byte and its value.
    // Five of them take 1 + 4 bytes and id 41 takes 1 + 1, so the payload is 1 + 25 + 2 = 28 bytes
    // and the frame 35.
    Bytes payload{6};
    payload.push_back(1), AppendFloat(payload, 271.5f);
    payload.push_back(2), AppendFloat(payload, -5.25f);
    payload.push_back(3), AppendFloat(payload, 12.0f);
    payload.push_back(42), AppendFloat(payload, 0.25f);
    payload.push_back(16), AppendLe(payload, uint32_t(-1234), 4);
    payload.push_back(41), payload.push_back(0x9C);  // one byte on the wire
    return MakeFrame(KCM_FRM_RSP_DATA_ELEMENTS, payload);
}

}  // namespace

// --- CRC and frames ---------------------------------------------------------------------------

TEST(KcmCrc, CatalogueCheckValues) {
    // These nine ASCII digits are the customary input for publishing CRC check values, so each
    // expected value can be compared with the standard CRC catalogues.
    const std::string check = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()), check.size());
    struct Case {
        S_CRC16_PARAMS params;
        uint16_t expected;
    };
    const Case cases[] = {
        {KCM_CRC_PARAMS, 0x31C3},        // CRC-16/XMODEM, the frames' CRC
        {{0x1021, 0x0000, 1}, 0x2189},   // CRC-16/KERMIT: reflected in and out
        {{0x1021, 0xFFFF, 0}, 0x29B1},   // CRC-16/IBM-3740
    };
    for (const auto& c : cases) EXPECT_EQ(CKcmProtocol::KcmCrc16(bytes, c.params), c.expected);
    // No bytes: the initial value, reversed when reflecting.
    EXPECT_EQ(CKcmProtocol::KcmCrc16({}, {0x1021, 0x1234, 0}), 0x1234);
    // With reflection on, the initial value 0x0001 leaves as 0x8000. A nonzero, asymmetric start
    // is needed here, as 0 reversed is still 0 and would prove nothing.
    EXPECT_EQ(CKcmProtocol::KcmCrc16({}, {0x1021, 0x0001, 1}), 0x8000);
    EXPECT_EQ(CKcmProtocol::ReverseBits(0x1, 16), 0x8000u);
    // 0xB4 is 10110100; read backwards within 8 bits it is 00101101, or 0x2D.
    EXPECT_EQ(CKcmProtocol::ReverseBits(0xB4, 8), 0x2Du);
}

TEST(KcmFrame, AckAndNakAreTheFixedSevenByteReplies) {
    // The length field is the whole frame, 7, low byte first. The CRC covers the five bytes before
    // it, sync included, and comes to 0x2546, which is also sent low byte first as 46 25.
    EXPECT_THAT(MakeFrame(KCM_FRM_ACK, {}), ElementsAre(0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25));
    EXPECT_THAT(MakeFrame(KCM_FRM_NAK, {}), ElementsAre(0x7F, 0x7D, 0x07, 0x00, 0x1C, 0xA1, 0x55));
    const Bytes ack{0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25};
    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    EXPECT_EQ(CKcmProtocol::KcmParseFrame(ack, length, status, trailing), KCM_FRM_ACK);
    EXPECT_EQ(status, KCM_STATUS_OK);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(trailing, 0u);
}

TEST(KcmFrame, WriteRefusesWhatCannotBeAFrame) {
    Bytes payload(KCM_MAX_PAYLOAD + 1, 0x55);
    Bytes frame(600);
    // The limit is on the whole frame: 505 payload bytes and 7 of overhead make exactly 512, and
    // one byte more would make 513. The 600-byte buffer has room for both, so it is the limit and
    // not the space that refuses the second.
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(5, payload.data(), 505, frame), 512u);
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(5, payload.data(), 506, frame), 0u);
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(0, nullptr, 0, frame), 0u);           // type 0
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(5, nullptr, 3, frame), 0u);           // length without payload
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(5, nullptr, 0, {}), 0u);              // no buffer
    // Ten payload bytes need a 17-byte frame, so a buffer of 16 is one short.
    EXPECT_EQ(CKcmProtocol::KcmWriteFrame(5, payload.data(), 10, std::span(frame).first(16)), 0u);  // too small
    // A 512-byte frame passes its own check.
    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    CKcmProtocol::KcmWriteFrame(5, payload.data(), 505, frame);
    EXPECT_EQ(CKcmProtocol::KcmParseFrame(std::span(frame).first(512), length, status, trailing), 5);
    EXPECT_EQ(status, KCM_STATUS_OK);
}

TEST(KcmFrame, ParseStatusCodes) {
    // An 8-byte frame with one payload byte, the smallest that still has a payload to damage. The
    // broken variants below are copies of it with one thing changed.
    const Bytes good = MakeFrame(KCM_FRM_RSP_PN_FW_SN, {0});
    Bytes flipped = good;
    // Index 5 is the first payload byte, so sync, length and type stay valid and only the CRC can
    // catch the change.
    flipped[5] ^= 0x01;
    Bytes longLength = good;
    // The length is little-endian, so 01 02 reads as 0x0201 = 513. The parser has only 8 bytes
    // here, yet must report a bad length rather than a short frame: otherwise a reader would wait
    // for bytes that could never complete a frame.
    longLength[2] = 0x01, longLength[3] = 0x02;  // 513
    Bytes shortLength = good;
    shortLength[2] = 6;
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
        uint32_t trailing;
    };
    const Case cases[] = {
        {"no bytes", {}, KCM_STATUS_NO_DATA, 0},
        {"wrong sync", {0x7F, 0x7E, 7, 0, 1, 0, 0}, KCM_STATUS_NO_SYNC, 0},
        {"stray byte", {0x00}, KCM_STATUS_NO_SYNC, 0},
        {"length above 512", longLength, KCM_STATUS_BAD_LENGTH, 0},
        {"length below 7", shortLength, KCM_STATUS_BAD_LENGTH, 0},
        {"fewer bytes than the length", Bytes(good.begin(), good.end() - 1), KCM_STATUS_SHORT, 0},
        {"only the sync", {0x7F, 0x7D}, KCM_STATUS_SHORT, 0},
        {"only the first sync byte", {0x7F}, KCM_STATUS_SHORT, 0},
        {"flipped payload byte", flipped, KCM_STATUS_BAD_CRC, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 77 so that the length of 0 expected below must come from the
        // parser, which has to clear it on every failure.
        uint32_t length = 77, trailing = 77;
        int32_t status = 0;
        EXPECT_EQ(CKcmProtocol::KcmParseFrame(c.bytes, length, status, trailing), 0) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(length, 0u) << c.name;
    }
    // Bytes after the frame are counted and do not spoil it.
    Bytes withTail = good;
    // Three bytes behind the 8-byte frame: the length stays 8 and the trailing count is 3, which
    // lets a caller find where the next frame starts.
    withTail.insert(withTail.end(), {1, 2, 3});
    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    EXPECT_EQ(CKcmProtocol::KcmParseFrame(withTail, length, status, trailing), KCM_FRM_RSP_PN_FW_SN);
    EXPECT_EQ(length, good.size());
    EXPECT_EQ(trailing, 3u);
}

// --- Requests ---------------------------------------------------------------------------------

TEST(KcmRequest, PayloadsOfEveryRequest) {
    // Bits 0-5, 9-11 and 15-17 of the first mask give ids 1-6, 10-12 and 16-18; bits 5-7, 9 and 10
    // of the second give 38-40, 42 and 43. That is 17 ids, the count at the front of the expected
    // payload. The selections are named locals because the table holds only spans, which do not
    // keep the records alive.
    S_KCM_ELEMENT_SELECTION calibration{0x38E3F, 0x6E0};
    // Bit 28 is id 29 and bit 0 is id 1. Only id 1 may be sent, and the count must say 1, not 2,
    // since a count that included the dropped id would run past the payload.
    S_KCM_ELEMENT_SELECTION id29{1u << 28 | 1u, 0};
    S_KCM_ELEMENT_SELECTION everything{0xFFFFFFFF, 0xFFFFFFFF};
    struct Case {
        const char* name;
        uint8_t type;
        std::span<const uint8_t> data;
        Bytes payload;
        uint32_t pause;
    };
    const Case cases[] = {
        {"module information", KCM_FRM_GET_PN_FW_SN, {}, {}, 300},
        {"data", KCM_FRM_GET_DATA, {}, {}, 300},
        {"store", KCM_FRM_STORE, {}, {}, 300},
        {"calibration data", KCM_FRM_GET_CAL_DATA, {}, {}, 300},
        {"calibration selection", KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(calibration),
         {17, 1, 2, 3, 4, 5, 6, 10, 11, 12, 16, 17, 18, 38, 39, 40, 42, 43}, 300},
        {"id 29 is never sent", KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(id29), {1, 1}, 300},
        {"every carried id", KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(everything),
         {48, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
          24, 25, 26, 27, 28, 30, 31, 32, 33, 37, 38, 39, 40, 41, 42, 43, 44, 48, 49, 50, 51, 54, 57, 60, 61},
         300},
    };
    for (const auto& c : cases) {
        const Request request = Build(c.type, c.data);
        // An assertion that stops the test: a refused request has an empty frame, and the lines
        // below index into it.
        ASSERT_EQ(request.built, 1) << c.name;
        EXPECT_EQ(request.frame.size(), c.payload.size() + 7) << c.name;
        EXPECT_EQ(request.frame[4], c.type) << c.name;
        EXPECT_THAT(request.Payload(), ElementsAreArray(c.payload)) << c.name;
        EXPECT_EQ(request.pause, c.pause) << c.name;
        uint32_t length = 0, trailing = 0;
        int32_t status = 0;
        // The builder's output must also be accepted by the parser, which checks the length field
        // and CRC that the payload comparison leaves out.
        EXPECT_EQ(CKcmProtocol::KcmParseFrame(request.frame, length, status, trailing), c.type) << c.name;
    }
}

TEST(KcmRequest, RefusedRequestsBuildNothing) {
    S_KCM_CAL_DATA noGroup{};
    S_KCM_CAL_DATA onlyUnknownGroups{};
    // Bits 14 and 15 are groups 15 and 16. The mask is not zero, but it selects no group that can
    // be sent, so it must be refused just like an empty one.
    onlyUnknownGroups.m_ulGroupMask = 0xC000;
    // Four bytes hold only one of the two 32-bit masks a selection consists of.
    const uint8_t shortData[4] = {};
    struct Case {
        const char* name;
        uint8_t type;
        std::span<const uint8_t> data;
    };
    const Case cases[] = {
        {"reply type", KCM_FRM_RSP_DATA_ELEMENTS, {}},
        {"ack", KCM_FRM_ACK, {}},
        {"type 0", 0, {}},
        {"cal data without groups", KCM_FRM_SET_CAL_DATA, KcmBytesOf(noGroup)},
        {"cal data with groups beyond 14 only", KCM_FRM_SET_CAL_DATA, KcmBytesOf(onlyUnknownGroups)},
        {"cal data missing", KCM_FRM_SET_CAL_DATA, {}},
        {"selection too short", KCM_FRM_SET_DATA_ELEMENTS, shortData},
    };
    for (const auto& c : cases) {
        const Request request = Build(c.type, c.data);
        EXPECT_EQ(request.built, 0) << c.name;
        // Holds only if the builder set the length to 0, because Build starts it at 99.
        EXPECT_TRUE(request.frame.empty()) << c.name;
    }
}

TEST(KcmRequest, FieldCalibrationGroupLayout) {
    S_KCM_CAL_DATA record{};
    // Bit 2 selects group 3.
    record.m_ulGroupMask = 4;
    for (int i = 0; i < 9; ++i) record.m_afFieldMagMatrix[i] = float(i) + 0.5f;
    record.m_afFieldMagOffset[0] = 1.5f, record.m_afFieldMagOffset[1] = -2.25f, record.m_afFieldMagOffset[2] = 0;
    record.m_sFieldMagTempCounts = -300;
    // A value in a group outside the mask: if it leaked into the payload, both the size and the
    // byte comparison below would fail.
    record.m_afFactoryMagMatrix[0] = 99.0f;  // group 2 is not selected

    const Request request = Build(KCM_FRM_SET_CAL_DATA, KcmBytesOf(record));
    ASSERT_EQ(request.built, 1);
    // Writing calibration data asks for a pause of 100, where the requests in the table above ask
    // for 300.
    EXPECT_EQ(request.pause, 100u);
    // Count and group id take 2 bytes, nine matrix floats 36, three offsets 12 and the temperature
    // counts 2. That makes 52 bytes of payload and, with the overhead of 7, 59.
    EXPECT_EQ(request.frame.size(), 59u);
    Bytes expected{1, 3};
    for (int i = 0; i < 9; ++i) AppendFloat(expected, float(i) + 0.5f);
    AppendFloat(expected, 1.5f), AppendFloat(expected, -2.25f), AppendFloat(expected, 0.0f);
    // Going through uint16_t keeps the two's complement bits: -300 becomes 0xFED4 and is sent as
    // D4 FE.
    AppendLe(expected, uint16_t(-300), 2);
    EXPECT_THAT(request.Payload(), ElementsAreArray(expected));
}

TEST(KcmRequest, FactoryCalibrationGroupIsFiftySixBytes) {
    S_KCM_CAL_DATA record{};
    record.m_ulGroupMask = 2;
    record.m_sFactoryMagTempCounts = 0x1234;
    record.m_cFactoryMagTemp = -7;
    const uint8_t date[5] = {12, 31, 26, 23, 59};
    std::memcpy(record.m_aucFactoryMagDate, date, 5);
    const Request request = Build(KCM_FRM_SET_CAL_DATA, KcmBytesOf(record));
    const Bytes payload = request.Payload();
    // The 2 is the count and the group id; the 56 is 36 + 12 bytes of floats, 2 of counts, 1 of
    // temperature and 5 of date.
    ASSERT_EQ(payload.size(), 2u + 56u);
    EXPECT_EQ(payload[0], 1);
    EXPECT_EQ(payload[1], 2);
    // nine floats, three floats, then s16, s8 and the five date bytes
    EXPECT_THAT(Bytes(payload.begin() + 2 + 48, payload.end()), ElementsAre(0x34, 0x12, 0xF9, 12, 31, 26, 23, 59));
}

// --- Replies ----------------------------------------------------------------------------------

TEST(KcmReply, AckFollowedByDataDecodesInTwoSteps) {
    Bytes bytes = MakeFrame(KCM_FRM_ACK, {});
    const Bytes data = DataElementsReply();
    bytes.insert(bytes.end(), data.begin(), data.end());

    S_KCM_DATA_ELEMENTS record{};
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(bytes, KcmBytesOf(record), size), KCM_FRM_ACK);
    // For an ACK the size is the number of bytes used up, not a record size, so the caller can
    // step over it to the frame behind.
    EXPECT_EQ(size, 7u);
    // `size` is both the offset and the output. That works because subspan takes its value, 7,
    // before the decoder runs and overwrites it with the record's size.
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(std::span(bytes).subspan(size), KcmBytesOf(record), size),
              KCM_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(size, sizeof(S_KCM_DATA_ELEMENTS));
    EXPECT_EQ(record.m_ucValid, 1);
    // Ids 1-3 are bits 0-2 and id 16 is bit 15; in the second mask, id 41 is bit 8 and id 42 is
    // bit 9.
    EXPECT_EQ(record.m_ulMask1, 0x7u | 1u << 15);
    EXPECT_EQ(record.m_ulMask2, 1u << 8 | 1u << 9);
    EXPECT_FLOAT_EQ(record.m_afElem1To15[0], 271.5f);
    EXPECT_FLOAT_EQ(record.m_afElem1To15[1], -5.25f);
    EXPECT_FLOAT_EQ(record.m_afElem1To15[2], 12.0f);
    EXPECT_FLOAT_EQ(record.m_fElem42, 0.25f);
    EXPECT_EQ(int32_t(record.m_aulElem16To28[0]), -1234);
    // One byte on the wire lands in a 32-bit field, and the upper bytes must be zero.
    EXPECT_EQ(record.m_ulElem41, 0x9Cu);
    EXPECT_EQ(record.m_afElem1To15[3], 0.0f);  // not in the reply
}

TEST(KcmReply, FlippedByteIsRefused) {
    Bytes bytes = DataElementsReply();
    // Index 9 is the third byte of the first float, which follows the count at 5 and the id at 6.
    // The flip would turn 271.5 into 399.5, a plausible-looking number that only the CRC exposes.
    bytes[9] ^= 0x40;
    S_KCM_DATA_ELEMENTS record{};
    // Set beforehand, so that the 0 expected below shows the decoder cleared the record and did
    // not merely leave it alone.
    record.m_ucValid = 1;
    uint32_t size = 123;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(bytes, KcmBytesOf(record), size), KCM_DECODE_BAD_FRAME);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(record.m_ucValid, 0);  // the output was cleared
}

TEST(KcmReply, WhatIsNotAReply) {
    S_KCM_CAL_DATA record{};
    uint32_t size = 55;
    const Bytes nak = MakeFrame(KCM_FRM_NAK, {});
    // The NAK frame itself is intact. The decoder reports it with the same code as a damaged
    // frame, so that code alone does not tell a caller which of the two arrived.
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(nak, KcmBytesOf(record), size), KCM_DECODE_BAD_FRAME);
    EXPECT_EQ(size, 0u);
    size = 55;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(26, {}), KcmBytesOf(record), size), KCM_DECODE_BAD_FRAME);
    // Nothing to decode: nothing changes.
    size = 55;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply({}, KcmBytesOf(record), size), KCM_DECODE_NOTHING);
    // An empty output counts as nothing to do, even with input present. Unlike the failures above,
    // this path leaves `size` at its old value, so callers must look at the return code first.
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(nak, {}, size), KCM_DECODE_NOTHING);
    EXPECT_EQ(size, 55u);
}

TEST(KcmReply, TooSmallOutputIsAnErrorForTheCaller) {
    const Bytes reply = DataElementsReply();
    // One byte less than the record, filled with 0xAA so that clearing is visible. The output is
    // cleared even though the record does not fit.
    std::vector<uint8_t> output(sizeof(S_KCM_DATA_ELEMENTS) - 1, 0xAA);
    uint32_t size = 9;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(reply, output, size), KCM_DECODE_OUTPUT_TOO_SMALL);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(CKcmProtocol::KcmOutputTooSmallText(KCM_FRM_RSP_DATA_ELEMENTS),
              "Output buffer size too small in case KCM_FRM_RSP_DATA_ELEMENTS");
    EXPECT_EQ(CKcmProtocol::KcmOutputTooSmallText(KCM_FRM_RSP_PN_FW_SN),
              "Output buffer size too small in case KCM_FRM_RSP_PN_FW_SN");
    EXPECT_EQ(CKcmProtocol::KcmOutputTooSmallText(KCM_FRM_RSP_CAL_DATA),
              "Output buffer size too small in case KCM_FRM_RSP_CAL_DATA");
}

TEST(KcmReply, DataElementsWithoutKnownElementIsInvalid) {
    // ids 29, 0 and 62 are not carried: each takes only its id byte.
    const Bytes reply = MakeFrame(KCM_FRM_RSP_DATA_ELEMENTS, {3, 29, 0, 62});
    S_KCM_DATA_ELEMENTS record{};
    uint32_t size = 9;
    // The return value tells only which frame came. Whether it carried anything usable is told by
    // the size of 0 and the valid flag.
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(reply, KcmBytesOf(record), size), KCM_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(record.m_ucValid, 0);
}

TEST(KcmReply, CountsThatRunPastThePayloadStopAtItsEnd) {
    // Count 9, one whole item, then id 61 whose twenty bytes are not there.
    Bytes payload{9, 2};
    AppendFloat(payload, 4.5f);
    // Id 61 needs twenty bytes and has three. The decoder must stop there and leave both the value
    // and its mask bit unset, while element 2, already read, stays valid.
    payload.insert(payload.end(), {61, 1, 2, 3});
    S_KCM_DATA_ELEMENTS record{};
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(5, payload), KcmBytesOf(record), size), 5);
    EXPECT_EQ(record.m_ucValid, 1);
    EXPECT_EQ(record.m_ulMask1, 2u);
    EXPECT_EQ(record.m_ulMask2, 0u);
    EXPECT_FLOAT_EQ(record.m_afElem1To15[1], 4.5f);
    EXPECT_EQ(record.m_ausElem61[0], 0);

    // A calibration reply whose group is cut short keeps what came before it.
    Bytes cal{3, 9};
    AppendLe(cal, 0xBEEF, 2);
    // Group 4 starts with a float, but only two bytes follow its id. Group 9 before it is
    // complete, so its 0xBEEF is kept.
    cal.insert(cal.end(), {4, 0, 0});
    S_KCM_CAL_DATA calRecord{};
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(24, cal), KcmBytesOf(calRecord), size), 24);
    EXPECT_EQ(size, sizeof(S_KCM_CAL_DATA));
    EXPECT_EQ(calRecord.m_usMagOffsetCircuit, 0xBEEF);
    EXPECT_EQ(calRecord.m_afAccelMatrix[0], 0.0f);
}

TEST(KcmReply, CalibrationDataRoundTripsThroughRequestAndReply) {
    S_KCM_CAL_DATA sent{};
    auto* bytes = reinterpret_cast<uint8_t*>(&sent);
    // Filling starts behind the first 8 bytes, the valid flag and the group mask. As 7 is odd, the
    // pattern does not repeat within 256 bytes, so fields that were swapped or shifted would show
    // in the comparison.
    for (size_t i = 8; i < sizeof sent; ++i) bytes[i] = uint8_t(i * 7 + 3);
    // Padding is not sent, so the decoder leaves it zero. It has to be zero here too, or the byte
    // comparison at the end would fail on bytes that carry no data.
    sent.m_aucPad3[0] = sent.m_aucPad3[1] = sent.m_ucPad5 = 0;
    std::memset(sent.m_aucPad14, 0, sizeof sent.m_aucPad14);
    sent.m_ulGroupMask = 0x3FFF;
    const Request request = Build(KCM_FRM_SET_CAL_DATA, KcmBytesOf(sent));
    ASSERT_EQ(request.built, 1);
    // Overhead 7, one count byte, 14 group ids and 374 bytes of group data: 396 in all, within the
    // 512 limit.
    EXPECT_EQ(request.frame.size(), 7u + 1 + 14 + 374);

    // Put an unknown group id in front: it is skipped alone.
    Bytes payload = request.Payload();
    // The count has to grow with the inserted id, from 14 to 15; otherwise the decoder would stop
    // before the last real group.
    payload[0] += 1;
    payload.insert(payload.begin() + 1, 0x63);
    S_KCM_CAL_DATA received{};
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(KCM_FRM_RSP_CAL_DATA, payload), KcmBytesOf(received), size),
              KCM_FRM_RSP_CAL_DATA);
    EXPECT_EQ(size, sizeof(S_KCM_CAL_DATA));
    EXPECT_EQ(received.m_ulValid, 1u);
    EXPECT_EQ(received.m_ulGroupMask, 0u);
    // Compared as raw bytes, since the pattern can form floats such as NaN that do not equal
    // themselves. The first 8 bytes are left out because the flag and the mask differ by design.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&received) + 8, bytes + 8, sizeof sent - 8), 0);

    S_KCM_CAL_DATA cleared = received;
    CKcmProtocol::KcmClearCalData(cleared);
    EXPECT_EQ(cleared.m_ulValid, 0u);
    EXPECT_EQ(cleared.m_afFieldMagMatrix[4], 0.0f);
}

TEST(KcmReply, ModuleInformation) {
    Bytes payload{3, 1};
    const char part[20] = "KCM-4500";
    // All 20 bytes are copied, with the zeros that pad the array, because the text has a fixed
    // width on the wire.
    payload.insert(payload.end(), part, part + 20);
    payload.push_back(2);
    AppendLe(payload, 0x01020304, 4);
    AppendLe(payload, 7, 4);
    payload.push_back(3);
    payload.insert(payload.end(), 20, 'S');  // unterminated on the wire
    S_KCM_PN_FW_SN record{};
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(2, payload), KcmBytesOf(record), size), 2);
    EXPECT_EQ(size, sizeof(S_KCM_PN_FW_SN));
    EXPECT_EQ(record.m_ucValid, 1);
    EXPECT_STREQ(record.m_szPartNumber, "KCM-4500");
    EXPECT_EQ(record.m_ulFirmware1, 0x01020304u);
    EXPECT_EQ(record.m_ulFirmware2, 7u);
    // Twenty characters arrive without a terminator; the decoder keeps 19 so that the string
    // always ends inside its field.
    EXPECT_EQ(std::string(record.m_szSerialNumber), std::string(19, 'S'));

    // Any count but 3 leaves the record invalid.
    payload[0] = 2;
    // The items are the same three as before and only the count changed, so it is the count that
    // decides. The frame is still recognised and returns its type, but yields no record.
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(MakeFrame(2, payload), KcmBytesOf(record), size), 2);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(record.m_ucValid, 0);
}

TEST(KcmAppend, ValueTypesAndRoom) {
    uint8_t buffer[8] = {};
    uint32_t index = 0;
    EXPECT_TRUE(CKcmProtocol::KcmAppendValue(5, 0x1234, KCM_VALUE_U16, buffer, index));
    // Id 0 means that no id byte is written, only the value. The first call took 3 bytes, this one
    // takes 1 and the float 4, which fills the buffer of 8 exactly.
    EXPECT_TRUE(CKcmProtocol::KcmAppendValue(0, 0xAB, KCM_VALUE_BYTE2, buffer, index));
    EXPECT_TRUE(CKcmProtocol::KcmAppendValue(0, KcmFloatToBits(1.0f), KCM_VALUE_FLOAT, buffer, index));
    EXPECT_EQ(index, 8u);
    EXPECT_THAT(buffer, ElementsAre(5, 0x34, 0x12, 0xAB, 0x00, 0x00, 0x80, 0x3F));
    EXPECT_FALSE(CKcmProtocol::KcmAppendValue(0, 1, KCM_VALUE_BYTE, buffer, index));  // full
    EXPECT_EQ(index, 8u);
    // Rewound so that there is room again and the refusal can only be due to the type.
    index = 0;
    EXPECT_FALSE(CKcmProtocol::KcmAppendValue(0, 1, 9, buffer, index));  // unknown type
    EXPECT_EQ(KcmBitsToFloat(0x3F800000), 1.0f);
}

// --- The module's side ------------------------------------------------------------------------

namespace {

Bytes Reply(uint8_t type, std::span<const uint8_t> data = {}) {
    Bytes frame(KCM_MAX_FRAME, 0xEE);
    // The builder fills the frame before resize cuts it to the returned length. A refused reply
    // returns 0 and so gives an empty vector.
    frame.resize(CKcmProtocol::KcmBuildReply(type, data, frame));
    return frame;
}

}  // namespace

TEST(KcmModuleSide, RepliesDecodeBackIntoTheirRecords) {
    S_KCM_PN_FW_SN info{};
    // The decoder sets this flag itself, so it must be set here for the whole-record comparison to
    // match.
    info.m_ucValid = 1;
    std::memcpy(info.m_szPartNumber, "KCM-SIM", 8);
    std::memcpy(info.m_szSerialNumber, "SIM00042", 9);
    info.m_ulFirmware1 = 0x01020304;
    info.m_ulFirmware2 = 7;
    S_KCM_PN_FW_SN infoBack{};
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(Reply(KCM_FRM_RSP_PN_FW_SN, KcmBytesOf(info)), KcmBytesOf(infoBack), size),
              KCM_FRM_RSP_PN_FW_SN);
    EXPECT_EQ(std::memcmp(&info, &infoBack, sizeof info), 0);

    // Every width of element: floats, words, the one-byte id 41, the four words of 30, the three
    // floats of 51, the ten 16-bit words of 61. Elements not selected stay out of the reply.
    S_KCM_DATA_ELEMENTS data{};
    data.m_ulMask1 = 0x7 | 1u << 15 | 1u << 29;  // 1-3, 16, 30
    data.m_ulMask2 = 1u << 8 | 1u << 9 | 1u << 18 | 1u << 28;  // 41, 42, 51, 61
    data.m_afElem1To15[0] = 271.5f, data.m_afElem1To15[1] = -5.25f, data.m_afElem1To15[2] = 12.0f;
    // Its mask bit is clear, so the value must not travel. It is put back to 0 before the
    // comparison, which would fail if the element had been sent after all.
    data.m_afElem1To15[3] = 0.75f;  // element 4, not selected
    data.m_aulElem16To28[0] = uint32_t(-1234);
    for (uint32_t i = 0; i < 4; ++i) data.m_aulElem30[i] = 0x11111111u * (i + 1);
    data.m_ulElem41 = 0x9C;
    data.m_fElem42 = 412.0f;
    data.m_afElem51[0] = 0.5f, data.m_afElem51[1] = -0.5f, data.m_afElem51[2] = 0.25f;
    for (uint16_t i = 0; i < 10; ++i) data.m_ausElem61[i] = uint16_t(0x8000 + i);
    const Bytes frame = Reply(KCM_FRM_RSP_DATA_ELEMENTS, KcmBytesOf(data));
    // Five elements from the first mask and four from the second.
    EXPECT_EQ(frame[KCM_PAYLOAD_OFFSET], 9);  // the count of elements
    S_KCM_DATA_ELEMENTS dataBack{};
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(frame, KcmBytesOf(dataBack), size), KCM_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(size, sizeof dataBack);
    // Brings the source in line with what a decoded record looks like: the flag set and the
    // unselected element 0.
    data.m_ucValid = 1;
    data.m_afElem1To15[3] = 0.0f;
    EXPECT_EQ(std::memcmp(&data, &dataBack, sizeof data), 0);

    // The groups of the group mask; a mask without groups sends a count of 0.
    S_KCM_CAL_DATA cal{};
    cal.m_ulGroupMask = 0x3FFF;
    auto* bytes = reinterpret_cast<uint8_t*>(&cal);
    for (size_t i = 8; i < sizeof cal; ++i) bytes[i] = uint8_t(i * 5 + 1);
    cal.m_aucPad3[0] = cal.m_aucPad3[1] = cal.m_ucPad5 = 0;
    std::memset(cal.m_aucPad14, 0, sizeof cal.m_aucPad14);
    S_KCM_CAL_DATA calBack{};
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(Reply(KCM_FRM_RSP_CAL_DATA, KcmBytesOf(cal)), KcmBytesOf(calBack), size),
              KCM_FRM_RSP_CAL_DATA);
    EXPECT_EQ(std::memcmp(bytes + 8, reinterpret_cast<uint8_t*>(&calBack) + 8, sizeof cal - 8), 0);
    cal.m_ulGroupMask = 4;
    EXPECT_EQ(Reply(KCM_FRM_RSP_CAL_DATA, KcmBytesOf(cal)).size(), 59u);  // as request 102 carries group 3
    cal.m_ulGroupMask = 0;
    // An empty mask is a valid reply with a count of 0, whereas a request to write calibration
    // data with an empty mask is refused.
    EXPECT_THAT(Reply(KCM_FRM_RSP_CAL_DATA, KcmBytesOf(cal)), ElementsAreArray(MakeFrame(KCM_FRM_RSP_CAL_DATA, {0})));
}

TEST(KcmModuleSide, FixedRepliesAndWhatIsNotAReply) {
    EXPECT_THAT(Reply(KCM_FRM_ACK), ElementsAre(0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25));
    EXPECT_THAT(Reply(KCM_FRM_NAK), ElementsAre(0x7F, 0x7D, 0x07, 0x00, 0x1C, 0xA1, 0x55));
    S_KCM_CAL_DATA cal{};
    // With a group selected the record could be sent, so the refusal of KCM_FRM_SET_CAL_DATA below
    // is due to the type alone.
    cal.m_ulGroupMask = 4;
    const uint8_t shortData[8] = {};
    EXPECT_TRUE(Reply(KCM_FRM_GET_DATA).empty());
    EXPECT_TRUE(Reply(KCM_FRM_SET_CAL_DATA, KcmBytesOf(cal)).empty());  // a request, not a reply
    EXPECT_TRUE(Reply(KCM_FRM_RSP_CAL_DATA, shortData).empty());
    EXPECT_TRUE(Reply(KCM_FRM_RSP_DATA_ELEMENTS).empty());
    // One byte less than the smallest frame.
    std::array<uint8_t, 6> tooSmall{};
    EXPECT_EQ(CKcmProtocol::KcmBuildReply(KCM_FRM_ACK, {}, tooSmall), 0u);
}

TEST(KcmModuleSide, ElementSelectionOfARequest) {
    struct Case {
        const char* name;
        S_KCM_ELEMENT_SELECTION sent;
        S_KCM_ELEMENT_SELECTION decoded;
    };
    const Case cases[] = {
        {"calibration selection", {0x38E3F, 0x6E0}, {0x38E3F, 0x6E0}},
        {"id 29 is not carried", {1u << 28 | 1u, 0}, {1u, 0}},
        {"every carried id", {0xFFFFFFFF, 0xFFFFFFFF}, {0xEFFFFFFF, 0x19278FF1}},
    };
    for (const auto& c : cases) {
        const Request request = Build(KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(c.sent));
        // Starts with a bit set in each mask, so that bits left over from before would show up, as
        // in the second case, where the second mask must be 0.
        S_KCM_ELEMENT_SELECTION decoded{1, 1};
        ASSERT_TRUE(CKcmProtocol::KcmDecodeElementSelection(request.frame, decoded)) << c.name;
        EXPECT_EQ(decoded.m_ulMask1, c.decoded.m_ulMask1) << c.name;
        EXPECT_EQ(decoded.m_ulMask2, c.decoded.m_ulMask2) << c.name;
    }
    // Unknown ids are dropped; a count that runs past the payload or no payload is refused.
    S_KCM_ELEMENT_SELECTION decoded{};
    // Ids 29 and 0 count towards the 3 but set no bit; id 2 sets bit 1, which gives the mask 2.
    EXPECT_TRUE(CKcmProtocol::KcmDecodeElementSelection(MakeFrame(3, {3, 29, 0, 2}), decoded));
    EXPECT_EQ(decoded.m_ulMask1, 2u);
    // The count says three and only two ids follow. A selection is refused as a whole here,
    // whereas a data reply cut short keeps the elements it read.
    EXPECT_FALSE(CKcmProtocol::KcmDecodeElementSelection(MakeFrame(3, {3, 1, 2}), decoded));
    EXPECT_FALSE(CKcmProtocol::KcmDecodeElementSelection(MakeFrame(3, {}), decoded));
}
