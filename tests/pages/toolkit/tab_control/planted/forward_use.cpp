// A control that hands "UpdateHistory" on whole to the History page and tells the page on show a
// status, built once as written and once with each planted fault (PLANT_FORWARD_OTHER_COMMAND,
// PLANT_EXECUTE_BY_NAME, PLANT_CODE_BY_NAME): each fault must stop the build with its own error,
// and the source as written must build.
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/tab_control/control_core.h"

namespace velmora::pages {

class CPlantedControl : public CTabCtrlCore {
protected:
    void AddEditionCommands(PageCommandTable& commands) override {
        OnForward(commands, kUpdateHistory, [this](const ForwardedCall<S_HISTORY_RECORD>& call) {
#if defined(PLANT_FORWARD_OTHER_COMMAND)
            return ForwardToPage(kHistoryTab, kChangeUnits, call);
#elif defined(PLANT_EXECUTE_BY_NAME)
            return ExecuteOnPage(kHistoryTab, kUpdateHistory.name, call.Size1(), call.Data1(), 0, 0);
#else
            return ForwardToPage(kHistoryTab, kUpdateHistory, call);
#endif
        });
    }

    void Tell(WatchdogStatus status) {
#if defined(PLANT_CODE_BY_NAME)
        ExecuteOnCurrentPage(kShowStatus.name, static_cast<uint32_t>(status), 0, 0, 0);
#else
        SendCodeToCurrentPage(kShowStatus, status);
#endif
    }
};

}  // namespace velmora::pages
