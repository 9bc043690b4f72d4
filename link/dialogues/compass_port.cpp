/*
 * Exchanges text commands and KCM frames with the compass over a replaceable port guarded by
 * m_portLock. A request is built by CKcmProtocol, written by WritePort, which then pauses, and
 * answered through ReadPort, whose bytes go back to the protocol's decoder or to AckOf. SetPort
 * has to come first, because Port throws CompassNoPort when none is set.
 */
#include "link/dialogues/compass_port.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::link {

namespace {

using compass::CKcmProtocol;

constexpr size_t kReadLimit = 512;
constexpr uint32_t kWakePauseMs = 300;
constexpr size_t kWakeReadLimit = 200;
constexpr uint32_t kCompassQueryPauseMs = 750;
constexpr int kCompassQueryTries = 3;
constexpr uint32_t kSa1PauseMs = 300;

// Whole frames of types 27 (0x1B) and 28 (0x1C): sync, length 7, type, no payload, then the CRC
// low byte first.
constexpr uint8_t kAckFrame[] = {0x7F, 0x7D, 0x07, 0x00, 0x1B, 0x46, 0x25};
constexpr uint8_t kNakFrame[] = {0x7F, 0x7D, 0x07, 0x00, 0x1C, 0xA1, 0x55};

}  // namespace

bool CompassAnswerFitted(std::string_view answers) {
    const auto at = answers.find("SZ ");
    if (at == std::string_view::npos) return false;
    const auto digit = at + 3;
    // Requires one more byte after the digit, so "SZ 2" cut off there is not yet accepted while
    // "SZ 2\r" is.
    return digit + 1 < answers.size() && answers[digit] == '2';
}

// 0 for an ACK, 1 for a NAK, 2 for anything else. The bytes must match exactly, so silence or an
// ACK followed by further bytes also gives 2.
int AckOf(std::span<const uint8_t> bytes) {
    if (std::ranges::equal(bytes, kAckFrame)) return 0;
    if (std::ranges::equal(bytes, kNakFrame)) return 1;
    return 2;
}

int32_t DecodeDataReply(std::span<const uint8_t> bytes, compass::S_KCM_DATA_ELEMENTS& record) {
    uint32_t size = 0;
    int32_t type = CKcmProtocol::KcmDecodeReply(bytes, compass::KcmBytesOf(record), size);
    // An ACK may precede the data: its 7 bytes are skipped and the next frame is decoded. With an
    // ACK alone the rest is empty and the result is KCM_DECODE_NOTHING. The size check keeps
    // subspan within the bytes.
    if (type == compass::KCM_FRM_ACK && size <= bytes.size())
        type = CKcmProtocol::KcmDecodeReply(bytes.subspan(size), compass::KcmBytesOf(record), size);
    return type;
}

CCompassPort::CCompassPort(clock::Clock& clock, Reporter report) : m_clock(clock), m_report(std::move(report)) {}

void CCompassPort::SetPort(IPort* port) {
    // Declared before the lock so that it is destroyed after it; the old port's release then
    // cannot run under m_portLock.
    com::ComPtr<IPort> next(port);
    std::lock_guard lock(m_portLock);
    m_pPort.Swap(next);
    // The reference held before goes with `next`, outside the lock.
}

bool CCompassPort::HasPort() const {
    std::lock_guard lock(m_portLock);
    return static_cast<bool>(m_pPort);
}

// Returns a counted reference, so a caller can block on the port without the lock even if SetPort
// replaces it meanwhile.
com::ComPtr<IPort> CCompassPort::Port() const {
    std::lock_guard lock(m_portLock);
    if (!m_pPort) throw CompassNoPort();
    return m_pPort;
}

uint32_t CCompassPort::WritePort(std::span<const uint8_t> bytes, uint32_t pauseMs) {
    const auto port = Port();
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    // A positive result is taken as the number of bytes written; zero or a failure code becomes 0.
    // The pause follows either way.
    const HRESULT written = copy.empty() ? 0 : port->Write(static_cast<DWORD>(copy.size()), copy.data());
    if (pauseMs != 0) m_clock.Sleep(pauseMs);
    return written > 0 ? static_cast<uint32_t>(written) : 0;
}

uint32_t CCompassPort::WritePort(std::string_view text, uint32_t pauseMs) {
    return WritePort({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, pauseMs);
}

// Appends to the buffer and returns only the bytes added by this call, ending at the limit, on
// silence, or on a failed or empty read.
size_t CCompassPort::ReadPort(size_t limit, std::vector<uint8_t>& buffer) {
    const auto port = Port();
    const auto wait = port.As<IPortDataWait>();
    size_t total = 0;
    while (total < limit) {
        // The first byte gets its own waiting time, later ones the interval between blocks. A port
        // without IPortDataWait is read directly until it yields nothing.
        if (wait && wait->WaitForData(total == 0 ? m_timing.firstByteMs : m_timing.intervalMs) != S_OK) break;
        LONG count = 0;
        com::TaskMem<BYTE> block;
        const HRESULT hr = port->Read(static_cast<DWORD>(limit - total), &count, block.Put());
        if (FAILED(hr) || count <= 0 || !block) break;
        const size_t taken = std::min(static_cast<size_t>(count), limit - total);
        buffer.insert(buffer.end(), block.Get(), block.Get() + taken);
        total += taken;
    }
    return total;
}

void CCompassPort::FlushInput() {
    std::vector<uint8_t> dropped;
    ReadPort(kReadLimit, dropped);
}

int CCompassPort::WaitAck() {
    std::vector<uint8_t> answer;
    ReadPort(kReadLimit, answer);
    return AckOf(answer);
}

bool CCompassPort::SendKcmRequest(uint8_t type, std::span<const uint8_t> data) {
    std::array<uint8_t, compass::KCM_MAX_FRAME> frame{};
    uint32_t length = 0;
    uint32_t pause = 0;
    if (CKcmProtocol::KcmBuildRequest(type, data, frame, length, pause) != 1) return false;
    // True means that at least one byte was written, not that the compass answered.
    return WritePort(std::span(frame).first(length), pause) > 0;
}

bool CCompassPort::WakeSensor() {
    const bool written = WritePort("\r", kWakePauseMs) > 0;
    std::vector<uint8_t> answer;
    ReadPort(kWakeReadLimit, answer);
    return written && !answer.empty();
}

bool CCompassPort::HasCompass() {
    bool fitted = false;
    try {
        std::vector<uint8_t> answers;
        for (int attempt = 0; attempt < kCompassQueryTries && !fitted; ++attempt) {
            WritePort("SZ?\r", kCompassQueryPauseMs);
            // Answers of all tries gather in one buffer, capped at 512 bytes in total, so an
            // answer split between two tries is still recognised.
            if (answers.size() < kReadLimit) ReadPort(kReadLimit - answers.size(), answers);
            fitted = CompassAnswerFitted({reinterpret_cast<const char*>(answers.data()), answers.size()});
        }
    } catch (const std::exception&) {
        if (m_report) m_report(u"Exception thrown in HasCompass()!!!");
    }
    return fitted;
}

void CCompassPort::SendSA1() {
    WritePort("SA1\r", kSa1PauseMs);
    FlushInput();
}

void CCompassPort::SendBreak() {
    for (int i = 0; i < 3; ++i) WritePort("=", 0);
}

void CCompassPort::SendLineBreak() {
    Port()->SendBreak();
}

bool CCompassPort::ReadCalData(compass::S_KCM_CAL_DATA& record) {
    // Cleared first, so a failed read leaves the caller with an empty record rather than old
    // calibration.
    CKcmProtocol::KcmClearCalData(record);
    SendKcmRequest(compass::KCM_FRM_GET_CAL_DATA);
    std::vector<uint8_t> answer;
    ReadPort(kReadLimit, answer);
    alignas(8) compass::S_KCM_CAL_DATA decoded{};
    uint32_t size = 0;
    if (CKcmProtocol::KcmDecodeReply(answer, compass::KcmBytesOf(decoded), size) != compass::KCM_FRM_RSP_CAL_DATA)
        return false;
    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    // Parsed again only for the frame's length: KcmCalDataGroups needs the exact frame, without
    // trailing bytes, and the decoder does not fill the group mask.
    CKcmProtocol::KcmParseFrame(answer, length, status, trailing);
    decoded.m_ulGroupMask = CKcmProtocol::KcmCalDataGroups(std::span(answer).first(length));
    record = decoded;
    return true;
}

// The selection is taken from the masks of a live data reply; without such a reply the caller's
// values stay unchanged.
void CCompassPort::ReadDataElements(compass::S_KCM_ELEMENT_SELECTION& selection) {
    SendKcmRequest(compass::KCM_FRM_GET_DATA);
    std::vector<uint8_t> answer;
    ReadPort(kReadLimit, answer);
    alignas(8) compass::S_KCM_DATA_ELEMENTS reply{};
    if (DecodeDataReply(answer, reply) == compass::KCM_FRM_RSP_DATA_ELEMENTS) {
        selection.m_ulMask1 = reply.m_ulMask1;
        selection.m_ulMask2 = reply.m_ulMask2;
    }
}

bool CCompassPort::SelectDataElements(const compass::S_KCM_ELEMENT_SELECTION& selection) {
    if (!SendKcmRequest(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(selection))) return false;
    // The answer is read and dropped so that it cannot be mistaken for the reply to the next
    // request.
    FlushInput();
    return true;
}

// Pass `bytes` in empty: ReadPort appends, while decoding starts at the front, so leftovers would
// be decoded in place of the new reply.
CCompassPort::Reading CCompassPort::PollReading(compass::S_KCM_DATA_ELEMENTS& reply, std::vector<uint8_t>& bytes) {
    if (!SendKcmRequest(compass::KCM_FRM_GET_DATA)) return Reading::kNotSent;
    ReadPort(kReadLimit, bytes);
    return DecodeDataReply(bytes, reply) == compass::KCM_FRM_RSP_DATA_ELEMENTS ? Reading::kReading : Reading::kNoReading;
}

bool CCompassPort::StoreCalData(const compass::S_KCM_CAL_DATA& record) {
    alignas(8) const compass::S_KCM_CAL_DATA request = record;
    // The chain stops at the first step that fails, so the store request goes out only after the
    // compass has acknowledged the new data. A NAK, silence or any other answer gives false.
    return SendKcmRequest(compass::KCM_FRM_SET_CAL_DATA, compass::KcmBytesOf(request)) && WaitAck() == 0 &&
           SendKcmRequest(compass::KCM_FRM_STORE) && WaitAck() == 0;
}

bool CompassFitted(IPort* port) {
    if (!port) return false;
    // A temporary exchange object, used for this one query; a missing port has already been
    // answered with false.
    CCompassPort compass;
    compass.SetPort(port);
    return compass.HasCompass();
}

}  // namespace velmora::link
