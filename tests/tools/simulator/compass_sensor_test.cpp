#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pages/toolkit/compass/calibration.h"
#include "link/compass/kcm_protocol.h"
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

std::string FrameOf(uint8_t type, std::vector<uint8_t> payload) {
    std::string frame(payload.size() + KCM_FRAME_OVERHEAD, '\0');
    CKcmProtocol::KcmWriteFrame(type, payload.data(), uint32_t(payload.size()),
                                {reinterpret_cast<uint8_t*>(frame.data()), frame.size()});
    return frame;
}

std::span<const uint8_t> BytesOf(const std::string& s) { return SensorClient::Bytes(s); }

// A sensor with the default iron on a fake clock, and the page's side of its frames.
class Sensor : public ::testing::Test {
protected:
    clock::FakeClock clock_;
    CompassSensor sensor_{CompassOptions{}, clock_};
    SensorClient client_{sensor_};
};

TEST_F(Sensor, EachRequestIsAnsweredAsTheProtocolSays) {
    S_KCM_CAL_DATA group3 = sensor_.Calibration();
    group3.m_ulGroupMask = 4;
    struct Case {
        const char* name;
        uint8_t type;
        std::span<const uint8_t> data;
        int reply;
    };
    const Case cases[] = {
        {"module information", KCM_FRM_GET_PN_FW_SN, {}, KCM_FRM_RSP_PN_FW_SN},
        {"select elements", KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(kCalibrationSelection), KCM_FRM_ACK},
        {"data", KCM_FRM_GET_DATA, {}, KCM_FRM_RSP_DATA_ELEMENTS},
        {"calibration data", KCM_FRM_GET_CAL_DATA, {}, KCM_FRM_RSP_CAL_DATA},
        {"set calibration data", KCM_FRM_SET_CAL_DATA, KcmBytesOf(group3), KCM_FRM_ACK},
        {"store", KCM_FRM_STORE, {}, KCM_FRM_ACK},
    };
    std::vector<uint8_t> types;
    for (const auto& c : cases) {
        const std::string answer = client_.Request(c.type, c.data);
        std::array<uint8_t, sizeof(S_KCM_CAL_DATA)> record{};
        uint32_t size = 0;
        EXPECT_EQ(CKcmProtocol::KcmDecodeReply(BytesOf(answer), record, size), c.reply) << c.name;
        if (c.reply != KCM_FRM_ACK) {
            EXPECT_GT(size, 0u) << c.name << ": a valid record";
        }
        uint32_t length = 0, trailing = 0;
        int32_t status = 0;
        CKcmProtocol::KcmParseFrame(BytesOf(answer), length, status, trailing);
        EXPECT_EQ(trailing, 0u) << c.name << ": one frame";
        types.push_back(c.type);
    }
    S_KCM_PN_FW_SN info{};
    SensorClient::Decode(client_.Request(KCM_FRM_GET_PN_FW_SN), info);
    EXPECT_STREQ(info.m_szPartNumber, "KCM-SIM");
    EXPECT_STREQ(info.m_szSerialNumber, "SIM00042");
    types.push_back(KCM_FRM_GET_PN_FW_SN);

    // NAK for a frame that fails its check, a type the sensor does not take, calibration data
    // without a group, a selection whose count runs past its ids.
    std::string damaged = FrameOf(KCM_FRM_GET_DATA, {});
    damaged[5] ^= 0x01;
    const std::string refused[] = {damaged, FrameOf(KCM_FRM_RSP_DATA_ELEMENTS, {0}), FrameOf(KCM_FRM_SET_CAL_DATA, {0}),
                                   FrameOf(KCM_FRM_SET_DATA_ELEMENTS, {4, 1, 2})};
    for (const auto& frame : refused) EXPECT_EQ(sensor_.Answer(BytesOf(frame)), FrameOf(KCM_FRM_NAK, {}));
    types.insert(types.end(), {0, KCM_FRM_RSP_DATA_ELEMENTS, KCM_FRM_SET_CAL_DATA, KCM_FRM_SET_DATA_ELEMENTS});
    EXPECT_EQ(sensor_.Requests(), types);
    EXPECT_EQ(sensor_.Selection().m_ulMask1, kCalibrationSelection.m_ulMask1);  // the refused one changed nothing
}

TEST_F(Sensor, DataRepliesCarryTheSelectedElementsOfTheRotationsAttitude) {
    sensor_.SetRotation(CompassRotation::Fixed({100.0, 10.0, -5.0}));
    S_KCM_DATA_ELEMENTS e = client_.ReadData();
    EXPECT_EQ(e.m_ulMask1, 0x7u);  // heading, pitch, roll until a selection
    EXPECT_EQ(e.m_ulMask2, 0u);
    EXPECT_NEAR(e.m_afElem1To15[0], 280.0, 10.0);  // half round, with the iron's error
    EXPECT_NEAR(e.m_afElem1To15[1], -10.0, 1e-4);
    EXPECT_NEAR(e.m_afElem1To15[2], 5.0, 1e-4);

    client_.Request(KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(kCalibrationSelection));
    clock_.Advance(350);
    e = client_.ReadData();
    EXPECT_EQ(e.m_ulMask1, kCalibrationSelection.m_ulMask1);
    EXPECT_EQ(e.m_ulMask2, kCalibrationSelection.m_ulMask2);
    const SensorReading reading = sensor_.Model().Read({100.0, 10.0, -5.0});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(int32_t(e.m_aulElem16To28[i]), reading.counts[i]) << i;
        EXPECT_FLOAT_EQ(e.m_afElem1To15[9 + i], float(reading.gravity[i])) << i;
        EXPECT_EQ(e.m_afElem1To15[3 + i], 0.0f) << "flags clear";
        EXPECT_EQ(e.m_afElem1To15[6 + i], 0.0f) << "field not selected";
    }
    EXPECT_EQ(e.m_fElem42, 350.0f);  // the interval since the reading before
    EXPECT_EQ(client_.ReadData().m_fElem42, 500.0f);  // no time passed: the sensor's own interval

    // The vectors behind the attitude: the field's size, orthogonal unit directions.
    const S_KCM_ELEMENT_SELECTION all{0xFFFFFFFF, 0xFFFFFFFF};
    client_.Request(KCM_FRM_SET_DATA_ELEMENTS, KcmBytesOf(all));
    e = client_.ReadData();
    const float* field = &e.m_afElem1To15[6];
    EXPECT_NEAR(std::hypot(field[0], field[1], field[2]), std::hypot(20.0, 45.0), 3.0);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(e.m_afElem51, e.m_afElem54), 0.0f, 1e-6);
    EXPECT_NEAR(dot(e.m_afElem51, e.m_afElem51), 1.0f, 1e-6);
    EXPECT_NEAR(dot(e.m_afElem57, &e.m_afElem1To15[9]), 1.0f, 1e-6);

    // Told so, the sensor sends an ACK before the data.
    CompassOptions acking;
    acking.ackBeforeData = true;
    CompassSensor ackingSensor(acking, clock_);
    const std::string answer = SensorClient(ackingSensor).Request(KCM_FRM_GET_DATA);
    uint32_t size = 0;
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(BytesOf(answer), KcmBytesOf(e), size), KCM_FRM_ACK);
    ASSERT_EQ(size, KCM_MIN_FRAME);
    EXPECT_EQ(CKcmProtocol::KcmDecodeReply(BytesOf(answer).subspan(size), KcmBytesOf(e), size),
              KCM_FRM_RSP_DATA_ELEMENTS);
}

TEST(SensorStore, TheCalibrationSetBeforeAnAcknowledgedStoreComesInForce) {
    struct Case {
        const char* name;
        uint8_t refuse;  // the request told to answer NAK, 0 for none
        std::pair<int, int> answers;
        bool inForce;
    };
    const Case cases[] = {
        {"set and store", 0, {KCM_FRM_ACK, KCM_FRM_ACK}, true},
        {"store refused", KCM_FRM_STORE, {KCM_FRM_ACK, KCM_FRM_NAK}, false},
        {"set refused", KCM_FRM_SET_CAL_DATA, {KCM_FRM_NAK, KCM_FRM_ACK}, false},
    };
    for (const auto& c : cases) {
        clock::FakeClock clock;
        CompassSensor sensor({}, clock);
        SensorClient client(sensor);
        const S_KCM_CAL_DATA before = client.ReadCalibration();
        const double rawError = sensor.MaxHeadingError();
        std::array<float, 9> matrix{};
        std::array<float, 3> offset{};
        const FieldCalibration ideal = sensor.Model().Ideal();
        std::copy(ideal.matrix.begin(), ideal.matrix.end(), matrix.begin());
        std::copy(ideal.offset.begin(), ideal.offset.end(), offset.begin());

        if (c.refuse) sensor.NakNext(c.refuse);
        EXPECT_EQ(client.StoreFieldCalibration(before, matrix, offset), c.answers) << c.name;
        const S_KCM_CAL_DATA after = client.ReadCalibration();
        EXPECT_EQ(std::memcmp(after.m_afFieldMagMatrix, (c.inForce ? matrix.data() : before.m_afFieldMagMatrix), 36), 0)
            << c.name;
        EXPECT_EQ(sensor.StoresAcknowledged(), c.answers.second == KCM_FRM_ACK ? 1u : 0u) << c.name;
        EXPECT_EQ(sensor.MaxHeadingError() < 0.05, c.inForce) << c.name;
        if (!c.inForce) {
            EXPECT_EQ(sensor.MaxHeadingError(), rawError) << c.name;
        }

        // A refusal is for one request only, and a refused store drops what was set before it.
        EXPECT_EQ(client.FirstType(client.Request(KCM_FRM_STORE)), KCM_FRM_ACK) << c.name;
        const S_KCM_CAL_DATA again = client.ReadCalibration();
        EXPECT_EQ(std::memcmp(&again, &after, sizeof after), 0) << c.name;
        if (!c.inForce) {
            EXPECT_EQ(client.StoreFieldCalibration(before, matrix, offset),
                      std::make_pair(int(KCM_FRM_ACK), int(KCM_FRM_ACK))) << c.name;
        }
        EXPECT_LT(sensor.MaxHeadingError(), 0.05) << c.name;
    }

    // Calibration data set without a store are not in force.
    clock::FakeClock clock;
    CompassSensor sensor({}, clock);
    SensorClient client(sensor);
    S_KCM_CAL_DATA record = client.ReadCalibration();
    record.m_ulGroupMask = 4;
    record.m_afFieldMagOffset[0] += 100.0f;
    EXPECT_EQ(client.FirstType(client.Request(KCM_FRM_SET_CAL_DATA, KcmBytesOf(record))), KCM_FRM_ACK);
    EXPECT_NE(client.ReadCalibration().m_afFieldMagOffset[0], record.m_afFieldMagOffset[0]);
}

TEST_F(Sensor, FramesAcrossReadsAndTheWakeUpOnlyOutsideFrames) {
    std::string out;
    bool wokeUp = false;
    // A request split into single bytes is answered once its last byte came.
    const std::string request = FrameOf(KCM_FRM_GET_CAL_DATA, {});
    for (size_t i = 0; i < request.size(); ++i) {
        EXPECT_EQ(sensor_.Receive(request.substr(i, 1), out, wokeUp), 1u);
        EXPECT_FALSE(wokeUp);
        EXPECT_EQ(out.empty(), i + 1 < request.size()) << i;
    }
    EXPECT_EQ(SensorClient::FirstType(out), KCM_FRM_RSP_CAL_DATA);

    // "===" inside a frame is the frame's; "==" before a frame and "=" after it are no wake-up.
    S_KCM_CAL_DATA record = sensor_.Calibration();
    record.m_ulGroupMask = 4;
    record.m_afFieldMagMatrix[0] = KcmBitsToFloat(0x3D3D3D3D);
    std::array<uint8_t, KCM_MAX_FRAME> frame{};
    uint32_t length = 0, pause = 0;
    ASSERT_EQ(CKcmProtocol::KcmBuildRequest(KCM_FRM_SET_CAL_DATA, KcmBytesOf(record), frame, length, pause), 1);
    const std::string set(reinterpret_cast<const char*>(frame.data()), length);
    ASSERT_NE(set.find("==="), std::string::npos);
    out.clear();
    const std::string stream = "==" + set + "=";
    EXPECT_EQ(sensor_.Receive(stream, out, wokeUp), stream.size());
    EXPECT_FALSE(wokeUp);
    EXPECT_EQ(out, FrameOf(KCM_FRM_ACK, {}));

    // Bytes that cannot begin a frame are passed over; the wake-up ends what the sensor takes.
    out.clear();
    const std::string more = std::string("\x7F\x00\x7F\x7D\x01\x00", 6) + FrameOf(KCM_FRM_GET_PN_FW_SN, {}) + "x===TS?\r";
    EXPECT_EQ(sensor_.Receive(more, out, wokeUp), more.size() - 4);
    EXPECT_TRUE(wokeUp);
    EXPECT_EQ(SensorClient::FirstType(out), KCM_FRM_RSP_PN_FW_SN);
}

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

// The calibration engine fed with the simulated sensor's readings as the compass page feeds it,
// through a collection and a verification cycle; then the store. The instrument's iron gives a
// heading error of several degrees before, and the fitted calibration removes it.
TEST(CompassCalibrationWithSimulatedSensor, FitFromAFullRotationRemovesTheIronError) {
    // Four pitch rows of the engine's grid, every heading column, leaning every way.
    const double pitches[] = {-33.75, -11.25, 11.25, 33.75};
    struct Case {
        const char* name;
        std::vector<Attitude> tour;  // three readings at each attitude
    };
    const Case cases[] = {
        {"nodding at each heading", CompassRotation::Nods(pitches, 30.0, 20.0)},
        {"a turn at each pitch", CompassRotation::Turns(pitches, 30.0, 20.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
        std::copy(std::begin(before.m_afFieldMagMatrix), std::end(before.m_afFieldMagMatrix),
                  page.sensorMatrix.begin());
        std::copy(std::begin(before.m_afFieldMagOffset), std::end(before.m_afFieldMagOffset),
                  page.sensorOffset.begin());

        sensor.SetRotation(CompassRotation::Scripted(c.tour));
        int32_t result = 0;
        for (int cycle = 0; cycle < 2 && result >= 0; ++cycle) {
            for (size_t i = 0; i < 3 * c.tour.size(); ++i) {
                clock.Advance(400);
                result = Feed(page, client.ReadData());
            }
            ASSERT_TRUE(CompassCalibrationEngine().AllColumnsCovered());
            result = Feed(page, client.ReadData(), CAL_CMD_CALIBRATE);  // "End This Cycle"
            if (cycle == 0) {
                ASSERT_EQ(page.state, CAL_STATE_COLLECTED) << int(result);
                result = Feed(page, client.ReadData());  // on to the verification readings
            }
        }
        ASSERT_EQ(result, CAL_RESULT_COMPLETE);
        ASSERT_EQ(page.state, CAL_STATE_COMPLETE);
        EXPECT_GT(page.firstCoeffs[1], 3.0f);  // the fit saw the iron's one-cycle error
        EXPECT_LT(page.verifyCoeffs[1], 0.1f);

        // The store puts the new calibration in force; the sensor answers with it from then on.
        EXPECT_EQ(client.StoreFieldCalibration(before, page.newMatrix, page.newOffset),
                  std::make_pair(int(KCM_FRM_ACK), int(KCM_FRM_ACK)));
        const double corrected = sensor.MaxHeadingError();
        double tilted = 0.0;
        for (double pitch : {-20.0, 20.0})
            for (double roll : {-15.0, 15.0})
                tilted = std::max(tilted, sensor.Model().MaxHeadingError(sensor.FieldCal(), pitch, roll));
        EXPECT_GT(rawError, 4.0);  // 7.7 degrees
        EXPECT_LT(corrected, 0.5);  // 0.02 degrees
        EXPECT_LT(tilted, 0.5);
        const S_KCM_CAL_DATA after = client.ReadCalibration();
        EXPECT_EQ(std::memcmp(after.m_afFieldMagMatrix, page.newMatrix.data(), 36), 0);
        EXPECT_EQ(std::memcmp(after.m_afFieldMagOffset, page.newOffset.data(), 12), 0);
        EXPECT_EQ(std::memcmp(after.m_afFactoryMagMatrix, before.m_afFactoryMagMatrix, 36), 0);  // stays
    }
}

}  // namespace
}  // namespace velmora::simulator
