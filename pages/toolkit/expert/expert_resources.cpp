/*
 * Registers the two menus of the Expert page in a resource module, one for choosing what is
 * displayed and one for the graph itself, with the command ids taken from expert_page.
 */
#include "pages/toolkit/expert/expert_resources.h"

#include "pages/toolkit/expert/expert_model.h"

namespace velmora::pages {

void AddExpertPageResources(ui::ResourceModule& module) {
    using namespace expert_page;
    using ui::MenuItem;
    // The entries follow the order of ExpertDisplayMode, with the table first and the four
    // profiles in a nested popup. Their position carries no meaning for the commands, since each
    // entry names its id explicitly.
    module.SetMenu(kDisplayMenu,
                   ui::MenuResource{{MenuItem::Popup(
                       u"Display", {MenuItem::Command(u"Time/Temperature/BT Data", kShowTable),
                                    MenuItem::Popup(u"Graph", {MenuItem::Command(u"Correlation Profile", kShowCorrelation),
                                                               MenuItem::Command(u"Echo Intensity Profile",
                                                                                 kShowEchoIntensity),
                                                               MenuItem::Command(u"Velocity Profile", kShowVelocity),
                                                               MenuItem::Command(u"Discharge Profile",
                                                                                 kShowDischarge)})})}});
    module.SetMenu(kGraphMenu, ui::MenuResource{{MenuItem::Popup(
                                   u"Graph", {MenuItem::Command(u"Change Settings", kChangeSettings),
                                              MenuItem::Command(u"Full Screen", kFullScreen)})}});
}

}  // namespace velmora::pages
