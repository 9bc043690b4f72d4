// TAVO_Scheduler: the runtime manager, one object per process.
#include <array>

#include "managers/scheduler/runtime_manager.h"
#include "platform/com/module.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("27112753-6B6A-464C-8E3E-5CDCA3B91D44");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_RuntimeManager, kRuntimeManagerProgId, u"TAVO_Scheduler.RuntimeManager", u"RuntimeManager Class",
      u"Free"},
     &velmora::com::SingletonFactoryOf<CRuntimeManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Scheduler 1.0 Type Library")
