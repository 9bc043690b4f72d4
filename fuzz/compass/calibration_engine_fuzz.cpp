// Fuzz target for the compass calibration engine: arbitrary readings (every value as the sensor
// could send it, not-a-number and infinities included) and commands, driven the way the compass
// page drives the engine, fitting steps included.
#include "pages/toolkit/compass/calibration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace velmora::compass;

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    if (n == 0) return value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCompassCalibration engine;
    engine.m_ucMode = Take<uint8_t>(data, size);
    engine.m_ucScoreLimit = Take<uint8_t>(data, size);
    engine.m_ucFlags = Take<uint8_t>(data, size);
    for (float& value : engine.m_Sensor.m_afMatrix) value = Take<float>(data, size);
    for (float& value : engine.m_Sensor.m_afOffset) value = Take<float>(data, size);

    while (size > 0) {
        const int32_t command = Take<uint8_t>(data, size) % 3;
        S_CAL_SAMPLE& sample = engine.m_Sample;
        sample.m_fHeading = Take<float>(data, size);
        sample.m_fPitch = Take<float>(data, size);
        sample.m_fRoll = Take<float>(data, size);
        for (int i = 0; i < 3; ++i) sample.m_afAccel[i] = Take<float>(data, size);
        for (float& value : sample.m_afFlags) value = Take<float>(data, size);
        for (int i = 0; i < 3; ++i) sample.m_alRaw[i] = Take<int32_t>(data, size);
        sample.m_fInterval = Take<float>(data, size);

        engine.CalibrationCore(command);
        // While fitting the page calls again at once; the fit must end within its passes.
        int steps = 0;
        while (engine.m_Fit.m_ulState == CAL_STATE_FIRST_PASS || engine.m_Fit.m_ulState == CAL_STATE_FITTING ||
               engine.m_Fit.m_ulState == CAL_STATE_VERIFY_FITTING) {
            engine.CalibrationCore(CAL_CMD_READING);
            if (++steps > int(kCalMaxPasses) * 110) std::abort();
        }
        if (engine.m_Guide.m_ulColumn >= kCalColumns || engine.m_Guide.m_ulRow >= kCalRows) std::abort();
        if (engine.m_Fit.m_ulCount > kCalCells) std::abort();
    }
    return 0;
}
