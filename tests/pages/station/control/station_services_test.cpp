// What the running program gives the section-by-section control: like the moving-boat control, it
// asks the instrument whether a compass is fitted (the compass page's "SZ?" exchange), so that
// programming sends the sensor source and the measurement records Earth or Ship coordinates.
#include <gtest/gtest.h>

#include "pages/station/control/tab_view_ctrl.h"
#include "platform/com/module.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"

namespace velmora::pages::station {
namespace {

TEST(StationServices, AskTheInstrumentWhetherACompassIsFitted) {
    const SControlServices services = StationServices();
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

}  // namespace
}  // namespace velmora::pages::station
