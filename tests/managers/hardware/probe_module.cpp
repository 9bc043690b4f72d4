#include <array>

#include "tests/managers/hardware/probe_manager.h"

namespace {

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{velmora::test::CLSID_ProbeUIManager, velmora::test::kProbeUIManagerProgId, u"HardwareTestProbes.UIManager",
      u"Probe UIManager", u"Free"},
     &velmora::com::SingletonFactoryOf<velmora::test::ProbeUIManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"HardwareTestProbes")
