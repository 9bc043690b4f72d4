#include "tools/simulator/compass_sensor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::simulator {

using namespace velmora::compass;

namespace {

constexpr uint32_t kAllGroups = 0x3FFF;  // the fourteen calibration groups
constexpr size_t kWakeUpLength = 3;      // "==="

void CopyText(char (&field)[20], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

template <size_t N>
void CopyFloats(float (&to)[N], const double* from) {
    for (size_t i = 0; i < N; ++i) to[i] = float(from[i]);
}

// The calibration record the sensor leaves the factory with: the field calibration is the
// factory's, which undoes the sensor's own gain and zero but not the instrument's iron.
S_KCM_CAL_DATA FactoryRecord(const FieldCalibration& factory) {
    S_KCM_CAL_DATA r{};
    r.m_ulValid = 1;
    r.m_ulGroupMask = kAllGroups;
    r.m_fMspTempScale = 0.0625f;
    r.m_fMspTempOffset = -40.0f;
    r.m_fPrecisionTempCloseup = 24.5f;
    r.m_fPrecisionPressureCloseup = 1013.25f;
    CopyFloats(r.m_afFactoryMagMatrix, factory.matrix.data());
    CopyFloats(r.m_afFactoryMagOffset, factory.offset.data());
    r.m_sFactoryMagTempCounts = 1040;
    r.m_cFactoryMagTemp = 25;
    const uint8_t date[5] = {3, 14, 24, 10, 30};
    std::memcpy(r.m_aucFactoryMagDate, date, sizeof date);
    CopyFloats(r.m_afFieldMagMatrix, factory.matrix.data());
    CopyFloats(r.m_afFieldMagOffset, factory.offset.data());
    r.m_sFieldMagTempCounts = 1040;
    for (int i = 0; i < 4; ++i) r.m_afAccelMatrix[5 * i] = 1.0f;
    for (int i = 0; i < 3; ++i) r.m_afRateMatrix[4 * i] = 1.0f;
    r.m_sRateTempCounts = 1040;
    std::memcpy(r.m_aucRateDate, date, sizeof date);
    r.m_afPrecisionTempCoeffs[1] = 1.0f;
    r.m_afPrecisionPressureCoeffs[1] = 1.0f;
    r.m_usMagOffsetCircuit = 512;
    r.m_usSystemSerialNumber = 42;
    r.m_ucSystemDashNumber = 1;
    return r;
}

}  // namespace

CompassSensor::CompassSensor(CompassOptions options, clock::Clock& clock)
    : options_(std::move(options)),
      clock_(clock),
      model_(options_.magnetic),
      calibration_(FactoryRecord(model_.Factory())),
      selection_(options_.selection),
      rotationStart_(clock.TickCount()) {}

FieldCalibration CompassSensor::FieldCal() const {
    FieldCalibration field;
    for (int i = 0; i < 9; ++i) field.matrix[i] = calibration_.m_afFieldMagMatrix[i];
    for (int i = 0; i < 3; ++i) field.offset[i] = calibration_.m_afFieldMagOffset[i];
    return field;
}

void CompassSensor::SetRotation(CompassRotation rotation) {
    options_.rotation = std::move(rotation);
    rotationStart_ = clock_.TickCount();
}

void CompassSensor::NakNext(uint8_t requestType) {
    if (requestType == KCM_FRM_STORE) nakStore_ = true;
    if (requestType == KCM_FRM_SET_CAL_DATA) nakSet_ = true;
}

void CompassSensor::Reset() {
    frame_.clear();
    wakeMatch_ = 0;
}

size_t CompassSensor::Receive(std::string_view bytes, std::string& out, bool& wokeUp) {
    wokeUp = false;
    size_t taken = 0;
    while (taken < bytes.size()) {
        const auto byte = static_cast<uint8_t>(bytes[taken++]);
        if (frame_.empty()) {
            if (byte != KCM_SYNC1) {
                wakeMatch_ = byte == '=' ? wakeMatch_ + 1 : 0;
                if (wakeMatch_ == kWakeUpLength) {
                    wakeMatch_ = 0;
                    wokeUp = true;
                    return taken;
                }
                continue;  // nothing the sensor reads
            }
            wakeMatch_ = 0;
        }
        frame_ += static_cast<char>(byte);
        // What cannot begin a frame is dropped.
        if (frame_.size() == 2 && byte != KCM_SYNC2) {
            frame_.clear();
            continue;
        }
        if (frame_.size() < 4) continue;
        const uint32_t length = uint8_t(frame_[2]) | uint32_t(uint8_t(frame_[3])) << 8;
        if (length < KCM_MIN_FRAME || length > KCM_MAX_FRAME) {
            frame_.clear();
            continue;
        }
        if (frame_.size() < length) continue;
        out += Answer({reinterpret_cast<const uint8_t*>(frame_.data()), frame_.size()});
        frame_.clear();
    }
    return taken;
}

std::string CompassSensor::Frame(uint8_t type, std::span<const uint8_t> record) {
    std::array<uint8_t, KCM_MAX_FRAME> frame{};
    const uint32_t length = CKcmProtocol::KcmBuildReply(type, record, frame);
    return {reinterpret_cast<const char*>(frame.data()), length};
}

std::string CompassSensor::Answer(std::span<const uint8_t> bytes) {
    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    const uint8_t type = CKcmProtocol::KcmParseFrame(bytes, length, status, trailing);
    requests_.push_back(status == KCM_STATUS_OK ? type : 0);
    if (status != KCM_STATUS_OK) return Frame(KCM_FRM_NAK);
    const auto frame = bytes.first(length);

    switch (type) {
        case KCM_FRM_GET_PN_FW_SN: {
            S_KCM_PN_FW_SN info{};
            info.m_ucValid = 1;
            CopyText(info.m_szPartNumber, options_.partNumber);
            CopyText(info.m_szSerialNumber, options_.serialNumber);
            info.m_ulFirmware1 = options_.firmware1;
            info.m_ulFirmware2 = options_.firmware2;
            return Frame(KCM_FRM_RSP_PN_FW_SN, KcmBytesOf(info));
        }
        case KCM_FRM_SET_DATA_ELEMENTS: {
            S_KCM_ELEMENT_SELECTION selection{};
            if (!CKcmProtocol::KcmDecodeElementSelection(frame, selection)) return Frame(KCM_FRM_NAK);
            selection_ = selection;
            return Frame(KCM_FRM_ACK);
        }
        case KCM_FRM_GET_DATA: return (options_.ackBeforeData ? Frame(KCM_FRM_ACK) : std::string()) + DataReply();
        case KCM_FRM_GET_CAL_DATA: return Frame(KCM_FRM_RSP_CAL_DATA, KcmBytesOf(calibration_));
        case KCM_FRM_SET_CAL_DATA: {
            // The groups go onto what the sensor holds; groups not sent keep their values.
            if (length <= KCM_FRAME_OVERHEAD || frame[KCM_PAYLOAD_OFFSET] == 0) return Frame(KCM_FRM_NAK);
            if (nakSet_) {
                nakSet_ = false;
                return Frame(KCM_FRM_NAK);
            }
            S_KCM_CAL_DATA next = hasPending_ ? pending_ : calibration_;
            CKcmProtocol::KcmDecodeCalData(frame, next);
            next.m_ulValid = 1;
            next.m_ulGroupMask = kAllGroups;
            pending_ = next;
            hasPending_ = true;
            return Frame(KCM_FRM_ACK);
        }
        case KCM_FRM_STORE: {
            const bool refused = nakStore_;
            nakStore_ = false;
            if (refused) {
                hasPending_ = false;
                return Frame(KCM_FRM_NAK);
            }
            if (hasPending_) calibration_ = pending_;
            hasPending_ = false;
            ++stores_;
            return Frame(KCM_FRM_ACK);
        }
        default: return Frame(KCM_FRM_NAK);
    }
}

std::string CompassSensor::DataReply() {
    const uint32_t now = clock_.TickCount();
    attitude_ = options_.rotation.Next(clock::Elapsed(rotationStart_, now));
    uint32_t interval = hadReading_ ? clock::Elapsed(lastReading_, now) : 0;
    if (interval == 0) interval = options_.intervalMs;
    lastReading_ = now;
    hadReading_ = true;

    const SensorReading reading = model_.Read(attitude_);
    const SensorSolution s = CompassModel::Solve(reading, FieldCal());
    S_KCM_DATA_ELEMENTS e{};
    e.m_ulMask1 = selection_.m_ulMask1;
    e.m_ulMask2 = selection_.m_ulMask2;
    float* values = e.m_afElem1To15;  // 1-3 attitude, 4-6 flags (all clear), 7-9 field, 10-12 gravity
    values[0] = float(s.heading);
    values[1] = float(s.pitch);
    values[2] = float(s.roll);
    for (int i = 0; i < 3; ++i) {
        values[6 + i] = float(s.field[i]);
        values[9 + i] = float(reading.gravity[i]);
        e.m_aulElem16To28[i] = uint32_t(reading.counts[i]);
        e.m_afElem51[i] = float(s.east[i]);
        e.m_afElem54[i] = float(s.north[i]);
        e.m_afElem57[i] = float(s.down[i]);
    }
    e.m_fElem42 = float(interval);
    return Frame(KCM_FRM_RSP_DATA_ELEMENTS, KcmBytesOf(e));
}

}  // namespace velmora::simulator
