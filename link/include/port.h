// The port driver interface that every driver implements (serial line, recorded file, the default
// port) and the configuration records of the serial and the file port drivers.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/include/recording_file.h"
#include "platform/com/com.h"

// IPort, in slot order. Blocks handed out through [out] pointers are allocated with the task
// allocator; the caller frees them.
struct IPort : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("D5EFEF04-47C8-4EB3-952F-193DA3F832B2");
    // Stores the driver's configuration record; does not open, close or reconfigure the device.
    virtual HRESULT SetConfiguration(LONG lSize1, BYTE* pData1, ULONG ulFlags) = 0;
    // A copy of the stored record and its size.
    virtual HRESULT GetConfiguration(LONG* lSize1, BYTE** pData1) = 0;
    // The driver's settings dialog, owned by the window ulParent.
    virtual HRESULT ShowDialog(ULONG ulParent) = 0;
    // Opens the port with the given record (lSize1 = 0: with the stored one, where the driver
    // allows it).
    virtual HRESULT Open(LONG lSize1, BYTE* pData1, ULONG ulFlags) = 0;
    virtual HRESULT Close() = 0;
    // Up to dwCount bytes in a block that the driver allocates; *plBytesRead = the count, -1 at
    // the end of the data (a recorded file that is exhausted, a line that hung up).
    virtual HRESULT Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) = 0;
    // Writes dwCount bytes. What it returns depends on the driver (the serial driver: the number
    // of bytes written).
    virtual HRESULT Write(DWORD dwCount, BYTE* lpBuf) = 0;
    // Holds the line in a break (serial) or does nothing.
    virtual HRESULT SendBreak() = 0;
    // A zero-terminated name of the port, or nothing (the output is then left untouched).
    virtual HRESULT GetName(LPWSTR* pBuff) = 0;

protected:
    ~IPort() = default;
};

// A driver that can wait for incoming data without reading it, so that its reader needs not poll.
// S_OK when bytes (or a hang-up) are waiting, S_FALSE when timeoutMs passed without any.
struct IPortDataWait : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("3C8E27D4-91A6-4B5F-8D02-6E4F1B9A7C35");
    virtual HRESULT WaitForData(DWORD timeoutMs) = 0;

protected:
    ~IPortDataWait() = default;
};

// A driver that reads into its caller's memory: what Read gives, without a block of its own (the
// caller keeps the bytes it wants, so each chunk is copied and allocated once). plBytesRead as
// Read gives it: the count, or -1 once the line is gone.
struct IPortReadInto : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("5F1A9C62-0B7D-4E38-A4C1-2D86E3F97B10");
    virtual HRESULT ReadInto(DWORD dwCount, BYTE* pBuffer, LONG* plBytesRead) = 0;

protected:
    ~IPortReadInto() = default;
};

// A driver whose line can go (a serial line hung up, an adapter unplugged): its line is watched
// while nothing reads it. S_OK once the line is gone, S_FALSE when timeoutMs passed with the line
// there (or with no line open). It reads nothing: data waiting on the line stay there.
struct IPortLineWatch : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("B2D74E19-5C83-4A06-9F1E-7A3C60D8E245");
    virtual HRESULT WaitForLineLoss(DWORD timeoutMs) = 0;

protected:
    ~IPortLineWatch() = default;
};

// A driver whose waits also end when their caller is told something (to pause, to stop), so that
// its reader can wait for as long as the line is quiet instead of waking now and then to look.
// Each answers as WaitForData or WaitForLineLoss does, and S_FALSE once wakeDescriptor reads as
// ready (-1: none); the wait takes nothing from it, its owner clears it. A wait also ends with
// S_FALSE when the driver's line is opened or closed meanwhile.
struct IPortWakeableWait : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("7E05B3A8-2C4D-4F91-B6E7-09D1C8A45F3B");
    virtual HRESULT WaitForDataOrWake(DWORD timeoutMs, int wakeDescriptor) = 0;
    virtual HRESULT WaitForLineLossOrWake(DWORD timeoutMs, int wakeDescriptor) = 0;

protected:
    ~IPortWakeableWait() = default;
};

// The serial and file port drivers' own interfaces; they add no operations.
struct ISerialPort : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("998DE8FC-63A0-4C56-9235-32EAD89C9AB0");

protected:
    ~ISerialPort() = default;
};
struct IFilePort : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("7E5B0647-D75D-4970-B372-CB76ED6B7826");

protected:
    ~IFilePort() = default;
};

// A recording file port's count of what its recording put into the file: the bytes of the blocks it
// appended, from the record it was given last (SetConfiguration or Open) on, also once the recording
// is closed. A file that holds more behind the recording's start than these was written to by
// another program as well.
struct IRecordedBytes : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("4A6C21E0-93B5-4D7A-8E1F-C52D07B9A3E6");
    virtual HRESULT GetRecordedBytes(uint64_t* bytes) = 0;

protected:
    ~IRecordedBytes() = default;
};

inline constexpr CLSID CLSID_SerialPort = velmora::com::Guid("174A29D4-E83B-43C4-B971-4C3708415F5D");
inline constexpr CLSID CLSID_FilePort = velmora::com::Guid("213A0ABA-F6FA-45A6-80F8-9CF216BA3F08");
inline constexpr char16_t kSerialPortProgId[] = u"ComLink.SerialPort.1";
inline constexpr char16_t kFilePortProgId[] = u"ReplayPort.FilePort.1";

#pragma pack(push, 1)

// The serial driver's configuration record.
struct S_SERIAL_PORT_CONFIG {
    uint32_t m_dwPort;         // 1 = COM1
    uint32_t m_dwBaudRate;     // bits per second
    uint32_t m_dwParity;       // 0 none, 1 even, 2 odd, 3 mark, 4 space
    uint8_t m_ucDataBits;
    uint32_t m_dwStopBits;     // 0 one, 1 two
    uint32_t m_dwFlowControl;  // 0 none; 1 CTS/RTS; 2 CTS/DTR; 3 DSR/RTS; 4 DSR/DTR; 5 XON/XOFF
    uint32_t m_dwOverlapped;   // non-zero: the device is opened for overlapped input and output
};
static_assert(sizeof(S_SERIAL_PORT_CONFIG) == 25);
static_assert(offsetof(S_SERIAL_PORT_CONFIG, m_ucDataBits) == 12);
static_assert(offsetof(S_SERIAL_PORT_CONFIG, m_dwStopBits) == 13);
static_assert(offsetof(S_SERIAL_PORT_CONFIG, m_dwOverlapped) == 21);

// What a recording file port gives as its last error when the path no longer leads to the file as
// the recording left it (kRecordingFileLost and the other fates): see recording_file.h.

// Creation dispositions of the file port.
inline constexpr uint32_t kOpenExisting = 3;  // read an existing file
inline constexpr uint32_t kOpenAlways = 4;    // append, creating the file when it is missing

inline constexpr size_t kFilePortPathLength = 255;

// The file port driver's configuration record.
struct S_FILE_PORT_CONFIG {
    char16_t m_szFileName[kFilePortPathLength];  // device path, zero-terminated
    uint32_t m_dwCreationDisposition;             // kOpenExisting or kOpenAlways
    uint32_t m_dwValue1;                          // kept with the file device, not interpreted
    uint32_t m_dwValue2;                          // kept with the file device, not interpreted
};
static_assert(sizeof(S_FILE_PORT_CONFIG) == 522);
static_assert(offsetof(S_FILE_PORT_CONFIG, m_dwCreationDisposition) == 510);
static_assert(offsetof(S_FILE_PORT_CONFIG, m_dwValue1) == 514);
static_assert(offsetof(S_FILE_PORT_CONFIG, m_dwValue2) == 518);

// The file port's record for the file at a device path; nothing when the path does not fit the
// record with its terminator. A path is never cut: the port would write to another file.
inline std::optional<S_FILE_PORT_CONFIG> FilePortConfigFor(std::u16string_view path, uint32_t disposition,
                                                           uint32_t value1, uint32_t value2) {
    if (path.empty() || path.size() >= kFilePortPathLength || path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    S_FILE_PORT_CONFIG record{};
    std::copy(path.begin(), path.end(), record.m_szFileName);
    record.m_dwCreationDisposition = disposition;
    record.m_dwValue1 = value1;
    record.m_dwValue2 = value2;
    return record;
}

#pragma pack(pop)
