// The module-wide locks of a deliverable built with the manager core. Every deliverable that
// links the core has its own copy of each (the core is a static library with hidden symbols).
//
//  - g_csExecute is held around every IBehavior::Execute made through a CBehaviorEntry, so the
//    chain steps of all task threads of the deliverable run one at a time;
//  - g_csBehaviorCall is held around the other calls made through an entry;
//  - g_csWorkerCallback is held around every callback of every CWorkerThread of the deliverable.
//
// All three are recursive: a behaviour that calls back into the deliverable on its own thread does
// not block itself; another thread waits.
//
// A chain step holds g_csExecute for as long as it runs, and a step may wait for the GUI thread
// meanwhile (a message box, a dialog, a page that asks the GUI thread for something). The GUI
// thread therefore never blocks on g_csExecute: take it through WithEngineLock, which on the GUI
// thread runs the call on a helper thread while the GUI thread serves its events.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "platform/sync/blocking.h"
#include "platform/sync/sync.h"

extern velmora::sync::CriticalSection g_csExecute;
extern velmora::sync::CriticalSection g_csBehaviorCall;
extern velmora::sync::CriticalSection g_csWorkerCallback;

// Runs call with g_csExecute held and returns what it returns; exceptions reach the caller. On the
// GUI thread the call runs on a helper thread (velmora::sync::RunBlocking), so whatever it calls
// must not need the GUI thread itself: a page reached this way posts its widget work.
template <typename Call>
auto WithEngineLock(Call&& call) {
    using Result = std::invoke_result_t<Call&>;
    if constexpr (std::is_void_v<Result>) {
        velmora::sync::RunBlocking([&] {
            velmora::sync::CriticalSection::Guard guard(g_csExecute);
            call();
        });
    } else {
        std::optional<Result> result;
        velmora::sync::RunBlocking([&] {
            velmora::sync::CriticalSection::Guard guard(g_csExecute);
            result.emplace(call());
        });
        return std::move(*result);
    }
}
