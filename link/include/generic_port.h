// The port behaviour's own interface: the port driver it wraps, for those that talk to the driver
// directly (the main program's link recovery, the user-interface controls).
#pragma once

#include "platform/com/com.h"

struct IGenericPort : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("E088BC3E-FDF0-46DD-B9EC-6B0E0E4A658C");

    // *piUnk = the driver's IPort (null before the driver is created). No reference is added:
    // a caller that keeps it queries it for IPort.
    virtual HRESULT GetInterface(IUnknown** piUnk) = 0;

protected:
    ~IGenericPort() = default;
};

inline constexpr const IID& IID_IGenericPort = IGenericPort::kIID;
inline constexpr char16_t kGenericPortProgId[] = u"TAVO_Links.GenericPort.1";
