#include <array>

#include "link/bases/core_components.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("E13C5F80-B297-4A6D-8E04-F6A2D91C7B35");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_CoreCodec, kCoreCodecProgId, u"CoreTranslator.Dodar", u"Dodar Class", u"Free"}, &velmora::com::FactoryOf<velmora::link::CCoreCodec>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"CoreTranslator 1.0 Type Library")
