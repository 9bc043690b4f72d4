// Frame protocol of the compass sensor module (KCM): frames 7F 7D, total length, type, payload and
// a CRC-16/XMODEM sent low byte first. The protocol owns no port and no thread and keeps no state:
// the exchange with the compass (link/dialogues) writes the frames built here and hands the bytes it
// reads to the decoder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::compass {

// --- Frame ----------------------------------------------------------------------------------
inline constexpr uint8_t KCM_SYNC1 = 0x7F;
inline constexpr uint8_t KCM_SYNC2 = 0x7D;
inline constexpr uint16_t KCM_SYNC_WORD = 0x7D7F;  // the two sync bytes read as one little-endian word
inline constexpr uint32_t KCM_FRAME_OVERHEAD = 7;  // sync 2, length 2, type 1, CRC 2
inline constexpr uint32_t KCM_MIN_FRAME = 7;
inline constexpr uint32_t KCM_MAX_FRAME = 512;
inline constexpr uint32_t KCM_MAX_PAYLOAD = KCM_MAX_FRAME - KCM_FRAME_OVERHEAD;  // 505
inline constexpr uint32_t KCM_PAYLOAD_OFFSET = 5;

// Frame types.
enum : uint8_t {
    KCM_FRM_GET_PN_FW_SN = 1,
    KCM_FRM_RSP_PN_FW_SN = 2,
    KCM_FRM_SET_DATA_ELEMENTS = 3,
    KCM_FRM_GET_DATA = 4,
    KCM_FRM_RSP_DATA_ELEMENTS = 5,
    KCM_FRM_STORE = 9,
    KCM_FRM_GET_CAL_DATA = 23,
    KCM_FRM_RSP_CAL_DATA = 24,
    KCM_FRM_ACK = 27,
    KCM_FRM_NAK = 28,
    KCM_FRM_SET_CAL_DATA = 102,
};

// Status of a frame check (KcmParseFrame).
enum : int32_t {
    KCM_STATUS_OK = 1,
    KCM_STATUS_NO_DATA = -3,      // no buffer or no bytes
    KCM_STATUS_BAD_LENGTH = -4,   // length field outside 7 to 512
    KCM_STATUS_BAD_CRC = -8,      // CRC mismatch
    KCM_STATUS_SHORT = -11,       // fewer bytes than the length field
    KCM_STATUS_NO_SYNC = -12,     // no 7F 7D at the start
};

// Results of KcmDecodeReply besides the reply types 2, 5, 24 and 27.
enum : int32_t {
    KCM_DECODE_NOTHING = 0,           // nothing to decode (no bytes, no output record)
    KCM_DECODE_BAD_FRAME = -1,        // the frame failed its check, or a type that is not a reply
    KCM_DECODE_OUTPUT_TOO_SMALL = -2, // the output record cannot hold the decoded record
};

// Pauses the caller keeps after sending a request, in milliseconds.
inline constexpr uint32_t KCM_PAUSE_SET_CAL_DATA_MS = 100;
inline constexpr uint32_t KCM_PAUSE_DEFAULT_MS = 300;

#pragma pack(push, 1)

// A frame on the wire, at its longest: the CRC follows the payload directly, low byte first.
struct S_KCM_FRAME {
    uint8_t m_ucSync1;   // 0x7F
    uint8_t m_ucSync2;   // 0x7D
    uint16_t m_usLength;  // total length, payload length + 7
    uint8_t m_ucType;
    uint8_t m_aucPayloadAndCrc[KCM_MAX_PAYLOAD + 2];
};
static_assert(sizeof(S_KCM_FRAME) == KCM_MAX_FRAME);
static_assert(offsetof(S_KCM_FRAME, m_usLength) == 2);
static_assert(offsetof(S_KCM_FRAME, m_ucType) == 4);
static_assert(offsetof(S_KCM_FRAME, m_aucPayloadAndCrc) == KCM_PAYLOAD_OFFSET);

struct S_CRC16_PARAMS {
    uint16_t m_usPolynomial;
    uint16_t m_usInitial;
    int8_t m_cReflect;
};

// The CRC of every frame: CRC-16/XMODEM.
inline constexpr S_CRC16_PARAMS KCM_CRC_PARAMS{0x1021, 0x0000, 0};

// Module information, decoded from reply 2.
struct S_KCM_PN_FW_SN {
    uint8_t m_ucValid;
    char m_szPartNumber[20];
    uint8_t m_aucPad[3];
    uint32_t m_ulFirmware1;
    uint32_t m_ulFirmware2;
    char m_szSerialNumber[20];
};
static_assert(sizeof(S_KCM_PN_FW_SN) == 52);
static_assert(offsetof(S_KCM_PN_FW_SN, m_szPartNumber) == 1);
static_assert(offsetof(S_KCM_PN_FW_SN, m_ulFirmware1) == 24);
static_assert(offsetof(S_KCM_PN_FW_SN, m_ulFirmware2) == 28);
static_assert(offsetof(S_KCM_PN_FW_SN, m_szSerialNumber) == 32);

// Data elements, decoded from reply 5. Every element id has a fixed place; ids that the module
// does not carry keep a reserved word so that the later places stay where they are.
struct S_KCM_DATA_ELEMENTS {
    uint8_t m_ucValid;
    uint8_t m_aucPad[3];
    uint32_t m_ulMask1;  // bit id-1 for ids 1 to 32
    uint32_t m_ulMask2;  // bit id-33 for ids 33 to 61
    float m_afElem1To15[15];       // 1-3 heading, pitch, roll; 4-6 flags; 7-9 field; 10-12 accel
    uint32_t m_aulElem16To28[13];  // 16-18 raw magnetometer counts
    uint32_t m_ulReserved29;
    uint32_t m_aulElem30[4];
    uint32_t m_aulElem31To33[3];
    uint32_t m_aulReserved34To36[3];
    float m_afElem37To38[2];
    uint32_t m_ulElem39;
    float m_fElem40;
    uint32_t m_ulElem41;  // one byte on the wire
    float m_fElem42;      // interval
    uint32_t m_ulElem43;
    uint32_t m_aulElem44[4];
    uint32_t m_aulReserved45To47[3];
    float m_afElem48To50[3];
    float m_afElem51[3];  // east direction
    uint32_t m_aulReserved52To53[2];
    float m_afElem54[3];  // north direction
    uint32_t m_aulReserved55To56[2];
    float m_afElem57[3];  // gravity direction
    uint32_t m_aulReserved58To59[2];
    uint32_t m_aulElem60[4];
    uint16_t m_ausElem61[10];
};
static_assert(sizeof(S_KCM_DATA_ELEMENTS) == 332);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ulMask1) == 4);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ulMask2) == 8);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem1To15) == 12);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_aulElem16To28) == 72);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_aulElem30) == 128);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_aulElem31To33) == 144);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem37To38) == 168);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ulElem39) == 176);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_fElem40) == 180);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ulElem41) == 184);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_fElem42) == 188);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ulElem43) == 192);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_aulElem44) == 196);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem48To50) == 224);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem51) == 236);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem54) == 256);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_afElem57) == 276);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_aulElem60) == 296);
static_assert(offsetof(S_KCM_DATA_ELEMENTS, m_ausElem61) == 312);

// The module's calibration data, decoded from reply 24 and sent with request 102. Matrices are
// row-major. Group g (1 to 14) is selected by bit g-1 of the group mask.
struct S_KCM_CAL_DATA {
    uint32_t m_ulValid;
    uint32_t m_ulGroupMask;
    // group 1
    float m_fMspTempScale;
    float m_fMspTempOffset;
    float m_fPrecisionTempCloseup;
    float m_fPrecisionPressureCloseup;
    // group 2: factory magnetic calibration
    float m_afFactoryMagMatrix[9];
    float m_afFactoryMagOffset[3];
    int16_t m_sFactoryMagTempCounts;
    int8_t m_cFactoryMagTemp;
    uint8_t m_aucFactoryMagDate[5];  // month, day, year, hour, minute
    // group 3: field magnetic calibration
    float m_afFieldMagMatrix[9];
    float m_afFieldMagOffset[3];
    int16_t m_sFieldMagTempCounts;
    uint8_t m_aucPad3[2];
    // group 4: accelerometer calibration
    float m_afAccelMatrix[16];
    float m_afAccelOffset[4];
    // group 5: angular-rate calibration
    float m_afRateMatrix[9];
    float m_afRateOffset[3];
    int16_t m_sRateTempCounts;
    uint8_t m_aucRateDate[5];  // month, day, date, hour, minute
    uint8_t m_ucPad5;
    // group 6: precision temperature calibration
    float m_afPrecisionTempCoeffs[6];
    int32_t m_alPrecisionTempAdc[2];
    // group 7: precision pressure calibration
    float m_afPrecisionPressureCoeffs[9];
    int32_t m_alPrecisionPressureAdc[2];
    // group 8: high-resolution attitude ADC calibration
    int32_t m_alAttitudeAdc[2];
    // group 9, 10, 11, 12
    uint16_t m_usMagOffsetCircuit;
    uint16_t m_usSystemSerialNumber;
    uint8_t m_ucGroup11;
    uint8_t m_ucSystemDashNumber;
    // group 13: accelerometer and angular-rate null-count correction
    int8_t m_acNullCount8[8];
    int8_t m_acNullCount6[6];
    uint16_t m_ausNullCount3[3];
    // group 14: magnetic saturation compensation
    int16_t m_asSaturation[3];
    int8_t m_cSaturationEnable;
    uint8_t m_aucPad14[3];
};
static_assert(sizeof(S_KCM_CAL_DATA) == 388);
static_assert(offsetof(S_KCM_CAL_DATA, m_ulGroupMask) == 4);
static_assert(offsetof(S_KCM_CAL_DATA, m_fMspTempScale) == 8);
static_assert(offsetof(S_KCM_CAL_DATA, m_afFactoryMagMatrix) == 24);
static_assert(offsetof(S_KCM_CAL_DATA, m_afFactoryMagOffset) == 60);
static_assert(offsetof(S_KCM_CAL_DATA, m_sFactoryMagTempCounts) == 72);
static_assert(offsetof(S_KCM_CAL_DATA, m_cFactoryMagTemp) == 74);
static_assert(offsetof(S_KCM_CAL_DATA, m_aucFactoryMagDate) == 75);
static_assert(offsetof(S_KCM_CAL_DATA, m_afFieldMagMatrix) == 80);
static_assert(offsetof(S_KCM_CAL_DATA, m_afFieldMagOffset) == 116);
static_assert(offsetof(S_KCM_CAL_DATA, m_sFieldMagTempCounts) == 128);
static_assert(offsetof(S_KCM_CAL_DATA, m_afAccelMatrix) == 132);
static_assert(offsetof(S_KCM_CAL_DATA, m_afAccelOffset) == 196);
static_assert(offsetof(S_KCM_CAL_DATA, m_afRateMatrix) == 212);
static_assert(offsetof(S_KCM_CAL_DATA, m_afRateOffset) == 248);
static_assert(offsetof(S_KCM_CAL_DATA, m_sRateTempCounts) == 260);
static_assert(offsetof(S_KCM_CAL_DATA, m_aucRateDate) == 262);
static_assert(offsetof(S_KCM_CAL_DATA, m_afPrecisionTempCoeffs) == 268);
static_assert(offsetof(S_KCM_CAL_DATA, m_alPrecisionTempAdc) == 292);
static_assert(offsetof(S_KCM_CAL_DATA, m_afPrecisionPressureCoeffs) == 300);
static_assert(offsetof(S_KCM_CAL_DATA, m_alPrecisionPressureAdc) == 336);
static_assert(offsetof(S_KCM_CAL_DATA, m_alAttitudeAdc) == 344);
static_assert(offsetof(S_KCM_CAL_DATA, m_usMagOffsetCircuit) == 352);
static_assert(offsetof(S_KCM_CAL_DATA, m_usSystemSerialNumber) == 354);
static_assert(offsetof(S_KCM_CAL_DATA, m_ucGroup11) == 356);
static_assert(offsetof(S_KCM_CAL_DATA, m_ucSystemDashNumber) == 357);
static_assert(offsetof(S_KCM_CAL_DATA, m_acNullCount8) == 358);
static_assert(offsetof(S_KCM_CAL_DATA, m_acNullCount6) == 366);
static_assert(offsetof(S_KCM_CAL_DATA, m_ausNullCount3) == 372);
static_assert(offsetof(S_KCM_CAL_DATA, m_asSaturation) == 378);
static_assert(offsetof(S_KCM_CAL_DATA, m_cSaturationEnable) == 384);

// The input of request 3: the element selection, one bit per element id as in S_KCM_DATA_ELEMENTS.
struct S_KCM_ELEMENT_SELECTION {
    uint32_t m_ulMask1;
    uint32_t m_ulMask2;
};
static_assert(sizeof(S_KCM_ELEMENT_SELECTION) == 8);

#pragma pack(pop)

// Value types of KcmAppendValue.
enum : uint8_t {
    KCM_VALUE_BYTE = 0,
    KCM_VALUE_U16 = 1,
    KCM_VALUE_U32 = 2,
    KCM_VALUE_FLOAT = 3,  // the value is the float's bit pattern
    KCM_VALUE_BYTE2 = 4,
};

inline uint32_t KcmFloatToBits(float value) { return std::bit_cast<uint32_t>(value); }
inline float KcmBitsToFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// Bytes of a record, for the request data and the decoder's output.
template <class T>
std::span<const uint8_t> KcmBytesOf(const T& record) {
    return {reinterpret_cast<const uint8_t*>(&record), sizeof(T)};
}
template <class T>
std::span<uint8_t> KcmBytesOf(T& record) {
    return {reinterpret_cast<uint8_t*>(&record), sizeof(T)};
}

class CKcmProtocol {
public:
    // CRC of the bytes with the given parameters.
    static uint16_t KcmCrc16(std::span<const uint8_t> data, const S_CRC16_PARAMS& params);

    // Writes a frame into `frame` and returns its length; 0 when the buffer is missing or too
    // small, the type is 0, a payload length is given without a payload (a null pointer with a
    // non-zero size), or the payload is longer than 505 bytes.
    static uint32_t KcmWriteFrame(uint8_t type, const uint8_t* payload, uint32_t payloadLength,
                                  std::span<uint8_t> frame);

    // Checks the frame at the start of `bytes` (the bytes available). Returns its type byte, or 0
    // on error; `status` receives KCM_STATUS_OK or the error, `frameLength` the frame's length
    // (0 on error) and `trailing` the number of bytes after the frame.
    static uint8_t KcmParseFrame(std::span<const uint8_t> bytes, uint32_t& frameLength, int32_t& status,
                                 uint32_t& trailing);

    // Builds the request frame of a type into `frame` (512 bytes suffice for every request).
    // `data`: S_KCM_ELEMENT_SELECTION for type 3, S_KCM_CAL_DATA for type 102, nothing otherwise.
    // Returns 1 with the frame's length and the pause the caller keeps after sending it; 0 with
    // length 0 for an unknown type, missing or short data, a cal-data record without any group
    // selected, or a frame buffer too small.
    static int32_t KcmBuildRequest(uint8_t type, std::span<const uint8_t> data, std::span<uint8_t> frame,
                                   uint32_t& frameLength, uint32_t& pauseMs);

    // Decodes the first frame of `bytes` into `output` (its capacity is output.size()); `outputSize`
    // receives the size written. Returns the reply type (2, 5, 24; 27 for an ACK, with the ACK's
    // own length as size so that the caller decodes what follows), or a KCM_DECODE_ result.
    static int32_t KcmDecodeReply(std::span<const uint8_t> bytes, std::span<uint8_t> output,
                                  uint32_t& outputSize);

    // Decoders of an accepted frame (its exact bytes); each returns the record's valid flag.
    static uint8_t KcmDecodePnFwSn(std::span<const uint8_t> frame, S_KCM_PN_FW_SN& record);
    static uint8_t KcmDecodeDataElements(std::span<const uint8_t> frame, S_KCM_DATA_ELEMENTS& record);
    static uint32_t KcmDecodeCalData(std::span<const uint8_t> frame, S_KCM_CAL_DATA& record);
    // The groups that an accepted reply 24 carries whole, as a group mask (bit g-1 for group g).
    // KcmDecodeCalData leaves the record's group mask as it was; the page sets it from this.
    static uint32_t KcmCalDataGroups(std::span<const uint8_t> frame);

    static void KcmClearCalData(S_KCM_CAL_DATA& record);

    // Appends the id byte (when not 0) and the value at `index`, and advances the index. Returns
    // false, appending nothing, when the buffer has no room or the value type is unknown.
    static bool KcmAppendValue(uint8_t id, uint32_t value, uint8_t valueType, std::span<uint8_t> buffer,
                               uint32_t& index);

    // The given number of low bits of `value` in reverse order.
    static uint32_t ReverseBits(uint32_t value, uint32_t bits);

    // The text for an output record too small for a reply of the given type (what the page shows).
    static std::string_view KcmOutputTooSmallText(uint8_t replyType);

    // --- The module's side, for the instrument simulator and tests ------------------------------

    // Builds the reply frame of a type from its record: 2 from S_KCM_PN_FW_SN (its three items),
    // 5 from S_KCM_DATA_ELEMENTS (the elements its masks select, in ascending id order), 24 from
    // S_KCM_CAL_DATA (the groups its group mask selects); 27 and 28 take no data. Returns the
    // frame's length, or 0 for any other type, missing or short data, or a frame buffer too small.
    static uint32_t KcmBuildReply(uint8_t type, std::span<const uint8_t> data, std::span<uint8_t> frame);

    // The element selection that an accepted request 3 carries; ids the module does not carry are
    // left out. False when the frame holds no count byte or its ids run past the payload.
    static bool KcmDecodeElementSelection(std::span<const uint8_t> frame, S_KCM_ELEMENT_SELECTION& selection);
};

}  // namespace velmora::compass
