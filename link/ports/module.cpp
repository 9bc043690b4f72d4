/*
 * Passes one table entry, pairing GenericPort's CLSID and ProgIDs with the factory that creates
 * it, to the module macro with the library GUID.
 */
#include <array>

#include "link/ports/generic_port.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("D81E4A27-6C35-4F09-B2D8-93A0E5C17F62");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_GenericPort, kGenericPortProgId, u"TAVO_Links.GenericPort", u"GenericPort Class", u"Free"},
     &velmora::com::FactoryOf<velmora::link::CGenericPort>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Links 1.0 Type Library")
