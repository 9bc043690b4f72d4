// CorePlugin: the two default components, a behaviour and a manager behaviour that do nothing.
// Both are free-threaded and take no lock: they keep no state beyond the behaviour's four texts.
#include <array>

#include "framework/include/behavior.h"
#include "managers/core/behavior_base.h"
#include "platform/com/module.h"

namespace {

// The default behaviour: the base's texts and bodies, except that Initialize keeps neither the
// name nor the type. It holds no method: every name it is sent is reported once and fails.
class CBehavior final : public velmora::com::Object<CBehaviorBase> {
public:
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }

protected:
    std::optional<CMethodTable> Methods() const override { return CMethodTable{}; }
};

// The default manager behaviour: every operation succeeds and leaves its outputs as they are.
class CManagerBehavior final : public velmora::com::Object<IManagerBehavior> {
public:
    HRESULT SetTask(LPWSTR) override { return S_OK; }
    HRESULT GetBehaviors(LPWSTR, LPWSTR, LPWSTR, int*, SBehavior**) override { return S_OK; }
    HRESULT LoadTasks(int, int, VARIANT*) override { return S_OK; }
    HRESULT GetTasks(int*, int*, VARIANT*) override { return S_OK; }
};

constexpr GUID kTypeLibrary = velmora::com::Guid("4AD3F61E-C834-4D73-8EBD-DD0115548C3F");

const std::array<velmora::com::ClassEntry, 2> kClasses = {{
    {{CLSID_Behavior, u"CorePlugin.Behavior.1", u"CorePlugin.Behavior", u"Behavior Class", u"Free"},
     &velmora::com::FactoryOf<CBehavior>},
    {{CLSID_ManagerBehavior, u"CorePlugin.ManagerBehavior.1", u"CorePlugin.ManagerBehavior",
      u"ManagerBehavior Class", u"Free"},
     &velmora::com::FactoryOf<CManagerBehavior>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"CorePlugin 1.0 Type Library")
