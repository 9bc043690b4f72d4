// The GUI tests' process-wide application: created once on the main thread, which is the GUI
// thread of every test.
#pragma once

#include "platform/ui/application.h"

#include <thread>

namespace velmora::ui::test {

// GUI thread: waits for a worker while still serving its posts and invokes, then joins it.
bool JoinPumping(std::thread& worker, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace velmora::ui::test
