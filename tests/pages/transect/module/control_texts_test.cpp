// Each control's resource module holds the texts of every part it shows, and the parts share one
// table of ids: a part that fills an id another part uses hides that part's text. Every text a part
// fills must read the same through the control's resources (with the section-by-section control's
// own ids mapped in) as the part filled it, with the few texts the section-by-section control shows
// otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pages/station/control/tab_view_ctrl.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/compass_page/compass_page_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/tab_control/control_resources.h"
#include "pages/toolkit/expert/expert_resources.h"
#include "pages/transect/module/transect_control.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "pages/toolkit/test_page/test_resources.h"

namespace velmora::pages {
namespace {

using Fill = std::function<void(ui::ResourceModule&)>;

struct Part {
    const char* name;
    Fill fill;
};

struct ControlTexts {
    const char* control;
    Fill fillControl;
    std::map<uint32_t, uint32_t> ids;
    std::vector<Part> parts;
};

// Every text `part` fills, as the control's resources give it; the ids that read otherwise.
std::string Hidden(const ControlTexts& control, const Part& part) {
    ui::ResourceModule alone(u"part");
    part.fill(alone);
    auto module = std::make_shared<ui::ResourceModule>(u"control");
    control.fillControl(*module);
    const PageResources resources(module, control.ids);
    std::string hidden;
    for (uint32_t id = 1; id < 0x10000; ++id) {
        const auto text = alone.String(id);
        if (text && resources.String(id) != *text) hidden += " " + std::to_string(id);
    }
    return hidden;
}

TEST(ControlTexts, EveryPartsTextsReadAsThePartFilledThem) {
    const Part control{"control", &AddControlResources};
    const Part dialogs{"dialogs", &AddDialogResources};
    const Part playback{"playback page", &AddPlaybackPageResources};
    const Part compass{"compass page", &AddCompassPageResources};
    ControlTexts controls[] = {
        {"moving-boat",
         &FillTransectResources,
         {},
         {control, dialogs, {"setup page", &AddSetupPageResources}, {"test page", &AddTestPageResources},
          {"expert page", &AddExpertPageResources}, playback, compass}},
        {"section-by-section", &station::FillStationResources, station::StationIds(),
         {control, dialogs, {"setup page", &AddSetupPageResources}, {"wizard", &station::AddWizardResources}}},
    };
    // The shared pages as the section-by-section control shows them.
    for (const Part& shared : {playback, compass, Part{"test page", &AddTestPageResources},
                               Part{"expert page", &AddExpertPageResources}}) {
        controls[1].parts.push_back({shared.name, [fill = shared.fill](ui::ResourceModule& module) {
                                         fill(module);
                                         station::AddStationVariantTexts(module);
                                     }});
    }
    for (const ControlTexts& c : controls) {
        for (const Part& part : c.parts) {
            SCOPED_TRACE(std::string(c.control) + " control, " + part.name);
            EXPECT_EQ(Hidden(c, part), "");
        }
    }
}

}  // namespace
}  // namespace velmora::pages
