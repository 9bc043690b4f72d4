// Work that may block for a while (waiting for a lock that a chain step holds, joining a thread)
// and the one thread that must never block: the thread that serves the user interface. The
// user-interface layer registers a runner for that thread; code below it (the task engine, the
// managers) hands such work to RunBlocking and needs to know nothing of the user interface.
#pragma once

#include <functional>

namespace velmora::sync {

// Runs work that may block: it runs work inline, except on the thread that serves the user
// interface, where it runs work on a helper thread while that thread keeps serving its events.
using BlockingRunner = std::function<void(const std::function<void()>& work)>;

// Installs the runner (an empty one: none); returns the previous one. The user-interface layer
// installs its runner while its application object lives.
BlockingRunner SetBlockingRunner(BlockingRunner runner);

// Runs work that may block the calling thread: through the installed runner, else inline. An
// exception thrown by work reaches the caller.
void RunBlocking(const std::function<void()>& work);

}  // namespace velmora::sync
