// The compass calibration page as a tab of the user-interface controls: the page with the port role
// the controls call, and the factory their page tables name.
#pragma once

#include "pages/toolkit/compass_page/compass_page.h"
#include "pages/toolkit/page/page_table.h"

namespace velmora::pages {

// CCompassPage taking the controls' port role. The page's own SetPort answers 1; the role's
// answers nothing.
class CCompassTabPage final : public CCompassPage, public IPortPageRole {
public:
    using CCompassPage::CCompassPage;

    void SetPort(IPort* port) override { CCompassPage::SetPort(port); }
};

// Builds the Compass page of either edition (the page is the same in both) as a child of the tab
// window, its owner set; null when it cannot be made.
QWidget* MakeCompassPage(const PageContext& context);

}  // namespace velmora::pages
