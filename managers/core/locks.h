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
#pragma once

#include "platform/sync/sync.h"

extern velmora::sync::CriticalSection g_csExecute;
extern velmora::sync::CriticalSection g_csBehaviorCall;
extern velmora::sync::CriticalSection g_csWorkerCallback;
