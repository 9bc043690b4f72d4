// StationPages: the section-by-section user-interface control.
#include <array>

#include "pages/station/control/tab_view_ctrl.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("9D3A6C1E-52B7-4E08-8F4A-1B7C2D9E6F35");

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{velmora::pages::station::CLSID_TabViewCtrl, velmora::pages::station::kTabViewCtrlProgId,
      u"StationPages.TabViewCtrl", u"TabViewCtrl Class", u"Free"},
     &velmora::com::FactoryOf<velmora::pages::station::CTabViewCtrl>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"StationPages 1.0 Type Library")
