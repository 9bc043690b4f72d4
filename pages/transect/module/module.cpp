// TransectPages: the moving-boat user-interface control.
#include <array>

#include "pages/transect/module/transect_control.h"

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("6CB24F8B-6EC9-4452-91DF-A8B809D42DFA");

// The first program id carries the version suffix ".1", the second is the version-independent one.
// "Free" is COM's threading model for objects living in the multithreaded apartment.
const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{velmora::pages::CLSID_VelmoraTabCtrl, velmora::pages::kVelmoraTabCtrlProgId, u"TransectPages.VelmoraTabCtrl",
      u"VelmoraTabCtrl Class", u"Free"},
     &velmora::com::FactoryOf<velmora::pages::CVelmoraTabCtrl>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TransectPages 1.0 Type Library")
