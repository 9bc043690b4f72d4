// The busy overlay: the form the handheld's wait cursor takes here. A page that starts a long
// operation (programming the instrument, loading a file, stopping a transect) covers itself: the
// overlay takes every tap and key meant for the page and the wait cursor shows, while the work
// runs on a helper thread and the GUI thread goes on serving its events (repaints, the worker's
// message boxes, results arriving). A second tap on Stop or Load therefore reaches the overlay,
// never the button, and the operation cannot start again inside itself.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace velmora::ui {

// GUI thread. Covers area (usually a page), shows the wait cursor, runs work on a helper thread
// while the GUI thread serves its events, then uncovers the area and gives the focus back.
// Returns false, running nothing, when the area is busy already; true once work has run. work
// must not touch widgets (it runs off the GUI thread); what it finds out is used after the call.
// An exception thrown by work reaches the caller once the area is uncovered.
bool RunBusy(QWidget* area, const std::function<void()>& work);

// What a long operation shows over its area while it runs: how far it has got (status, asked on the
// GUI thread when the overlay comes and again a few times a second), and a Cancel button that asks
// the work to end (cancel, called on the GUI thread; the work ends as it sees fit, the overlay stays
// until it has). Without cancel there is no button.
struct BusyReport {
    std::function<std::u16string()> status;
    std::function<void()> cancel;
};

// RunBusy with the report shown in the middle of the overlay.
bool RunBusy(QWidget* area, const std::function<void()>& work, const BusyReport& report);

// GUI thread: whether RunBusy is running for this area.
bool IsBusy(const QWidget* area);

}  // namespace velmora::ui
