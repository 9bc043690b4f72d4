#include "platform/sync/clocked_wait.h"

#include <algorithm>

namespace velmora::sync {

namespace {
// The longest real-time slice of a wait measured on another clock than the real one.
constexpr uint32_t kSliceMs = 2;
}  // namespace

bool WaitFor(Waitable& object, uint32_t timeoutMs, clock::Clock& clock) {
    if (timeoutMs == kInfinite || timeoutMs == 0 || dynamic_cast<clock::RealClock*>(&clock))
        return object.Wait(timeoutMs);
    const uint32_t start = clock.TickCount();
    for (;;) {
        const uint32_t elapsed = clock::Elapsed(start, clock.TickCount());
        if (elapsed >= timeoutMs) return object.Wait(0);
        if (object.Wait(std::min(kSliceMs, timeoutMs - elapsed))) return true;
    }
}

}  // namespace velmora::sync
