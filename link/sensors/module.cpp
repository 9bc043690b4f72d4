/*
 * Exposes the instrument class through COM: the one-entry table ties its CLSID and names to a
 * factory, and the macro takes table and type library.
 */
#include <array>

#include "link/sensors/generic_instrument.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("B4D07E19-83C6-4A25-9F0B-7E2A1C64D893");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_GenericInstrument, kGenericInstrumentProgId, u"TAVO_Sensors.GenericInstrument",
      u"GenericInstrument Class", u"Both"},
     &velmora::com::FactoryOf<velmora::link::CGenericInstrument>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Sensors 1.0 Type Library")
