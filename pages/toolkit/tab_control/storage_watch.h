// The watch for storage cards: a card is a folder mounted or linked into the device root. The
// watch calls back (on the GUI thread) when the root's top-level folders change or a file system
// is mounted or unmounted, so the control can look for the card again.
#pragma once

#include <functional>

class QWidget;

namespace velmora::pages {

// Watches for as long as `owner` lives. GUI thread.
void WatchStorage(QWidget* owner, std::function<void()> changed);

}  // namespace velmora::pages
