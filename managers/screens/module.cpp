// TAVO_Screens: the user-interface manager, one per process.
#include <array>

#include "managers/screens/ui_manager.h"
#include "platform/com/module.h"

namespace {

using velmora::com::ClassEntry;

// Clients and registry entries reach the class by this id, so changing it cuts off existing
// registrations.
constexpr CLSID CLSID_UIManager = velmora::com::Guid("C81F2D64-7A3B-4E95-B0C6-2E4F9A17D853");
constexpr GUID kTypeLibrary = velmora::com::Guid("3D9A6E27-54C1-4B8F-A0E3-9F17C2B64D15");

// The size is written out, so another class needs both a new entry and a larger count.
const std::array<ClassEntry, 1> kClasses = {{
    {{CLSID_UIManager, kUIManagerProgId, u"TAVO_Screens.UIManager", u"UIManager Class", u"Free"},
     &velmora::com::SingletonFactoryOf<velmora::screens::CUIManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Screens 1.0 Type Library")
