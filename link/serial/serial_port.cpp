#include "link/serial/serial_port.h"

#include <cerrno>
#include <cstring>

#include <poll.h>

#include "platform/clock/clock.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"

namespace velmora::link {

namespace {

using Guard = sync::CriticalSection::Guard;

serial::LineSettings CurrentOf(const serial::LineState& state) {
    serial::LineSettings s;
    s.baudRate = state.baudRate;
    s.parity = state.parity;
    s.dataBits = state.dataBits;
    s.stopBits = state.stopBits;
    s.ctsOutputFlow = state.hardwareFlow;
    s.xonXoffInput = state.xonXoffInput;
    s.xonXoffOutput = state.xonXoffOutput;
    return s;
}

}  // namespace

serial::LineSettings LineSettingsFor(const S_SERIAL_PORT_CONFIG& config, const serial::LineSettings& current) {
    using serial::LineControl;
    using serial::Parity;
    serial::LineSettings s = current;
    if (config.m_dwBaudRate != 0) s.baudRate = config.m_dwBaudRate;
    switch (config.m_dwParity) {
        case 0: s.parity = Parity::kNone; break;
        case 1: s.parity = Parity::kEven; break;
        case 2: s.parity = Parity::kOdd; break;
        case 3: s.parity = Parity::kMark; break;
        case 4: s.parity = Parity::kSpace; break;
        default: break;
    }
    if (config.m_ucDataBits >= 5 && config.m_ucDataBits <= 8) s.dataBits = config.m_ucDataBits;
    if (config.m_dwStopBits == 0) s.stopBits = serial::StopBits::kOne;
    if (config.m_dwStopBits == 1) s.stopBits = serial::StopBits::kTwo;

    auto flow = [&s](bool cts, bool dsr, LineControl rts, LineControl dtr, bool xonXoff) {
        s.ctsOutputFlow = cts;
        s.dsrOutputFlow = dsr;
        if (rts != LineControl::kUnchanged) s.rts = rts;
        if (dtr != LineControl::kUnchanged) s.dtr = dtr;
        s.xonXoffInput = s.xonXoffOutput = xonXoff;
        s.xonChar = 0x11;
        s.xoffChar = 0x13;
    };
    constexpr auto kSame = LineControl::kUnchanged, kHand = LineControl::kHandshake;
    switch (config.m_dwFlowControl) {
        case 0: flow(false, false, kSame, kSame, false); s.rts = s.dtr = kSame; break;
        case 1: flow(true, false, kHand, kSame, false); break;
        case 2: flow(true, false, kSame, kHand, false); break;
        case 3: flow(false, true, kHand, kSame, false); break;
        case 4: flow(false, true, kSame, kHand, false); break;
        case 5: flow(false, false, kSame, kSame, true); break;
        default: break;
    }
    return s;
}

void CSerialPort::SetSettingsDialog(SerialSettingsDialog dialog) {
    Guard guard(lock_);
    dialog_ = std::move(dialog);
}

HRESULT CSerialPort::SetConfiguration(LONG lSize1, BYTE* pData1, ULONG) {
    if (!pData1) return S_OK;
    // A record shorter than the driver's would be read past its end.
    if (lSize1 < static_cast<LONG>(sizeof(S_SERIAL_PORT_CONFIG))) return E_INVALIDARG;
    Guard guard(lock_);
    std::memcpy(&config_, pData1, sizeof config_);
    return S_OK;
}

HRESULT CSerialPort::GetConfiguration(LONG* lSize1, BYTE** pData1) {
    if (!lSize1 || !pData1) return E_POINTER;
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(S_SERIAL_PORT_CONFIG)));
    if (!copy) return E_OUTOFMEMORY;
    Guard guard(lock_);
    std::memcpy(copy, &config_, sizeof config_);
    *lSize1 = sizeof(S_SERIAL_PORT_CONFIG);
    *pData1 = copy;
    return S_OK;
}

HRESULT CSerialPort::ShowDialog(ULONG ulParent) {
    SerialSettingsDialog dialog;
    SerialDialogFields fields;
    {
        Guard guard(lock_);
        if (!dialog_) return E_NOTIMPL;
        dialog = dialog_;
        fields = {config_.m_dwPort, config_.m_dwBaudRate, config_.m_dwParity, config_.m_ucDataBits,
                  config_.m_dwStopBits};
    }
    Close();
    // The dialog runs without the lock: the workers keep reading (a closed port gives nothing).
    if (!dialog(ulParent, fields)) return E_FAIL;
    {
        Guard guard(lock_);
        config_.m_dwPort = fields.port;
        config_.m_dwBaudRate = fields.baudRate;
        config_.m_dwParity = fields.parity;
        config_.m_ucDataBits = fields.dataBits;
        config_.m_dwStopBits = fields.stopBits;
    }
    Open(0, nullptr, 0);
    return S_OK;
}

HRESULT CSerialPort::Open(LONG lSize1, BYTE* pData1, ULONG) {
    // A record that is missing or shorter than the driver's is refused before anything changes.
    if (lSize1 != 0 && (!pData1 || lSize1 < static_cast<LONG>(sizeof(S_SERIAL_PORT_CONFIG)))) return E_FAIL;
    Guard guard(lock_);
    LineChangedLocked();
    line_.Close();
    overlapped_ = false;
    if (lSize1 != 0) std::memcpy(&config_, pData1, sizeof config_);
    return OpenStored();
}

HRESULT CSerialPort::OpenStored() {
    const auto device = serial::DeviceFileFor(static_cast<int>(std::min<uint32_t>(config_.m_dwPort, 0x7FFFFFFF)));
    if (device.empty() || !line_.Open(device)) {
        SetLastError(device.empty() ? ENODEV : static_cast<DWORD>(errno));
        return E_FAIL;
    }
    ++opened_;
    overlapped_ = config_.m_dwOverlapped != 0;
    // As on the device, the results of the line settings are not examined: a line that refuses
    // one keeps what it had.
    const auto state = line_.State();
    line_.Apply(LineSettingsFor(config_, state ? CurrentOf(*state) : serial::LineSettings{}));
    return S_OK;
}

HRESULT CSerialPort::Close() {
    Guard guard(lock_);
    LineChangedLocked();
    line_.Close();
    overlapped_ = false;
    return S_OK;
}

LONG CSerialPort::ReadLocked(std::span<BYTE> into) {
    const auto r = line_.ReadAvailable(std::as_writable_bytes(into));
    if (r.hungUp) {
        // The line is gone (adapter unplugged, Bluetooth link lost): report the end of the data
        // once and close, so that the port behaviour tells the device manager; a later
        // Open(0, NULL, 0) reopens with the stored record.
        LineChangedLocked();
        line_.Close();
        overlapped_ = false;
        return -1;
    }
    return static_cast<LONG>(r.count);
}

HRESULT CSerialPort::Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) {
    if (!lpBuf) return E_POINTER;
    LONG count = 0;
    BYTE* block = nullptr;
    {
        Guard guard(lock_);
        if (readBuffer_.size() < dwCount) readBuffer_.resize(dwCount);
        count = ReadLocked(std::span(readBuffer_.data(), dwCount));
        // The caller frees the block with the task allocator: the bytes read, in a block of their size.
        const size_t got = count > 0 ? static_cast<size_t>(count) : 0;
        block = static_cast<BYTE*>(CoTaskMemAlloc(got ? got : 1));
        if (!block) return E_OUTOFMEMORY;
        if (got) std::memcpy(block, readBuffer_.data(), got);
    }
    if (plBytesRead) *plBytesRead = count;
    *lpBuf = block;
    return S_OK;
}

HRESULT CSerialPort::ReadInto(DWORD dwCount, BYTE* pBuffer, LONG* plBytesRead) {
    if (!pBuffer && dwCount > 0) return E_POINTER;
    Guard guard(lock_);
    const LONG count = ReadLocked(std::span(pBuffer, dwCount));
    if (plBytesRead) *plBytesRead = count;
    return S_OK;
}

void CSerialPort::LineChangedLocked() {
    lineChanged_->Set();
    lineChanged_ = std::make_shared<sync::PollWake>();
}

short CSerialPort::PollLine(short events, DWORD timeoutMs, int wakeDescriptor) {
    int fd = -1;
    std::shared_ptr<sync::PollWake> changed;
    {
        Guard guard(lock_);
        fd = line_.Descriptor();
        changed = lineChanged_;
    }
    // The line, then what ends the wait without it: its opening or closing, the caller's wake-up.
    // A descriptor of -1 is passed over by poll, so a closed line waits for the other two (or the
    // time) and the reader does not spin.
    pollfd entries[3] = {{fd, events, 0}, {changed->Descriptor(), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    const int timeout = static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
    // A line closed or opened again meanwhile is not the line waited on: what its descriptor
    // shows (nothing, or that it was closed) is not told.
    if (::poll(entries, 3, timeout) <= 0 || fd < 0 || entries[1].revents != 0) return 0;
    return entries[0].revents;
}

HRESULT CSerialPort::WaitForData(DWORD timeoutMs) { return WaitForDataOrWake(timeoutMs, -1); }

HRESULT CSerialPort::WaitForLineLoss(DWORD timeoutMs) { return WaitForLineLossOrWake(timeoutMs, -1); }

HRESULT CSerialPort::WaitForDataOrWake(DWORD timeoutMs, int wakeDescriptor) {
    return PollLine(POLLIN, timeoutMs, wakeDescriptor) != 0 ? S_OK : S_FALSE;
}

HRESULT CSerialPort::WaitForLineLossOrWake(DWORD timeoutMs, int wakeDescriptor) {
    // No event asked for: only a hang-up or an error of the line wakes the wait, never its data.
    return (PollLine(0, timeoutMs, wakeDescriptor) & (POLLHUP | POLLERR)) != 0 ? S_OK : S_FALSE;
}

HRESULT CSerialPort::Write(DWORD dwCount, BYTE* lpBuf) {
    if (!lpBuf || dwCount == 0) return 0;
    Guard guard(lock_);
    const auto written = line_.Write(std::as_bytes(std::span(lpBuf, dwCount)),
                                     serial::WriteTimeoutFor(dwCount, config_.m_dwBaudRate));
    return static_cast<HRESULT>(std::min<size_t>(written, 0x7FFFFFFF));
}

HRESULT CSerialPort::SendBreak() {
    uint64_t opening = 0;
    {
        Guard guard(lock_);
        line_.Discard(serial::Purge::kInput);
        line_.SetBreak(true);
        opening = opened_;
    }
    // The lock is not held while the line is in break, so reads and writes go on meanwhile.
    clock::Default().Sleep(kBreakMilliseconds);
    Guard guard(lock_);
    if (opened_ == opening) line_.SetBreak(false);
    return S_OK;
}

HRESULT CSerialPort::GetName(LPWSTR* pBuff) {
    if (!pBuff) return E_POINTER;
    uint32_t port = 0;
    {
        Guard guard(lock_);
        port = config_.m_dwPort;
    }
    auto* name = com::TaskAllocString(text::Format(u"Serial Port COM %d", port));
    if (!name) return E_OUTOFMEMORY;
    *pBuff = name;
    return S_OK;
}

}  // namespace velmora::link
