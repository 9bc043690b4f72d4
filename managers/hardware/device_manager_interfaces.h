// The device manager's own interface and records: its lists of port, device and instrument
// behaviours.
#pragma once

#include "framework/include/behavior.h"
#include "platform/com/com.h"

// One port, device or instrument behaviour created by the device manager.
struct S_DRIVER {
    IBehavior* pBehavior;
};

// An instrument behaviour with the port and device behaviours its step names (null when a name did
// not resolve).
struct S_INSTRUMENT {
    S_DRIVER* pDeviceDriver;
    S_DRIVER* pPortDriver;
    S_DRIVER* pInstrumentDriver;
};

enum E_DRIVER : int32_t { ePortDriver = 0, eDeviceDriver = 1, eInstrumentDriver = 2 };

struct IDeviceManager : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("4B7648C2-AE69-4B44-AC02-4F0BCCD5B4AB");

    virtual HRESULT GetNmbOfDrivers(E_DRIVER eDriver, int* piCount) = 0;
    virtual HRESULT GetDriver(int iIndex, E_DRIVER eDriver, S_DRIVER* pDriver) = 0;
    virtual HRESULT GetNmbOfInstruments(int* piCount) = 0;
    virtual HRESULT GetInstrument(int iIndex, S_INSTRUMENT* pInstrument) = 0;
    virtual HRESULT AddInstrument(S_INSTRUMENT* pInstrument) = 0;
    virtual HRESULT AddDriver(E_DRIVER eDriver, S_DRIVER* pDriver) = 0;
    virtual HRESULT DeleteInstrument(S_INSTRUMENT* pInstrument) = 0;
    virtual HRESULT DeleteDriver(E_DRIVER eDriver, S_DRIVER* pDriver) = 0;
    virtual HRESULT LoadConfiguration(LPWSTR szFileName) = 0;
    virtual HRESULT SaveConfiguration(LPWSTR szFileName) = 0;
    // *ppInstrument receives a task-allocated copy of every record, in name order.
    virtual HRESULT GetInstruments(int* piCount, S_INSTRUMENT** ppInstrument) = 0;

protected:
    ~IDeviceManager() = default;
};

inline constexpr const IID& IID_IDeviceManager = IDeviceManager::kIID;
inline constexpr CLSID CLSID_DeviceManager = velmora::com::Guid("5FFCF05B-3445-4A68-84E5-B1A0B45D80E7");
inline constexpr char16_t kDeviceManagerProgId[] = u"TAVO_Hardware.DeviceManager.1";
