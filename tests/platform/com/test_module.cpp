#include <array>

#include "platform/com/module.h"
#include "tests/platform/com/test_interfaces.h"

namespace {

using velmora::com::ClassEntry;

class Counter : public velmora::com::Object<ICounter> {
public:
    HRESULT Increment(int32_t* value) override {
        if (!value) return E_POINTER;
        *value = ++count_;
        return S_OK;
    }

private:
    int32_t count_ = 0;
};

// Counts creations across the process so that a test can see the failure is remembered.
std::atomic<int> g_brokenAttempts{0};

class Broken : public Counter {
public:
    HRESULT FinalConstruct() override {
        ++g_brokenAttempts;
        return g_brokenAttempts == 1 ? E_OUTOFMEMORY : S_OK;
    }
};

constexpr GUID kTypeLibrary = velmora::com::Guid("6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9AFF");

const std::array<ClassEntry, 3> kClasses = {{
    {{CLSID_TestWidget, u"ComTestModule.Widget.1", u"ComTestModule.Widget", u"Widget Class", u"Free"},
     &velmora::com::FactoryOf<Counter>},
    {{CLSID_TestSingleton, u"ComTestModule.Singleton.1", u"ComTestModule.Singleton", u"Singleton Class", u"Free"},
     &velmora::com::SingletonFactoryOf<Counter>},
    {{CLSID_TestBroken, u"ComTestModule.Broken.1", u"ComTestModule.Broken", u"Broken Class", u"Both"},
     &velmora::com::SingletonFactoryOf<Broken>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"ComTestModule 1.0 Type Library")
