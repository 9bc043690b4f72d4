// The exchange with the compass over the instrument port: the instrument's text commands (wake-up,
// "SZ?", "SA1", "===") and the compass sensor's frames behind "SA1". A calibration session
// (compass_session.h) is held over it; both controls ask it whether a compass is fitted.
//
// The exchange keeps a reference of its own to the port it is handed. Every operation takes the
// port under a lock and works on its own reference, so a new port may be handed while a run
// reads the old one. Using the port before one was handed throws CompassNoPort.
//
// Reads wait for the answer as a serial line's read time-out does: when the port can wait for
// data (IPortDataWait), a read waits up to the first-byte time-out for the first bytes and then
// goes on while more come within the interval; a port that cannot wait is read until a read
// brings nothing. Pauses after writes are taken on the given clock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "link/include/port.h"
#include "link/compass/kcm_protocol.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"

namespace velmora::link {

struct CompassNoPort : std::runtime_error {
    CompassNoPort() : std::runtime_error("the compass exchange has no instrument port") {}
};

// The instrument's answers to "SZ?" collected so far hold "SZ ", a '2' and at least one more
// character.
bool CompassAnswerFitted(std::string_view answers);
// What a reply to an ACK request is: 0 exactly the ACK frame, 1 exactly the NAK frame, 2 anything else.
int AckOf(std::span<const uint8_t> bytes);
// Decodes the answer to request 4: a data-elements reply, possibly after an ACK frame. Returns
// the type of the reply decoded (KCM_FRM_RSP_DATA_ELEMENTS when `record` holds the reply).
int32_t DecodeDataReply(std::span<const uint8_t> bytes, compass::S_KCM_DATA_ELEMENTS& record);

struct CompassReadTiming {
    uint32_t firstByteMs = 500;  // for the first bytes of an answer
    uint32_t intervalMs = 30;    // between the pieces of one answer
};

class CCompassPort {
public:
    using Reporter = std::function<void(std::u16string_view text)>;

    explicit CCompassPort(clock::Clock& clock = clock::Default(), Reporter report = {});

    // Keeps a reference of its own to `port` (null: none); the one held before is released.
    void SetPort(IPort* port);
    bool HasPort() const;
    void SetTiming(CompassReadTiming timing) { m_timing = timing; }

    // IPort::Write, then the pause (when not 0); the number of bytes written.
    uint32_t WritePort(std::span<const uint8_t> bytes, uint32_t pauseMs);
    uint32_t WritePort(std::string_view text, uint32_t pauseMs);
    // Reads until `limit` bytes came or the answer ended, appending to `buffer`; the count read.
    size_t ReadPort(size_t limit, std::vector<uint8_t>& buffer);
    // Reads up to 512 bytes and drops them.
    void FlushInput();
    // Reads up to 512 bytes: 0 the ACK frame, 1 the NAK frame, 2 anything else.
    int WaitAck();
    // Builds a request and writes it with its pause; true when it was built and written.
    bool SendKcmRequest(uint8_t type, std::span<const uint8_t> data = {});

    // "\r" with a 300 ms pause; true when it was written and anything came back.
    bool WakeSensor();
    // Up to three tries of "SZ?"; true when the answers say a compass is fitted. Reports an
    // exception ("Exception thrown in HasCompass()!!!") and answers what it had found.
    bool HasCompass();
    // "SA1" with a 300 ms pause, then the input flushed: the line belongs to the sensor.
    void SendSA1();
    // "===" (three '=' without pause): the line back to the instrument.
    void SendBreak();
    // A break on the line (IPort::SendBreak).
    void SendLineBreak();
    // Request 23; true with the sensor's calibration in `record` (its group mask says which groups
    // the reply carried).
    bool ReadCalData(compass::S_KCM_CAL_DATA& record);
    // Request 4; the masks of a data-elements reply go into `selection` (unchanged otherwise).
    void ReadDataElements(compass::S_KCM_ELEMENT_SELECTION& selection);
    // Request 3 with `selection` (the data elements the sensor's readings carry), its answer read
    // and dropped; false when the request was not written (nothing read).
    bool SelectDataElements(const compass::S_KCM_ELEMENT_SELECTION& selection);
    // One reading: request 4 and its answer, whose bytes go into `bytes`. kNotSent when the request
    // was not written (nothing read), kReading with the reply in `reply`, kNoReading otherwise.
    enum class Reading { kNotSent, kReading, kNoReading };
    Reading PollReading(compass::S_KCM_DATA_ELEMENTS& reply, std::vector<uint8_t>& bytes);
    // Request 102 with `record`, then request 9 (store it), each answered by the ACK frame; false at
    // the first that is not (the sensor keeps the calibration it had).
    bool StoreCalData(const compass::S_KCM_CAL_DATA& record);

private:
    com::ComPtr<IPort> Port() const;

    clock::Clock& m_clock;
    Reporter m_report;
    CompassReadTiming m_timing;
    mutable std::mutex m_portLock;
    com::ComPtr<IPort> m_pPort;
};

// Whether a compass is fitted to the instrument on `port`: the "SZ?" exchange of HasCompass on a
// compass port of its own; false without a port. What both controls ask before programming.
bool CompassFitted(IPort* port);

}  // namespace velmora::link
