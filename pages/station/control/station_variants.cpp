// The section-by-section build of the shared Setup, Test, Expert and Playback pages: their texts
// and menus, and what differs here. The Test page's second averaged value is the coefficient of
// variation ("Coef of Var"); the Expert page offers no discharge profile; the Playback page no
// ship track, and its distance is the distance from the initial point ("Dist. From IP").
#include "pages/station/control/tab_view_ctrl.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/expert/expert_model.h"
#include "pages/toolkit/expert/expert_resources.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "pages/toolkit/test_page/test_model.h"
#include "pages/toolkit/test_page/test_resources.h"

namespace velmora::pages::station {

void AddStationVariantResources(ui::ResourceModule& module) {
    AddSetupPageResources(module);
    AddWizardResources(module);
    AddTestPageResources(module);
    AddExpertPageResources(module);
    AddStationVariantTexts(module);
}

void AddStationVariantTexts(ui::ResourceModule& module) {
    using ui::MenuItem;
    module.SetStrings({
        {test_page::kBottomSpdText, u"Coef of Var"},
        {IDS_PB_GROUP_DISTANCE, u"Dist. From IP"},
    });
    module.SetMenu(expert_page::kDisplayMenu,
                   ui::MenuResource{{MenuItem::Popup(
                       u"Display",
                       {MenuItem::Command(u"Time/Temperature/BT Data", expert_page::kShowTable),
                        MenuItem::Popup(u"Graph",
                                        {MenuItem::Command(u"Velocity Profile", expert_page::kShowVelocity),
                                         MenuItem::Command(u"Echo Intensity Profile", expert_page::kShowEchoIntensity),
                                         MenuItem::Command(u"Correlation Profile", expert_page::kShowCorrelation)})})}});
    module.SetMenu(IDR_PB_DISPLAY_MENU,
                   {{MenuItem::Popup(u"Menu", {MenuItem::Command(u"Digits", ID_PB_DIGITS),
                                               MenuItem::Popup(u"Graph", {MenuItem::Command(u"Vel. Magnitude",
                                                                                            ID_PB_VEL_MAGNITUDE),
                                                                          MenuItem::Command(u"Discharge",
                                                                                            ID_PB_DISCHARGE)})})}});
}

}  // namespace velmora::pages::station
