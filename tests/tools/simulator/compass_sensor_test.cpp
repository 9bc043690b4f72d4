#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pages/toolkit/compass/calibration.h"
#include "pages/toolkit/compass/kcm_protocol.h"
#include "platform/clock/clock.h"
#include "tests/pages/toolkit/compass/synthetic_compass.h"
#include "tools/simulator/compass_sensor.h"

namespace velmora::simulator {
namespace {

using namespace velmora::compass;

// The selection the compass page makes for a calibration: elements 1-6, 10-12, 16-18, 38-40, 42, 43.
constexpr S_KCM_ELEMENT_SELECTION kCalibrationSelection{0x38E3F, 0x6E0};

// The compass page's side of the frames: requests built and replies read with its frame code.
class SensorClient {
public:
    explicit SensorClient(CompassSensor& sensor) : sensor_(sensor) {}

    std::string Request(uint8_t type, std::span<const uint8_t> data = {}) {
        std::array<uint8_t, KCM_MAX_FRAME> frame{};
        uint32_t length = 0, pause = 0;
        EXPECT_EQ(CKcmProtocol::KcmBuildRequest(type, data, frame, length, pause), 1) << int(type);
        return sensor_.Answer(std::span(frame).first(length));
    }
    // The type of the first frame of an answer (27 ACK, 28 NAK, or the reply's).
    static int FirstType(const std::string& answer) {
        uint32_t length = 0, trailing = 0;
        int32_t status = 0;
        return CKcmProtocol::KcmParseFrame(Bytes(answer), length, status, trailing);
    }
    static std::span<const uint8_t> Bytes(const std::string& s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    template <class Record>
    static int Decode(const std::string& answer, Record& record) {
        uint32_t size = 0;
        return CKcmProtocol::KcmDecodeReply(Bytes(answer), KcmBytesOf(record), size);
    }

    S_KCM_CAL_DATA ReadCalibration() {
        S_KCM_CAL_DATA record{};
        EXPECT_EQ(Decode(Request(KCM_FRM_GET_CAL_DATA), record), KCM_FRM_RSP_CAL_DATA);
        return record;
    }
    S_KCM_DATA_ELEMENTS ReadData() {
        S_KCM_DATA_ELEMENTS record{};
        EXPECT_EQ(Decode(Request(KCM_FRM_GET_DATA), record), KCM_FRM_RSP_DATA_ELEMENTS);
        return record;
    }
    // Request 102 with group 3 only, then request 9: the answers' first frame types.
    std::pair<int, int> StoreFieldCalibration(S_KCM_CAL_DATA record, std::span<const float, 9> matrix,
                                              std::span<const float, 3> offset) {
        record.m_ulGroupMask = 4;
        std::copy(matrix.begin(), matrix.end(), record.m_afFieldMagMatrix);
        std::copy(offset.begin(), offset.end(), record.m_afFieldMagOffset);
        const int set = FirstType(Request(KCM_FRM_SET_CAL_DATA, KcmBytesOf(record)));
        const int store = FirstType(Request(KCM_FRM_STORE));
        return {set, store};
    }

private:
    CompassSensor& sensor_;
};

// The compass page's correction of the sensor's attitude for its mounting, half round.
void PageAttitude(const S_KCM_DATA_ELEMENTS& e, float& heading, float& pitch, float& roll) {
    double h = double(e.m_afElem1To15[0]) - 180.0;
    if (h < 0.0) h += 360.0;
    heading = float(h);
    pitch = -e.m_afElem1To15[1];
    roll = -e.m_afElem1To15[2];
}

// One reading handed to the calibration engine as the compass page hands it, and the engine
// called again while it fits.
int32_t Feed(test::PageCaller& page, const S_KCM_DATA_ELEMENTS& e, int32_t command = CAL_CMD_READING) {
    PageAttitude(e, page.heading, page.pitch, page.roll);
    for (int i = 0; i < 3; ++i) {
        page.flags[i] = e.m_afElem1To15[3 + i];
        page.field[i] = e.m_afElem1To15[6 + i];
        page.accel[i] = e.m_afElem1To15[9 + i];
        page.raw[i] = int32_t(e.m_aulElem16To28[i]);
        page.east[i] = e.m_afElem51[i];
        page.north[i] = e.m_afElem54[i];
        page.gravity[i] = e.m_afElem57[i];
    }
    page.interval = e.m_fElem42;
    int32_t result = page.Call(command);
    for (int steps = 0; steps < 100000 && (page.state == CAL_STATE_FIRST_PASS || page.state == CAL_STATE_FITTING ||
                                           page.state == CAL_STATE_VERIFY_FITTING);
         ++steps)
        result = page.Call(CAL_CMD_READING);
    return result;
}

TEST(CompassCalibrationWithSimulatedSensor, FitFromAFullRotationRemovesTheIronError) {
    clock::FakeClock clock;
    CompassSensor sensor({}, clock);
    SensorClient client(sensor);
    const double rawError = sensor.MaxHeadingError();

    const S_KCM_CAL_DATA before = client.ReadCalibration();
    ASSERT_EQ(before.m_ulValid, 1u);
    ASSERT_EQ(client.FirstType(client.Request(KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(kCalibrationSelection))),
              KCM_FRM_ACK);
    test::PageCaller page;
    page.Call(CAL_CMD_CANCEL);  // the engine from idle
    std::copy(std::begin(before.m_afFieldMagMatrix), std::end(before.m_afFieldMagMatrix), page.sensorMatrix.begin());
    std::copy(std::begin(before.m_afFieldMagOffset), std::end(before.m_afFieldMagOffset), page.sensorOffset.begin());

    // The operator turns the instrument round at five tilts, holding each attitude for a pair of
    // readings; the first reading only starts the engine.
    const double pitches[] = {-33.75, -11.25, 11.25, 33.75, 0.0};
    const auto tour = CompassRotation::Turns(pitches, 15.0, 10.0);
    Feed(page, client.ReadData());
    ASSERT_EQ(page.state, CAL_STATE_READY);
    sensor.SetRotation(CompassRotation::Scripted(tour, 2));
    int32_t result = 0;
    for (int cycle = 0; cycle < 2 && result >= 0; ++cycle) {
        for (size_t i = 0; i < 2 * tour.size(); ++i) {
            clock.Advance(400);
            result = Feed(page, client.ReadData());
        }
        // End of the cycle, as "End This Cycle" does.
        result = Feed(page, client.ReadData(), CAL_CMD_CALIBRATE);
        if (cycle == 0) {
            ASSERT_EQ(page.state, CAL_STATE_COLLECTED) << int(result);
            result = Feed(page, client.ReadData());
        }
    }
    ASSERT_EQ(result, CAL_RESULT_COMPLETE);
    ASSERT_EQ(page.state, CAL_STATE_COMPLETE);

    // The store puts the new calibration in force; the sensor answers with it from then on.
    EXPECT_EQ(client.StoreFieldCalibration(before, page.newMatrix, page.newOffset),
              std::make_pair(int(KCM_FRM_ACK), int(KCM_FRM_ACK)));
    const double corrected = sensor.MaxHeadingError();
    double tilted = 0.0;
    for (double pitch : {-20.0, 20.0})
        for (double roll : {-15.0, 15.0})
            tilted = std::max(tilted, sensor.Model().MaxHeadingError(sensor.FieldCal(), pitch, roll));
    EXPECT_GT(rawError, 4.0);
    EXPECT_LT(corrected, 0.5);
    EXPECT_LT(tilted, 0.5);
    const S_KCM_CAL_DATA after = client.ReadCalibration();
    EXPECT_EQ(std::memcmp(after.m_afFieldMagMatrix, page.newMatrix.data(), 36), 0);
    EXPECT_EQ(std::memcmp(after.m_afFieldMagOffset, page.newOffset.data(), 12), 0);
    // The factory calibration stays.
    EXPECT_EQ(std::memcmp(after.m_afFactoryMagMatrix, before.m_afFactoryMagMatrix, 36), 0);
}

}  // namespace
}  // namespace velmora::simulator
