// The resources of StationPages: the tab captions, the PS0 capture's texts under this
// deliverable's ids, and every part's texts and images through its own fill function. A page adds
// its fill function to FillStationResources.
#include <QDir>

#include "pages/station/control/tab_view_ctrl.h"
#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/tab_control/control_resources.h"
#include "pages/toolkit/exchange/instrument_exchange.h"

namespace velmora::pages::station {

std::map<uint32_t, uint32_t> StationIds() {
    return {
        {kIdsPS0BreakFailed, 5797}, {kIdsPS0NotAcknowledged, 5798}, {kIdsPS0NoPort, 5799},
        {kIdsPS0Incomplete, 5800},  {kIdsPS0NoFile, 5801},          {kIdsPS0Written, 5802},
        {6517, 5517},               {6595, 5595},
    };
}

void LoadStationImages(ui::ResourceModule& module) {
    if (QDir(":/StationPages/images").exists()) LoadImages(module, ":/StationPages/images");
}

void FillStationResources(ui::ResourceModule& module) {
    // The texts the shared control keeps under the moving-boat ids, then this deliverable's own.
    AddControlResources(module);
    module.SetStrings({
        {5148, u"Setup"},
        {5149, u"Test"},
        {5154, u"Measurement"},
        {5152, u"History"},
        {5151, u"Expert"},
        {5153, u"Playback"},
        {5852, u"Compass"},
        {5517, u"Error"},
        {5595, u"Info"},
        {5797, u"CapturePS0 to File FAILED!!\nBreak command was not acknowledged by the instrument."},
        {5798, u"CapturePS0 to File FAILED!!\nPS0 command was not acknowledged by the instrument."},
        {5799, u"CapturePS0 to File FAILED!!\nNo valid Serial Port."},
        {5800, u"CapturePS0 to File FAILED!!\nComplete PS0 response NOT written to file."},
        {5801, u"CapturePS0 to File FAILED!!\nOutput file could NOT be created."},
        {5802, u"The PS0 message has been sucessfully written to %s."},
    });
    // The toolkit's controls and dialogs, and the Playback and Compass pages, name their texts,
    // menus and images by the moving-boat ids: they are kept here under those ids.
    AddControlsResources(module);
    AddDialogResources(module);
    AddPlaybackPageResources(module);
    AddCompassPageResources(module);
    AddStationVariantResources(module);
    LoadStationImages(module);
}

std::shared_ptr<ui::ResourceModule> StationResources() {
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"StationPages");
        FillStationResources(*m);
        return m;
    }();
    return module;
}

}  // namespace velmora::pages::station
