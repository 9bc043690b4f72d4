// The moving-boat control's pages, in tab order. A page joins the control here: its factory in its
// tab's row (and its texts filled in transect_resources.cpp).
#include "pages/toolkit/compass_page/compass_tab.h"
#include "pages/toolkit/playback/playback_tab.h"
#include "pages/transect/datacollection/datacollection_page.h"
#include "pages/toolkit/expert/expert_page.h"
#include "pages/transect/history/history_page.h"
#include "pages/transect/module/transect_control.h"
#include "pages/toolkit/setup/setup_page.h"
#include "pages/toolkit/test_page/test_page.h"

namespace velmora::pages {
namespace {

const STabPageSpec kTransectPages[] = {
    {6148, 6105, &MakeSetupPage},        // "Setup": CSetupPage
    {6149, 6202, &MakeTestPage},         // "Test": CTestPage
    {6150, 6124, &MakeDataCollectionPage},  // "DataCollection": CDataCollectionPage
    {6152, 6264, &MakeHistoryPage},      // "History": CHistoryPage
    {6151, 6108, &MakeExpertPage},       // "Expert": CExpertPage
    {6153, 6141, &MakePlaybackPage},       // "Playback": CPlaybackPage
    {6846, 6836, &MakeCompassPage, true},  // "Compass": CCompassPage (reported when it cannot be made)
};

}  // namespace

std::span<const STabPageSpec> TransectPageTable() { return kTransectPages; }

}  // namespace velmora::pages
