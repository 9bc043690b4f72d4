// The section-by-section control's pages, in tab order. A page joins the control here: its factory
// in its tab's row (and its texts filled in station_resources.cpp).
#include "pages/station/control/tab_view_ctrl.h"
#include "pages/toolkit/compass_page/compass_tab.h"
#include "pages/toolkit/playback/playback_tab.h"
#include "pages/station/measurement_page/measurement_page.h"
#include "pages/station/setup/station_setup_page.h"
#include "pages/station/summary/summary_page.h"
#include "pages/toolkit/expert/expert_page.h"
#include "pages/toolkit/test_page/test_page.h"

namespace velmora::pages::station {
namespace {

const STabPageSpec kStationPages[] = {
    {5148, 5105, &MakeStationSetupPage},  // "Setup": CSetupPage, section-by-section
    {5149, 5202, &MakeTestPage},          // "Test": CTestPage in mode 1
    {5154, 5201, &MakeMeasurementPage},  // "Measurement": CMeasurementPage
    {5152, 5264, &MakeSummaryPage},      // "History": CSummaryPage
    {5151, 5108, &MakeExpertPage},        // "Expert": CExpertPage
    {5153, 5135, &MakePlaybackPage},       // "Playback": CPlaybackPage
    {5852, 5843, &MakeCompassPage, true},  // "Compass": CCompassPage (reported when it cannot be made)
};

}  // namespace

std::span<const STabPageSpec> StationPageTable() { return kStationPages; }

}  // namespace velmora::pages::station
