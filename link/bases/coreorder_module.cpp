#include <array>

#include "link/bases/core_components.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("74B0E9D2-6A13-4F58-9C2E-D1F5A8073B46");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_CoreCommand, kCoreCommandProgId, u"CoreOrder.ADCPCommand", u"ADCPCommand Class", u"Free"}, &velmora::com::FactoryOf<velmora::link::CCoreCommand>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"CoreOrder 1.0 Type Library")
