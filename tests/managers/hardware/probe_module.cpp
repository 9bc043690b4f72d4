/*
 * Offers three test classes from one COM module, so that a program under test can create them by
 * ProgID as it does its own components. ProbeUIManager is made through the singleton factory,
 * SlowReader and HeldStep through the ordinary one.
 */
#include <array>

#include "tests/managers/hardware/probe_manager.h"

namespace {

const std::array<velmora::com::ClassEntry, 3> kClasses = {{
    {{velmora::test::CLSID_ProbeUIManager, velmora::test::kProbeUIManagerProgId, u"HardwareTestProbes.UIManager",
      u"Probe UIManager", u"Free"},
     &velmora::com::SingletonFactoryOf<velmora::test::ProbeUIManager>},
    {{velmora::test::CLSID_SlowReader, velmora::test::kSlowReaderProgId, u"HardwareTestProbes.SlowReader",
      u"Slow reader", u"Free"},
     &velmora::com::FactoryOf<velmora::test::SlowReader>},
    {{velmora::test::CLSID_HeldStep, velmora::test::kHeldStepProgId, u"HardwareTestProbes.HeldStep", u"Held step",
      u"Free"},
     &velmora::com::FactoryOf<velmora::test::HeldStep>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"HardwareTestProbes")
