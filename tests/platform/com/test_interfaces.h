// Interfaces of the test module.
#pragma once

#include "platform/com/unknown.h"

struct ICounter : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9A11");
    virtual HRESULT Increment(int32_t* value) = 0;
};

inline constexpr CLSID CLSID_TestWidget = velmora::com::Guid("6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9A01");
inline constexpr CLSID CLSID_TestSingleton = velmora::com::Guid("6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9A02");
inline constexpr CLSID CLSID_TestBroken = velmora::com::Guid("6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9A03");
