#include "pages/toolkit/compass_page/compass_tab.h"

namespace velmora::pages {

QWidget* MakeCompassPage(const PageContext& context) {
    if (!context.resources) return nullptr;
    auto page = std::make_unique<CCompassTabPage>(*context.resources, clock::Default(),
                                                  CCompassFiles::MakeProjectFolder(), context.parent);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages
