// A behaviour for the engine-lock tests, in the module GuiWaiters: its chain step stands for a step
// that broadcasts to a page which then waits for the GUI thread (a page asking the operator, or
// touching its windows through the GUI thread). The wait is bounded, so that a GUI thread that
// blocks meanwhile shows as a wait in vain instead of a hang.
#pragma once

#include "platform/com/com.h"

namespace velmora::test {

inline constexpr char16_t kGuiWaiterProgId[] = u"ManagerTest.GuiWaiter.1";
// How long the step waits for the GUI thread before it gives up.
inline constexpr int kGuiWaitLimitMs = 3000;

// The module's counters, read through any waiter (a probe made for the purpose is a waiter too).
struct IGuiWaiterProbe : IUnknown {
    static constexpr IID kIID = com::Guid("8B2E6C14-5A97-4D03-B1F8-3E7C9A0D2F61");
    // waiting: a step sits in its wait for the GUI thread now; answered / inVain: steps whose wait
    // the GUI thread served / did not serve in time; initialized: "Initialize Control" calls, of
    // which onGuiThread came on the GUI thread; initializedDuringStep: calls that overlapped a step.
    virtual HRESULT GetCounts(LONG* waiting, LONG* answered, LONG* inVain, LONG* initialized, LONG* onGuiThread,
                              LONG* initializedDuringStep) = 0;

protected:
    ~IGuiWaiterProbe() = default;
};

}  // namespace velmora::test
