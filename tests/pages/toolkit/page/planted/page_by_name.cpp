// A concrete page (the Expert page) called as its owner calls it, built once as written and once with
// each planted fault (PLANT_EXECUTE_PUT_TOGETHER, PLANT_EXECUTE_DECLARATION_NAME,
// PLANT_BROADCAST_BY_NAME, PLANT_EXECUTE_THROUGH_BASE): a page is reached by name only through its
// owner's dispatchers (detail::PageCommandByName), so each call by name must stop the build, and the
// calls by declaration as written must build.
#include <string>

#include "pages/toolkit/expert/expert_page.h"
#include "pages/toolkit/foundation/page_command_list.h"

namespace velmora::pages {

HRESULT TellPage(CExpertPage& page, const S_HISTORY_RECORD& row, const S_UNITS& u) {
    (void)row;
    (void)u;
#if defined(PLANT_EXECUTE_PUT_TOGETHER)
    return page.Execute(std::u16string(u"Update") + u"Histroy", sizeof u, PageData(&u), 0, 0, nullptr);
#elif defined(PLANT_EXECUTE_DECLARATION_NAME)
    return page.Execute(kUpdateHistory.name, sizeof u, PageData(&u), 0, 0, nullptr);
#elif defined(PLANT_BROADCAST_BY_NAME)
    return page.Broadcast(kClearScreen.name, 0, 0, nullptr);
#elif defined(PLANT_EXECUTE_THROUGH_BASE)
    CTabPage& base = page;
    return base.Execute(u"UpdateHistory", sizeof u, PageData(&u), 0, 0, nullptr);
#else
    page.Broadcast(kClearScreen, 0, 0, nullptr);
    return page.Execute(kUpdateHistory, sizeof row, PageData(&row), 0, 0, nullptr);
#endif
}

}  // namespace velmora::pages
