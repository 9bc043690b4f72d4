/*
 * Enters the device manager as the module's one COM class, tying its class and program identifiers
 * to a singleton factory and a type library.
 */
#include <array>

#include "managers/hardware/device_manager.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("C92E5B70-4A18-4F63-9D0E-6B1F8A3C5D27");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_DeviceManager, kDeviceManagerProgId, u"TAVO_Hardware.DeviceManager", u"DeviceManager Class", u"Free"},
     &velmora::com::SingletonFactoryOf<velmora::hardware::CDeviceManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Hardware 1.0 Type Library")
