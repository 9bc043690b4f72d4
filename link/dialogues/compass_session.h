// A calibration session with the compass behind the instrument: the dialogue a calibration holds
// with the instrument and its compass sensor over the instrument port. The compass calibration
// page opens it, polls the sensor's readings through it, stores a new calibration through it and
// closes it; the steps on the line and the sensor's frames are the session's alone.
//
// Opening wakes the instrument, checks that a compass is fitted, hands the line to the sensor
// ("SA1"), reads the sensor's calibration and which data elements it sends (the caller keeps that
// selection to close with) and selects those a calibration needs. Closing gives the sensor the
// selection it had back and the line back to the instrument ("==="); from then on the session
// writes nothing to the line until it is opened again, so that no frame of the sensor goes to the
// instrument's command line.
//
// One dialogue at a time: each operation holds the line for its whole exchange, so a close asked
// from another thread while a poll waits for its answer follows that poll. The port is handed and
// replaced without waiting for the line (SetPort). Using the session before it has a port throws
// CompassNoPort.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "link/compass/kcm_protocol.h"
#include "link/dialogues/compass_port.h"
#include "link/include/port.h"
#include "platform/clock/clock.h"

namespace velmora::link {

// The data elements a calibration needs: 1 to 6, 10 to 12, 16 to 18, 38 to 40, 42 and 43.
inline constexpr compass::S_KCM_ELEMENT_SELECTION kCalibrationSelection{0x38E3F, 0x6E0};

// Whether a calibration record read from the sensor is valid and holds the sensor's field
// calibration (group 3), the calibration a new one is fitted against and replaces.
bool HoldsFieldCalibration(const compass::S_KCM_CAL_DATA& record);

class CCompassSession {
public:
    using Reading = CCompassPort::Reading;

    // How an opening ended: open, or the step that failed.
    enum class Opened {
        kOpen,
        kNotConnected,      // the instrument did not answer its wake-up
        kNoCompass,         // the instrument has no compass fitted
        kNoCalibration,     // the sensor's calibration was not read
        kSelectionNotSent,  // the calibration's element selection could not be sent
    };

    // `report` tells what the compass test caught (see CCompassPort::HasCompass).
    explicit CCompassSession(clock::Clock& clock = clock::Default(), CCompassPort::Reporter report = {});
    CCompassSession(const CCompassSession&) = delete;
    CCompassSession& operator=(const CCompassSession&) = delete;

    // Keeps a reference of its own to `port` (null: none); never waits for the line.
    void SetPort(IPort* port);
    bool HasPort() const;
    // How long reads wait for an answer; set before the session is used.
    void SetTiming(CompassReadTiming timing);

    // A line break, the input flushed, the wake-up, the compass test, "SA1", the sensor's
    // calibration into `calibration` (a cleared record when it was not read), the sensor's own
    // selection into `saved` (unchanged when its answer holds none), and the calibration's selection.
    // Stops at the first step that fails and says which.
    Opened Open(compass::S_KCM_CAL_DATA& calibration, compass::S_KCM_ELEMENT_SELECTION& saved);
    // One reading: its request and its answer, whose bytes go into `bytes`. kNotSent when the
    // request was not written (nothing read), or when the session is closed.
    Reading Poll(compass::S_KCM_DATA_ELEMENTS& reply, std::vector<uint8_t>& bytes);
    // Stores the new field calibration (`matrix` row by row, `offset`) in the sensor, the group of
    // `calibration` that carries it alone: the input flushed, the calibration sent and stored, each
    // acknowledged. True with `calibration` holding what was sent; false, `calibration` as it was,
    // at the first step that was not acknowledged (the sensor keeps the calibration it had), or when
    // the session is closed.
    bool Store(compass::S_KCM_CAL_DATA& calibration, std::span<const float, 9> matrix,
               std::span<const float, 3> offset);
    // Gives the sensor `saved` back as its selection and the line back to the instrument. Once
    // closed, a session writes nothing (a second close neither) until it is opened again.
    void Close(const compass::S_KCM_ELEMENT_SELECTION& saved);

private:
    CCompassPort m_port;
    std::mutex m_line;  // held for each exchange
    bool m_bClosed = false;
};

}  // namespace velmora::link
