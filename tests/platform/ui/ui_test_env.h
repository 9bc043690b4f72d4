// The GUI tests' process-wide application: created once on the main thread, which is the GUI
// thread of every test.
#pragma once

#include "platform/ui/application.h"

#include <QPoint>

#include <thread>

class QWidget;

namespace velmora::ui::test {

// GUI thread: waits for a worker while still serving its posts and invokes, then joins it.
bool JoinPumping(std::thread& worker, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A tap (press and release of the left button) at a point of a top-level window, delivered to
// the window as the screen delivers it: the widget under the point receives it.
void TapAt(QWidget* window, QPoint at);

}  // namespace velmora::ui::test
