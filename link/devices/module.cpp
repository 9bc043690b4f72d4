/*
 * Hands the COM module macro a one-entry class table that ties the generic device's class id and
 * program ids to its factory.
 */
#include <array>

#include "link/devices/generic_device.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("6A93E0C4-2B57-4D18-A0F6-C81D5E3B7942");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_GenericDevice, kGenericDeviceProgId, u"TAVO_Units.GenericDevice", u"GenericDevice Class", u"Both"},
     &velmora::com::FactoryOf<velmora::link::CGenericDevice>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Units 1.0 Type Library")
