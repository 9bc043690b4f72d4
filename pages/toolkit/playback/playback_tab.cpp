#include "pages/toolkit/playback/playback_tab.h"

namespace velmora::pages {

std::u16string CPlaybackTabPage::ConfigPath() const {
    return Model().m_strConfigFile;
}

QWidget* MakePlaybackPage(const PageContext& context) {
    if (!context.resources) return nullptr;
    auto page = std::make_unique<CPlaybackTabPage>(context.edition == 1, *context.resources, context.parent);
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

}  // namespace velmora::pages
