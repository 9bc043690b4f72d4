// TAVO_Faults: the error manager, one object per process under its fixed class identifier.
#include <array>

#include "managers/faults/error_manager.h"
#include "platform/com/module.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("55FEC44C-0C7E-47D0-8F21-647E9B3FF922");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_ErrorManager, kErrorManagerProgId, u"TAVO_Faults.ErrorManager", u"ErrorManager Class", u"Both"},
     &velmora::com::SingletonFactoryOf<CErrorManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Faults 1.0 Type Library")
