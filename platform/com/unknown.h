// The base interfaces of the component runtime. Interfaces are abstract classes whose virtual
// functions follow the documented slot order; each carries its identifier as `kIID`.
#pragma once

#include "platform/com/types.h"

struct IUnknown {
    static constexpr IID kIID = velmora::com::Guid("00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects go through Release, never through delete of an interface
};

struct IClassFactory : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("00000001-0000-0000-C000-000000000046");
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("DF0B3D60-548F-101B-8E65-08002B2BD119");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::kIID;
inline constexpr const IID& IID_IClassFactory = IClassFactory::kIID;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::kIID;

// The identifier of an interface type, as __uuidof gives it.
template <typename T>
constexpr const IID& IidOf() {
    return T::kIID;
}
