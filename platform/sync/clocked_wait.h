// Waits whose time limit is measured on a velmora::clock::Clock, so that a test with a fake clock
// decides when a time-out has passed instead of waiting for it.
#pragma once

#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/sync/sync.h"

namespace velmora::sync {

// Waits until `object` is signalled and takes it, as Waitable::Wait does, but counts the
// `timeoutMs` limit on `clock`. With the real clock this is one plain wait; with any other clock
// the wait is cut into short real-time slices between which the clock is read again, so that a
// fake clock moved forward by a test ends the wait soon after. Returns false when the limit
// passed first. kInfinite waits without a limit; 0 only tests.
bool WaitFor(Waitable& object, uint32_t timeoutMs, clock::Clock& clock = clock::Default());

}  // namespace velmora::sync
