// The serial port driver: IPort over a serial line ("COMn:" mapped to a device file).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "link/include/port.h"
#include "platform/com/module.h"
#include "platform/serial/serial.h"
#include "platform/sync/poll_wake.h"
#include "platform/sync/sync.h"

namespace velmora::link {

// What the settings dialog shows and changes.
struct SerialDialogFields {
    uint32_t port = 0;
    uint32_t baudRate = 0;
    uint32_t parity = 0;
    uint8_t dataBits = 0;
    uint32_t stopBits = 0;
};
// Runs the settings dialog owned by `parent`, seeded with `fields`; true when the operator pressed
// OK (the fields then hold the choice).
using SerialSettingsDialog = std::function<bool(uint32_t parent, SerialDialogFields& fields)>;

// How long SendBreak holds the line.
inline constexpr uint32_t kBreakMilliseconds = 400;

// The settings a configuration record asks for, over what the line has now: codes outside their
// tables (parity, stop bits, flow mode, data bits outside 5..8, rate 0) leave the current setting.
serial::LineSettings LineSettingsFor(const S_SERIAL_PORT_CONFIG& config, const serial::LineSettings& current);

class CSerialPort final
    : public com::Object<IPort, ISerialPort, IPortDataWait, IPortLineWatch, IPortWakeableWait, IPortReadInto> {
public:
    CSerialPort() = default;

    // The dialog ShowDialog runs; without one ShowDialog answers E_NOTIMPL and changes nothing.
    void SetSettingsDialog(SerialSettingsDialog dialog);

    HRESULT SetConfiguration(LONG lSize1, BYTE* pData1, ULONG ulFlags) override;
    HRESULT GetConfiguration(LONG* lSize1, BYTE** pData1) override;
    HRESULT ShowDialog(ULONG ulParent) override;
    HRESULT Open(LONG lSize1, BYTE* pData1, ULONG ulFlags) override;
    HRESULT Close() override;
    HRESULT Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) override;
    // IPortReadInto: a read straight from the line into the caller's memory.
    HRESULT ReadInto(DWORD dwCount, BYTE* pBuffer, LONG* plBytesRead) override;
    // Waits on the line without holding the driver's lock, so writes go on meanwhile.
    HRESULT WaitForData(DWORD timeoutMs) override;
    // IPortLineWatch: the line hung up (or failed) while nothing reads it.
    HRESULT WaitForLineLoss(DWORD timeoutMs) override;
    // IPortWakeableWait: the same waits, ended also by the caller's wake-up.
    HRESULT WaitForDataOrWake(DWORD timeoutMs, int wakeDescriptor) override;
    HRESULT WaitForLineLossOrWake(DWORD timeoutMs, int wakeDescriptor) override;
    HRESULT Write(DWORD dwCount, BYTE* lpBuf) override;
    HRESULT SendBreak() override;
    HRESULT GetName(LPWSTR* pBuff) override;

private:
    HRESULT OpenStored();
    // Under the lock: reads what the line holds, up to the size of `into`: the count, or -1 once
    // the line is gone (it is closed then).
    LONG ReadLocked(std::span<BYTE> into);
    // Waits up to timeoutMs on the open line for `events` (a hang-up or an error always wakes it):
    // the events that came, 0 when the time passed, wakeDescriptor (-1: none) became ready or the
    // line was opened or closed meanwhile. With no line open it waits for one to be opened.
    short PollLine(short events, DWORD timeoutMs, int wakeDescriptor = -1);
    // Under the lock: the line was opened or closed. A wait on the line before it ends, and the
    // waits from here on have a wake-up of their own.
    void LineChangedLocked();

    sync::CriticalSection lock_;
    S_SERIAL_PORT_CONFIG config_{};
    serial::Port line_;
    // Where a read lands before the bytes it got are handed over in a block of their own size (a
    // block of the whole asked size for every few hundred bytes would be new memory each time).
    std::vector<BYTE> readBuffer_;
    bool overlapped_ = false;
    uint64_t opened_ = 0;  // counts the openings, so that a break ends on the line it began on
    // Set when the line that the waits under way began on is opened or closed.
    std::shared_ptr<sync::PollWake> lineChanged_ = std::make_shared<sync::PollWake>();
    SerialSettingsDialog dialog_;
};

}  // namespace velmora::link
