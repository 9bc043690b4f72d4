// The resources of TransectPages: the tab captions, and every part's texts and images through
// its own fill function. A page adds its fill function to FillTransectResources.
#include <QDir>

#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/tab_control/control_resources.h"
#include "pages/transect/datacollection/datacollection_resources.h"
#include "pages/toolkit/expert/expert_resources.h"
#include "pages/transect/module/transect_control.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "pages/toolkit/test_page/test_resources.h"

namespace velmora::pages {

void LoadTransectImages(ui::ResourceModule& module) {
    // The ":/" prefix names Qt's built-in resource tree. Without that folder the module simply
    // gets no images from here.
    if (QDir(":/TransectPages/images").exists()) LoadImages(module, ":/TransectPages/images");
}

void FillTransectResources(ui::ResourceModule& module) {
    // The ids are the first numbers of the rows in the page table, so a tab's id must be the same
    // in both places: 6152 gives the History tab its caption. The order here doesn't matter.
    module.SetStrings({
        {6148, u"Setup"},
        {6149, u"Test"},
        {6150, u"DataCollection"},
        {6151, u"Expert"},
        {6152, u"History"},
        {6153, u"Playback"},
        {6846, u"Compass"},
    });
    AddControlResources(module);
    AddControlsResources(module);
    AddDialogResources(module);
    AddSetupPageResources(module);
    AddTestPageResources(module);
    AddExpertPageResources(module);
    AddDataCollectionPageResources(module);
    AddPlaybackPageResources(module);
    AddCompassPageResources(module);
    LoadTransectImages(module);
}

std::shared_ptr<ui::ResourceModule> TransectResources() {
    // The first call creates and fills the module; C++ makes other threads wait for that, so no
    // caller of this function receives a half-filled one. The fill functions must not call
    // TransectResources themselves, as re-entering the initialisation of a static is undefined.
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"TransectPages");
        FillTransectResources(*m);
        return m;
    }();
    return module;
}

}  // namespace velmora::pages
