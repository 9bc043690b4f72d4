// The simulated compass sensor module behind the instrument's "SA1": it answers the module's
// binary frames (built and read with the compass page's own frame code) from the magnetometer and
// accelerometer model, turned by its rotation.
//
//   request 1  (module information)  reply 2: part number, firmware words, serial number
//   request 3  (select data elements) ACK; later data replies carry the selected elements
//   request 4  (get data)             reply 5 for the rotation's next attitude (an ACK before it
//                                     when told so)
//   request 23 (get calibration data) reply 24 with all fourteen groups
//   request 102 (set calibration data) ACK, the groups held until the next store
//   request 9  (store)                ACK: the groups set since the last store become the
//                                     calibration the sensor computes with and answers 23 with
//   a frame that fails its check, any other type, a request 102 without groups: NAK
// NakNext makes the next request 9 (or 102) answer NAK; a refused store drops what was set.
// Outside frames, three '=' in a row hand the line back to the instrument.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/compass/kcm_protocol.h"
#include "platform/clock/clock.h"
#include "tools/simulator/compass_model.h"

namespace velmora::simulator {

struct CompassOptions {
    MagneticOptions magnetic;
    CompassRotation rotation;
    // The elements a data reply carries until a request 3 selects others: heading, pitch, roll.
    compass::S_KCM_ELEMENT_SELECTION selection{0x7, 0};
    // The interval (element 42, milliseconds) of a reading when no time passed on the clock
    // since the reading before; otherwise the time that passed.
    uint32_t intervalMs = 500;
    bool ackBeforeData = false;  // a data reply comes after an ACK frame
    std::string partNumber = "KCM-SIM";
    std::string serialNumber = "SIM00042";
    uint32_t firmware1 = 0x00010002;
    uint32_t firmware2 = 0x00000007;
};

class CompassSensor {
public:
    CompassSensor(CompassOptions options, clock::Clock& clock);

    // Takes bytes from the line while it is switched to the sensor and appends the answers to
    // `out`. Returns how many bytes it took: all of them, or those up to and including a wake-up
    // "===" outside a frame, after which `wokeUp` is true and the line belongs to the instrument.
    size_t Receive(std::string_view bytes, std::string& out, bool& wokeUp);
    // Forgets a frame half received.
    void Reset();
    // The answer to one whole frame.
    std::string Answer(std::span<const uint8_t> frame);

    // --- Script ---------------------------------------------------------------------------------
    // The rotation starts now on the clock.
    void SetRotation(CompassRotation rotation);
    // The next request of this type (KCM_FRM_STORE or KCM_FRM_SET_CAL_DATA) is answered NAK.
    void NakNext(uint8_t requestType);

    // --- Observation ----------------------------------------------------------------------------
    // The calibration record the sensor works with (all fourteen groups).
    const compass::S_KCM_CAL_DATA& Calibration() const { return calibration_; }
    // Its field calibration (group 3).
    FieldCalibration FieldCal() const;
    compass::S_KCM_ELEMENT_SELECTION Selection() const { return selection_; }
    // The request types in the order they came; 0 for a frame that failed its check.
    const std::vector<uint8_t>& Requests() const { return requests_; }
    uint32_t StoresAcknowledged() const { return stores_; }
    const CompassModel& Model() const { return model_; }
    // The largest heading error over a level turn with the calibration in force, degrees.
    double MaxHeadingError() const { return model_.MaxHeadingError(FieldCal()); }

private:
    std::string DataReply();
    std::string Frame(uint8_t type, std::span<const uint8_t> record = {});

    CompassOptions options_;
    clock::Clock& clock_;
    CompassModel model_;
    compass::S_KCM_CAL_DATA calibration_{};
    compass::S_KCM_CAL_DATA pending_{};
    bool hasPending_ = false;
    compass::S_KCM_ELEMENT_SELECTION selection_{};
    std::vector<uint8_t> requests_;
    uint32_t stores_ = 0;
    bool nakStore_ = false;
    bool nakSet_ = false;
    uint32_t rotationStart_ = 0;
    uint32_t lastReading_ = 0;
    bool hadReading_ = false;
    Attitude attitude_;
    std::string frame_;      // bytes of a frame not yet whole
    size_t wakeMatch_ = 0;   // '=' in a row outside frames
};

}  // namespace velmora::simulator
