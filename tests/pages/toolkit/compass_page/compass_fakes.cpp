/*
 * Stands in for the screen and the serial line of a compass run, and builds the frames and the
 * calibration record that tests feed to it. The view records each call and answers messages from a
 * queue. The port passes each write to a responder, whose answer joins the pending bytes that
 * later reads take from the front. Each fake guards its state with one mutex, so a test thread can
 * script and inspect it while a run uses it from another; the getters return copies for the same
 * reason.
 */
#include "tests/pages/toolkit/compass_page/compass_fakes.h"

#include <array>
#include <cstring>
#include <memory>

#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::fakes {

CCompassRun::Strings CompassStrings() {
    auto module = std::make_shared<ui::ResourceModule>(u"CompassTests");
    AddCompassPageResources(*module);
    // The lambda holds the module by shared pointer, so the texts live as long as the returned
    // function. An id without a text gives an empty string.
    return [module](uint32_t id) { return module->StringOr(id, u""); };
}

void FakeCompassView::Answer(std::vector<int> answers) {
    // New answers go behind those still waiting, so several calls add up to one script.
    std::lock_guard lock(m_lock);
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void FakeCompassView::ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) {
    std::lock_guard lock(m_lock);
    m_attitude = {std::move(heading), std::move(pitch), std::move(roll)};
    ++m_attitudes;
}

void FakeCompassView::RepaintGrid() {
    std::lock_guard lock(m_lock);
    ++m_repaints;
}

int FakeCompassView::Message(std::u16string_view text, std::u16string_view caption, uint32_t type) {
    std::lock_guard lock(m_lock);
    // Recorded before the answer is chosen, so scripted and default answers alike leave the
    // message in the list.
    m_messages.push_back({std::u16string(text), std::u16string(caption), type});
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // The mask strips icon and default-button flags, so a Yes/No box with an icon still counts as
    // a question. Other button sets, including Yes/No/Cancel, get OK.
    return (type & ui::MB_TYPEMASK) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
}

void FakeCompassView::WaitCursor(bool show) {
    std::lock_guard lock(m_lock);
    // A balance and not a flag: two shows and one hide leave 1, and the cursor still counts as
    // shown. m_cursorShows never goes down, so a test can tell that the cursor was up at some
    // time.
    m_cursor += show ? 1 : -1;
    if (show) ++m_cursorShows;
}

int FakeCompassView::CursorShows() const {
    std::lock_guard lock(m_lock);
    return m_cursorShows;
}

void FakeCompassView::RunEnded() {
    std::lock_guard lock(m_lock);
    ++m_runsEnded;
}

std::vector<SeenMessage> FakeCompassView::Messages() const {
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<std::u16string> FakeCompassView::Texts() const {
    std::lock_guard lock(m_lock);
    std::vector<std::u16string> texts;
    for (const auto& m : m_messages) texts.push_back(m.text);
    return texts;
}

std::vector<std::u16string> FakeCompassView::Attitude() const {
    std::lock_guard lock(m_lock);
    return m_attitude;
}

int FakeCompassView::AttitudesShown() const {
    std::lock_guard lock(m_lock);
    return m_attitudes;
}

int FakeCompassView::Repaints() const {
    std::lock_guard lock(m_lock);
    return m_repaints;
}

int FakeCompassView::RunsEnded() const {
    std::lock_guard lock(m_lock);
    return m_runsEnded;
}

bool FakeCompassView::WaitCursorShown() const {
    std::lock_guard lock(m_lock);
    return m_cursor > 0;
}

void ResponderPort::SetResponder(Responder responder) {
    std::lock_guard lock(m_lock);
    m_responder = std::move(responder);
}

void ResponderPort::Queue(std::string bytes) {
    std::lock_guard lock(m_lock);
    m_pending += bytes;
}

void ResponderPort::BreakAfter(size_t writes) {
    std::lock_guard lock(m_lock);
    // The count starts at this call. With 0 the line is broken at once, for reads as well.
    m_writesLeft = writes;
}

void ResponderPort::HoldReads() {
    std::lock_guard lock(m_lock);
    m_hold = true;
}

void ResponderPort::ReleaseReads() {
    {
        std::lock_guard lock(m_lock);
        m_hold = false;
    }
    // Notified after the lock is released, so the woken read does not run straight into a locked
    // mutex.
    m_held.notify_all();
}

void ResponderPort::WaitForHeldRead() {
    std::unique_lock lock(m_lock);
    // Returns at once if a read is already held. The condition variable serves this wait and the
    // one in Read, so both need their own predicate and the notifications go to all waiters.
    m_held.wait(lock, [this] { return m_readHeld; });
}

HRESULT ResponderPort::Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) {
    std::unique_lock lock(m_lock);
    // The hold comes before the look at the line, so bytes queued or a break set while the read
    // waits still take effect on it.
    if (m_hold) {
        m_readHeld = true;
        m_held.notify_all();
        m_held.wait(lock, [this] { return !m_hold; });
        m_readHeld = false;
    }
    *lpBuf = nullptr;
    if (plBytesRead) *plBytesRead = 0;
    // An empty optional does not equal 0, so a line without a set limit passes. After
    // BreakAfter(1) the first write is still answered, but this check keeps the answer from being
    // read.
    if (m_writesLeft == 0u) return E_FAIL;
    const size_t count = std::min<size_t>(dwCount, m_pending.size());
    *lpBuf = static_cast<BYTE*>(CoTaskMemAlloc(count ? count : 1));
    // The buffer is allocated even for no bytes, so a successful read always hands out memory of
    // its own, which the caller frees with CoTaskMemFree. With 7 bytes pending and 3 asked for, 3
    // are copied and 4 stay for the next read.
    std::memcpy(*lpBuf, m_pending.data(), count);
    if (count) m_traffic.push_back("R " + m_pending.substr(0, count));
    m_pending.erase(0, count);
    if (plBytesRead) *plBytesRead = static_cast<LONG>(count);
    return S_OK;
}

HRESULT ResponderPort::Write(DWORD dwCount, BYTE* lpBuf) {
    std::lock_guard lock(m_lock);
    // Tests whether a limit is set, not whether it is above zero; the next line does that.
    if (m_writesLeft) {
        if (*m_writesLeft == 0) return 0;
        --*m_writesLeft;
    }
    std::string written(reinterpret_cast<const char*>(lpBuf), dwCount);
    m_written.push_back(written);
    m_traffic.push_back("W " + written);
    // The responder runs with the lock held, so it must not call the port's locking methods such
    // as Queue or Written; it returns its bytes instead.
    if (m_responder) m_pending += m_responder(written);
    // Success is the number of bytes written, not S_OK, and 0 means that nothing went out.
    return static_cast<HRESULT>(dwCount);
}

HRESULT ResponderPort::SendBreak() {
    std::lock_guard lock(m_lock);
    ++m_breaks;
    return S_OK;
}

std::vector<std::string> ResponderPort::Written() const {
    std::lock_guard lock(m_lock);
    return m_written;
}

std::vector<std::string> ResponderPort::Traffic() const {
    std::lock_guard lock(m_lock);
    return m_traffic;
}

int ResponderPort::Breaks() const {
    std::lock_guard lock(m_lock);
    return m_breaks;
}

ULONG ResponderPort::References() {
    // Release returns the count that is left, which includes the caller's own reference.
    AddRef();
    return Release();
}

std::string RequestFrame(uint8_t type, std::span<const uint8_t> data) {
    std::array<uint8_t, compass::KCM_MAX_FRAME> frame{};
    uint32_t length = 0, pause = 0;
    compass::CKcmProtocol::KcmBuildRequest(type, data, frame, length, pause);
    // The length is passed along because a frame may contain zero bytes, at which a plain C string
    // would end. The pause that the builder reports is dropped.
    return {reinterpret_cast<const char*>(frame.data()), length};
}

std::string ReplyFrame(uint8_t type, std::span<const uint8_t> record) {
    std::array<uint8_t, compass::KCM_MAX_FRAME> frame{};
    const uint32_t length = compass::CKcmProtocol::KcmBuildReply(type, record, frame);
    return {reinterpret_cast<const char*>(frame.data()), length};
}

compass::S_KCM_CAL_DATA FixedCalibration() {
    // Starts zeroed, so a field that is not set below has a known value. The golden files and the
    // literal lines in the file tests depend on these values; change them together.
    alignas(8) compass::S_KCM_CAL_DATA r{};
    r.m_ulValid = 1;
    r.m_ulGroupMask = 0x3FFF;
    r.m_fMspTempScale = 0.0625f;
    r.m_fMspTempOffset = -273.15f;
    r.m_fPrecisionTempCloseup = 21.5f;
    r.m_fPrecisionPressureCloseup = 1013.25f;
    const float factory[9] = {0.0101f, 4.1e-5f, -2.9e-5f, -2.0e-5f, 0.00998f, -5.2e-5f, 3.9e-5f, -2.8e-5f, 0.0098f};
    // Each copy takes its size from the local array, so that array must match its field in element
    // type and must not be longer.
    std::memcpy(r.m_afFactoryMagMatrix, factory, sizeof factory);
    const float factoryOffset[3] = {35.0f, -22.0f, 18.125f};
    std::memcpy(r.m_afFactoryMagOffset, factoryOffset, sizeof factoryOffset);
    r.m_sFactoryMagTempCounts = -1234;
    r.m_cFactoryMagTemp = -5;
    const uint8_t date[5] = {11, 23, 9, 14, 59};
    std::memcpy(r.m_aucFactoryMagDate, date, sizeof date);
    const float field[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(r.m_afFieldMagMatrix, field, sizeof field);
    const float fieldOffset[3] = {1.5f, -2.25f, 0.0f};
    std::memcpy(r.m_afFieldMagOffset, fieldOffset, sizeof fieldOffset);
    r.m_sFieldMagTempCounts = 2048;
    float accel[16];
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix and get 1.0, 1.005, 1.01 and
    // 1.015. The others are small and negative, such as -0.0005 at index 1, so an element written
    // out of place shows.
    for (int i = 0; i < 16; ++i) accel[i] = (i % 5 == 0) ? 1.0f + 0.001f * float(i) : -0.0005f * float(i);
    std::memcpy(r.m_afAccelMatrix, accel, sizeof accel);
    const float accelOffset[4] = {0.25f, -0.125f, 12.5f, 0.0f};
    std::memcpy(r.m_afAccelOffset, accelOffset, sizeof accelOffset);
    const float rate[9] = {0.5f, 0.0f, 1e-7f, 0.0f, 0.5f, 0.0f, -1e-7f, 0.0f, 0.5f};
    std::memcpy(r.m_afRateMatrix, rate, sizeof rate);
    const float rateOffset[3] = {-1.0f, 2.0f, 1234.5678f};
    std::memcpy(r.m_afRateOffset, rateOffset, sizeof rateOffset);
    r.m_sRateTempCounts = 300;
    const uint8_t rateDate[5] = {2, 28, 10, 8, 5};
    std::memcpy(r.m_aucRateDate, rateDate, sizeof rateDate);
    const float temp[6] = {1.25e-3f, 2.5e-4f, -1.0e-7f, 0.0f, 3.0f, -40.0f};
    std::memcpy(r.m_afPrecisionTempCoeffs, temp, sizeof temp);
    // The ends of the signed 24-bit range. The null counts below likewise include the limits of
    // their 8-bit and 16-bit types, which shows a wrong width or sign in the output.
    const int32_t tempAdc[2] = {-8388608, 8388607};
    std::memcpy(r.m_alPrecisionTempAdc, tempAdc, sizeof tempAdc);
    const float pressure[9] = {1.0f, -2.0f, 3.0e-3f, -4.0e-6f, 5.0e2f, 0.0f, 7.0f, -8.5f, 9.0e9f};
    std::memcpy(r.m_afPrecisionPressureCoeffs, pressure, sizeof pressure);
    const int32_t pressureAdc[2] = {0, -1};
    std::memcpy(r.m_alPrecisionPressureAdc, pressureAdc, sizeof pressureAdc);
    const int32_t attitudeAdc[2] = {65535, -65536};
    std::memcpy(r.m_alAttitudeAdc, attitudeAdc, sizeof attitudeAdc);
    r.m_usMagOffsetCircuit = 0xBEEF;
    r.m_usSystemSerialNumber = 54321;
    r.m_ucGroup11 = 0x5A;
    r.m_ucSystemDashNumber = 7;
    const int8_t null8[8] = {-128, -1, 0, 1, 2, 3, 4, 127};
    std::memcpy(r.m_acNullCount8, null8, sizeof null8);
    const int8_t null6[6] = {10, -10, 20, -20, 30, -30};
    std::memcpy(r.m_acNullCount6, null6, sizeof null6);
    const uint16_t null3[3] = {0, 1000, 65535};
    std::memcpy(r.m_ausNullCount3, null3, sizeof null3);
    const int16_t saturation[3] = {-300, 0, 300};
    std::memcpy(r.m_asSaturation, saturation, sizeof saturation);
    r.m_cSaturationEnable = 1;
    return r;
}

}  // namespace velmora::pages::fakes
