// The shared pages as the section-by-section deliverable shows them, against the moving-boat
// deliverable's: the Test page's second averaged value is "Coef of Var", the Expert page offers no
// discharge profile, the Playback page no ship track and shows "Dist. From IP"; everything else
// reads the same.
#include <gtest/gtest.h>

#include <set>

#include "pages/station/control/tab_view_ctrl.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/expert/expert_model.h"
#include "pages/transect/module/transect_control.h"
#include "pages/toolkit/setup/setup_resources.h"
#include "pages/toolkit/test_page/test_model.h"

namespace velmora::pages::station {
namespace {

std::set<uint32_t> Commands(const std::vector<ui::MenuItem>& items) {
    std::set<uint32_t> ids;
    for (const ui::MenuItem& item : items) {
        if (item.IsPopup()) ids.merge(Commands(item.items));
        else if (!item.separator) ids.insert(item.id);
    }
    return ids;
}

struct Modules {
    std::shared_ptr<ui::ResourceModule> station = ui::ResourceModule::Register(u"StationVariantsTest");
    std::shared_ptr<ui::ResourceModule> transect = ui::ResourceModule::Register(u"TransectVariantsTest");
    Modules() {
        FillStationResources(*station);
        FillTransectResources(*transect);
    }
    ~Modules() {
        ui::ResourceModule::Unregister(station->Handle());
        ui::ResourceModule::Unregister(transect->Handle());
    }
};

TEST(StationVariants, TextsThatDifferFromTheMovingBoatBuild) {
    Modules m;
    struct Case {
        uint32_t id;
        const char16_t *station, *transect;
    };
    const Case cases[] = {
        {test_page::kBottomSpdText, u"Coef of Var", u"Bottom Spd"},
        {IDS_PB_GROUP_DISTANCE, u"Dist. From IP", u"Dist. Traveled"},
        {setup_strings::kIdsSiteWizard, u"Site Configuration Wizard", u"Site Configuration Wizard"},
        {test_page::kAvgVelText, u"Avg Vel", u"Avg Vel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.station->String(c.id), c.station) << c.id;
        EXPECT_EQ(m.transect->String(c.id), c.transect) << c.id;
    }
}

TEST(StationVariants, MenusWithoutDischargeProfileAndShipTrack) {
    Modules m;
    const auto expert = m.station->Menu(expert_page::kDisplayMenu);
    ASSERT_TRUE(expert);
    EXPECT_EQ(Commands(expert->items), (std::set<uint32_t>{expert_page::kShowTable, expert_page::kShowVelocity,
                                                           expert_page::kShowEchoIntensity,
                                                           expert_page::kShowCorrelation}));
    EXPECT_TRUE(Commands(m.transect->Menu(expert_page::kDisplayMenu)->items).contains(expert_page::kShowDischarge));

    const auto playback = m.station->Menu(IDR_PB_DISPLAY_MENU);
    ASSERT_TRUE(playback);
    EXPECT_EQ(Commands(playback->items), (std::set<uint32_t>{ID_PB_DIGITS, ID_PB_VEL_MAGNITUDE, ID_PB_DISCHARGE}));
    EXPECT_TRUE(Commands(m.transect->Menu(IDR_PB_DISPLAY_MENU)->items).contains(ID_PB_SHIP_TRACK));
}

}  // namespace
}  // namespace velmora::pages::station
