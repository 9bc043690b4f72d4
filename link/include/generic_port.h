// The port behaviour's own interface: the port driver it wraps, for those that talk to the driver
// directly (the main program's link recovery, the user-interface controls), and the codes of its
// "ConfigurePort".
#pragma once

#include <cstdint>

#include "platform/com/com.h"

namespace velmora::link {

// What a port behaviour's "ConfigurePort" does, by the code it is given (ulFlags). The numbers are
// the ones the controls have always sent; they never change.
enum class PortCode : uint32_t {
    kOpen = 1,
    kResume = 2,         // reception goes on
    kPause = 3,          // reception pauses
    kBreakAndClose = 4,  // reception stops, a break is sent and the port closes
    kSetConfiguration = 5,
    kEmptyReceive = 6,
    kEmptyTransmit = 7,
    // The bytes the record port's recording (the one closed last, or under way) put into its file,
    // into the caller's 8 bytes (size at least 8); left as they are by a port that does not count.
    kRecordedBytes = 8,
};

}  // namespace velmora::link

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
