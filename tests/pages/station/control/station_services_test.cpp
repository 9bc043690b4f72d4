// What the running program gives each control: both ask the instrument whether a compass is fitted
// (the compass page's "SZ?" exchange), so that programming sends the sensor source and the
// measurement records Earth or Ship coordinates.
#include <gtest/gtest.h>

#include "pages/station/control/tab_view_ctrl.h"
#include "pages/transect/module/transect_control.h"
#include "platform/com/module.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"

namespace velmora::pages::station {
namespace {

TEST(ControlServices, EachControlAsksTheInstrumentWhetherACompassIsFitted) {
    for (const auto& [control, services] :
         {std::pair{"section by section", StationServices()}, std::pair{"moving boat", pages::TransectServices()}}) {
        SCOPED_TRACE(control);
        ASSERT_TRUE(services.hasCompass);
        EXPECT_FALSE(services.hasCompass(nullptr));
        for (const auto& [answer, fitted] : {std::pair{"SZ?\r\nSZ 2 --- Compass fitted\r\n>", true},
                                             std::pair{"SZ?\r\nSZ 1 --- No compass\r\n>", false}}) {
            auto port = com::MakeObject<pages::fakes::ResponderPort>();
            size_t asked = 0;
            port->SetResponder([&, answer = std::string(answer)](const std::string& written) {
                if (written != "SZ?\r") return std::string();
                ++asked;
                return answer;
            });
            EXPECT_EQ(services.hasCompass(port.Get()), fitted) << answer;
            EXPECT_GE(asked, 1u);
        }
    }
}

}  // namespace
}  // namespace velmora::pages::station
