// The tab view as the control's sources reach it from any thread (internal to the control core).
#pragma once

#include <mutex>

#include "pages/toolkit/tab_control/control_core.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "platform/ui/application.h"

namespace velmora::pages {

// The tab view as other threads reach it: the control's window clears it as it goes.
struct CTabCtrlCore::SViewLink {
    std::recursive_mutex lock;
    CTabView* view = nullptr;

    // Runs work with the view, from any thread; nothing once the view is gone. Off the GUI thread
    // the link's lock is held for the call (the GUI thread destroys the view), on the GUI thread
    // not (a page called there may run a dialog while workers go on).
    template <typename Work>
    void With(Work&& work) {
        std::unique_lock<std::recursive_mutex> held(lock, std::defer_lock);
        if (!ui::IsGuiThread()) held.lock();
        if (view) work(*view);
    }
};

}  // namespace velmora::pages
