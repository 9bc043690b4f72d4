// The module of stand-in managers for the application manager's tests: the five managers built on
// the manager core, and one that reports an index outside the table.
#include <array>

#include "tests/managers/core/test_manager.h"

namespace {

using velmora::com::ClassEntry;
using velmora::com::Guid;
using velmora::test::TestManager;

class OutOfRangeManager : public TestManager<eRuntimeManager> {
public:
    HRESULT GetID(int* iIdentifier) override {
        if (iIdentifier) *iIdentifier = 7;
        return S_OK;
    }
};

const std::array<ClassEntry, 6> kClasses = {{
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440000"), u"HubTestManagers.ErrorManager.1", u"HubTestManagers.ErrorManager",
      u"ErrorManager Class", u"Free"},
     &velmora::com::FactoryOf<TestManager<eErrorManager>>},
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440001"), u"HubTestManagers.RuntimeManager.1",
      u"HubTestManagers.RuntimeManager", u"RuntimeManager Class", u"Free"},
     &velmora::com::FactoryOf<TestManager<eRuntimeManager>>},
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440002"), u"HubTestManagers.DeviceManager.1",
      u"HubTestManagers.DeviceManager", u"DeviceManager Class", u"Free"},
     &velmora::com::FactoryOf<TestManager<eDeviceManager>>},
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440003"), u"HubTestManagers.CommandManager.1",
      u"HubTestManagers.CommandManager", u"CommandManager Class", u"Free"},
     &velmora::com::FactoryOf<TestManager<eCommandManager>>},
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440004"), u"HubTestManagers.UIManager.1", u"HubTestManagers.UIManager",
      u"UIManager Class", u"Free"},
     &velmora::com::FactoryOf<TestManager<eUIManager>>},
    {{Guid("6E1F0A10-3C2B-4D5E-8F70-112233440007"), u"HubTestManagers.OutOfRange.1", u"HubTestManagers.OutOfRange",
      u"OutOfRange Class", u"Free"},
     &velmora::com::FactoryOf<OutOfRangeManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"HubTestManagers")
