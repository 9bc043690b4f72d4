// The busy overlay: the form the handheld's wait cursor takes here. A page that starts a long
// operation (programming the instrument, loading a file, stopping a transect) covers itself: the
// overlay takes every tap and key meant for the page and the wait cursor shows, while the work
// runs on a helper thread and the GUI thread goes on serving its events (repaints, the worker's
// message boxes, results arriving). A second tap on Stop or Load therefore reaches the overlay,
// never the button, and the operation cannot start again inside itself.
#pragma once

#include <functional>

class QWidget;

namespace velmora::ui {

// GUI thread. Covers area (usually a page), shows the wait cursor, runs work on a helper thread
// while the GUI thread serves its events, then uncovers the area and gives the focus back.
// Returns false, running nothing, when the area is busy already; true once work has run. work
// must not touch widgets (it runs off the GUI thread); what it finds out is used after the call.
// An exception thrown by work reaches the caller once the area is uncovered.
bool RunBusy(QWidget* area, const std::function<void()>& work);

// GUI thread: whether RunBusy is running for this area.
bool IsBusy(const QWidget* area);

}  // namespace velmora::ui
