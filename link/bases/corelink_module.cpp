#include <array>

#include "link/bases/core_components.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("2F8D1B63-C04A-4E95-B7D2-5A1E93F6C087");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_CorePort, kCorePortProgId, u"CoreLink.Port", u"Port Class", u"Free"}, &velmora::com::FactoryOf<velmora::link::CCorePort>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"CoreLink 1.0 Type Library")
