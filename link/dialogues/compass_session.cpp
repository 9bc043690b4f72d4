/*
 * Carries out the calibration dialogue as sequences of calls on one CCompassPort. Open, Poll,
 * Store and Close each hold m_line from start to end, so exchanges asked from different threads
 * follow one another. They share m_bClosed: Open clears it, Close sets it, and Poll and Store
 * write nothing while it is set. SetPort, HasPort and SetTiming do not take that lock.
 */
#include "link/dialogues/compass_session.h"

#include <cstring>

namespace velmora::link {

namespace {

// The group of the calibration record that holds the field calibration (group 3).
constexpr uint32_t kFieldCalibrationGroup = 1u << (3 - 1);

}  // namespace

bool HoldsFieldCalibration(const compass::S_KCM_CAL_DATA& record) {
    alignas(8) const compass::S_KCM_CAL_DATA r = record;
    // Group 3 is bit 2, the value 4: a valid record with mask 3 gives false, one with mask 7 gives
    // true.
    return r.m_ulValid != 0 && (r.m_ulGroupMask & kFieldCalibrationGroup) != 0;
}

CCompassSession::CCompassSession(clock::Clock& clock, CCompassPort::Reporter report)
    : m_port(clock, std::move(report)) {}

void CCompassSession::SetPort(IPort* port) { m_port.SetPort(port); }

bool CCompassSession::HasPort() const { return m_port.HasPort(); }

void CCompassSession::SetTiming(CompassReadTiming timing) { m_port.SetTiming(timing); }

CCompassSession::Opened CCompassSession::Open(compass::S_KCM_CAL_DATA& calibration,
                                              compass::S_KCM_ELEMENT_SELECTION& saved) {
    std::lock_guard line(m_line);
    // Cleared before the first step, so after an opening that failed part way Close still writes
    // the selection and "===".
    m_bClosed = false;
    m_port.SendLineBreak();
    m_port.FlushInput();
    if (!m_port.WakeSensor()) return Opened::kNotConnected;
    if (!m_port.HasCompass()) return Opened::kNoCompass;
    m_port.SendSA1();
    alignas(8) compass::S_KCM_CAL_DATA record{};
    const bool read = m_port.ReadCalData(record);
    calibration = record;
    if (!read || record.m_ulValid == 0) return Opened::kNoCalibration;
    m_port.ReadDataElements(saved);
    if (!m_port.SelectDataElements(kCalibrationSelection)) return Opened::kSelectionNotSent;
    return Opened::kOpen;
}

CCompassSession::Reading CCompassSession::Poll(compass::S_KCM_DATA_ELEMENTS& reply, std::vector<uint8_t>& bytes) {
    std::lock_guard line(m_line);
    if (m_bClosed) return Reading::kNotSent;
    return m_port.PollReading(reply, bytes);
}

bool CCompassSession::Store(compass::S_KCM_CAL_DATA& calibration, std::span<const float, 9> matrix,
                            std::span<const float, 3> offset) {
    std::lock_guard line(m_line);
    if (m_bClosed) return false;
    alignas(8) compass::S_KCM_CAL_DATA request = calibration;
    request.m_ulGroupMask = kFieldCalibrationGroup;
    std::memcpy(request.m_afFieldMagMatrix, matrix.data(), sizeof request.m_afFieldMagMatrix);
    std::memcpy(request.m_afFieldMagOffset, offset.data(), sizeof request.m_afFieldMagOffset);
    // Bytes left from an earlier poll would be read together with the ACK frame, and an answer
    // that is not exactly that frame counts as not acknowledged.
    m_port.FlushInput();
    if (!m_port.StoreCalData(request)) return false;
    // From here the caller's record has the group mask 4 alone, even when it was read with more
    // groups.
    calibration = request;
    return true;
}

void CCompassSession::Close(const compass::S_KCM_ELEMENT_SELECTION& saved) {
    std::lock_guard line(m_line);
    if (m_bClosed) return;
    // Closed also when the line fails on the way: it is not tried again.
    m_bClosed = true;
    // The selection must go out while the line still belongs to the sensor. Its result is ignored,
    // so the break follows even when the selection was not written.
    m_port.SelectDataElements(saved);
    m_port.SendBreak();
}

}  // namespace velmora::link
