#include <array>

#include "link/bases/core_components.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("9A4C2E71-35B8-4D06-8F1A-C2E7B5039D14");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_CoreInstrument, kCoreInstrumentProgId, u"CoreSensor.Instrument", u"Instrument Class", u"Free"}, &velmora::com::FactoryOf<velmora::link::CCoreInstrument>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"CoreSensor 1.0 Type Library")
