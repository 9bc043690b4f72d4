#include "pages/toolkit/test_page/test_resources.h"

#include "pages/toolkit/test_page/test_model.h"

namespace velmora::pages {

void AddTestPageResources(ui::ResourceModule& module) {
    using namespace test_page;
    module.SetStrings({
        {kAvgVelText, u"Avg Vel"},
        {kBottomSpdText, u"Bottom Spd"},
        {kBottomDepthText, u"Bottom Depth"},
        {kGoodBinsText, u"Nmb. Good Bins"},
        {kDisplayText, u"Display"},
        {kNotTestedText, u"Communication not tested"},
        {kCommunicationsText, u"Communications"},
        {kInstrumentText, u"Instrument"},
        {kDiagnosticsText, u"Diagnostics Text"},
        {kBadText, u"BAD"},
        {kWakingUpText, u"Self-Test (Waking up Instrument)"},
        {kInProgressText, u"Self-Test in progress...(Please Wait)"},
        {kGoodText, u"Communications (Good)"},
        {kDoneText, u"Self-Test Done"},
        {kCommErrorText, u"Error in communication"},
        {kPingingText, u"Test Pinging in progress..."},
        {kTestCompleteText, u"Communications Test Complete"},
        {kSelfTestText, u"Self-Test"},
        {kStartPingingText, u"Start Pinging"},
        {kStopPingingText, u"Stop Pinging"},
        {kMissingText, u"Missing ensembles detected"},
        {kLoadFirstText, u"Please, load a configuration file first in the Setup Page!"},
        {kNoConfigurationText, u"No Configuration File Loaded"},
        {kNoResultText, u"No result of the ensembles"},
        {kProgrammingErrorText, u"Instrument Programming Error"},
        {kStopBreakText,
         u"The stop ping Break command was not acknowledged by the instrument.\nRecommend repeating test ping "
         u"process to verify connection with the instrument.\nFailure to so may result in subsequent transect "
         u"datasets being corrupted.\n"},
    });
    module.SetMenu(kDisplayMenu, ui::MenuResource{{ui::MenuItem::Popup(
                                     u"Display", {ui::MenuItem::Command(u"Diagnostics", kShowDiagnostics),
                                                  ui::MenuItem::Command(u"Digits", kShowDigits)})}});
}

}  // namespace velmora::pages
