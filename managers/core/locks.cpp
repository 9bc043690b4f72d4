/*
 * The one definition of each lock that locks.h declares extern.
 */
#include "managers/core/locks.h"

velmora::sync::CriticalSection g_csExecute;
velmora::sync::CriticalSection g_csBehaviorCall;
velmora::sync::CriticalSection g_csWorkerCallback;
