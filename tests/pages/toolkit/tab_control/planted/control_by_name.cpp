// The two concrete controls (moving-boat and section-by-section) called as a page calls its owner,
// built once as written and once with each planted fault (PLANT_TRANSECT_PUT_TOGETHER,
// PLANT_TRANSECT_DECLARATION_NAME, PLANT_TRANSECT_BROADCAST_BY_NAME, PLANT_STATION_PUT_TOGETHER,
// PLANT_STATION_DECLARATION_NAME, PLANT_CORE_BY_NAME): a control is reached by name only through the
// dispatchers (detail::PageCommandByName), so each call by name must stop the build, and the calls
// by declaration as written must build.
#include <string>

#include "pages/station/control/tab_view_ctrl.h"
#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/transect/module/transect_control.h"

namespace velmora::pages {

HRESULT TellTransect(CVelmoraTabCtrl& control, const S_HISTORY_RECORD& row, const S_UNITS& u) {
    (void)row;
    (void)u;
#if defined(PLANT_TRANSECT_PUT_TOGETHER)
    return control.Execute(std::u16string(u"Update") + u"Histroy", sizeof u, PageData(&u), 0, 0, nullptr);
#elif defined(PLANT_TRANSECT_DECLARATION_NAME)
    return control.Execute(kUpdateHistory.name, sizeof u, PageData(&u), 0, 0, nullptr);
#elif defined(PLANT_TRANSECT_BROADCAST_BY_NAME)
    return control.Broadcast(kClearScreen.name, 0, 0, nullptr);
#elif defined(PLANT_CORE_BY_NAME)
    CTabCtrlCore& core = control;
    return core.Execute(kUpdateHistory.name, sizeof u, PageData(&u), 0, 0, nullptr);
#else
    control.Broadcast(kClearScreen, 0, 0, nullptr);
    return control.Execute(kUpdateHistory, sizeof row, PageData(&row), 0, 0, nullptr);
#endif
}

HRESULT TellStation(station::CTabViewCtrl& control, const S_HISTORY_RECORD& row, const S_UNITS& u) {
    (void)row;
    (void)u;
#if defined(PLANT_STATION_PUT_TOGETHER)
    return control.Execute(std::u16string(u"Update") + u"Histroy", sizeof u, PageData(&u), 0, 0, nullptr);
#elif defined(PLANT_STATION_DECLARATION_NAME)
    return control.Execute(kUpdateHistory.name, sizeof u, PageData(&u), 0, 0, nullptr);
#else
    return control.Execute(kUpdateHistory, sizeof row, PageData(&row), 0, 0, nullptr);
#endif
}

}  // namespace velmora::pages
