// The instrument component interface and the instrument-command interface, with the identities of
// the four default components (each implements one driver interface and does nothing).
#pragma once

#include "platform/com/com.h"

// An instrument component, as the instrument behaviour drives it.
struct IInstrument : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("0B7D7C52-2E34-4B8C-9C51-6A4E8E0D1F21");
    virtual HRESULT Initialize() = 0;
    virtual HRESULT ShowDialog(ULONG ulFlags, IUnknown* piUnk) = 0;
    virtual HRESULT GetConfiguration(LONG* lSize1, BYTE** pData1) = 0;
    virtual HRESULT SetConfiguration(LONG lSize1, BYTE* pData1, ULONG ulFlags) = 0;
    virtual HRESULT GetName(LPWSTR* pName) = 0;

protected:
    ~IInstrument() = default;
};

// An instrument command editor; nothing in the system calls it.
struct IADCPCommand : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("5F0C2A86-7D13-4E0B-A8F4-3C9B21D6E740");
    virtual HRESULT GetCommand(LPWSTR* pBuff) = 0;
    virtual HRESULT SetCommand(LPWSTR* pBuff) = 0;
    virtual HRESULT SetCurrentSettings(LPWSTR pBuff) = 0;
    virtual HRESULT SetParent(ULONG ulFlags) = 0;
    virtual HRESULT SetHelpFile(LPWSTR szFileName) = 0;

protected:
    ~IADCPCommand() = default;
};

inline constexpr CLSID CLSID_CoreInstrument = velmora::com::Guid("8E2B4F31-5C7A-4D90-B1E6-02F3A9C4D581");
inline constexpr CLSID CLSID_CorePort = velmora::com::Guid("3A91C6E2-0F4B-4E57-9D28-7B5E16C0A3F4");
inline constexpr CLSID CLSID_CoreCommand = velmora::com::Guid("C47E0D19-A2B6-4F83-8E51-9D06B7F3C2A8");
inline constexpr CLSID CLSID_CoreCodec = velmora::com::Guid("6D5A8B04-91E3-4C2F-A7B0-E4F8C1D29365");
inline constexpr char16_t kCoreInstrumentProgId[] = u"CoreSensor.Instrument.1";
inline constexpr char16_t kCorePortProgId[] = u"CoreLink.Port.1";
inline constexpr char16_t kCoreCommandProgId[] = u"CoreOrder.ADCPCommand.1";
inline constexpr char16_t kCoreCodecProgId[] = u"CoreTranslator.Dodar.1";
