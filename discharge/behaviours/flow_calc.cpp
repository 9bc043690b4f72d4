// The deliverable FlowCalc: the moving-boat discharge behaviour Discharge2 and the
// section-by-section discharge behaviour SectionDischarge.
#include <array>

#include "discharge/behaviours/discharge2.h"
#include "discharge/behaviours/section_discharge.h"
#include "platform/com/module.h"

namespace {

constexpr GUID LIBID_FlowCalc = velmora::com::Guid("C4E1A9D2-5F37-4B08-8E6A-1D9B3F7C2A54");

// Each row ties a class's CLSID, versioned and version-independent ProgIDs, description and
// threading model to its factory. "Free" lets COM call from several threads at once, hence the
// lock in CFlowBehavior. A new class needs its row and a larger array count.
const std::array<velmora::com::ClassEntry, 2> kClasses = {{
    {{CLSID_Discharge2, u"FlowCalc.Discharge2.1", u"FlowCalc.Discharge2", u"Discharge2 Class", u"Free"},
     &velmora::com::FactoryOf<velmora::discharge::CDischarge2>},
    {{CLSID_SectionDischarge, u"FlowCalc.SectionDischarge.1", u"FlowCalc.SectionDischarge",
      u"SectionDischarge Class", u"Free"},
     &velmora::com::FactoryOf<velmora::discharge::CSectionDischargeEx>},
}};

}  // namespace

// Takes the table and the library's GUID by address, so both stay at namespace scope.
VELMORA_COM_MODULE(kClasses, &LIBID_FlowCalc, u"FlowCalc 1.0 Type Library")
